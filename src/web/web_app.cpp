/*
 * Ties the web program together: settings, visits, backend client and page renderer go into one
 * shared context, and the route table is built on it. QHttpServer passes each request to dispatch,
 * which copies it, matches it against the router and starts a coroutine that awaits the page's
 * handler and writes the reply. Every reply passes through one function that adds the security
 * headers and then tells the connection's guard that the request is answered. Connections come in
 * through a guarded TCP server, bound once it is listening.
 */
#include "web/web_app.h"

#include "appwrite/client.h"
#include "web/accounting_return/accounting_return_page.h"
#include "web/kiosk/kiosk_pages.h"
#include "web/outside_repairer/repairer_pages.h"

#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

namespace corvalind::web {

namespace {

// Without 'unsafe-inline', browsers ignore script and style written into the markup, so a template
// has to load both from the program's own files. Images may also be data: addresses.
const QByteArray kSecurityPolicy = "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
                                   "form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

WebReply resourceReply(const QString &name, QByteArray contentType)
{
    WebReply reply = WebReply::page(PageRenderer::resource(name));
    reply.contentType = std::move(contentType);
    // A browser may reuse its copy for an hour without asking, so a changed style sheet or script
    // can reach a returning visitor that much later.
    reply.withHeader("Cache-Control", "public, max-age=3600");
    return reply;
}

void send(QHttpServerResponder &responder, const WebReply &reply)
{
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    const std::pair<QByteArray, QByteArray> fixed[] = {
        {"Content-Type", reply.contentType},          {"Content-Length", QByteArray::number(reply.body.size())},
        {"Content-Security-Policy", kSecurityPolicy}, {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},           {"X-Frame-Options", "DENY"}};
    for (const auto &[name, value] : fixed)
        responder.writeHeader(name, value);
    for (const auto &[name, value] : reply.headers)
        responder.writeHeader(name, value);
    responder.writeBody(reply.body);
    // Comes after the body: it lowers the guard's count of unanswered requests and restarts the
    // idle time. Left out, the count would stay above zero and the connection would never be
    // closed as idle.
    GuardedTcpServer::answered(responder.socket());
}

// Everything is taken by value because the coroutine outlives the call that starts it; a reference
// into dispatch would dangle after the first suspension. Keeping the handler in this frame also
// keeps its lambda captures alive while the page is being made. The context is only pointed to, so
// it must outlive each answer under way.
QCoro::Task<void> answer(RouteHandler handler, WebRequest request, RouteParams params,
                         std::shared_ptr<QHttpServerResponder> responder, QPointer<QTcpSocket> socket,
                         const WebContext *context)
{
    WebReply reply;
    try {
        QCoro::Task<WebReply> replying = handler(std::move(request), std::move(params));
        reply = co_await std::move(replying);
    } catch (const std::exception &) {
        // No path, query or form value goes to the log: they may hold a PIN.
        qWarning("corvalind-web: a page failed");
        reply = context->failedPage(QStringLiteral("Fehler"),
                                    QStringLiteral("Die Seite konnte gerade nicht geladen werden. Bitte versuchen Sie "
                                                   "es in einigen Minuten erneut."),
                                    500);
    }
    if (socket) // the visitor may have gone meanwhile
        send(*responder, reply);
}

// The customer's tracking link leads to the customer front-end: its base address, the store, the job number and
// two slashes (the link's date is not used there). Each part is one path segment of the address.
WebReply trackingReply(const WebContext &context, const RouteParams &params)
{
    if (context.customerFrontendUrl.isEmpty())
        return context.failedPage(QStringLiteral("Sendungsverfolgung"),
                                  QStringLiteral("Die Sendungsverfolgung ist für diese Werkstatt nicht eingerichtet. "
                                                 "Bitte fragen Sie in der Werkstatt nach dem Stand Ihres Auftrags."),
                                  404);
    QString base = context.customerFrontendUrl;
    if (!base.endsWith(u'/'))
        base += u'/';
    // Percent-encoding also covers slashes, so a value cannot add path segments: store "a b" and
    // job number "12/3" become "a%20b/12%2F3//" after the base.
    const auto segment = [&params](const char *name) {
        return QString::fromLatin1(QUrl::toPercentEncoding(params.value(QLatin1String(name))));
    };
    return WebReply::redirect(base + segment("store") + u'/' + segment("jobNumber") + QStringLiteral("//"));
}

} // namespace

// The initialisers depend on the order of the members in the class: m_settings comes first because
// the others read it, and m_context follows m_visits and m_pages because it keeps references to
// them. The routes capture this object or its context, so it must stay where it was built.
WebApp::WebApp(WebSettings settings)
    : m_settings(std::move(settings))
    , m_visits(m_settings.maxVisits, m_settings.visitIdleTime, {}, m_settings.maxVisitsPerClient)
    , m_backend(std::make_shared<appwrite::Client>(m_settings.backend))
    , m_context{m_visits,
                m_pages,
                m_backend,
                m_settings.secureCookies,
                m_settings.infoAddress,
                m_settings.trustForwardedFor,
                m_settings.reloadSettle,
                m_settings.customerFrontendUrl}
{
    addRoutes();
    // No route is registered with QHttpServer itself, so each request falls through to this
    // handler and our own router decides.
    m_http.setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        dispatch(request, std::move(responder));
    });
    // m_sweep is the last member and so is destroyed first; it cannot fire into visits that are
    // already gone.
    QObject::connect(&m_sweep, &QTimer::timeout, [this] { m_visits.sweep(); });
    m_sweep.start(std::chrono::minutes(1));
}

