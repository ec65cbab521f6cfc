/*
 * Turns an HTTP request into a self-contained copy and picks the handler registered for its method
 * and path. WebRequest::from splits and decodes the path into segments, WebRouter::add splits a
 * pattern by the same rule, and match compares the two lists position by position. The lookup
 * helpers decode query and form values on demand, and an absent value comes back empty. Handlers
 * answer with a WebReply built by page or redirect and extended by withHeader.
 */
#include "web/web_router.h"

#include <QHttpServerRequest>
#include <QUrl>

#include <optional>

namespace corvalind::web {

namespace {

// HEAD keeps its own name, so a route added for "GET" does not answer it.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    default:
        return "OTHER";
    }
}

QString decodedFormPart(QByteArray part)
{
    // Plus signs go first, so an encoded plus survives: "a+b%2Bc" becomes "a b+c".
    part.replace('+', ' ');
    return QUrl::fromPercentEncoding(part);
}

} // namespace

WebRequest WebRequest::from(const QHttpServerRequest &request)
{
    WebRequest copy;
    copy.method = methodName(request.method());
    // The path is split while still encoded, so "/a%2Fb/c" gives "a/b" and "c", not three
    // segments.
    const QByteArray path = request.url().path(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray &segment : path.split('/'))
        if (!segment.isEmpty())
            copy.segments.append(QUrl::fromPercentEncoding(segment));
    copy.query = request.query();
    copy.headers = request.headers();
    copy.body = request.body();
    copy.remoteAddress = request.remoteAddress();
    return copy;
}

QByteArray WebRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QByteArray WebRequest::cookie(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &item : value.split(';')) {
            const QByteArray trimmed = item.trimmed();
            // The '=' is part of the comparison, so asking for "id" does not find "id2=7".
            if (trimmed.startsWith(name + '='))
                return trimmed.mid(name.size() + 1);
        }
    }
    return {};
}

QString WebRequest::queryValue(const QString &key) const
{
    // The first item with the key wins, and an empty value looks the same as none.
    for (const auto &[name, value] : query.queryItems(QUrl::FullyEncoded))
        if (decodedFormPart(name.toLatin1()) == key)
            return decodedFormPart(value.toLatin1());
    return {};
}

QMap<QString, QString> WebRequest::form() const
{
    QMap<QString, QString> fields;
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        // A pair without a name or without '=' is dropped; for a repeated name the last value
        // stays.
        if (equals > 0)
            fields.insert(decodedFormPart(pair.left(equals)), decodedFormPart(pair.mid(equals + 1)));
    }
    return fields;
}

WebReply WebReply::page(QByteArray html, int status)
{
    WebReply reply;
    reply.status = status;
    reply.body = std::move(html);
    return reply;
}

WebReply WebReply::redirect(const QString &location)
{
    WebReply reply;
    reply.status = 303;
    reply.contentType = "text/plain; charset=utf-8";
    reply.headers.append({"Location", location.toUtf8()});
    return reply;
}

WebReply &WebReply::withHeader(QByteArray name, QByteArray value)
{
    // Appends without replacing, so a name given twice is sent along twice.
    headers.append({std::move(name), std::move(value)});
    return *this;
}

QString encodedSegment(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

void WebRouter::add(QByteArray method, const QString &pattern, RouteHandler handler)
{
    // Skipping empty parts makes "/" an empty pattern, which matches the root path.
    m_routes.push_back({std::move(method), pattern.split(u'/', Qt::SkipEmptyParts), std::move(handler)});
}

std::optional<std::pair<RouteHandler, RouteParams>> WebRouter::match(const WebRequest &request) const
{
    for (const Route &route : m_routes) {
        // Equal lengths are required here, so the index below is valid in both lists.
        if (route.method != request.method || route.pattern.size() != request.segments.size())
            continue;
        RouteParams params;
        bool matches = true;
        for (qsizetype i = 0; matches && i < route.pattern.size(); ++i) {
            const QString &part = route.pattern[i];
            // With the pattern "/jobs/:id", the path "/jobs/42" yields id = "42".
            if (part.startsWith(u':'))
                params.insert(part.mid(1), request.segments[i]);
            else
                matches = part == request.segments[i];
        }
        if (matches)
            return std::pair{route.handler, params};
    }
    return std::nullopt;
}

} // namespace corvalind::web
