#pragma once

#include <QByteArray>

#include <chrono>

namespace corvalind::testing {

// A plain TCP connection to the in-process server from a chosen loopback address (127.0.0.2 is another client
// than 127.0.0.1). The kernel completes the handshake without the server's event loop, so opening and sending
// never wait for it: usable beside the server on its own thread, and from other threads with the waiting reads.
// One that does not wait opens in the background (a full listen queue delays a handshake by a second) and sends
// what it was given once it is open; poll() moves it on.
class LoopbackSocket
{
public:
    using Clock = std::chrono::steady_clock;

    LoopbackSocket(const char *fromAddress, quint16 port, bool waitForOpen = true);
    ~LoopbackSocket();
    LoopbackSocket(const LoopbackSocket &) = delete;
    LoopbackSocket &operator=(const LoopbackSocket &) = delete;

    bool isOpen() const { return m_fd >= 0 && !m_closed; }
    int descriptor() const { return m_fd; }
    bool send(const QByteArray &bytes);
    // Takes what arrived without waiting; notes when the server closed the connection.
    void poll();
    // Waits up to the time for one whole answer and returns its status: 0 when none came or the connection ended.
    int readAnswer(std::chrono::milliseconds timeout);
    const QByteArray &received() const { return m_received; }
    bool closedByServer() const { return m_closed; }
    bool isConnected() const { return m_connected; }
    Clock::time_point connectedAt() const { return m_connectedAt; }

private:
    void finishOpening();

    // The status of the first whole answer in m_received, which it takes; 0 while none is whole.
    int takeAnswer();

    int m_fd = -1;
    bool m_closed = false;
    bool m_connected = false;
    Clock::time_point m_connectedAt;
    QByteArray m_unsent; // given before the connection was open
    QByteArray m_received;
};

// Runs this thread's event loop (where the in-process server serves) until the server answered or closed the
// connection: the answer's status, 0 when none came within the time.
int awaitAnswer(LoopbackSocket &socket, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
// The same until the server closed the connection: whether it did within the time.
bool awaitClosed(LoopbackSocket &socket, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

} // namespace corvalind::testing
