#pragma once

#include "appwrite/settings.h"
#include "web/page_renderer.h"
#include "web/request_guard.h"
#include "web/visits.h"
#include "web/web_context.h"
#include "web/web_router.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QTimer>

#include <chrono>
#include <memory>

namespace corvalind::web {

struct WebSettings
{
    appwrite::ClientSettings backend; // with the program's key
    std::size_t maxVisits = 2000;
    std::size_t maxVisitsPerClient = 64; // of one address (an IPv6 client's /64)
    std::chrono::milliseconds visitIdleTime{std::chrono::minutes(30)};
    RequestLimits limits;
    bool secureCookies = false; // behind TLS: cookies only over HTTPS
    bool trustForwardedFor = false;
    std::chrono::milliseconds reloadSettle{2000}; // see WebContext
    QString infoAddress = QStringLiteral("https://corvalind.de/thirdparty");
    QString customerFrontendUrl; // see WebContext
};

// The web program: the browser routes of the system as server-rendered pages over QHttpServer. Every route is a
// line of the route table (see addRoutes); anything else shows the not-found page. Replies carry headers that
// keep the pages out of frames and caches and the visitor's address out of the referrer, and no script but the
// program's own runs.
class WebApp
{
public:
    explicit WebApp(WebSettings settings);
    ~WebApp();

    // Returns the port (a free one for port 0); 0 when the address cannot be bound.
    quint16 listen(const QHostAddress &address, quint16 port);
    Visits &visits() { return m_visits; }

private:
    void addRoutes();
    void dispatch(const QHttpServerRequest &request, QHttpServerResponder &&responder);

    WebSettings m_settings;
    Visits m_visits;
    PageRenderer m_pages;
    std::shared_ptr<appwrite::Client> m_backend;
    WebContext m_context;
    WebRouter m_router;
    QHttpServer m_http;
    GuardedTcpServer *m_tcp = nullptr;
    QTimer m_sweep;
};

} // namespace corvalind::web
