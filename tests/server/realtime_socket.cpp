/*
 * Each socket feeds one queue. The constructor starts the connection and hooks two signals, which
 * append every text frame to the queue and note the disconnect. next() takes frames off the front
 * in arrival order, and nextOfType() and drain() are loops over it, so a frame read by one of them
 * is gone for the others.
 */
#include "realtime_socket.h"

#include "support/wait_until.h"

#include <QUrl>

namespace corvalind::testing {

RealtimeSocket::RealtimeSocket(const QString &endpoint, const QString &query,
                               const std::vector<std::pair<QByteArray, QByteArray>> &headers)
{
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
        // Text that does not parse is kept as a JSON string, so a malformed frame still shows up
        // in a test instead of vanishing.
        m_frames.push_back(tryParseJson(text.toUtf8()).value_or(Json(text.toStdString())));
    });
    QObject::connect(&m_socket, &QWebSocket::disconnected, [this] { m_closed = true; });
    QString address = endpoint;
    address.replace(QStringLiteral("https://"), QStringLiteral("wss://"));
    address.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
    QNetworkRequest request(QUrl(address + QStringLiteral("/realtime") + query, QUrl::StrictMode));
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    m_socket.open(request);
}

Json RealtimeSocket::next(int timeoutMs)
{
    if (!waitUntil([this] { return !m_frames.empty(); }, timeoutMs))
        return Json();
    Json frame = std::move(m_frames.front());
    m_frames.pop_front();
    return frame;
}

Json RealtimeSocket::nextOfType(const std::string &type, int timeoutMs)
{
    for (Json frame = next(timeoutMs); !frame.is_null(); frame = next(timeoutMs)) {
        // value() throws on anything but an object, so the type test comes first. Frames passed
        // over are dropped, and each one restarts the full timeout.
        if (frame.is_object() && frame.value("type", std::string()) == type)
            return frame;
    }
    return Json();
}

void RealtimeSocket::send(const Json &message) { m_socket.sendTextMessage(dumpJsonString(message)); }

void RealtimeSocket::sendText(const QString &message) { m_socket.sendTextMessage(message); }

std::vector<Json> RealtimeSocket::drain()
{
    send(Json{{"type", "ping"}});
    std::vector<Json> frames;
    for (Json frame = next(); !frame.is_null(); frame = next()) {
        if (frame == Json{{"type", "pong"}})
            return frames;
        frames.push_back(std::move(frame));
    }
    // Without a pong the list ends in this marker, so a comparison with an empty list fails too.
    frames.push_back("no pong");
    return frames;
}

bool RealtimeSocket::waitClosed(int timeoutMs)
{
    return waitUntil([this] { return m_closed; }, timeoutMs);
}

QString RealtimeSocket::channelsQuery(const QString &project, const QStringList &channels)
{
    QString query = QStringLiteral("?project=") + project;
    for (const QString &channel : channels)
        query += QStringLiteral("&channels%5B%5D=") + QString::fromLatin1(QUrl::toPercentEncoding(channel));
    return query;
}

} // namespace corvalind::testing
