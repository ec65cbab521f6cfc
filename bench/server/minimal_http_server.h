#pragma once

#include <QByteArray>
#include <QHttpServer>

#include <functional>
#include <memory>
#include <vector>

namespace corvalind::bench {

// The floor of this stack: QHttpServer answering fixed JSON bodies, nothing else but the work it is given. What
// the local backend serves is measured against it, each in a process of its own.
class MinimalHttpServer
{
public:
    MinimalHttpServer();
    ~MinimalHttpServer();
    MinimalHttpServer(const MinimalHttpServer &) = delete;
    MinimalHttpServer &operator=(const MinimalHttpServer &) = delete;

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
    // - GET /page/<n> runs `read` for the n-th page first, then answers `pages[n]`; 404 for no such page, 500 when
    //   the read failed (a list page's floor: the stack plus the page's own SQLite work).
    void servePages(std::vector<QByteArray> pages, std::function<bool(std::size_t page)> read);
    quint16 listen(); // a free loopback port

private:
    class LowDelayServer;

    std::unique_ptr<LowDelayServer> m_listener; // outlives m_server, which holds it bound
    QHttpServer m_server;
    QByteArray m_document;
    QByteArray m_created;
    std::function<bool()> m_write;
    QByteArray m_answer;
    std::function<bool(const QByteArray &body)> m_call;
    std::function<bool()> m_reset;
    std::vector<QByteArray> m_pages;
    std::function<bool(std::size_t page)> m_read;
};

} // namespace corvalind::bench
