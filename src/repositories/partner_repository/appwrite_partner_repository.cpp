/*
 * Connects a shop to outside accounting partners through OAuth sign-in and keeps the connections
 * as documents in the shop's own database. Sign-in stores a pending document with the verifier and
 * a nonce, then opens the partner's page. Later calls read finished connections from the same
 * collection, renew their access tokens through a server function, or remove them. Live changes
 * arrive through a single stream, which the repository closes before it opens another and when it
 * is destroyed.
 */
#include "repositories/partner_repository/appwrite_partner_repository.h"

#include "appwrite/client.h"
#include "appwrite/databases.h"
#include "appwrite/functions.h"
#include "appwrite/query.h"
#include "appwrite/realtime.h"
#include "core/logger.h"
#include "core/utils/clock.h"
#include "corvalind/backend_ids.h"
#include "repositories/common/document_reader.h"
#include "repositories/common/user_message.h"
#include "repositories/lexoffice/accounting_api.h"
#include "repositories/partner_repository/entities/partner_connection_entity.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace corvalind {

namespace {

const QString kConnectionsCollection = QString::fromLatin1(backend_ids::collection::kAccountingConnections);
const QString kTokenFunction = QString::fromLatin1(backend_ids::function::kAccountingTokens);
const QString kLexofficeApplication = QStringLiteral("lexoffice");

// Draws each character from the operating system's random source, because the results serve as
// sign-in secrets. The bound is exclusive: with 62 characters in the alphabet the index runs from
// 0 to 61.
QString randomText(int length)
{
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text += alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size()))));
    return text;
}

// The URL alphabet writes - and _ in place of + and /, so the text can stand in a query. The
// caller decides about the padding because the verifier keeps it and the challenge drops it.
QString base64Url(const QByteArray &bytes, QByteArray::Base64Options padding)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | padding));
}

QByteArray sha256(const QString &text) { return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256); }

} // namespace

// An empty opener falls back to the desktop's default browser; passing one lets the caller decide
// what happens with the sign-in address.
AppwritePartnerRepository::AppwritePartnerRepository(ScopePtr scope, QList<PartnerConfiguration> configurations,
                                                     UrlOpener openUrl)
    : m_scope(std::move(scope))
    , m_configurations(std::move(configurations))
    , m_openUrl(openUrl ? std::move(openUrl) : UrlOpener([](const QUrl &url) { QDesktopServices::openUrl(url); }))
{ }

// The stream's reader captures this object, so the stream must be closed before the repository
// goes away.
AppwritePartnerRepository::~AppwritePartnerRepository() { cancelSubscription(); }

// The digest has 32 bytes, which base64 turns into 43 characters and one trailing =, so the stored
// verifier is 44 characters long.
QString AppwritePartnerRepository::generateCodeVerifier()
{
    return base64Url(sha256(randomText(43)), QByteArray::KeepTrailingEquals);
}

// Hashes the verifier without its = padding. Under PKCE's S256 method the partner hashes the
// verifier it receives and compares, so the code exchange has to present the verifier unpadded
// too, 43 characters instead of 44.
QString AppwritePartnerRepository::codeChallenge(const QString &verifier)
{
    QString unpadded = verifier;
    while (unpadded.endsWith(u'='))
        unpadded.chop(1);
    return base64Url(sha256(unpadded), QByteArray::OmitTrailingEquals);
}

QString AppwritePartnerRepository::generateNonce() { return randomText(32); }

PartnerConnection AppwritePartnerRepository::readConnection(const Json &document) const
{
    return PartnerConnectionEntity::fromJson(document, m_configurations);
}

