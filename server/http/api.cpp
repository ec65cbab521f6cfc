#include "server/http/api.h"

#include "core/utils/clock.h"
#include "server/http/json_input.h"
#include "server/http/multipart.h"
#include "server/realtime/event_names.h"
#include "server/services/provisioning.h"
#include "server/storage/document_store.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <chrono>
#include <limits>

namespace corvalind::server {

namespace {

constexpr qsizetype kMaxJsonBody = 16 * 1024 * 1024;
constexpr QStringView kSignInPath = u"/v1/account/sessions/email";
constexpr qsizetype kMaxUploadBody = FilesService::kChunkSize + 1024 * 1024;

Json jsonBody(const HttpRequest &request)
{
    if (request.body.size() > kMaxJsonBody)
        throw ApiError::argumentInvalid(QStringLiteral("The request body is too large."));
    if (request.body.trimmed().isEmpty())
        return Json::object();
    auto parsed = parseUntrustedJson(request.body);
    if (!parsed || !parsed->is_object())
        throw ApiError::argumentInvalid(QStringLiteral("The request body is not a valid JSON object."));
    return std::move(*parsed);
}

std::string segment(const QString &text) { return text.toStdString(); }

bool holdsNul(QStringView text) { return text.contains(QChar(u'\0')); }

// Neither store keeps a NUL in a text (PostgreSQL cannot hold one, and SQLite would keep what PostgreSQL refuses), so
// a request that carries one anywhere a route reads text is refused before any route reads it: a query value, a path
// segment, a header, a JSON body. A query's JSON may still look for a text with an escaped NUL: a read that finds
// nothing, alike on either store. An upload's contents are bytes and stay as they are; its names are checked where
// they are read.
void refuseNulCharacters(const HttpRequest &request)
{
    // The path keeps a raw NUL as "%00" (a '%' sent is kept as "%25"), which its segments decode to a NUL.
    bool held = request.path.contains(u"%00");
    for (const auto &[key, value] : request.query)
        held = held || holdsNul(key) || holdsNul(value);
    for (const auto &[name, value] : request.headers)
        held = held || value.contains('\0');
    const bool multipart =
        request.header("Content-Type").value_or(QByteArray()).trimmed().toLower().startsWith("multipart/");
    if (held || (!multipart && (request.body.contains('\0') || holdsNulEscape(request.body))))
        throw ApiError::nulCharacter();
}

std::optional<QString> timestampHeader(const HttpRequest &request)
{
    if (const auto value = request.header("X-Appwrite-Timestamp"))
        return QString::fromUtf8(*value);
    return std::nullopt;
}

QByteArray cookieExpiry(const QDateTime &when)
{
    return QLocale::c().toString(when.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

// Digits as a number; a number beyond any file size stays beyond it instead of wrapping.
qint64 saturatedNumber(const QString &digits)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? value : std::numeric_limits<qint64>::max();
}

// "bytes=a-b", "bytes=a-" or "bytes=-n" within a file of size total.
std::optional<std::pair<qint64, qint64>> parseRange(const QByteArray &header, qint64 total)
{
    static const QRegularExpression pattern(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const auto match = pattern.match(QString::fromLatin1(header).trimmed());
    if (!match.hasMatch() || (match.captured(1).isEmpty() && match.captured(2).isEmpty()))
        return std::nullopt;
    qint64 start = 0;
    qint64 end = total - 1;
    if (match.captured(1).isEmpty()) {
        start = qMax<qint64>(0, total - qMin(total, saturatedNumber(match.captured(2))));
    } else {
        start = saturatedNumber(match.captured(1));
        if (!match.captured(2).isEmpty())
            end = qMin(total - 1, saturatedNumber(match.captured(2)));
    }
    if (start > end || start >= total)
        return std::nullopt;
    return std::make_pair(start, end);
}

} // namespace

QByteArray contentDisposition(const QString &kind, const QString &fileName)
{
    QString fallback;
    for (const QChar c : fileName) {
        const bool plain = c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'"' && c != u'\\' && c != u'%';
        fallback += plain ? c : QChar(u'_');
    }
    return kind.toLatin1() + "; filename=\"" + fallback.toLatin1() + "\"; filename*=UTF-8''" +
        fileName.toUtf8().toPercentEncoding();
}

Api::Api(QString projectId, AccountService &accounts, DocumentsService &documents, FilesService &files,
         UserEventHub &userEvents, const AttemptLimiterFactory &limiters)
    : m_projectId(std::move(projectId))
    , m_accounts(accounts)
    , m_documents(documents)
    , m_files(files)
    , m_userEvents(userEvents)
    , m_signInGuard(limiters)
{
    addRoutes();
}

void Api::addRoutes()
{
    using namespace std::placeholders;
    const QString documents = QStringLiteral("/v1/databases/{db}/collections/{col}/documents");
    const QString files = QStringLiteral("/v1/storage/buckets/{bucket}/files");
    // Monitoring and start-up scripts ask these without signing in; they tell nothing about any shop.
    m_router.add("GET", QStringLiteral("/v1/health"), [](const HttpRequest &, const Params &) {
        return HttpResponse::json(200, Json{{"name", "http"}, {"ping", 0}, {"status", "pass"}});
    });
    m_router.add("GET", QStringLiteral("/v1/health/version"), [](const HttpRequest &, const Params &) {
        return HttpResponse::json(200, Json{{"version", kServerVersion}});
    });
    m_router.add("GET", QStringLiteral("/v1/account"),
                 [this](const HttpRequest &r, const Params &) { return getAccount(r); });
    m_router.addAsync("POST", kSignInPath.toString(),
                      [this](HttpRequest r, Params) { return createEmailSession(std::move(r)); });
    m_router.add("DELETE", QStringLiteral("/v1/account/sessions/{id}"), std::bind(&Api::deleteSession, this, _1, _2));
    m_router.add("GET", QStringLiteral("/v1/teams"),
                 [this](const HttpRequest &r, const Params &) { return listTeams(r); });
    m_router.add("GET", QStringLiteral("/v1/teams/{team}/memberships"), std::bind(&Api::listMemberships, this, _1, _2));
    m_router.addAsync("GET", documents, std::bind(&Api::listDocuments, this, _1, _2));
    m_router.add("POST", documents, std::bind(&Api::createDocument, this, _1, _2));
    m_router.addAsync("GET", documents + QStringLiteral("/{id}"), std::bind(&Api::getDocument, this, _1, _2));
    m_router.add("PATCH", documents + QStringLiteral("/{id}"), std::bind(&Api::updateDocument, this, _1, _2));
    m_router.add("DELETE", documents + QStringLiteral("/{id}"), std::bind(&Api::deleteDocument, this, _1, _2));
    m_router.add("POST", files, std::bind(&Api::createFile, this, _1, _2));
    m_router.add("GET", files + QStringLiteral("/{id}"), std::bind(&Api::getFile, this, _1, _2));
    m_router.add("GET", files + QStringLiteral("/{id}/download"),
                 [this](const HttpRequest &r, const Params &p) { return fileContent(r, p, true); });
    m_router.add("GET", files + QStringLiteral("/{id}/view"),
                 [this](const HttpRequest &r, const Params &p) { return fileContent(r, p, false); });
    m_router.add("DELETE", files + QStringLiteral("/{id}"), std::bind(&Api::deleteFile, this, _1, _2));
}

namespace {

HttpResponse serverError(const char *what)
{
    qWarning("corvalind-server: request failed: %s", what);
    return HttpResponse::error(ApiError(500, QStringLiteral("general_server_error"), QStringLiteral("Server Error")));
}

} // namespace

QCoro::Task<HttpResponse> Api::handle(HttpRequest request)
{
    try {
        if (request.method == "GET" && request.path == u"/v1/ping") {
            HttpResponse pong;
            pong.body = "Pong!";
            co_return pong.withHeader("Content-Type", "text/plain; charset=UTF-8");
        }
        if (!request.path.startsWith(QStringLiteral("/v1/")))
            throw ApiError::routeNotFound();
        checkOrigin(request);
        refuseNulCharacters(request);
        if (projectOf(request) != m_projectId)
            throw ApiError(404, QStringLiteral("project_not_found"),
                           QStringLiteral("Project with the requested ID could not be found."));
        auto match = m_router.match(request);
        if (!match)
            throw ApiError::routeNotFound();
        if (match->route->handler)
            co_return match->route->handler(request, match->params);
        QCoro::Task<HttpResponse> later = match->route->asyncHandler(std::move(request), std::move(match->params));
        HttpResponse response = co_await std::move(later);
        co_return response;
    } catch (const ApiError &error) {
        co_return HttpResponse::error(error);
    } catch (const std::exception &error) {
        co_return serverError(error.what());
    } catch (...) {
        co_return serverError("unknown failure");
    }
}

void Api::setAllowedOrigins(QStringList origins)
{
    for (QString &origin : origins) {
        origin = origin.trimmed().toLower();
        while (origin.endsWith(u'/'))
            origin.chop(1);
    }
    m_allowedOrigins = std::move(origins);
}

bool Api::originAllowed(const HttpRequest &request) const
{
    const auto header = request.header("Origin");
    if (!header)
        return true;
    const QString origin = QString::fromLatin1(*header).trimmed().toLower();
    if (m_allowedOrigins.contains(origin))
        return true;
    const QUrl url(origin, QUrl::StrictMode);
    const bool web = url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && url.path().isEmpty();
    const QString host = url.host();
    return web && (host == u"localhost" || host == u"127.0.0.1" || host == u"::1");
}

// As the real service does with the web platforms of a project: a page of another origin may read what any
// client may, but never write nor listen in.
void Api::checkOrigin(const HttpRequest &request) const
{
    const bool reading = (request.method == "GET" || request.method == "HEAD") && !request.header("Upgrade");
    if (reading || originAllowed(request))
        return;
    throw ApiError(403, QStringLiteral("general_unknown_origin"),
                   QStringLiteral("Invalid Origin. Register your new client (%1) as a new Web platform on your "
                                  "project console dashboard")
                       .arg(QString::fromLatin1(request.header("Origin").value_or(QByteArray()))));
}

// The query string names the project for clients that cannot set headers (realtime in a browser). A page of a
// foreign site sending the shop's cookie along must name it in the header, which it cannot do without our leave.
QString Api::projectOf(const HttpRequest &request) const
{
    const QString header = QString::fromUtf8(request.header("X-Appwrite-Project").value_or(QByteArray()));
    const bool crossSite = request.header("Origin")
        ? !originAllowed(request)
        : request.header("Sec-Fetch-Site").value_or(QByteArray()).compare("cross-site", Qt::CaseInsensitive) == 0;
    if (crossSite && request.header("Cookie"))
        return header;
    return request.queryValue(QStringLiteral("project")).value_or(header);
}

QString Api::credentialOf(const HttpRequest &request) const
{
    const QString name = cookieName();
    if (const auto cookies = request.header("Cookie")) {
        std::optional<QString> legacy;
        for (const QByteArray &item : cookies->split(';')) {
            const QByteArray trimmed = item.trimmed();
            const qsizetype equals = trimmed.indexOf('=');
            if (equals < 0)
                continue;
            const QString key = QString::fromUtf8(trimmed.left(equals));
            const QString value = QString::fromUtf8(QByteArray::fromPercentEncoding(trimmed.mid(equals + 1)));
            if (key == name && !value.isEmpty())
                return value;
            if (key == name + QStringLiteral("_legacy") && !value.isEmpty())
                legacy = value;
        }
        if (legacy)
            return *legacy;
    }
    if (const auto session = request.header("X-Appwrite-Session"); session && !session->isEmpty())
        return QString::fromUtf8(*session);
    if (const auto fallback = request.header("X-Fallback-Cookies")) {
        const auto parsed = parseUntrustedJson(*fallback);
        if (parsed && parsed->is_object())
            return jsonString(*parsed, name.toStdString());
    }
    return {};
}

Caller Api::callerOf(const HttpRequest &request) const
{
    if (const KnownCaller *known = request.knownCaller.get(); known &&
        known->generation == m_accounts.callerGeneration() &&
        (known->caller.isGuest() || known->caller.sessionExpireMs > Clock::nowUtc().toMSecsSinceEpoch()))
        return known->caller;
    // A server program names itself by its key; a key that is not (or no longer) known makes a plain guest.
    if (const auto key = request.header("X-Appwrite-Key"); key && !key->isEmpty()) {
        Caller caller;
        caller.key = m_accounts.keyHolder(QString::fromLatin1(*key));
        return caller;
    }
    return m_accounts.authenticate(credentialOf(request));
}

CallerStanding Api::standingOf(HttpRequest &request) const
{
    if (request.method == "POST" && request.path == kSignInPath)
        return CallerStanding::SigningIn;
    // Read before the look-up: a change while it runs makes the handler look again.
    const quint64 generation = m_accounts.callerGeneration();
    Caller caller = callerOf(request);
    const CallerStanding standing = caller.isGuest() && !caller.key ? CallerStanding::Guest : CallerStanding::Member;
    // A program's key is not followed by the accounts' changes: looked up again by the handler.
    if (!caller.key)
        request.knownCaller = std::make_shared<const KnownCaller>(KnownCaller{std::move(caller), generation});
    return standing;
}

HttpResponse Api::getAccount(const HttpRequest &request)
{
    const Caller caller = callerOf(request);
    if (caller.isGuest())
        throw ApiError::guestScope(QStringLiteral("account"));
    return HttpResponse::json(200, AccountService::accountJson(*caller.user));
}

QCoro::Task<HttpResponse> Api::createEmailSession(HttpRequest request)
{
    const Json body = jsonBody(request);
    const QString email = jsonString(body, "email").trimmed().toLower();
    const QString password = jsonString(body, "password");
    SignInGuard::checkFields(email, password);
    const QString address = request.remoteAddress.toString();

    const auto limit = m_signInGuard.admit(email, address);
    const auto withLimitHeaders = [&](HttpResponse response) {
        return response.withHeader("X-RateLimit-Limit", QByteArray::number(limit.limit))
            .withHeader("X-RateLimit-Remaining", QByteArray::number(limit.remaining))
            .withHeader("X-RateLimit-Reset", QByteArray::number(limit.resetEpochSeconds));
    };
    if (!limit.allowed)
        co_return withLimitHeaders(HttpResponse::error(
            ApiError(429, QStringLiteral("general_rate_limit_exceeded"),
                     QStringLiteral(
                         "Rate limit for the current endpoint has been exceeded. Please try again after some time."))));
    std::optional<ApiError> failure;
    try {
        if (!callerOf(request).isGuest())
            throw ApiError(
                401, QStringLiteral("user_session_already_exists"),
                QStringLiteral(
                    "Creation of a session is prohibited when a session is active. (user_session_already_exists)"));
        // Named: GCC keeps a temporary awaited in place badly across the suspension.
        QCoro::Task<NewSession> opening = m_accounts.createEmailSessionAsync(email, password, address);
        const NewSession session = co_await std::move(opening);
        const QByteArray value = session.credential.toLatin1();
        const QByteArray expires = cookieExpiry(QDateTime::currentDateTimeUtc().addYears(1));
        const QByteArray name = cookieName().toLatin1();
        HttpResponse response = HttpResponse::json(201, session.session);
        response.withHeader("Set-Cookie", name + "_legacy=" + value + "; expires=" + expires + "; path=/; httponly")
            .withHeader("Set-Cookie", name + "=" + value + "; expires=" + expires + "; path=/; httponly");
        if (!request.header("Origin"))
            response.withHeader("X-Fallback-Cookies", dumpJson(Json{{name.toStdString(), value.toStdString()}}));
        publishSessionEvent(session.session, QStringLiteral("create"));
        co_return withLimitHeaders(std::move(response));
    } catch (const ApiError &error) {
        failure = error;
    }
    if (failure->type() == u"user_invalid_credentials")
        m_signInGuard.failed(address);
    co_return withLimitHeaders(HttpResponse::error(*failure));
}

HttpResponse Api::deleteSession(const HttpRequest &request, const Params &params)
{
    const Caller caller = callerOf(request);
    if (caller.isGuest())
        throw ApiError::guestScope(QStringLiteral("account"));
    const QString id = params[0] == u"current" ? caller.sessionId : params[0];
    if (id != caller.sessionId)
        throw ApiError(404, QStringLiteral("user_session_not_found"),
                       QStringLiteral("The current user session could not be found."));
    const auto session = m_accounts.sessionJson(id);
    m_accounts.deleteSession(id);
    if (session)
        publishSessionEvent(*session, QStringLiteral("delete"));
    const QByteArray name = cookieName().toLatin1();
    const QByteArray past = "; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/; httponly";
    return HttpResponse::noContent()
        .withHeader("Set-Cookie", name + "_legacy=" + past)
        .withHeader("Set-Cookie", name + "=" + past)
        .withHeader("X-Fallback-Cookies", "[]");
}

void Api::publishSessionEvent(const Json &session, const QString &action) const
{
    const QString userId = jsonString(session, "userId");
    m_userEvents.publish(
        {userId, sessionEventNames(userId, jsonString(session, "$id"), action), accountChannels(userId), session});
}

HttpResponse Api::listTeams(const HttpRequest &request)
{
    const Caller caller = callerOf(request);
    if (caller.isGuest())
        throw ApiError::guestScope(QStringLiteral("teams.read"));
    return HttpResponse::json(200, m_accounts.teamsJson(caller));
}

HttpResponse Api::listMemberships(const HttpRequest &request, const Params &params)
{
    const Caller caller = callerOf(request);
    if (caller.isGuest())
        throw ApiError::guestScope(QStringLiteral("teams.read"));
    qint64 limit = 25;
    qint64 offset = 0;
    for (const QString &text : request.queryList(QStringLiteral("queries"))) {
        const auto query = parseUntrustedJson(text.toUtf8());
        if (!query || !query->is_object())
            throw ApiError::invalidQuery(QStringLiteral("Syntax error"));
        const std::string method = query->value("method", std::string());
        const Json values = query->value("values", Json::array());
        const bool single = values.is_array() && values.size() == 1 && values[0].is_number_integer();
        if ((method == "limit" || method == "offset") && !single)
            throw ApiError::invalidQuery(QStringLiteral("Invalid %1 param").arg(QString::fromStdString(method)));
        if (method == "limit")
            limit = std::clamp<qint64>(values[0].get<qint64>(), 1, 5000);
        else if (method == "offset")
            offset = std::max<qint64>(0, values[0].get<qint64>());
        else
            throw ApiError::invalidQuery(QStringLiteral("Only limit and offset are supported on memberships."));
    }
    return HttpResponse::json(200, m_accounts.membershipsJson(caller, params[0], limit, offset));
}

// A page of a list mostly costs less than the hand-off to a reader thread and back on a busy machine, but a
// search or a count of many matches may cost far more: the first of a turn is read here within a budget of work,
// and one that runs past it starts over on the reader pool, as do the pages that arrive behind it. A list that ran
// past the budget is mostly asked again as it was (a list refreshed, the same search typed on): it goes to the pool
// at once then, instead of doing the budget's work here again only to throw it away, until a read of it on the pool
// is short again (what made it long, a count, is known by now).
QCoro::Task<HttpResponse> Api::listDocuments(HttpRequest request, Params params)
{
    QStringList queries = request.queryList(QStringLiteral("queries"));
    QString list = params[0] + u'/' + params[1] + u'?' + queries.join(u'&');
    // The caller is made where the read keeps it: a copy of it costs a copy of its user and memberships.
    auto read = [this, caller = callerOf(request), params = std::move(params), queries = std::move(queries)] {
        return HttpResponse::jsonText(200,
                                      m_documents.listText(caller, segment(params[0]), segment(params[1]), queries));
    };
    if (m_listsPastBudget.contains(list)) {
        std::chrono::steady_clock::duration took{};
        auto reading = m_documents.readers().run([read = std::move(read), &took] {
            const auto start = std::chrono::steady_clock::now();
            HttpResponse response = read();
            took = std::chrono::steady_clock::now() - start;
            return response;
        });
        HttpResponse response = co_await reading;
        if (took < ReaderPool::kHereTime)
            m_listsPastBudget.remove(list);
        co_return response;
    }
    bool pastBudget = false;
    auto reading = m_documents.readers().runFirstHereWithin(std::move(read), &pastBudget);
    HttpResponse response = co_await reading;
    if (pastBudget)
        rememberPastBudget(std::move(list));
    co_return response;
}

void Api::rememberPastBudget(QString list)
{
    // Any caller may send new lists: the memory stays bounded, and starts over when it is full.
    constexpr qsizetype kKnownLists = 1000;
    if (m_listsPastBudget.size() >= kKnownLists)
        m_listsPastBudget.clear();
    m_listsPastBudget.insert(std::move(list));
}

// One document by its id costs about what the hand-off to a reader thread and back would (a few dozen
// microseconds): a lone read is answered right here, on the writer's connection, which sees every committed
// write. Reads that arrive together (many clients at once) would queue behind each other on this thread: all but
// the first of a turn, and all while the pool has reads out, go to the reader pool and run side by side.
QCoro::Task<HttpResponse> Api::getDocument(HttpRequest request, Params params)
{
    const Caller caller = callerOf(request);
    auto reading = m_documents.readers().runFirstHere(
        [this, caller, params = std::move(params), queries = request.queryList(QStringLiteral("queries"))] {
            return HttpResponse::jsonText(
                200, m_documents.getText(caller, segment(params[0]), segment(params[1]), params[2], queries));
        });
    co_return co_await reading;
}

HttpResponse Api::createDocument(const HttpRequest &request, const Params &params)
{
    const Caller caller = callerOf(request);
    const std::string databaseId = segment(params[0]);
    const std::string collectionId = segment(params[1]);
    if (request.body.size() <= kMaxJsonBody) {
        if (std::optional<QByteArray> text = m_documents.createFromText(caller, databaseId, collectionId, request.body))
            return HttpResponse::jsonText(201, std::move(*text));
    }
    return HttpResponse::jsonText(201, m_documents.createText(caller, databaseId, collectionId, jsonBody(request)));
}

HttpResponse Api::updateDocument(const HttpRequest &request, const Params &params)
{
    const Caller caller = callerOf(request);
    return HttpResponse::json(200,
                              m_documents.update(caller, segment(params[0]), segment(params[1]), params[2],
                                                 jsonBody(request), timestampHeader(request)));
}

HttpResponse Api::deleteDocument(const HttpRequest &request, const Params &params)
{
    m_documents.remove(callerOf(request), segment(params[0]), segment(params[1]), params[2], timestampHeader(request));
    return HttpResponse::noContent();
}

HttpResponse Api::createFile(const HttpRequest &request, const Params &params)
{
    const Caller caller = callerOf(request);
    if (caller.isGuest())
        throw ApiError::unauthorized();
    if (request.body.size() > kMaxUploadBody)
        throw ApiError(400, QStringLiteral("storage_invalid_file_size"), QStringLiteral("File size not allowed."));
    const auto parts = parseMultipart(request.header("Content-Type").value_or(QByteArray()), request.body);
    if (!parts)
        throw ApiError::argumentInvalid(QStringLiteral("The upload must be multipart/form-data."));
    UploadRequest upload;
    bool hasFile = false;
    for (const auto &part : *parts) {
        if (part.name == u"fileId") {
            upload.fileId = QString::fromUtf8(part.data);
        } else if (part.name == u"file" && part.fileName) {
            upload.fileName = *part.fileName;
            // Stored before this returns, while the request still holds them: a chunk of megabytes is not copied.
            upload.bytes = QByteArray::fromRawData(part.data.data(), part.data.size());
            hasFile = true;
        }
    }
    if (!hasFile)
        throw ApiError::argumentInvalid(QStringLiteral("Param \"file\" is not optional."));
    if (holdsNul(upload.fileName) || holdsNul(upload.fileId))
        throw ApiError::nulCharacter();
    if (const auto id = request.header("X-Appwrite-ID"); id && !id->isEmpty())
        upload.fileId = QString::fromUtf8(*id);
    if (const auto range = request.header("Content-Range")) {
        upload.range = FilesService::parseContentRange(QString::fromLatin1(*range));
        if (!upload.range)
            throw ApiError(416, QStringLiteral("storage_invalid_content_range"),
                           QStringLiteral("Invalid content range."));
    }
    return HttpResponse::json(201, m_files.upload(caller, segment(params[0]), upload));
}

HttpResponse Api::getFile(const HttpRequest &request, const Params &params)
{
    return HttpResponse::json(200, m_files.get(callerOf(request), segment(params[0]), params[1]));
}

HttpResponse Api::fileContent(const HttpRequest &request, const Params &params, bool download)
{
    const FileContent file = m_files.content(callerOf(request), segment(params[0]), params[1]);
    QFile stored(file.path);
    if (!stored.open(QIODevice::ReadOnly))
        throw ApiError(404, QStringLiteral("storage_file_not_found"),
                       QStringLiteral("The requested file could not be found."));
    HttpResponse response;
    response.withHeader("Content-Type", file.mimeType.toLatin1())
        .withHeader("Content-Disposition",
                    contentDisposition(download ? QStringLiteral("attachment") : QStringLiteral("inline"), file.name))
        .withHeader("Cache-Control", "private, max-age=3888000")
        .withHeader("X-Content-Type-Options", "nosniff")
        .withHeader("Accept-Ranges", "bytes");
    if (!download)
        response.withHeader("Content-Security-Policy", "script-src none;");
    if (const auto rangeHeader = request.header("Range")) {
        // One range per request; a second Range header would be a second, contradicting one.
        const auto ranges = std::count_if(request.headers.begin(), request.headers.end(), [](const auto &header) {
            return header.first.compare("Range", Qt::CaseInsensitive) == 0;
        });
        const auto range = ranges == 1 ? parseRange(*rangeHeader, file.size) : std::nullopt;
        if (!range)
            throw ApiError(416, QStringLiteral("storage_invalid_range"),
                           QStringLiteral("The requested range is not satisfiable."));
        response.status = 206;
        response.file = HttpResponse::FileBody{file.path, range->first, range->second - range->first + 1};
        response.withHeader("Content-Range",
                            QByteArray("bytes ") + QByteArray::number(range->first) + '-' +
                                QByteArray::number(range->second) + '/' + QByteArray::number(file.size));
        return response;
    }
    response.file = HttpResponse::FileBody{file.path, 0, stored.size()};
    return response;
}

HttpResponse Api::deleteFile(const HttpRequest &request, const Params &params)
{
    m_files.remove(callerOf(request), segment(params[0]), params[1]);
    return HttpResponse::noContent();
}

} // namespace corvalind::server
