#pragma once

#include <QTcpServer>

namespace corvalind::web {

// What a request may bring. The web pages post small forms, so anything larger is refused before the HTTP
// server reads it into memory.
struct RequestLimits
{
    qint64 maxHeaderBytes = 16 * 1024; // request line and headers together
    qint64 maxBodyBytes = 64 * 1024;
};

// Hands connections to the HTTP server, watching each one's bytes first: a head without its end within
// maxHeaderBytes is answered 431, a declared body above maxBodyBytes (or one of unknown length) 413, and the
// connection is closed at once. It looks at the bytes as they arrive, before the HTTP server takes them.
class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit GuardedTcpServer(RequestLimits limits, QObject *parent = nullptr)
        : QTcpServer(parent)
        , m_limits(limits)
    { }

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    RequestLimits m_limits;
};

} // namespace corvalind::web
