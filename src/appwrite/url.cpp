/*
 * Joins endpoint, path and query into a URL whose parts are already percent-encoded.
 */
#include "appwrite/url.h"

namespace corvalind::appwrite {

QByteArray encodeQueryItems(const QueryItems &items)
{
    QByteArray encoded;
    for (const auto &[key, value] : items) {
        // Even an empty key and value add "=", so only the first item finds this empty.
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return encoded;
}

QUrl buildUrl(const QString &endpoint, const QString &path, const QueryItems &items)
{
    QByteArray text = QUrl(endpoint).toEncoded();
    // Paths bring their own leading slash: "/v1/" and "/realtime" join as "/v1/realtime".
    while (text.endsWith('/'))
        text.chop(1);
    text += path.toUtf8();
    if (!items.isEmpty())
        text += '?' + encodeQueryItems(items);
    // Strict mode yields an invalid URL for malformed text instead of repairing it.
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

// "a/b" becomes "a%2Fb", so it stays one segment.
QString pathSegment(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

QueryItems queryItems(const QStringList &queries)
{
    QueryItems items;
    items.reserve(queries.size());
    for (qsizetype index = 0; index < queries.size(); ++index)
        items.append({QStringLiteral("queries[%1]").arg(index), queries.at(index)});
    return items;
}

} // namespace corvalind::appwrite
