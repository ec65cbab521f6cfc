/*
 * Serves an accounting API and its OAuth sign-in from memory, over HTTP on a loopback port. Every
 * request goes through the nested server class to one handler, which records it, tries the
 * scripted answers, then the two OAuth paths, then checks the bearer token and only then routes by
 * path segments. Handlers return a plain answer value that the server class writes out in one
 * place. Tokens and contacts a test adds directly land in the same containers the endpoints use.
 * The members have no locks, so a test must use them from the thread that serves the requests.
 */
#include "support/accounting_stand_in.h"

#include <QAbstractHttpServer>
#include <QCryptographicHash>
#include <QHttpServerResponder>
#include <QUuid>

namespace corvalind::testing {

// Adapts Qt's server interface to the owner's handler. Being nested, it may use the owner's
// private handler and answer type. The reference stays valid because the owner holds this object
// in a unique_ptr.
class AccountingStandIn::Server : public QAbstractHttpServer
{
public:
    explicit Server(AccountingStandIn &owner)
        : m_owner(owner)
    { }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        const Answer answer = m_owner.handle(request);
        QHttpServerResponder responder = makeResponder(request, socket);
        const auto status = QHttpServerResponder::StatusCode(answer.status);
        // A location takes precedence over a body, so a redirect carries the header alone. A 204
        // must not have a body and is therefore written as a bare status.
        if (!answer.location.isEmpty())
            responder.write({{QByteArrayLiteral("Location"), answer.location}}, status);
        else if (answer.status == 204)
            responder.write(status);
        else
            responder.write(answer.body, answer.contentType, status);
        // True tells the base class that the request was handled, whatever its status; unknown
        // paths have already got their 404 from the owner.
        return true;
    }

    // The base class demands an override. It has nothing to do, as handleRequest takes every
    // request.
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override { }

private:
    AccountingStandIn &m_owner;
};

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    // Other methods, such as PATCH, match no branch in route and end in its 404. A script can
    // still catch them under this name.
    default:
        return "OTHER";
    }
}

Json message(const char *text)
{
    Json body = Json::object();
    body["status"] = 406;
    body["message"] = text;
    return body;
}