// The parameters are taken by value because the coroutine suspends, and references could outlive
// what they point to. The returned address is the one handed to the opener.
QCoro::Task<QUrl> AppwritePartnerRepository::startLoginFlow(PartnerConfiguration configuration)
{
    const QString verifier = generateCodeVerifier();
    // The state names the shop and carries a one-time nonce kept with the pending sign-in: the token
    // function takes a code only for a sign-in this shop started a moment ago, never for ids alone.
    const QString nonce = generateNonce();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), configuration.clientId);
    query.addQueryItem(QStringLiteral("redirect_uri"),
                       configuration.appWebAddress + QStringLiteral("/authentication/lexoffice"));
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    // The three parts are joined by a double underscore. The nonce consists of letters and digits
    // only, so the last double underscore always comes right before it.
    query.addQueryItem(QStringLiteral("state"),
                       m_scope->databaseId() + QStringLiteral("__") + m_scope->storeId() + QStringLiteral("__") +
                           nonce);
    query.addQueryItem(QStringLiteral("code_challenge"), codeChallenge(verifier));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("connection_name"), QStringLiteral("Corvalind"));
    query.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    QUrl url(configuration.signInBase() + QStringLiteral("/oauth2/authorize"));
    url.setQuery(query);

    // The pending sign-in uses the fields of a connection document: accessToken holds the verifier
    // and id holds the nonce, while the other token fields stay empty. The separate use case tells
    // it apart by its purpose.
    Json pending = Json::object();
    pending["useCase"] = configuration.verifierUseCase.toStdString();
    pending["accessDies"] = "";
    pending["accessToken"] = verifier.toStdString();
    pending["refreshDies"] = "";
    pending["refreshToken"] = "";
    pending["id"] = nonce.toStdString();
    appwrite::Databases databases(m_scope->client());
    // Must be complete before the browser opens, since the sign-in's return depends on this
    // document. If storing fails, the exception leaves the coroutine and no page is opened.
    co_await databases.createDocument(m_scope->databaseId(), kConnectionsCollection, QStringLiteral("unique()"),
                                      pending);
    m_openUrl(url);
    co_return url;
}

// Gives back a connection whose access token is valid for at least the renewal margin, and
// otherwise has the server function renew it. Callers must go on with the returned connection,
// because its tokens and even its id can differ from the one passed in.
QCoro::Task<PartnerConnection> AppwritePartnerRepository::refreshToken(PartnerConfiguration configuration,
                                                                       PartnerConnection connection)
{
    // A token that expires exactly at the margin still counts as good enough; one second less
    // starts a renewal.
    if (connection.accessDies >= Clock::nowUtc().addSecs(kRenewalMarginSeconds))
        co_return connection;
    Logger::instance().info(QStringLiteral("refreshing access token for ") + configuration.name);
    // The refresh token never leaves the server: the function finds it by the connection's id.
    Json body = Json::object();
    body["application"] = configuration.application.toStdString();
    body["connectionId"] = connection.id.toStdString();
    body["storeSpecificDatabase"] = m_scope->databaseId().toStdString();
    body["createRefresh"] = true;
    body["storeID"] = m_scope->storeId().toStdString();
    appwrite::Functions functions(m_scope->client());
    const appwrite::Execution execution = co_await functions.createExecution(kTokenFunction, dumpJsonString(body));
    const Json answer = parseJson(execution.responseBody);
    // An error field that is present but null counts as success. Any other value is logged and
    // thrown as a UserMessage, before the answer's id is used.
    if (answer.contains("error") && !answer["error"].is_null()) {
        const QString error = doc::textForm(answer["error"]);
        Logger::instance().error(QStringLiteral("error refreshing lexoffice access token ") + error);
        throw UserMessage(error);
    }
    appwrite::Databases databases(m_scope->client());
    // The function's answer only names the document; the new tokens are read from the database.
    const Json document = co_await databases.getDocument(m_scope->databaseId(), kConnectionsCollection,
                                                         jsonString(answer, "id"));
    const PartnerConnection renewed = readConnection(document);
    Logger::instance().info(QStringLiteral("successfully refreshed access token"));
    // Only the tokens, their expiry times and the id come from the stored document. Every other
    // field keeps the value the caller passed in.
    co_return connection.copyWith({.accessToken = renewed.accessToken,
                                   .accessDies = renewed.accessDies,
                                   .refreshToken = renewed.refreshToken,
                                   .refreshDies = renewed.refreshDies,
                                   .id = renewed.id});
}

// The subscriptions are dealt with first because that needs a working token, and renewing one
// relies on the stored connection. The connection document is deleted last.
QCoro::Task<> AppwritePartnerRepository::removePartner(PartnerConfiguration configuration, PartnerConnection connection)
{
    appwrite::Databases databases(m_scope->client());
    if (configuration.application == kLexofficeApplication) {
        try {
            co_await cancelAllLexofficeSubscriptions(configuration, connection);
        } catch (const std::exception &error) {
            // A failure here is logged and goes no further, so a partner that is unreachable or
            // rejects the token cannot keep the shop from disconnecting.
            Logger::instance().error(QStringLiteral("error canceling lexoffice subscriptions ") +
                                     QString::fromUtf8(error.what()));
        }
        Json data = Json::object();
        // An explicit null is sent so that the update clears the stored organisation id; a field
        // left out would stay unchanged.
        data["lexOrganizationId"] = nullptr;
        co_await databases.updateDocument(QString::fromLatin1(backend_ids::database::kMain),
                                          QString::fromLatin1(backend_ids::collection::kStores), m_scope->storeId(),
                                          data);
    }
    // Reached only when the store update above did not throw, so a failed update leaves the
    // connection in place.
    co_await databases.deleteDocument(m_scope->databaseId(), kConnectionsCollection, connection.id);
}

