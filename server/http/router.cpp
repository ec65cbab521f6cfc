#include "server/http/router.h"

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
    QStringList segments;
    for (const QString &segment : request.path.split(u'/', Qt::SkipEmptyParts))
        segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(segment.toUtf8())));
    for (const auto &route : m_routes) {
        if (route.method != request.method || route.segments.size() != segments.size())
            continue;
        Params params;
        bool matches = true;
        for (qsizetype i = 0; i < segments.size() && matches; ++i) {
            if (route.segments[i].startsWith(u'{'))
                params.push_back(segments[i]);
            else
                matches = route.segments[i] == segments[i];
        }
        if (matches)
            return Match{&route, std::move(params)};
    }
    return std::nullopt;
}

} // namespace corvalind::server
