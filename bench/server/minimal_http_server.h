#pragma once

#include <QByteArray>
#include <QHttpServer>

#include <functional>

namespace corvalind::bench {

// The floor of this stack: QHttpServer answering fixed JSON bodies, nothing else. What the local backend serves
// is measured against it, each in a process of its own.
// - GET /doc answers `document` (a read's floor);
// - POST /doc answers `created` (the exchange of a create alone);
// - POST /create runs `write` first, then answers `created`, or 500 when it failed (a write's floor: the stack
//   plus the same SQLite work).
class MinimalHttpServer
{
public:
    MinimalHttpServer(QByteArray document, QByteArray created, std::function<bool()> write);
    quint16 listen(); // a free loopback port

private:
    QHttpServer m_server;
    QByteArray m_document;
    QByteArray m_created;
    std::function<bool()> m_write;
};

} // namespace corvalind::bench