// The S256 challenge of PKCE: the SHA-256 of the verifier in URL-safe base64. The 32 hash bytes
// give 44 characters with one "=" at the end, and 43 once it is dropped; with the padding kept, no
// client's challenge would match.
QString challengeOf(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

AccountingStandIn::AccountingStandIn()
    : m_server(std::make_unique<Server>(*this))
{
    // Port 0 lets the system pick a free port, so several instances can run side by side. The
    // number it picked is what host() reports.
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
}

// Defined here because deleting the server through unique_ptr needs its full type, which the
// header only declares.
AccountingStandIn::~AccountingStandIn() = default;

QString AccountingStandIn::host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

PartnerConfiguration AccountingStandIn::configuration(const QString &appWebAddress) const
{
    // Starts from the regular settings, so what is not replaced below stays as it is. All three
    // hosts can be the same address because the handler tells API and sign-in apart by path.
    PartnerConfiguration configuration = PartnerConfiguration::lexoffice();
    configuration.scheme = QStringLiteral("http");
    configuration.apiHost = host();
    configuration.webHost = host();
    configuration.signInHost = host();
    configuration.appWebAddress = appWebAddress;
    configuration.clientId = QLatin1String(kClientId);
    return configuration;
}

QString AccountingStandIn::newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString AccountingStandIn::issueAccessToken()
{
    const QString token = QStringLiteral("access-") + newId();
    // Tokens are not taken out of this list again: one stays accepted for the life of the object,
    // whatever lifetime the token answer states.
    m_accessTokens << token;
    return token;
}

QString AccountingStandIn::issueRefreshToken()
{
    const QString token = QStringLiteral("refresh-") + newId();
    m_refreshTokens << token;
    return token;
}

QString AccountingStandIn::issueCode(const QString &codeChallenge, const QString &redirectUri)
{
    const QString code = QStringLiteral("code-") + newId();
    m_codes.insert(code, {codeChallenge, redirectUri});
    return code;
}

void AccountingStandIn::script(const QByteArray &method, const QString &pathPrefix, int status, const Json &body,
                               int times)
{
    m_scripted.push_back({method, pathPrefix, status, body, times});
}

QString AccountingStandIn::addContact(Json contact)
{
    const QString id = newId();
    contact["id"] = id.toStdString();
    contact["version"] = 0;
    // The vendor role is chosen only if it is present and not null; otherwise the contact becomes
    // a customer, even if it names no role.
    const char *role = contact["roles"].contains("vendor") && !contact["roles"]["vendor"].is_null() ? "vendor"
                                                                                                    : "customer";
    // Replaces the role's content with its number. Both roles draw from one sequence, starting at
    // 10001.
    contact["roles"][role] = Json::object({{"number", m_nextContactNumber++}});
    // A null role is removed because later checks only ask whether the key exists. With {"vendor":
    // {}, "customer": null} the vendor gets the number and the customer key goes, so the contact
    // is not listed or invoiced as a customer.
    for (const char *other : {"vendor", "customer"}) {
        if (contact["roles"].contains(other) && contact["roles"][other].is_null())
            contact["roles"].erase(other);
    }
    m_contacts.insert(id, contact);
    // The map sorts by random id; this list keeps the order of creation, which the pages follow.
    m_contactOrder << id;
    return id;
}

void AccountingStandIn::addVoucher(const QString &status, Json row)
{
    // Overwrites any status in the row, so that it agrees with the list it is filed under. An id
    // the caller supplied is kept.
    row["voucherStatus"] = status.toStdString();
    if (!row.contains("id"))
        row["id"] = newId().toStdString();
    m_vouchers[status].append(row);
}

QString AccountingStandIn::addEventSubscription()
{
    const QString id = newId();
    m_subscriptions << id;
    return id;
}

QStringList AccountingStandIn::eventSubscriptionIds() const { return m_subscriptions; }

QByteArray AccountingStandIn::pdfBytes(const QString &invoiceId)
{
    // Holds the invoice id, so a test can tell whose document it received.
    return "%PDF-1.4\n% invoice " + invoiceId.toLatin1() + "\n%%EOF\n";
}

QList<AccountingStandIn::Received> AccountingStandIn::receivedOn(const QString &pathPrefix) const
{
    QList<Received> matching;
    for (const Received &one : m_received) {
        if (one.path.startsWith(pathPrefix))
            matching << one;
    }
    return matching;
}

AccountingStandIn::Answer AccountingStandIn::json(const Json &body, int status)
{
    return {status, dumpJson(body), "application/json"};
}

AccountingStandIn::Answer AccountingStandIn::handle(const QHttpServerRequest &request)
{
    const QByteArray method = methodName(request.method());
    const QString path = request.url().path(QUrl::FullyEncoded);
    // Recorded before any decision, so scripted and refused requests show up as well.
    m_received.append(
        {method, path, request.query(), request.value("Authorization"), request.value("Accept"), request.body()});

    // The earliest matching script answers until it is used up, then the next one takes over: a
    // 406 with times 2 followed by a 404 gives 406, 406, 404. Scripts come before the token check
    // and so also apply to the sign-in paths.
    for (auto it = m_scripted.begin(); it != m_scripted.end(); ++it) {
        if (it->method == method && path.startsWith(it->pathPrefix)) {
            // Built before the count is lowered, since erasing the entry ends the iterator's life.
            // A script with times 0 still answers once.
            const Answer answer = json(it->body, it->status);
            if (--it->times <= 0)
                m_scripted.erase(it);
            return answer;
        }
    }
    // Both sign-in paths come before the bearer check, as a client calling them has no access
    // token yet.
    if (path == u"/oauth2/token")
        return token(request);
    if (path == u"/oauth2/authorize")
        return authorize(request);

    const QByteArray bearer = request.value("Authorization");
    if (!bearer.startsWith("Bearer ") || !m_accessTokens.contains(QString::fromUtf8(bearer.mid(7))))
        return json(Json::object({{"status", 401}, {"message", "Unauthorized"}}), 401);

    // Segments are compared decoded, the way the service routes them.
    QStringList segments;
    // Split first and decoded afterwards, so an encoded slash stays inside its segment: "a%2Fb" is
    // one segment, "a/b".
    for (const QString &segment : path.split(u'/', Qt::SkipEmptyParts))
        segments << QUrl::fromPercentEncoding(segment.toUtf8());
    return route(method, segments, request);
}

AccountingStandIn::Answer AccountingStandIn::route(const QByteArray &method, const QStringList &segments,
                                                   const QHttpServerRequest &request)
{
    const Answer notFound = json(Json::object({{"status", 404}, {"message", "Not Found"}}), 404);
    if (segments.size() < 2 || segments[0] != u"v1")
        return notFound;
    const QString &resource = segments[1];
    // A body that does not parse becomes an empty object below, and each handler's own checks then
    // refuse it with a 406.
    const std::optional<Json> body = tryParseJson(request.body());
    const QUrlQuery query = request.query();

    if (resource == u"contacts") {
        if (segments.size() == 2 && method == "POST")
            return createContact(body.value_or(Json::object()));
        if (segments.size() == 2 && method == "GET") {
            QList<Json> rows;
            for (const QString &id : m_contactOrder) {
                const Json &contact = m_contacts[id];
                if (contact["roles"].contains("customer"))
                    rows << contact;
            }
            return page(rows, query);
        }
        // Must come before the lookups below, because operator[] on the map would insert an empty
        // contact for an unknown id.
        if (segments.size() == 3 && !m_contacts.contains(segments[2]))
            return notFound;
        if (segments.size() == 3 && method == "GET")
            return json(m_contacts[segments[2]]);
        if (segments.size() == 3 && method == "PUT")
            return updateContact(segments[2], body.value_or(Json::object()));
        return notFound;
    }
    if (resource == u"invoices") {
        if (segments.size() == 2 && method == "POST")
            return createInvoice(body.value_or(Json::object()),
                                 query.queryItemValue(QStringLiteral("finalize")) == u"true");
        if (segments.size() < 3 || !m_invoices.contains(segments[2]) || method != "GET")
            return notFound;
        const Json &invoice = m_invoices[segments[2]];
        if (segments.size() == 3)
            return json(invoice);
        if (segments.size() == 4 && segments[3] == u"document") {
            if (invoice["voucherStatus"] == "draft")
                return json(message("Documents of drafts cannot be rendered."), 406);
            return json(Json::object({{"documentFileId", "file-" + segments[2].toStdString()}}));
        }
        return notFound;
    }
    if (resource == u"files" && segments.size() == 3 && method == "GET") {
        // A file id is "file-" plus the invoice id, so no table of files is needed; cutting five
        // characters gives the invoice id back. The prefix itself is checked on the next step.
        const QString invoiceId = segments[2].mid(5);
        if (!segments[2].startsWith(u"file-") || !m_invoices.contains(invoiceId))
            return notFound;
        const QByteArray accept = request.value("Accept");
        // A request without an Accept header is refused too, since neither text is found in an
        // empty value.
        if (!accept.contains("*/*") && !accept.contains("application/pdf"))
            return json(message("Not Acceptable"), 406);
        return {200, pdfBytes(invoiceId), "application/pdf"};
    }
    if (resource == u"voucherlist" && method == "GET")
        return voucherList(query);
    if (resource == u"event-subscriptions") {
        if (segments.size() == 2 && method == "GET") {
            // Set up as an array at once, so that no subscriptions gives an empty list and not
            // null.
            Json content = Json::array();
            for (const QString &id : m_subscriptions)
                content.push_back({{"subscriptionId", id.toStdString()}, {"eventType", "invoice.status.changed"}});
            return json(Json::object({{"content", content}}));
        }
        if (segments.size() == 3 && method == "DELETE") {
            // Removal and check are one step; deleting the same id a second time gives 404.
            if (!m_subscriptions.removeOne(segments[2]))
                return notFound;
            return {204, {}, {}};
        }
    }
    return notFound;
}

AccountingStandIn::Answer AccountingStandIn::createContact(const Json &body)
{
    if (!body.contains("roles") || !body["roles"].is_object())
        return json(message("roles are required"), 406);
    const QString id = addContact(body);
    return json(Json::object({{"id", id.toStdString()}, {"version", 0}}));
}

AccountingStandIn::Answer AccountingStandIn::updateContact(const QString &id, const Json &body)
{
    Json &stored = m_contacts[id];
    // Optimistic locking: the caller must send the version it last read. After a PUT with version
    // 0 the contact is at 1, and a second PUT with 0 gets a 406. A body without a version counts
    // as -1, which no contact ever has.
    if (jsonInt(body, "version", -1) != stored["version"].get<qint64>()) {
        Json issue = Json::object(
            {{"i18nKey", "invalid_value"}, {"source", "version"}, {"type", "validation_failure"}});
        return json(Json::object({{"IssueList", Json::array({issue})}}), 406);
    }
    // The body replaces the whole contact, so fields it leaves out are gone. Only id, version and
    // roles are set from here.
    Json changed = body;
    changed["id"] = id.toStdString();
    changed["version"] = stored["version"].get<qint64>() + 1;
    changed["roles"] = stored["roles"]; // numbers stay with the contact
    stored = changed;
    return json(Json::object({{"id", id.toStdString()}, {"version", changed["version"]}}));
}

AccountingStandIn::Answer AccountingStandIn::page(const QList<Json> &rows, const QUrlQuery &query) const
{
    // Keeps the divisions below from dividing by zero when a test sets the page size to 0.
    const int size = qMax(1, pageSize);
    // Pages count from 0; a missing or unreadable number also gives 0.
    const int number = query.queryItemValue(QStringLiteral("page")).toInt();
    // Rounds up: 5 rows at size 2 give (5 + 1) / 2 = 3 pages, and page 2 holds only the row at
    // index 4. No rows give 0 pages. A page past the end has empty content but the same totals.
    const int totalPages = int((rows.size() + size - 1) / size);
    Json content = Json::array();
    for (qsizetype i = qsizetype(number) * size; i < rows.size() && i < qsizetype(number + 1) * size; ++i)
        content.push_back(rows[i]);
    Json answer = Json::object();
    answer["content"] = content;
    answer["totalPages"] = totalPages;
    answer["totalElements"] = rows.size();
    answer["number"] = number;
    answer["size"] = size;
    return json(answer);
}

AccountingStandIn::Answer AccountingStandIn::createInvoice(const Json &body, bool finalize)
{
    const QString contactId = body.contains("address") ? jsonString(body["address"], "contactId") : QString();
    // Also catches a missing address or contact id, as the empty string is no contact's key.
    if (!m_contacts.contains(contactId))
        return json(message("Name and countryCode are required address fields."), 406);
    const Json &contact = m_contacts[contactId];
    if (!contact["roles"].contains("customer"))
        return json(message("Referenced contact needs to have role customer."), 406);
    const QString id = newId();
    Json invoice = body;
    invoice["id"] = id.toStdString();
    invoice["voucherStatus"] = finalize ? "open" : "draft";
    // Drafts get their number when they are finalised; until then the service shows none.
    invoice["voucherNumber"] = finalize
        ? QStringLiteral("RE%1").arg(m_nextInvoiceNumber++, 4, 10, QChar(u'0')).toStdString()
        : std::string();
    // The name comes from the stored contact and replaces one sent in the body. A contact without
    // a company object must have a person with a lastName, because a lookup in a const object does
    // not create missing keys.
    invoice["address"]["name"] = contact.contains("company") && contact["company"].is_object()
        ? contact["company"]["name"]
        : Json(contact["person"]["lastName"]);
    m_invoices.insert(id, invoice);
    m_invoiceOrder << id;
    return json(Json::object({{"id", id.toStdString()}, {"version", 0}}), 201);
}

AccountingStandIn::Answer AccountingStandIn::voucherList(const QUrlQuery &query) const
{
    const QString status = query.queryItemValue(QStringLiteral("voucherStatus"));
    // A copy, so the invoices appended below do not end up in the stored vouchers. The status is
    // compared as a whole string; rows added by the test come first.
    QList<Json> rows = m_vouchers.value(status);
    for (const QString &id : m_invoiceOrder) {
        const Json &invoice = m_invoices[id];
        if (jsonString(invoice, "voucherStatus") != status)
            continue;
        Json row = Json::object();
        row["id"] = id.toStdString();
        row["voucherType"] = "invoice";
        row["voucherStatus"] = invoice["voucherStatus"];
        row["voucherNumber"] = invoice["voucherNumber"];
        row["voucherDate"] = invoice["voucherDate"];
        row["contactId"] = invoice["address"]["contactId"];
        row["contactName"] = invoice["address"]["name"];
        // Taken from the invoice as it was posted, so that body needs totalPrice with
        // totalGrossAmount, and voucherDate above. The open amount equals the total, as no
        // payments are kept.
        row["totalAmount"] = invoice["totalPrice"]["totalGrossAmount"];
        row["openAmount"] = invoice["totalPrice"]["totalGrossAmount"];
        row["currency"] = "EUR";
        row["archived"] = false;
        rows << row;
    }
    return page(rows, query);
}

// Stands for a sign-in the user approves at once: there is no page, just a redirect back with a
// fresh code.
AccountingStandIn::Answer AccountingStandIn::authorize(const QHttpServerRequest &request)
{
    const QUrlQuery query = request.query();
    if (query.queryItemValue(QStringLiteral("client_id")) != QLatin1String(kClientId))
        return json(message("unknown client"), 400);
    // Stored decoded, because the token endpoint decodes the address it is sent before comparing
    // the two.
    const QString redirect = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
    const QString code = issueCode(query.queryItemValue(QStringLiteral("code_challenge")), redirect);
    QUrl target(redirect);
    QUrlQuery back;
    back.addQueryItem(QStringLiteral("code"), code);
    // Handed back as received, so that the caller can match the return to the sign-in it began.
    back.addQueryItem(QStringLiteral("state"), query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
    target.setQuery(back);
    return {302, {}, {}, target.toEncoded()};
}

AccountingStandIn::Answer AccountingStandIn::token(const QHttpServerRequest &request)
{
    const QByteArray expected = "Basic " + (QByteArray(kClientId) + ':' + QByteArray(kClientSecret)).toBase64();
    if (request.value("Authorization") != expected)
        return json(Json::object({{"error", "invalid_client"}}), 401);
    const QUrlQuery form(QString::fromUtf8(request.body()));
    const QString grant = form.queryItemValue(QStringLiteral("grant_type"));
    if (grant == u"authorization_code") {
        const QString code = form.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        // take removes the code before the checks, so a failed exchange uses it up as well. An
        // unknown code yields an empty entry, which the check for an empty challenge refuses.
        const PendingCode pending = m_codes.take(code);
        const QString verifier = form.queryItemValue(QStringLiteral("code_verifier"), QUrl::FullyDecoded);
        if (pending.challenge.isEmpty() || challengeOf(verifier) != pending.challenge ||
            form.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded) != pending.redirectUri)
            return json(Json::object({{"error", "invalid_grant"}}), 400);
    } else if (grant == u"refresh_token") {
        // A refresh token is used once; the answer brings the next one.
        if (!m_refreshTokens.removeOne(form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded)))
            return json(Json::object({{"error", "invalid_grant"}}), 400);
    } else {
        return json(Json::object({{"error", "unsupported_grant_type"}}), 400);
    }
    Json answer = Json::object();
    // Both grants end here with a fresh pair of tokens. After a refresh, the new refresh token is
    // the one to use next.
    answer["access_token"] = issueAccessToken().toStdString();
    answer["refresh_token"] = issueRefreshToken().toStdString();
    answer["token_type"] = "bearer";
    answer["expires_in"] = accessTokenSeconds;
    return json(answer);
}

} // namespace corvalind::testing