QCoro::Task<> AppwritePartnerRepository::cancelAllLexofficeSubscriptions(PartnerConfiguration configuration,
                                                                         PartnerConnection connection)
{
    // The requests below use the renewed connection, since the caller's token may have run out. A
    // failed renewal throws, and removePartner catches it.
    const PartnerConnection current = co_await refreshToken(configuration, connection);
    lexoffice::ServiceRequest list;
    list.host = lexoffice::ServiceHost::web;
    list.path = QStringLiteral("/v1/event-subscriptions");
    const lexoffice::ServiceAnswer answer = co_await lexoffice::send(current, list);
    // An unexpected status is logged and ends the method without an exception, so removePartner
    // carries on as it does after a success.
    if (answer.status != 200) {
        Logger::instance().error(QStringLiteral("error deleting subscription ") + QString::number(answer.status));
        co_return;
    }
    const Json json = answer.json();
    // An answer without a content array is treated as having no subscriptions.
    if (!json.contains("content") || !json["content"].is_array())
        co_return;
    for (const Json &subscription : json["content"]) {
        lexoffice::ServiceRequest removal;
        removal.method = "DELETE";
        removal.host = lexoffice::ServiceHost::web;
        removal.path = QStringLiteral("/v1/event-subscriptions/") +
            lexoffice::pathSegment(jsonString(subscription, "subscriptionId"));
        const lexoffice::ServiceAnswer removed = co_await lexoffice::send(current, removal);
        if (removed.status == 204)
            break;
        Logger::instance().error(QStringLiteral("error deleting subscription ") + QString::number(removed.status));
    }
}

// Opens the live stream of connection changes, limited to one use case if given. The repository
// keeps hold of the stream and deletes it itself, so a pointer from an earlier call must not be
// used after the next call.
RecordStream<PartnerConnection> *AppwritePartnerRepository::connectedPartners(std::optional<QString> useCase)
{
    cancelSubscription();
    // The reader gives no connection both for a message of another use case and for one that
    // cannot be read. The use case is compared first, so foreign documents are never parsed and
    // cause no log entries.
    auto reader = [this, useCase](const Json &payload) -> std::optional<PartnerConnection> {
        if (useCase && jsonString(payload, "useCase") != *useCase)
            return std::nullopt;
        // The exception is caught here so that one malformed document does not disturb the stream;
        // later messages are still read.
        try {
            return readConnection(payload);
        } catch (const std::exception &error) {
            Logger::instance().error(QStringLiteral("Fehler beim parsen in der partner subscription ") +
                                     QString::fromUtf8(error.what()));
            return std::nullopt;
        }
    };
    auto *stream = new RecordStream<PartnerConnection>(
        m_scope->client().realtime().subscribe({collectionChannel(m_scope->databaseId(), kConnectionsCollection)}),
        RecordStream<PartnerConnection>::Reader(reader));
    m_stream = stream;
    return stream;
}

// Lists the stored connections of the configured use cases whose refresh token is still valid. An
// expired access token does not exclude a connection, since refreshToken can renew it.
QCoro::Task<QList<PartnerConnection>> AppwritePartnerRepository::listAllConnections()
{
    appwrite::Databases databases(m_scope->client());
    Json useCases = Json::array();
    for (const QString &useCase : PartnerConfiguration::useCases(m_configurations))
        useCases.push_back(useCase.toStdString());
    const QStringList queries{appwrite::Query::equal(QStringLiteral("useCase"), useCases)};
    const appwrite::DocumentList list = co_await databases.listDocuments(m_scope->databaseId(), kConnectionsCollection,
                                                                         queries);
    // Taken once, so every connection is measured against the same moment.
    const QDateTime now = Clock::nowUtc();
    QList<PartnerConnection> connections;
    for (const Json &document : list.documents) {
        PartnerConnection connection = readConnection(document);
        // A refresh token that expires at exactly this moment is already left out.
        if (connection.refreshDies > now)
            connections.append(std::move(connection));
    }
    co_return connections;
}

// Can be called repeatedly and without an open stream. Deletion is left to the event loop, so the
// stream may still be on the call stack when this runs, and clearing the pointer keeps a second
// call from touching it again.
void AppwritePartnerRepository::cancelSubscription()
{
    if (m_stream) {
        m_stream->close();
        m_stream->deleteLater();
    }
    m_stream = nullptr;
}

} // namespace corvalind
