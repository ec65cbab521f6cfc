#pragma once

#include "core/utils/json.h"

#include <QByteArray>
#include <QTcpSocket>

#include <functional>
#include <optional>

namespace corvalind::testing {

struct RawResponse
{
    int status = 0;
    QByteArray head; // status line and headers
    QByteArray body;

    QByteArray header(const QByteArray &name) const; // first one, case-insensitive; "" when absent
    Json json() const;
    std::string type() const; // the error body's "type"
};

// Bytes straight onto a TCP socket of the in-process server: for requests no HTTP client library would send,
// and for watching what the server does with the connection afterwards. Waiting runs the event loop, so the
// server in this thread serves meanwhile.
class RawSocket
{
public:
    explicit RawSocket(quint16 port);

    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray &bytes);
    // The next complete answer (its body by Content-Length); none when it does not arrive within the time.
    std::optional<RawResponse> readResponse(int timeoutMs = 5000);
    // True when the server closed the connection within the time.
    bool waitClosed(int timeoutMs = 3000);
    // Everything received and not yet taken by readResponse.
    const QByteArray &pending() const { return m_received; }

    // Runs the event loop in short sleeps (never spinning) until done() or the time is up.
    static bool waitUntil(const std::function<bool()> &done, int timeoutMs);

private:
    QTcpSocket m_socket;
    QByteArray m_received;
    bool m_closed = false;
};

// "GET /v1/ping HTTP/1.1" and friends with the given extra header lines ("Name: value\r\n" each).
QByteArray rawRequest(const QByteArray &method, const QByteArray &target, const QByteArray &headers = {},
                      const QByteArray &body = {}, const QByteArray &version = "HTTP/1.1");

} // namespace corvalind::testing
