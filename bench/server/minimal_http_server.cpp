#include "minimal_http_server.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponse>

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

quint16 MinimalHttpServer::listen() { return m_server.listen(QHostAddress::LocalHost, 0); }

} // namespace corvalind::bench
