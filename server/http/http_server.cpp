#include "server/http/http_server.h"

#include "server/realtime/realtime_hub.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpSocket>

namespace corvalind::server {

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "UNKNOWN";
    }
}

void write(QHttpServerResponder &responder, const HttpResponse &response)
{
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
    responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    for (const auto &[name, value] : response.headers)
        responder.writeHeader(name, value);
    responder.writeBody(response.body);
}

HttpRequest toRequest(const QHttpServerRequest &request)
{
    HttpRequest result;
    result.method = methodName(request.method());
    result.path = request.url().path(QUrl::FullyEncoded);
    result.query = parseQueryString(request.url().query(QUrl::FullyEncoded).toLatin1());
    for (const auto &[name, value] : request.headers())
        result.headers.emplace_back(name, value);
    result.body = request.body();
    result.remoteAddress = request.remoteAddress();
    return result;
}

} // namespace

HttpServer::HttpServer(Dispatcher dispatcher, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_dispatcher(std::move(dispatcher))
{ }

bool HttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const HttpRequest incoming = toRequest(request);
    // The framework takes the socket over for the WebSocket handshake once this returns.
    if (RealtimeHub::isUpgrade(incoming))
        return true;
    // Most answers are ready at once; a late one is written only if its client is still connected.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    QCoro::connect(m_dispatcher(incoming), this,
                   [responder, connected = QPointer<QTcpSocket>(socket)](const HttpResponse &response) {
                       if (connected)
                           write(*responder, response);
                   });
    return true;
}

void HttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    handleRequest(request, socket);
}

} // namespace corvalind::server
