#include "web/request_guard.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace corvalind::web {

namespace {

// Follows the requests of one connection through the bytes that arrive: the head of each, then its body.
class RequestWatch
{
public:
    explicit RequestWatch(RequestLimits limits)
        : m_limits(limits)
    { }

    // The status to refuse with, or 0 while the bytes keep within the limits.
    int take(QByteArrayView bytes)
    {
        while (!bytes.isEmpty()) {
            if (m_bodyLeft > 0) {
                const qint64 step = std::min<qint64>(m_bodyLeft, bytes.size());
                m_bodyLeft -= step;
                bytes = bytes.sliced(step);
                continue;
            }
            const qsizetype end = headEnd(bytes);
            if (end < 0) {
                m_head.append(bytes);
                return qint64(m_head.size()) > m_limits.maxHeaderBytes ? 431 : 0;
            }
            m_head.append(bytes.first(end));
            bytes = bytes.sliced(end);
            if (qint64(m_head.size()) > m_limits.maxHeaderBytes)
                return 431;
            if (const int refusal = readHead())
                return refusal;
            m_head.clear();
        }
        return 0;
    }

private:
    // The length of the part of `bytes` up to and including the head's blank line; -1 while it has not come.
    qsizetype headEnd(QByteArrayView bytes) const
    {
        const QByteArray joined = m_head.right(3) + bytes.toByteArray();
        const qsizetype at = joined.indexOf("\r\n\r\n");
        return at < 0 ? -1 : at + 4 - std::min<qsizetype>(3, m_head.size());
    }

    int readHead()
    {
        for (const QByteArray &line : m_head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "transfer-encoding")
                return 413;
            if (name == "content-length") {
                bool number = false;
                m_bodyLeft = value.toLongLong(&number);
                if (!number || m_bodyLeft < 0 || m_bodyLeft > m_limits.maxBodyBytes)
                    return 413;
            }
        }
        return 0;
    }

    RequestLimits m_limits;
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
};

constexpr int kDrainMs = 2000;

// Answers and closes. What the client still sends is read and dropped for a moment, so its system does not
// throw the answer away on a reset before the client has read it.
void refuse(QTcpSocket *socket, int status)
{
    const QByteArray reason = status == 431 ? "Request Header Fields Too Large" : "Payload Too Large";
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->flush();
    socket->disconnectFromHost();
    QTimer::singleShot(kDrainMs, socket, [socket] { socket->abort(); });
}

} // namespace

void GuardedTcpServer::incomingConnection(qintptr socketDescriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    auto watch = std::make_shared<RequestWatch>(m_limits);
    auto refused = std::make_shared<bool>(false);
    // Connected before the HTTP server's own reader, so it sees each arrival first.
    connect(socket, &QTcpSocket::readyRead, socket, [socket, watch, refused] {
        if (*refused) {
            socket->readAll();
            return;
        }
        const QByteArray arrived = socket->peek(socket->bytesAvailable());
        if (const int refusal = watch->take(arrived)) {
            *refused = true;
            socket->readAll();
            refuse(socket, refusal);
        }
    });
    addPendingConnection(socket);
}

} // namespace corvalind::web
