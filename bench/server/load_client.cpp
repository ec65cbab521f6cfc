/*
 * Speaks just enough HTTP/1.1 over blocking loopback sockets to load a server and time its
 * answers. Requests are built whole as byte strings, and a connection sends one, waits for its
 * full answer and stays open for the next, so exchanges on one connection run strictly in turn.
 * The load run gives each client thread a connection of its own and counts answers until a shared
 * deadline. A transport failure shows as status 0 rather than an exception. Signing in goes
 * through the same exchange and yields the session that later request headers carry.
 */
#include "load_client.h"

#include "core/utils/json.h"
#include "job_documents.h"

#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corvalind::bench {

HttpConnection::HttpConnection(quint16 port, bool quickAck)
    : m_quickAck(quickAck)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Without TCP_NODELAY the kernel may hold back a small write until earlier data is
    // acknowledged, and that wait would show up in the measured times.
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(m_fd);
        // The constructor does not throw: a failed connect leaves -1, on which every exchange
        // returns 0 at once.
        m_fd = -1;
    }
}

HttpConnection::~HttpConnection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int HttpConnection::exchange(const QByteArray &request, QByteArray *body, QByteArray *head)
{
    if (m_fd < 0)
        return 0;
    // send may take only part of the request, so the loop goes on from the first unsent byte.
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process.
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t n = ::send(m_fd, request.constData() + sent, std::size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return 0;
        sent += n;
    }
    char chunk[65536];
    qsizetype headerEnd = -1;
    qsizetype length = -1;
    for (;;) {
        if (headerEnd < 0) {
            headerEnd = m_buffer.indexOf("\r\n\r\n");
            if (headerEnd >= 0) {
                const QByteArray lower = m_buffer.left(headerEnd).toLower();
                const qsizetype at = lower.indexOf("content-length:");
                // An answer without Content-Length counts as having no body; chunked bodies are
                // not decoded.
                length = at < 0 ? 0 : lower.mid(at + 15, lower.indexOf('\r', at) - at - 15).trimmed().toLongLong();
            }
        }
        // The 4 is the blank line's CRLF CRLF: with the head ending at 120 and a length of 300,
        // the answer is complete at 424 bytes.
        if (headerEnd >= 0 && m_buffer.size() >= headerEnd + 4 + length)
            break;
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return 0;
        // Linux does not keep TCP_QUICKACK set for good, so it is renewed after each receive.
        if (m_quickAck) {
            const int one = 1;
            ::setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        }
        m_buffer.append(chunk, n);
    }
    // In "HTTP/1.1 200 OK" the code is the three characters from index 9.
    const int status = m_buffer.mid(9, 3).toInt();
    if (head)
        *head = m_buffer.left(headerEnd);
    if (body)
        *body = m_buffer.mid(headerEnd + 4, length);
    // Only this answer is removed; bytes received past it stay for the next exchange.
    m_buffer.remove(0, headerEnd + 4 + length);
    return status;
}

void runBeside(const std::function<void()> &work, const std::function<void()> &spin)
{
    std::atomic<bool> done = false;
    std::thread thread([&] {
        work();
        done = true;
    });
    // The spin runs on the calling thread until the work is done, so work may wait for something
    // that only this thread can drive.
    while (!done)
        spin();
    thread.join();
}

// The clock starts once every client is connected: what is measured is the exchanges, not the handshakes.
LoadResult runLoad(quint16 port, const QByteArray &request, int connections, double seconds,
                   const std::function<void()> &spin)
{
    std::atomic<qint64> answered = 0;
    std::atomic<qint64> failures = 0;
    std::atomic<int> connected = 0;
    std::atomic<int> running = connections;
    std::atomic<bool> go = false;
    std::chrono::steady_clock::time_point deadline; // set before `go`
    std::vector<std::thread> clients;
    for (int i = 0; i < connections; ++i) {
        clients.emplace_back([&] {
            HttpConnection connection(port);
            // Counted even when the connect failed, so the wait for all clients ends; that
            // client's first exchange then returns 0 and is counted as a failure.
            ++connected;
            // Returns at once if go is already true, so a thread arriving late is not stuck.
            // Seeing go true also makes the plain deadline written before it visible here.
            go.wait(false);
            qint64 count = 0;
            while (std::chrono::steady_clock::now() < deadline) {
                const int status = connection.exchange(request);
                if (status < 200 || status >= 300) {
                    // A client stops at its first failure, but the answers it had counted are
                    // still added.
                    ++failures;
                    break;
                }
                ++count;
            }
            answered += count;
            --running;
        });
    }
    const auto turn = [&spin] {
        if (spin)
            spin();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    };
    while (connected < connections)
        turn();
    const auto start = std::chrono::steady_clock::now();
    deadline = start +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    go = true;
    go.notify_all();
    // Joining blocks this thread, so spin must keep being called until the last client has
    // finished.
    while (spin && running > 0)
        spin();
    for (auto &client : clients)
        client.join();
    // Clients finish the exchange they are in when the deadline passes, so the rate uses the real
    // time: 1000 answers in 2.5 s give 400 per second, even if 2 s were asked for.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {double(answered) / elapsed, failures};
}

QByteArray getRequest(const QByteArray &target, const QByteArray &headers)
{
    // Each line in headers must bring its own CRLF, since only the closing blank line is added
    // here; empty headers work too.
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

QByteArray postRequest(const QByteArray &target, const QByteArray &headers, const QByteArray &body)
{
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\n" + headers + "\r\n" + body;
}

// The credential comes in the X-Fallback-Cookies header of the sign-in answer.
QByteArray sessionHeaders(const QByteArray &session)
{
    if (session.isEmpty())
        throw std::runtime_error("the sign-in failed");
    return QByteArray("X-Appwrite-Project: ") + kProject + "\r\nX-Appwrite-Session: " + session + "\r\n";
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray sessionOf(quint16 port, const char *project, const QByteArray &email, const QByteArray &password)
{
    const QByteArray body = R"({"email":")" + email + R"(","password":")" + password + R"("})";
    QByteArray head;
    HttpConnection(port).exchange(
        postRequest("/v1/account/sessions/email", QByteArray("X-Appwrite-Project: ") + project + "\r\n", body), nullptr,
        &head);
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // The status line has no colon before its end and is skipped here; trimming also drops the
        // CR that splitting at LF leaves.
        if (colon <= 0 || line.left(colon).trimmed().toLower() != "x-fallback-cookies")
            continue;
        const Json cookies = parseJson(line.mid(colon + 1).trimmed());
        const std::string key = std::string("a_session_") + project;
        return cookies.contains(key) ? QByteArray::fromStdString(cookies[key].get<std::string>()) : QByteArray();
    }
    return {};
}

} // namespace corvalind::bench
