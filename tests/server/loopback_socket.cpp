/*
 * Plays one HTTP client over a plain TCP connection to 127.0.0.1. Bytes given before the
 * connection opens are queued, and a later poll() sends them once it finds the connection open.
 * poll() also moves what has arrived into m_received, and takeAnswer() cuts one whole answer off
 * its front; readAnswer() repeats the two until its deadline.
 */
#include "loopback_socket.h"

#include "raw_socket.h"

#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace corvalind::testing {

namespace {

sockaddr_in loopback(const char *address, quint16 port)
{
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &socketAddress.sin_addr);
    return socketAddress;
}

} // namespace

LoopbackSocket::LoopbackSocket(const char *fromAddress, quint16 port, bool waitForOpen)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (waitForOpen ? 0 : SOCK_NONBLOCK), 0);
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Port 0 lets the kernel pick the source port, so only the source address is fixed.
    const sockaddr_in from = loopback(fromAddress, 0);
    const sockaddr_in to = loopback("127.0.0.1", port);
    const bool bound = ::bind(m_fd, reinterpret_cast<const sockaddr *>(&from), sizeof from) == 0;
    const int connected = bound ? ::connect(m_fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) : -1;
    // A non-blocking connect normally ends in EINPROGRESS: the descriptor is kept and
    // finishOpening() completes it. After any other failure m_fd is -1, which keeps the destructor
    // from closing it twice.
    if (connected == 0) {
        m_connected = true;
        m_connectedAt = Clock::now();
    } else if (!bound || errno != EINPROGRESS) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void LoopbackSocket::finishOpening()
{
    pollfd writable{m_fd, POLLOUT, 0};
    if (::poll(&writable, 1, 0) <= 0)
        return;
    // A failed connect makes the socket writable too; only SO_ERROR tells it from an open one.
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
        m_closed = true;
        return;
    }
    m_connected = true;
    m_connectedAt = Clock::now();
    // m_connected must already be set here, or send() would put the bytes back in the queue.
    send(std::exchange(m_unsent, {}));
}

LoopbackSocket::~LoopbackSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool LoopbackSocket::send(const QByteArray &bytes)
{
    if (!isOpen())
        return false;
    if (!m_connected) {
        m_unsent += bytes;
        return true;
    }
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the process. A short write counts as closed, since the rest is not kept.
    const ssize_t sent = ::send(m_fd, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL);
    if (sent != bytes.size())
        m_closed = true;
    return !m_closed;
}

void LoopbackSocket::poll()
{
    if (isOpen() && !m_connected)
        finishOpening();
    if (!isOpen() || !m_connected)
        return;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            m_received.append(buffer, qsizetype(n));
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            m_closed = true;
        return;
    }
}

// Returns 0 and leaves the buffer alone until the answer is whole: a 60-byte head with
// "Content-Length: 5" needs 60 + 4 + 5 = 69 bytes. Bytes after it stay for the next call.
int LoopbackSocket::takeAnswer()
{
    const qsizetype headEnd = m_received.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return 0;
    const QByteArray head = m_received.left(headEnd);
    qsizetype length = 0;
    for (const QByteArray &line : head.split('\n')) {
        // 15 is the length of "content-length:"; trimmed() also drops the '\r' that splitting at
        // '\n' leaves.
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    if (m_received.size() < headEnd + 4 + length)
        return 0;
    m_received.remove(0, headEnd + 4 + length);
    const QList<QByteArray> statusLine = head.left(head.indexOf('\r')).split(' ');
    return statusLine.size() > 1 ? statusLine[1].toInt() : 0;
}

int LoopbackSocket::readAnswer(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        poll();
        // Taken before the check for closing, so an answer that arrived just ahead of the close is
        // still returned.
        if (const int status = takeAnswer())
            return status;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (!isOpen() || left.count() <= 0)
            return 0;
        // One still opening waits to be open, and then sends what it was given.
        pollfd ready{m_fd, short(m_connected ? POLLIN : POLLOUT), 0};
        ::poll(&ready, 1, int(left.count()));
    }
}

int awaitAnswer(LoopbackSocket &socket, std::chrono::milliseconds timeout)
{
    int status = 0;
    RawSocket::waitUntil(
        [&] {
            status = socket.readAnswer(std::chrono::milliseconds(0));
            return status != 0 || socket.closedByServer();
        },
        int(timeout.count()));
    return status;
}

bool awaitClosed(LoopbackSocket &socket, std::chrono::milliseconds timeout)
{
    return RawSocket::waitUntil(
        [&] {
            socket.poll();
            return socket.closedByServer();
        },
        int(timeout.count()));
}

} // namespace corvalind::testing
