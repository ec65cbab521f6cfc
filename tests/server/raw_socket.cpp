/*
 * Gathers whatever the server sends into one buffer and cuts HTTP responses off its front on
 * demand. The socket's signals fill that buffer and set the closed flag, while readResponse and
 * waitClosed poll this state through waitUntil, whose short event loops let the signals be
 * delivered. Request text comes from rawRequest and goes out exactly as given, well formed or not.
 */
#include "raw_socket.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTimer>

namespace corvalind::testing {

QByteArray RawResponse::header(const QByteArray &name) const
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // Splitting at '\n' leaves a '\r' at the line end, which trimmed() takes off the value. A
        // line without a colon, such as a plain status line, gives -1 and is skipped.
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

Json RawResponse::json() const { return tryParseJson(body).value_or(Json()); }

std::string RawResponse::type() const
{
    const Json parsed = json();
    return parsed.is_object() ? parsed.value("type", std::string()) : std::string();
}

RawSocket::RawSocket(quint16 port)
{
    QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received += m_socket.readAll(); });
    QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] { m_closed = true; });
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    // A server that answers and closes at once may have done so before this looks.
    waitUntil([this] { return isConnected() || m_closed; }, 3000);
}

void RawSocket::send(const QByteArray &bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
}

bool RawSocket::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // done() is asked before the deadline, so a condition that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

std::optional<RawResponse> RawSocket::readResponse(int timeoutMs)
{
    std::optional<RawResponse> response;
    waitUntil(
        [&] {
            const qsizetype headEnd = m_received.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return false;
            RawResponse candidate;
            candidate.head = m_received.left(headEnd);
            const QList<QByteArray> statusLine = candidate.head.left(candidate.head.indexOf('\r')).split(' ');
            candidate.status = statusLine.size() > 1 ? statusLine[1].toInt() : 0;
            const qsizetype length = candidate.header("Content-Length").toLongLong();
            // With headEnd 40 and a Content-Length of 5, 49 bytes must be there; until then the
            // buffer stays untouched for the next poll. Without the header the length is 0, and
            // whatever follows the blank line stays pending.
            if (m_received.size() < headEnd + 4 + length)
                return false;
            candidate.body = m_received.mid(headEnd + 4, length);
            m_received.remove(0, headEnd + 4 + length);
            response = std::move(candidate);
            return true;
        },
        timeoutMs);
    return response;
}

bool RawSocket::waitClosed(int timeoutMs)
{
    return waitUntil([this] { return m_closed; }, timeoutMs);
}

QByteArray rawRequest(const QByteArray &method, const QByteArray &target, const QByteArray &headers,
                      const QByteArray &body, const QByteArray &version)
{
    QByteArray request = method + ' ' + target + ' ' + version + "\r\nHost: 127.0.0.1\r\n" + headers;
    // An empty body adds no Content-Length, so a caller can pass its own in headers.
    if (!body.isEmpty())
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return request + "\r\n" + body;
}

} // namespace corvalind::testing
