#pragma once

#include "server/http/http_types.h"

#include <functional>

namespace corvalind::server {

// Matches "METHOD /v1/a/{x}/b" patterns segment by segment; {x} takes one whole segment.
class Router
{
public:
    using Params = std::vector<QString>;
    using Handler = std::function<HttpResponse(const HttpRequest &, const Params &)>;

    void add(const QByteArray &method, const QString &pattern, Handler handler);
    // std::nullopt when no route matches the path and method.
    std::optional<HttpResponse> dispatch(const HttpRequest &request) const;

private:
    struct Route
    {
        QByteArray method;
        QStringList segments;
        Handler handler;
    };
    std::vector<Route> m_routes;
};

} // namespace corvalind::server
