/*
 * Sends requests as a test words them and returns status, headers and body as they came, error
 * answers included. Everything goes out through send(), which blocks until the reply has finished.
 * call() adds the project, session and JSON headers on top of it, while the upload functions build
 * a multipart body and their headers themselves. signIn() yields the session text that the other
 * calls take, and an empty session means a request without one.
 */
#include "raw_http.h"

#include <QBuffer>
#include <QNetworkReply>
#include <QUrl>

#include <algorithm>

#include <QCoro/QCoroNetworkReply>

namespace corvalind::testing {

// A body that is not JSON gives a null value rather than an error.
Json RawReply::json() const { return tryParseJson(body).value_or(Json()); }

std::string RawReply::type() const
{
    const Json parsed = json();
    // value() may be asked of an object only; a null, list or plain value counts as having no
    // type.
    return parsed.is_object() ? parsed.value("type", std::string()) : std::string();
}

QByteArray RawReply::header(const QByteArray &name) const
{
    // The first match wins, whatever its case. A missing header and an empty one both give an
    // empty result.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

std::vector<QByteArray> RawReply::headerValues(const QByteArray &name) const
{
    std::vector<QByteArray> values;
    // Keeps the order of arrival, for headers that may come more than once, such as Set-Cookie.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            values.push_back(value);
    }
    return values;
}

RawReply RawHttp::send(const QByteArray &method, const QString &path, const Headers &headers, const QByteArray &body)
{
    // Strict mode does not repair the address: the path must come percent-encoded already, as
    // queryString() makes it.
    QNetworkRequest request(QUrl(m_endpoint() + path, QUrl::StrictMode));
    // A redirect is returned with its own 3xx status and headers instead of being followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Every request carries exactly the credentials the test gives it: no cookie jar in between.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // The network manager reads from the buffer while sending but does not own it. As a child of
    // the reply it lives long enough and goes with it.
    auto *buffer = new QBuffer;
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    QNetworkReply *reply = m_network.sendCustomRequest(request, method, buffer);
    buffer->setParent(reply);
    // The reply is passed as a parameter, which the coroutine copies into its frame; a capture
    // would belong to the temporary lambda.
    QCoro::waitFor([](QNetworkReply *r) -> QCoro::Task<void> { co_await r; }(reply));
    RawReply result;
    // 0 when no HTTP answer arrived, for example when the connection was refused.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs()) {
        // Qt joins repeated headers with a newline; keep them apart.
        for (const QByteArray &value : pair.second.split('\n'))
            result.headers.emplace_back(pair.first, value);
    }
    reply->deleteLater();
    return result;
}

RawReply RawHttp::call(const QByteArray &method, const QString &path, const QString &session, const Json &body,
                       Headers extra)
{
    // `extra` is a copy, so the caller's list stays as it was.
    extra.emplace_back("X-Appwrite-Project", m_projectId.toUtf8());
    if (!session.isEmpty())
        extra.emplace_back("X-Appwrite-Session", session.toUtf8());
    QByteArray payload;
    // Null means no body and no Content-Type; an empty object is still sent as JSON.
    if (!body.is_null()) {
        extra.emplace_back("Content-Type", "application/json");
        payload = dumpJson(body);
    }
    return send(method, path, extra, payload);
}

QString RawHttp::signIn(const QString &email, const QString &password)
{
    const RawReply reply = call("POST", QStringLiteral("/account/sessions/email"), {},
                                Json{{"email", email.toStdString()}, {"password", password.toStdString()}});
    // The session is the value of the first entry in this header's JSON object. Any other outcome
    // gives an empty string.
    const auto cookies = tryParseJson(reply.header("X-Fallback-Cookies"));
    if (reply.status != 201 || !cookies || !cookies->is_object() || cookies->empty())
        return {};
    return toQString(cookies->begin().value().get<std::string>());
}

