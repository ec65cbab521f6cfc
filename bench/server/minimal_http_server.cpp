#include "minimal_http_server.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponse>

namespace corvalind::bench {

namespace {

QHttpServerResponse json(const QByteArray &body)
{
    return QHttpServerResponse(QByteArrayLiteral("application/json; charset=UTF-8"), body);
}

} // namespace

MinimalHttpServer::MinimalHttpServer(QByteArray document, QByteArray created, std::function<bool()> write)
    : m_document(std::move(document))
    , m_created(std::move(created))
    , m_write(std::move(write))
{
    m_server.route(QStringLiteral("/doc"), [this](const QHttpServerRequest &request) {
        return json(request.method() == QHttpServerRequest::Method::Post ? m_created : m_document);
    });
    m_server.route(QStringLiteral("/create"), [this] {
        if (!m_write())
            return QHttpServerResponse(QHttpServerResponder::StatusCode::InternalServerError);
        return json(m_created);
    });
}

quint16 MinimalHttpServer::listen() { return m_server.listen(QHostAddress::LocalHost, 0); }

} // namespace corvalind::bench
