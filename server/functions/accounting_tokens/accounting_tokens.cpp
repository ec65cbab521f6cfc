/*
 * Trades sign-in codes and refresh tokens for new tokens at the accounting service's token
 * address, and stores the result as the shop's connection. The access token and both expiry times
 * go into a document of the shop's database, while the refresh token is kept apart in a side table
 * under the database and connection id. A first sign-in goes through exchange, which uses up a
 * pending sign-in; later renewals go through refresh, which lets one renewal per connection run at
 * a time. Both end in requestTokens, and refusals reach the client as an ordinary answer with an
 * error text.
 */
#include "server/functions/accounting_tokens/accounting_tokens.h"

#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "corvalind/backend_ids.h"
#include "server/functions/function_input.h"
#include "server/functions/project_functions.h"
#include "server/http/api_error.h"
#include "server/schema/project_schema.h"
#include "server/services/documents_service.h"
#include "server/storage/document_store.h"
#include "server/storage/side_table.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QTimer>
#include <QUrlQuery>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <memory>
#include <stdexcept>

namespace corvalind::server {

namespace {

constexpr const char *kConnectionsCollection = backend_ids::collection::kAccountingConnections;
const QString kApplication = QStringLiteral("lexoffice");
// A renewal is asked for when the access token dies within this many seconds.
constexpr int kRenewalMarginSeconds = 300;
// Pending sign-ins lie in the same collection as finished connections and are told apart by this
// useCase alone.
const QString kVerifierUseCase = QStringLiteral("lexofficeVerifier");
// The service's authorization codes are short; this only keeps a hostile body from being sent on.
constexpr qsizetype kMaxCodeLength = 4096;

// Carries a text meant for the user: answering() hands it out unchanged as the error answer.
struct Refusal : std::runtime_error
{
    explicit Refusal(const char *text)
        : std::runtime_error(text)
    { }
};

const char *const kNoShop = "Kein Zugriff auf diesen Laden.";
const char *const kUnknownService = "Unbekannter Buchhaltungsdienst.";
const char *const kSignInInvalid =
    "Die Anmeldung bei Lexware Office ist abgelaufen oder ungültig. Bitte starten Sie die Verbindung erneut.";
const char *const kServiceRefused = "Lexware Office hat die Anmeldung abgelehnt. Bitte verbinden Sie sich erneut.";
const char *const kServiceUnreachable = "Lexware Office ist nicht erreichbar. Bitte versuchen Sie es später erneut.";

Json errorAnswer(const QString &text)
{
    Json answer = Json::object();
    answer["error"] = text.toStdString();
    return answer;
}

// Builds one filter for DocumentsService::list; several filters in a list narrow the result
// together.
QString equalQuery(const char *attribute, const QString &value)
{
    Json query = Json::object();
    query["method"] = "equal";
    query["attribute"] = attribute;
    query["values"] = Json::array({value.toStdString()});
    return dumpJsonString(query);
}

Json dataUpdate(Json data)
{
    Json update = Json::object();
    update["data"] = std::move(data);
    return update;
}

// Counts from the moment of the call, so it belongs right after the service's answer: 3600 seconds
// at 10:00 UTC gives 11:00 UTC.
QString expiry(qint64 seconds) { return toIsoStringUtc(Clock::nowUtc().addSecs(seconds)); }

// Wraps a member coroutine as a registry handler. The captured shared pointer keeps the token
// object alive as long as the handler exists.
FunctionRegistry::AsyncActionHandler answering(std::shared_ptr<AccountingTokens> tokens,
                                               QCoro::Task<Json> (AccountingTokens::*action)(FunctionRequest, Json))
{
    return [tokens, action](FunctionRequest request, Json body) -> QCoro::Task<Json> {
        try {
            co_return co_await ((*tokens).*action)(std::move(request), std::move(body));
        } catch (const Refusal &refusal) {
            co_return errorAnswer(QString::fromUtf8(refusal.what()));
        } catch (const ApiError &) {
            // The ApiError's own message is dropped, so the client cannot tell a missing document
            // from a forbidden one. Exceptions of other types pass through.
            co_return errorAnswer(QString::fromUtf8(kNoShop));
        }
    };
}

} // namespace

// A variable that is not set gives an empty string; without a token address requestTokens refuses
// every request before sending anything.
AccountingServiceSettings AccountingServiceSettings::fromEnvironment()
{
    AccountingServiceSettings settings;
    settings.tokenUrl = qEnvironmentVariable("CORVALIND_ACCOUNTING_TOKEN_URL");
    settings.clientId = qEnvironmentVariable("CORVALIND_ACCOUNTING_CLIENT_ID");
    settings.clientSecret = qEnvironmentVariable("CORVALIND_ACCOUNTING_CLIENT_SECRET");
    settings.redirectUri = qEnvironmentVariable("CORVALIND_ACCOUNTING_REDIRECT_URI");
    return settings;
}

AccountingTokens::AccountingTokens(DocumentStorage &store, DocumentsService &documents,
                                   AccountingServiceSettings settings)
    : m_store(store)
    , m_documents(documents)
    , m_settings(std::move(settings))
{
    // The table survives restarts, since it is made only when absent. Its primary key allows one
    // token per connection, which the upsert in keepRefreshToken relies on.
    m_store.transaction([&] {
        side_table::create(m_store,
                           "CREATE TABLE IF NOT EXISTS accounting_refresh_tokens (database TEXT NOT NULL, "
                           "connection TEXT NOT NULL, token TEXT NOT NULL, PRIMARY KEY (database, connection))");
    });
}

// Turns the ids in the body into a checked shop and an identity that acts for its team. The
// database comes first because it supplies the team id, and the store document is then read with
// that team's rights.
AccountingTokens::Shop AccountingTokens::shopOf(const Json &body) const
{
    if (function_input::text(body, "application") != kApplication)
        throw Refusal(kUnknownService);
    Shop shop;
    shop.database = function_input::id(body, "storeSpecificDatabase").toStdString();
    shop.storeId = function_input::id(body, "storeID");
    const std::optional<DatabaseInfo> database = m_store.database(shop.database);
    if (!database || database->teamId.isEmpty())
        throw Refusal(kNoShop);
    // The function acts for the shop's team, within what its staff may do.
    shop.acting.user = User{QStringLiteral("accounting-tokens"), {}, {}, Json::object(), {}, {}, {}, {}};
    // This membership exists in memory only. It must stay the first one, because refresh reads the
    // shop's team id from the front of the list.
    shop.acting.memberships.push_back(Membership{{}, database->teamId, shop.acting.user->id, {}, {}, {}});
    const Json store = m_documents.get(shop.acting, ProjectSchema::mainDatabaseId, ProjectSchema::storesCollectionId,
                                       shop.storeId, {});
    // Up to here the database and the store id are two separate claims of the body. The store
    // document has to name the same database, or one shop's id could be paired with another shop's
    // database.
    if (jsonString(store, "storeSpecificDatabase").toStdString() != shop.database)
        throw Refusal(kNoShop);
    return shop;
}

// Finds the pending sign-in by its nonce, removes it and checks its age. Whatever goes wrong in
// between comes out as the same message, so the answer does not tell which check failed.
AccountingTokens::PendingSignIn AccountingTokens::takePendingSignIn(const Json &body)
{
    const QString nonce = function_input::text(body, "nonce");
    try {
        PendingSignIn pending{shopOf(body), Json()};
        if (nonce.isEmpty())
            throw Refusal(kSignInInvalid);
        const Json found = m_documents.list(pending.shop.acting, pending.shop.database, kConnectionsCollection,
                                            {equalQuery("useCase", kVerifierUseCase), equalQuery("id", nonce)});
        if (found.at("documents").empty())
            throw Refusal(kSignInInvalid);
        pending.signIn = found.at("documents").front();
        // Used once, whatever the service answers: a code that arrives twice finds nothing the second time.
        m_documents.remove(pending.shop.acting, pending.shop.database, kConnectionsCollection,
                           jsonString(pending.signIn, "$id"), std::nullopt);
        // The age is checked after the removal, so an expired sign-in is gone as well. With a
        // limit of 10 minutes, 600 seconds still pass and 601 are refused; an unreadable creation
        // time is refused too.
        const std::optional<QDateTime> started = parseIsoDate(jsonString(pending.signIn, "$createdAt"));
        if (!started || started->secsTo(Clock::nowUtc()) > qint64(m_settings.pendingSignInMinutes) * 60)
            throw Refusal(kSignInInvalid);
        return pending;
    } catch (const Refusal &) {
        throw Refusal(kSignInInvalid);
    } catch (const ApiError &) {
        throw Refusal(kSignInInvalid);
    }
}

QCoro::Task<Json> AccountingTokens::exchange(FunctionRequest request, Json body)
{
    Q_UNUSED(request);
    // shopOf makes the same check, but takePendingSignIn would replace its message with the one
    // about an invalid sign-in. Checking here first keeps the unknown service recognisable.
    if (function_input::text(body, "application") != kApplication)
        throw Refusal(kUnknownService);
    const QString code = function_input::text(body, "code", kMaxCodeLength);
    const PendingSignIn pending = takePendingSignIn(body);
    const Shop &shop = pending.shop;
    const Json &signIn = pending.signIn;

    // A pending sign-in keeps its code verifier in the accessToken field. Trailing '=' is base64
    // padding, which a PKCE verifier may not contain: "abc==" is sent as "abc".
    QString verifier = jsonString(signIn, "accessToken");
    while (verifier.endsWith(u'='))
        verifier.chop(1);
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    // QUrlQuery leaves a '+' as it is, and a form decoder reads that as a space. Encoding the
    // value beforehand turns "a+b" into "a%2Bb".
    form.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
    form.addQueryItem(QStringLiteral("redirect_uri"),
                      QString::fromLatin1(QUrl::toPercentEncoding(m_settings.redirectUri)));
    form.addQueryItem(QStringLiteral("code_verifier"), verifier);
    // Asked for before the older connection is touched: if the service refuses, the exception
    // leaves here and the shop keeps the connection it had.
    const Tokens tokens = co_await requestTokens(form.toString(QUrl::FullyEncoded));

    // One connection per shop: a new sign-in replaces the older one.
    const Json older = m_documents.list(shop.acting, shop.database, kConnectionsCollection,
                                        {equalQuery("useCase", kApplication)});
    for (const Json &document : older.at("documents")) {
        m_documents.remove(shop.acting, shop.database, kConnectionsCollection, jsonString(document, "$id"),
                           std::nullopt);
        // The side table is not tied to the documents, so the token's row has to be deleted along
        // with its connection.
        forgetRefreshToken(shop.database, jsonString(document, "$id"));
    }
    Json data = Json::object();
    data["useCase"] = kApplication.toStdString();
    data["accessToken"] = tokens.accessToken.toStdString();
    data["accessDies"] = expiry(tokens.accessSeconds).toStdString();
    // Left empty on purpose: the document can be read by the shop's staff, and the real refresh
    // token goes to the side table only.
    data["refreshToken"] = "";
    data["refreshDies"] = expiry(tokens.refreshSeconds).toStdString();
    Json create = Json::object();
    create["documentId"] = "unique()";
    create["data"] = data;
    const Json created = m_documents.create(shop.acting, shop.database, kConnectionsCollection, create);
    // Has to follow the creation, since the token is filed under the id the new document was
    // given.
    keepRefreshToken(shop.database, jsonString(created, "$id"), tokens.refreshToken);
    // An empty object means success; a failure would carry "error".
    co_return Json::object();
}

// Renews a connection's access token for a member of the shop's team and answers with the
// connection's id, whether the tokens were renewed now or were still fresh.
QCoro::Task<Json> AccountingTokens::refresh(FunctionRequest request, Json body)
{
    // A guest is refused before anything of the shop is looked at.
    if (request.caller.isGuest())
        throw Refusal(kNoShop);
    const Shop shop = shopOf(body);
    // shopOf proves only that the shop exists, as it acts for the team itself. Whether the caller
    // belongs to that team is decided here.
    if (!request.caller.isMemberOf(shop.acting.memberships.front().teamId))
        throw Refusal(kNoShop);
    const QString connectionId = function_input::id(body, "connectionId");
    // One renewal per connection at a time: the service takes a refresh token once, so a second renewal
    // started meanwhile waits and then finds the connection renewed.
    const QString key = QString::fromStdString(shop.database) + u'/' + connectionId;
    // Checked again after each pause, because another waiter may have taken the key first. Nothing
    // between leaving this loop and inserting the key suspends, so on one thread two renewals
    // cannot both get through; a co_await added in between would break that.
    while (m_renewing.contains(key)) {
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(std::chrono::milliseconds(20));
        co_await wait;
    }
    // Read after the wait, not before it, so that the expiry written by the renewal just finished
    // is seen. The caller's own rights apply here.
    const Json connection = m_documents.get(request.caller, shop.database, kConnectionsCollection, connectionId, {});
    if (jsonString(connection, "useCase") != kApplication)
        throw Refusal(kNoShop);
    // Another device of the shop renewed it a moment ago: the service's refresh tokens are good for one use,
    // so this renewal must not spend the new one.
    const std::optional<QDateTime> accessDies = parseIsoDate(jsonString(connection, "accessDies"));
    // At 12:00:00 a token that dies at 12:05:01 counts as fresh, one that dies at 12:05:00 is
    // renewed. An unreadable expiry leads to a renewal.
    if (accessDies && *accessDies > Clock::nowUtc().addSecs(kRenewalMarginSeconds)) {
        Json fresh = Json::object();
        fresh["id"] = connectionId.toStdString();
        co_return fresh;
    }
    m_renewing.insert(key);
    // Releases the key on every way out, refusals included; a key left behind would keep later
    // renewals of this connection waiting forever.
    const auto done = qScopeGuard([this, key] { m_renewing.remove(key); });
    const QString refreshToken = storedRefreshToken(shop.database, connectionId);
    if (refreshToken.isEmpty())
        throw Refusal(kServiceRefused);
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    form.addQueryItem(QStringLiteral("refresh_token"), QString::fromLatin1(QUrl::toPercentEncoding(refreshToken)));
    const Tokens tokens = co_await requestTokens(form.toString(QUrl::FullyEncoded));
    // Stored before the document is updated: the old token is spent by now, so if the update fails
    // the next renewal still finds the new one.
    keepRefreshToken(shop.database, connectionId, tokens.refreshToken);
    Json data = Json::object();
    data["accessToken"] = tokens.accessToken.toStdString();
    data["accessDies"] = expiry(tokens.accessSeconds).toStdString();
    data["refreshToken"] = "";
    data["refreshDies"] = expiry(tokens.refreshSeconds).toStdString();
    m_documents.update(request.caller, shop.database, kConnectionsCollection, connectionId, dataUpdate(data),
                       std::nullopt);
    Json answer = Json::object();
    answer["id"] = connectionId.toStdString();
    co_return answer;
}

// Posts the encoded form to the token address and returns both tokens with their lifetimes in
// seconds. It throws a Refusal unless the answer is complete, so callers may store the result
// unchecked.
QCoro::Task<AccountingTokens::Tokens> AccountingTokens::requestTokens(QString form)
{
    if (m_settings.tokenUrl.isEmpty())
        throw Refusal(kServiceUnreachable);
    // A QNetworkAccessManager may be used only on the thread it lives in, so each thread makes its
    // own at first use and keeps it.
    thread_local std::unique_ptr<QNetworkAccessManager> network;
    if (!network)
        network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest outgoing{QUrl(m_settings.tokenUrl)};
    outgoing.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    outgoing.setRawHeader("Accept", "application/json");
    // Renewals of the connection wait for this one; a service that does not answer must not hold them forever.
    outgoing.setTransferTimeout(30000);
    outgoing.setRawHeader(
        "Authorization", "Basic " + (m_settings.clientId.toUtf8() + ':' + m_settings.clientSecret.toUtf8()).toBase64());
    std::unique_ptr<QNetworkReply> reply(network->post(outgoing, form.toUtf8()));
    // Waiting for a signal that was already emitted would never end, hence the check first.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No HTTP status means that no response arrived, for instance when the connection failed; a
    // refusal by the service has a status.
    if (status == 0)
        throw Refusal(kServiceUnreachable);
    const std::optional<Json> answer = tryParseJson(reply->readAll());
    // A missing refresh token counts as a refusal too, since the connection could not be renewed
    // later.
    if (status != 200 || !answer || jsonString(*answer, "access_token").isEmpty() ||
        jsonString(*answer, "refresh_token").isEmpty())
        throw Refusal(kServiceRefused);
    Tokens tokens;
    tokens.accessToken = jsonString(*answer, "access_token");
    tokens.refreshToken = jsonString(*answer, "refresh_token");
    tokens.accessSeconds = jsonInt(*answer, "expires_in", 3600);
    // Lifetimes the service leaves out fall back to one hour and to the configured days: 2 days
    // become 172800 seconds. The cast makes the multiplication 64 bits wide.
    tokens.refreshSeconds = jsonInt(*answer, "refresh_token_expires_in", qint64(m_settings.refreshTokenDays) * 86400);
    co_return tokens;
}

// A connection without a row gives an empty string, which refresh treats as a refused sign-in.
QString AccountingTokens::storedRefreshToken(const std::string &database, const QString &connectionId) const
{
    return side_table::firstText(m_store,
                                 "SELECT token FROM accounting_refresh_tokens WHERE database = ? AND connection = ?",
                                 {QString::fromStdString(database), connectionId})
        .value_or(QString());
}

// Inserts the token or overwrites the connection's earlier one, so exchange and refresh can both
// call it without looking first.
void AccountingTokens::keepRefreshToken(const std::string &database, const QString &connectionId, const QString &token)
{
    m_store.transaction([&] {
        side_table::run(m_store,
                        "INSERT INTO accounting_refresh_tokens (database, connection, token) VALUES (?, ?, ?) ON "
                        "CONFLICT (database, connection) DO UPDATE SET token = excluded.token",
                        {QString::fromStdString(database), connectionId, token});
    });
}

void AccountingTokens::forgetRefreshToken(const std::string &database, const QString &connectionId)
{
    m_store.transaction([&] {
        side_table::run(m_store, "DELETE FROM accounting_refresh_tokens WHERE database = ? AND connection = ?",
                        {QString::fromStdString(database), connectionId});
    });
}

// Both actions share one object and with it the set of running renewals, which is what makes
// requests wait for each other.
std::shared_ptr<AccountingTokens> registerAccountingTokens(FunctionRegistry &registry, DocumentStorage &store,
                                                           DocumentsService &documents,
                                                           AccountingServiceSettings settings)
{
    auto tokens = std::make_shared<AccountingTokens>(store, documents, std::move(settings));
    const QString function = QLatin1String(functions::kAccountingTokensId);
    registry.addAsyncAction(function, QLatin1String(functions::kCodeExchangeAction),
                            answering(tokens, &AccountingTokens::exchange));
    registry.addAsyncAction(function, QLatin1String(functions::kRefreshAction),
                            answering(tokens, &AccountingTokens::refresh));
    return tokens;
}

} // namespace corvalind::server
