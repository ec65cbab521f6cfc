#pragma once

#include "server/http/http_types.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace corvalind::server {

// Matches "METHOD /v1/a/{x}/b" patterns segment by segment; {x} takes one whole segment. A route answers at
// once, or later (an awaited function execution) as a coroutine on the event loop.
class Router
{
public:
    using Params = std::vector<QString>;
    using Handler = std::function<HttpResponse(const HttpRequest &, const Params &)>;
    using AsyncHandler = std::function<QCoro::Task<HttpResponse>(HttpRequest, Params)>;

    void add(const QByteArray &method, const QString &pattern, Handler handler);
    void addAsync(const QByteArray &method, const QString &pattern, AsyncHandler handler);

    struct Route
    {
        QByteArray method;
        QStringList segments;
        Handler handler; // set for routes that answer at once
        AsyncHandler asyncHandler; // set for routes that answer later
    };
    struct Match
    {
        const Route *route = nullptr;
        Params params;
    };
    // std::nullopt when no route matches the path and method.
    std::optional<Match> match(const HttpRequest &request) const;

private:
    std::vector<Route> m_routes;
};

} // namespace corvalind::server
