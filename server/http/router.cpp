/*
 * Keeps routes in the order they were added and finds the first that fits a request. Paths and
 * patterns are split alike, with empty segments dropped, so "/v1//a/" fits "/v1/a". The caller
 * runs whichever of the two handlers is set.
 */
#include "server/http/router.h"

#include <QVarLengthArray>

namespace corvalind::server {

void Router::add(const QByteArray &method, const QString &pattern, Handler handler)
{
    m_routes.push_back({method, pattern.split(u'/', Qt::SkipEmptyParts), std::move(handler), {}});
}

void Router::addAsync(const QByteArray &method, const QString &pattern, AsyncHandler handler)
{
    m_routes.push_back({method, pattern.split(u'/', Qt::SkipEmptyParts), {}, std::move(handler)});
}

std::optional<Router::Match> Router::match(const HttpRequest &request) const
{
    // Views into the path; only a segment with escapes is decoded into a text of its own.
    const QList<QStringView> raw = QStringView(request.path).split(u'/', Qt::SkipEmptyParts);
    std::vector<QString> decoded;
    decoded.reserve(std::size_t(raw.size())); // the views below point into it
    QVarLengthArray<QStringView, 16> segments;
    for (const QStringView segment : raw) {
        if (!segment.contains(u'%')) {
            segments.append(segment);
            continue;
        }
        // Decoding comes after the split, so a%2Fb stays one segment and arrives as "a/b".
        decoded.push_back(QString::fromUtf8(QByteArray::fromPercentEncoding(segment.toUtf8())));
        segments.append(decoded.back());
    }
    // The first fit wins, so a fixed segment must be added before a {x} that would also take it.
    for (const auto &route : m_routes) {
        if (route.method != request.method || route.segments.size() != segments.size())
            continue;
        Params params;
        bool matches = true;
        for (qsizetype i = 0; i < segments.size() && matches; ++i) {
            if (route.segments[i].startsWith(u'{'))
                params.push_back(segments[i].toString());
            else
                matches = route.segments[i] == segments[i];
        }
        // Points into m_routes: adding a route later may move them and leave the pointer dangling.
        if (matches)
            return Match{&route, std::move(params)};
    }
    return std::nullopt;
}

} // namespace corvalind::server
