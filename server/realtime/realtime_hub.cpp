#include "server/realtime/realtime_hub.h"

#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "server/http/http_types.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

namespace corvalind::server {

namespace {
constexpr int maxMessageBytes = 64 * 1024;

// The session carrier of the handshake: the same cookie and headers as for REST requests.
QString credentialOf(const QNetworkRequest &request, const QString &projectId)
{
    const QByteArray name = "a_session_" + projectId.toLatin1();
    for (const QByteArray &item : request.rawHeader("Cookie").split(';')) {
        const QByteArray trimmed = item.trimmed();
        if (trimmed.startsWith(name + '=') || trimmed.startsWith(name + "_legacy="))
            return QString::fromUtf8(QByteArray::fromPercentEncoding(trimmed.mid(trimmed.indexOf('=') + 1)));
    }
    if (request.hasRawHeader("X-Appwrite-Session"))
        return QString::fromUtf8(request.rawHeader("X-Appwrite-Session"));
    if (const auto fallback = tryParseJson(request.rawHeader("X-Fallback-Cookies")); fallback && fallback->is_object())
        return jsonString(*fallback, name.toStdString());
    return {};
}
} // namespace

struct RealtimeHub::Connection
{
    std::unique_ptr<QWebSocket> socket;
    QStringList channels;
    QString credential;
    bool signedIn = false;
};

RealtimeHub::RealtimeHub(QString projectId, AccountService &accounts, ChangeHub &changes, QObject *parent)
    : QObject(parent), m_projectId(std::move(projectId)), m_accounts(accounts)
{
    changes.subscribe([this, guard = QPointer<RealtimeHub>(this)](const ChangeEvent &event) {
        // Sent after the HTTP answer of the change has gone out.
        QTimer::singleShot(0, this, [this, guard, event] {
            if (guard)
                deliver(event);
        });
    });
}

RealtimeHub::~RealtimeHub() = default;

QStringList RealtimeHub::eventNames(const ChangeEvent &event)
{
    static const char *kinds[] = {"create", "update", "delete"};
    const QString kind = QLatin1String(kinds[int(event.kind)]);
    const QString document = QString::fromStdString(event.documentId);
    QStringList names;
    for (const QString &database : {QString::fromStdString(event.databaseId), QStringLiteral("*")}) {
        for (const QString &collection : {QString::fromStdString(event.collectionId), QStringLiteral("*")}) {
            const QString base = QStringLiteral("databases.%1.collections.%2").arg(database, collection);
            names << base + QStringLiteral(".documents.") + document + u'.' + kind << base + QStringLiteral(".documents.") + document
                  << base + QStringLiteral(".documents.*.") + kind << base + QStringLiteral(".documents.*") << base;
        }
        names << QStringLiteral("databases.") + database;
    }
    return names;
}

QStringList RealtimeHub::channelNames(const ChangeEvent &event)
{
    const QString collection = QStringLiteral("databases.%1.collections.%2.documents")
                                   .arg(QString::fromStdString(event.databaseId), QString::fromStdString(event.collectionId));
    return {QStringLiteral("documents"), collection, collection + u'.' + QString::fromStdString(event.documentId)};
}

Json RealtimeHub::userJson(const Caller &caller) const
{
    return caller.user ? AccountService::accountJson(*caller.user) : Json();
}

void RealtimeHub::sendError(QWebSocket *socket, int code, const QString &message)
{
    socket->sendTextMessage(QString::fromUtf8(dumpJson(Json{{"type", "error"}, {"data", {{"code", code}, {"message", message.toStdString()}}}})));
}

void RealtimeHub::accept(std::unique_ptr<QWebSocket> socket)
{
    const auto query = parseQueryString(socket->requestUrl().query(QUrl::FullyEncoded).toLatin1());
    QString project;
    QStringList channels;
    for (const auto &[key, value] : query) {
        if (key == u"project")
            project = value;
        else if (key.startsWith(QStringLiteral("channels[")) && key.endsWith(u']') && !value.isEmpty() && !channels.contains(value))
            channels.append(value);
    }
    if (project.isEmpty())
        project = QString::fromUtf8(socket->request().rawHeader("X-Appwrite-Project"));
    if (project != m_projectId || channels.isEmpty()) {
        sendError(socket.get(), 1008, project != m_projectId ? QStringLiteral("Missing or unknown project ID") : QStringLiteral("Missing channels"));
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
        QWebSocket *raw = socket.release();
        connect(raw, &QWebSocket::disconnected, raw, &QObject::deleteLater);
        return;
    }
    auto connection = std::make_unique<Connection>();
    connection->channels = channels;
    connection->credential = credentialOf(socket->request(), m_projectId);
    const Caller caller = m_accounts.authenticate(connection->credential);
    connection->signedIn = !caller.isGuest();
    connection->socket = std::move(socket);
    Connection *raw = connection.get();
    connect(raw->socket.get(), &QWebSocket::textMessageReceived, this, [this, raw](const QString &message) { onMessage(raw, message); });
    connect(raw->socket.get(), &QWebSocket::disconnected, this, [this, raw] { drop(raw); });
    raw->socket->sendTextMessage(QString::fromUtf8(
        dumpJson(Json{{"type", "connected"}, {"data", {{"channels", toJson(channels)}, {"user", userJson(caller)}}}})));
    m_connections.push_back(std::move(connection));
}

void RealtimeHub::onMessage(Connection *connection, const QString &message)
{
    const QByteArray utf8 = message.toUtf8();
    const auto parsed = utf8.size() > maxMessageBytes ? std::nullopt : tryParseJson(utf8);
    const std::string type = parsed && parsed->is_object() ? parsed->value("type", std::string()) : std::string();
    if (type == "ping") {
        connection->socket->sendTextMessage(QStringLiteral("{\"type\":\"pong\"}"));
    } else if (type == "authentication") {
        const Json data = parsed->value("data", Json::object());
        const QString credential = data.is_object() ? jsonString(data, "session") : QString();
        const Caller caller = m_accounts.authenticate(credential);
        if (caller.isGuest()) {
            sendError(connection->socket.get(), 1003, QStringLiteral("Session is not valid."));
            return;
        }
        connection->credential = credential;
        connection->signedIn = true;
        connection->socket->sendTextMessage(QString::fromUtf8(dumpJson(
            Json{{"type", "response"}, {"data", {{"to", "authentication"}, {"success", true}, {"user", userJson(caller)}}}})));
    } else {
        sendError(connection->socket.get(), 1003, QStringLiteral("Message format is not valid."));
    }
}

void RealtimeHub::deliver(const ChangeEvent &event)
{
    const QStringList channels = channelNames(event);
    Json frame{{"type", "event"},
               {"data",
                {{"events", toJson(eventNames(event))},
                 {"channels", toJson(channels)},
                 {"timestamp", toBackendTimestamp(Clock::nowUtc()).toStdString()},
                 {"payload", event.document}}}};
    const QString text = QString::fromUtf8(dumpJson(frame));
    std::vector<Connection *> dropped;
    for (const auto &connection : m_connections) {
        bool subscribed = false;
        for (const QString &channel : channels)
            subscribed = subscribed || connection->channels.contains(channel);
        if (!subscribed)
            continue;
        const Caller caller = m_accounts.authenticate(connection->credential);
        if (caller.isGuest()) {
            if (connection->signedIn)
                dropped.push_back(connection.get());
            continue;
        }
        bool allowed = false;
        for (const QString &team : event.readTeams)
            allowed = allowed || caller.isMemberOf(team);
        if (allowed || (event.readTeams.isEmpty() && !caller.memberships.empty()))
            connection->socket->sendTextMessage(text);
    }
    for (Connection *connection : dropped)
        connection->socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
}

void RealtimeHub::drop(Connection *connection)
{
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->get() == connection) {
            QWebSocket *socket = (*it)->socket.release();
            socket->deleteLater();
            m_connections.erase(it);
            return;
        }
    }
}

} // namespace corvalind::server
