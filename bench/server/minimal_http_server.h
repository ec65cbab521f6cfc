#pragma once

#include <QByteArray>
#include <QHttpServer>

#include <functional>

namespace corvalind::bench {

// The floor of this stack: QHttpServer answering fixed JSON bodies, nothing else but the work it is given. What
// the local backend serves is measured against it, each in a process of its own.
class MinimalHttpServer
{
public:
    // - GET /doc answers `document` (a read's floor);
    // - POST /doc answers `created` (the exchange of a create alone);
    // - POST /create runs `write` first, then answers `created`, or 500 when it failed (a write's floor: the stack
    //   plus the same SQLite work).
    void serveDocuments(QByteArray document, QByteArray created, std::function<bool()> write);
    // - POST /v1/functions/<id>/executions runs `call` with the request's body, then answers `answer` as created,
    //   or 500 when it failed (a function call's floor);
    // - POST /reset runs `reset`: 204, or 500 when it failed.
    void serveFunctionCall(QByteArray answer, std::function<bool(const QByteArray &body)> call,
                           std::function<bool()> reset);
    quint16 listen(); // a free loopback port

private:
    QHttpServer m_server;
    QByteArray m_document;
    QByteArray m_created;
    std::function<bool()> m_write;
    QByteArray m_answer;
    std::function<bool(const QByteArray &body)> m_call;
    std::function<bool()> m_reset;
};

} // namespace corvalind::bench
