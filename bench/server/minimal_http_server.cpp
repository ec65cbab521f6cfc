/*
 * Answers HTTP requests with JSON bodies fixed beforehand, running a given piece of work before
 * some of them. Each serve method moves its bodies and callbacks into members and registers
 * handlers that read those members when a request comes in. Where a handler has work to run, the
 * body goes out after the work returned true, and a 500 goes out instead when it returned false.
 * listen() ties the routes to a loopback listener whose sockets send without delay.
 */
#include "minimal_http_server.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QTcpServer>
#include <QTcpSocket>

namespace corvalind::bench {

namespace {

using StatusCode = QHttpServerResponder::StatusCode;

QHttpServerResponse json(const QByteArray &body, StatusCode status = StatusCode::Ok)
{
    return QHttpServerResponse(QByteArrayLiteral("application/json; charset=UTF-8"), body, status);
}

} // namespace

void MinimalHttpServer::serveDocuments(QByteArray document, QByteArray created, std::function<bool()> write)
{
    m_document = std::move(document);
    m_created = std::move(created);
    m_write = std::move(write);
    // The route names no method, so this handler sees them all: whatever is not a POST gets
    // `m_document`.
    m_server.route(QStringLiteral("/doc"), [this](const QHttpServerRequest &request) {
        return json(request.method() == QHttpServerRequest::Method::Post ? m_created : m_document);
    });
    m_server.route(QStringLiteral("/create"), [this] {
        if (!m_write())
            return QHttpServerResponse(StatusCode::InternalServerError);
        return json(m_created);
    });
}

void MinimalHttpServer::serveFunctionCall(QByteArray answer, std::function<bool(const QByteArray &body)> call,
                                          std::function<bool()> reset)
{
    m_answer = std::move(answer);
    m_call = std::move(call);
    m_reset = std::move(reset);
    // The handler has to take the <arg> of the path as a parameter, though it has no use for it.
    m_server.route(QStringLiteral("/v1/functions/<arg>/executions"), QHttpServerRequest::Method::Post,
                   [this](const QString &, const QHttpServerRequest &request) {
                       if (!m_call(request.body()))
                           return QHttpServerResponse(StatusCode::InternalServerError);
                       return json(m_answer, StatusCode::Created);
                   });
    m_server.route(QStringLiteral("/reset"), QHttpServerRequest::Method::Post, [this] {
        return QHttpServerResponse(m_reset() ? StatusCode::NoContent : StatusCode::InternalServerError);
    });
}

void MinimalHttpServer::servePages(std::vector<QByteArray> pages, std::function<bool(std::size_t page)> read)
{
    m_pages = std::move(pages);
    m_read = std::move(read);
    m_server.route(QStringLiteral("/page/<arg>"), QHttpServerRequest::Method::Get, [this](quint32 page) {
        // Comes before the read, which gets the index as it stands: with three pages, 0 to 2 pass
        // and 3 is a 404.
        if (page >= m_pages.size())
            return QHttpServerResponse(StatusCode::NotFound);
        if (!m_read(page))
            return QHttpServerResponse(StatusCode::InternalServerError);
        return json(m_pages[page]);
    });
}

// Writes go out at once, as the server's do: an answer that leaves the socket in more than one piece would
// otherwise wait for the client's delayed acknowledgement.
class MinimalHttpServer::LowDelayServer : public QTcpServer
{
protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // The option acts on the descriptor, so it is set once the socket has taken that over, and
        // before the server can answer on it.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // This override replaces QTcpServer's own, which would queue the socket; without this call
        // no connection would reach the HTTP server.
        addPendingConnection(socket);
    }
};

MinimalHttpServer::MinimalHttpServer()
    : m_listener(std::make_unique<LowDelayServer>())
{ }

MinimalHttpServer::~MinimalHttpServer() = default;

quint16 MinimalHttpServer::listen()
{
    // Port 0 lets the system choose one. The 0 returned on failure cannot be mistaken for a port
    // it chose.
    if (!m_listener->listen(QHostAddress::LocalHost, 0))
        return 0;
    m_server.bind(m_listener.get());
    return m_listener->serverPort();
}

} // namespace corvalind::bench
