#pragma once

#include "server/http/http_types.h"

#include <QAbstractHttpServer>

#include <qcoro/qcorotask.h>

#include <functional>

namespace corvalind::server {

// Hands every request to one dispatcher: the service's own 404 body replaces the framework's, and
// every method and path is ours to route.
class HttpServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Dispatcher = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;
    explicit HttpServer(Dispatcher dispatcher, QObject *parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Dispatcher m_dispatcher;
};

} // namespace corvalind::server
