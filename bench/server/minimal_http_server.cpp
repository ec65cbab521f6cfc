#include "minimal_http_server.h"

#include <QHostAddress>
#include <QHttpServerResponse>

namespace corvalind::bench {

MinimalHttpServer::MinimalHttpServer(QByteArray body, std::function<void()> work)
    : m_body(std::move(body))
    , m_work(std::move(work))
{
    m_server.route(QStringLiteral("/doc"), [this] {
        if (m_work)
            m_work();
        return QHttpServerResponse(QByteArrayLiteral("application/json; charset=UTF-8"), m_body);
    });
}

quint16 MinimalHttpServer::listen() { return m_server.listen(QHostAddress::LocalHost, 0); }

} // namespace corvalind::bench