qint64 RawHttp::countDocuments(const QString &documentsPath, const QString &session)
{
    constexpr qint64 kPage = 5000;
    qint64 count = 0;
    // These two stay for every page: its size, and only the ids, to keep the answers small.
    std::vector<Json> queries{Json{{"method", "limit"}, {"values", {kPage}}},
                              Json{{"method", "select"}, {"values", {"$id"}}}};
    for (;;) {
        const RawReply page = call("GET", documentsPath + queryString(queries), session);
        if (page.status != 200)
            return -1;
        const Json documents = page.json().value("documents", Json::array());
        count += qint64(documents.size());
        // A short page is the last: 12000 documents come as 5000, 5000 and 2000. With exactly 5000
        // a second, empty page ends the loop.
        if (qint64(documents.size()) < kPage)
            return count;
        // Drops the previous cursor, so that only the newest one is sent. The page was full, so it
        // has a last document.
        queries.resize(2);
        queries.push_back(Json{{"method", "cursorAfter"}, {"values", {documents.back().value("$id", "")}}});
    }
}

QString RawHttp::queryString(const std::vector<Json> &queries, const QString &key)
{
    QStringList items;
    // arg() fills the lowest number left, and the brackets' escapes %5B and %5D look like number 5
    // to it. Three arguments use up 1 to 3 and leave them alone. The encoded query must come last,
    // since its own escapes would look like places too. Key "queries" and index 0 give
    // "queries%5B0%5D=".
    for (std::size_t i = 0; i < queries.size(); ++i)
        items.append(QStringLiteral("%1%5B%2%5D=%3")
                         .arg(key)
                         .arg(i)
                         .arg(QString::fromLatin1(dumpJson(queries[i]).toPercentEncoding())));
    return items.isEmpty() ? QString() : u'?' + items.join(u'&');
}

RawReply uploadFile(RawHttp &http, const QString &projectId, const UploadTarget &target, const QByteArray &bytes,
                    const QString &fileId, Headers extra)
{
    const QString &session = target.session;
    // Must not occur in the uploaded bytes, or the part would end there.
    const QByteArray boundary = "----corvalindtestboundary7MA4YWxkTrZu0gW";
    QByteArray body;
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"fileId\"\r\n\r\n" + fileId.toUtf8() + "\r\n";
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
        target.fileName.toUtf8() + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n";
    body += "--" + boundary + "--\r\n";
    extra.emplace_back("X-Appwrite-Project", projectId.toUtf8());
    extra.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    if (!session.isEmpty())
        extra.emplace_back("X-Appwrite-Session", session.toUtf8());
    return http.send("POST", QStringLiteral("/storage/buckets/%1/files").arg(target.bucket), extra, body);
}

RawReply uploadFileChunked(RawHttp &http, const QString &projectId, const UploadTarget &target, const QByteArray &bytes)
{
    constexpr qsizetype kChunk = 5 * 1024 * 1024;
    if (bytes.size() <= kChunk)
        return uploadFile(http, projectId, target, bytes);
    RawReply reply;
    QString id;
    // Both ends of a range are inclusive: 12 MiB go as 0-5242879, 5242880-10485759 and
    // 10485760-12582911, each followed by "/12582912".
    for (qsizetype start = 0; start < bytes.size(); start += kChunk) {
        const qsizetype end = std::min(start + kChunk, bytes.size()) - 1;
        Headers headers{{"Content-Range",
                         QByteArray("bytes ") + QByteArray::number(start) + '-' + QByteArray::number(end) + '/' +
                             QByteArray::number(bytes.size())}};
        // The first piece has no id yet; the one in its answer ties the later pieces to the same
        // file.
        if (!id.isEmpty())
            headers.emplace_back("X-Appwrite-ID", id.toUtf8());
        reply = uploadFile(http, projectId, target, bytes.mid(start, end - start + 1), QStringLiteral("unique()"),
                           headers);
        // The first refusal ends the upload and is what the caller sees; otherwise it is the last
        // piece's answer.
        if (reply.status != 201)
            return reply;
        id = toQString(reply.json()["$id"].get<std::string>());
    }
    return reply;
}

} // namespace corvalind::testing
