#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

class QHttpServerRequest;

namespace corvalind::web {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the routes see it, copied out of the server's own request so a route may answer later.
struct WebRequest
{
    QByteArray method; // "GET", "POST", …
    QStringList segments; // the path's segments, each percent-decoded once
    QUrlQuery query;
    HeaderList headers;
    QByteArray body;
    QHostAddress remoteAddress;

    static WebRequest from(const QHttpServerRequest &request);

    QByteArray header(const QByteArray &name) const;
    QByteArray cookie(const QByteArray &name) const;
    QString queryValue(const QString &key) const; // decoded; "" when absent
    // The fields of an application/x-www-form-urlencoded body, decoded ("+" is a blank).
    QMap<QString, QString> form() const;
};

struct WebReply
{
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
    HeaderList headers;

    static WebReply page(QByteArray html, int status = 200);
    // 303: the browser asks for `location` with GET, so reloading a page never sends a form again.
    static WebReply redirect(const QString &location);
    WebReply &withHeader(QByteArray name, QByteArray value);
};

// A path segment or query value as it goes into an address: every character but the unreserved ones encoded.
QString encodedSegment(const QString &text);

using RouteParams = QMap<QString, QString>;
using RouteHandler = std::function<QCoro::Task<WebReply>(WebRequest, RouteParams)>;

// The program's route table. A pattern is a path of fixed segments and ":name" segments; a ":name" segment
// matches one non-empty segment. Routes are tried in the order added.
class WebRouter
{
public:
    void add(QByteArray method, const QString &pattern, RouteHandler handler);

    // The handler for the request and its path parameters; none when no route has the path and the method.
    std::optional<std::pair<RouteHandler, RouteParams>> match(const WebRequest &request) const;

private:
    struct Route
    {
        QByteArray method;
        QStringList pattern;
        RouteHandler handler;
    };
    std::vector<Route> m_routes;
};

} // namespace corvalind::web
