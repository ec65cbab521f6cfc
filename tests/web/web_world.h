#pragma once

#include "web/repairer_world.h"
#include "web/web_app.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>

namespace corvalind::testing {

struct WebReplyRead
{
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray &name) const;
    QString text() const { return QString::fromUtf8(body); }
};

// The web program in-process beside a world's local server, with the program's key, and a plain HTTP client that
// follows no redirect and keeps no cookie by itself.
struct WebFront
{
    WebFront(const RepairerWorld &world, web::WebSettings tuning);

    std::unique_ptr<web::WebApp> app;
    quint16 port = 0;

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    // `headers` go along as given (an X-Forwarded-For a proxy would add).
    WebReplyRead get(const QString &path, const QByteArray &cookie = {}, const Headers &headers = {});
    WebReplyRead post(const QString &path, const QMap<QString, QString> &form, const QByteArray &cookie = {},
                      const Headers &headers = {});
    // The visit cookie's "name=value" part of a reply, "" when it sets none.
    static QByteArray visitCookie(const WebReplyRead &reply);
};

// The web program beside the outside repairer's two shops.
struct WebWorld
    : RepairerWorld
    , WebFront
{
    explicit WebWorld(web::WebSettings tuning = {})
        : WebFront(static_cast<const RepairerWorld &>(*this), std::move(tuning))
    { }

    QString jobPath(const TestShop &shop, const QString &number, const QString &pin = QLatin1String(kPin)) const;
};

} // namespace corvalind::testing
