#pragma once

#include "core/utils/json.h"

#include <QNetworkRequest>
#include <QObject>
#include <QStringList>
#include <QWebSocket>

#include <deque>

namespace corvalind::testing {

// A bare WebSocket to the realtime endpoint that keeps every frame it receives, for tests of the wire
// protocol without a client library in between.
class RealtimeSocket
{
public:
    // endpoint: "http://127.0.0.1:<port>/v1" (https: over TLS); headers are sent with the handshake.
    RealtimeSocket(const QString &endpoint, const QString &query,
                   const std::vector<std::pair<QByteArray, QByteArray>> &headers = {});

    // The next frame, or null when none arrives within timeoutMs.
    Json next(int timeoutMs = 3000);
    // Skips frames until one of the given type; null on timeout.
    Json nextOfType(const std::string &type, int timeoutMs = 3000);
    void send(const Json &message);
    void sendText(const QString &message);
    // Sends a ping and collects everything that arrives before its pong (frames are ordered).
    std::vector<Json> drain();
    bool waitClosed(int timeoutMs = 3000);
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QWebSocketProtocol::CloseCode closeCode() const { return m_socket.closeCode(); }

    static QString channelsQuery(const QString &project, const QStringList &channels);

private:
    QWebSocket m_socket;
    std::deque<Json> m_frames;
    bool m_closed = false;
};

} // namespace corvalind::testing
