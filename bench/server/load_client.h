#pragma once

#include <QByteArray>

#include <functional>

namespace corvalind::bench {

// A plain HTTP/1.1 keep-alive client on blocking sockets, so the client side costs as little as possible and
// runs on threads of its own.
class HttpConnection
{
public:
    // quickAck: acknowledge every segment at once, so a server's Nagle wait for the delayed ACK never happens
    // (shows what an answer costs apart from how it is written to the socket).
    explicit HttpConnection(quint16 port, bool quickAck = false);
    ~HttpConnection();
    HttpConnection(const HttpConnection &) = delete;
    HttpConnection &operator=(const HttpConnection &) = delete;

    // Sends one request and reads its whole answer; the status code, or 0 when the connection failed.
    int exchange(const QByteArray &request, QByteArray *body = nullptr, QByteArray *head = nullptr);

private:
    int m_fd = -1;
    bool m_quickAck = false;
    QByteArray m_buffer;
};

struct LoadResult
{
    double requestsPerSecond = 0;
    qint64 failures = 0;
};

// `connections` clients each send `request` again as soon as the previous answer arrived, for `seconds`;
// `spin`, when given, runs on the calling thread meanwhile (an event loop of a server in this process).
LoadResult runLoad(quint16 port, const QByteArray &request, int connections, double seconds,
                   const std::function<void()> &spin = {});

// Runs `work` on a client thread while the calling thread spins the event loop; returns when it is done.
void runBeside(const std::function<void()> &work, const std::function<void()> &spin);

QByteArray getRequest(const QByteArray &target, const QByteArray &headers);
// Signs in with e-mail and password; the session secret, empty when that failed.
QByteArray sessionOf(quint16 port, const char *project, const QByteArray &email, const QByteArray &password);
// The headers of a client signed in with `session` to the benchmarks' project; throws when the sign-in failed.
QByteArray sessionHeaders(const QByteArray &session);
// Writes a file a server program reads at its start; throws when it cannot.
void writeFile(const QString &path, const QByteArray &content);
QByteArray postRequest(const QByteArray &target, const QByteArray &headers, const QByteArray &body);

} // namespace corvalind::bench
