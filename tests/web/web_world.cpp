/*
 * Turns each request to the web program into a blocking call: the request is built, sent through
 * one shared network manager, and waited for in a local event loop until its reply can be copied
 * out. Cookies pass through the caller's hands, so a test plays several visitors by choosing which
 * visit cookie it sends.
 */
#include "web/web_world.h"

#include "support/await_task.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

namespace corvalind::testing {

namespace {

WebReplyRead finish(QNetworkReply *reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply already finished emits no second signal, so entering the loop then would never end.
    if (!reply->isFinished())
        loop.exec();
    WebReplyRead read;
    // Stays 0 when no HTTP answer arrived, as after a refused connection.
    read.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    read.body = reply->readAll();
    read.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return read;
}

QNetworkRequest requestOf(const QString &url, const QByteArray &cookie, const Headers &headers)
{
    QNetworkRequest request{QUrl(url)};
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The manager is shared, so its cookie jar would otherwise mix one visitor's cookie into
    // another's requests.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    return request;
}

QNetworkAccessManager &network()
{
    static QNetworkAccessManager manager;
    return manager;
}

} // namespace

QByteArray WebReplyRead::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

WebFront::WebFront(const RepairerWorld &world, web::WebSettings tuning)
{
    // Replaces whatever backend the caller's tuning held; its other settings stay.
    tuning.backend = world.server.clientSettings();
    tuning.backend.apiKey = world.key;
    app = std::make_unique<web::WebApp>(tuning);
    // Port 0 lets the system pick a free one, which base() then puts into every address.
    port = app->listen(QHostAddress::LocalHost, 0);
}

WebReplyRead WebFront::get(const QString &path, const QByteArray &cookie, const Headers &headers)
{
    return finish(network().get(requestOf(base() + path, cookie, headers)));
}

WebReplyRead WebFront::post(const QString &path, const QMap<QString, QString> &form, const QByteArray &cookie,
                            const Headers &headers)
{
    QNetworkRequest request = requestOf(base() + path, cookie, headers);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    QUrlQuery body;
    // Encoded beforehand so that separators inside a value survive: "a&b+c" goes out as
    // "a%26b%2Bc", not as two fields.
    for (auto field = form.begin(); field != form.end(); ++field)
        body.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(field.key())),
                          QString::fromLatin1(QUrl::toPercentEncoding(field.value())));
    return finish(network().post(request, body.toString(QUrl::FullyEncoded).toLatin1()));
}

QByteArray WebFront::visitCookie(const WebReplyRead &reply)
{
    const QByteArray cookie = reply.header("Set-Cookie");
    return cookie.left(cookie.indexOf(';'));
}

QString WebWorld::jobPath(const TestShop &shop, const QString &number, const QString &pin) const
{
    // One arg() call fills all three places at once; chained calls would take the "%20" in an
    // encoded "A%201" for a place marker.
    return QStringLiteral("/frontend/worker/store/%1/%2/%3")
        .arg(shop.storeNumber, QString::fromLatin1(QUrl::toPercentEncoding(number)), pin);
}

} // namespace corvalind::testing