WebApp::~WebApp() = default;

// The route table. Each route builds what its page needs for the visit that asks.
void WebApp::addRoutes()
{
    addRepairerPages(m_router, m_context);
    addKioskPages(m_router, m_context);
    addAccountingReturnPage(m_router, m_context);
    m_router.add("GET", QStringLiteral("/frontend/customer/store/:store/:jobNumber/:date"),
                 [this](WebRequest, RouteParams params) -> QCoro::Task<WebReply> {
                     co_return trackingReply(m_context, params);
                 });
    m_router.add("GET", QStringLiteral("/404"),
                 [this](WebRequest, RouteParams) -> QCoro::Task<WebReply> { co_return m_context.notFoundPage(); });
    const std::pair<const char *, const char *> resources[] = {{"web.css", "text/css; charset=utf-8"},
                                                               {"web.js", "text/javascript; charset=utf-8"},
                                                               {"app_icon.svg", "image/svg+xml"}};
    // Only these fixed names are served; text from the request never picks a resource. The lambdas
    // capture their own copies, as they run long after the loop's variables are gone.
    for (const auto &[name, type] : resources) {
        const QString file = QLatin1String(name);
        const QByteArray contentType(type);
        m_router.add("GET", QStringLiteral("/static/") + file,
                     [file, contentType](WebRequest, RouteParams) -> QCoro::Task<WebReply> {
                         co_return resourceReply(file, contentType);
                     });
    }
}

void WebApp::dispatch(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    // The server's request is only lent for this call, while a page may still be at work after it
    // returns, so the handler gets a copy.
    WebRequest copy = WebRequest::from(request);
    auto shared = std::make_shared<QHttpServerResponder>(std::move(responder));
    // Taken before the responder is moved into the coroutine; it turns null when the socket is
    // deleted, which is how answer notices a visitor who has left.
    QPointer<QTcpSocket> socket(shared->socket());
    auto route = m_router.match(copy);
    if (!route) {
        const WebReply reply = m_context.notFoundPage();
        send(*shared, reply);
        return;
    }
    QCoro::Task<void> answering = answer(std::move(route->first), std::move(copy), std::move(route->second),
                                         std::move(shared), socket, &m_context); // goes on by itself
}

quint16 WebApp::listen(const QHostAddress &address, quint16 port)
{
    // Owned here until listening succeeds, so a failed attempt deletes the server and leaves m_tcp
    // as it was. Afterwards m_http is its parent and deletes it.
    auto tcp = std::make_unique<GuardedTcpServer>(m_settings.limits);
    if (!tcp->listen(address, port))
        return 0;
    m_tcp = tcp.release();
    m_tcp->setParent(&m_http);
    m_http.bind(m_tcp);
    return m_tcp->serverPort();
}

} // namespace corvalind::web
