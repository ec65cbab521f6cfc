#pragma once

#include "core/net/client_address.h"
#include "web/page_renderer.h"
#include "web/visits.h"
#include "web/web_router.h"

#include <QString>

#include <chrono>
#include <memory>

namespace corvalind::appwrite {
class Client;
}

namespace corvalind::web {

// What every route of the program shares: the visits, the pages, the backend client with the program's key and
// the settings the pages need.
struct WebContext
{
    Visits &visits;
    const PageRenderer &pages;
    std::shared_ptr<appwrite::Client> backend;
    bool secureCookies = false;
    QString infoAddress; // the product's page for outside repairers
    // Behind the shop's reverse proxy every request comes from the proxy: the visitor is the address the proxy
    // adds last to X-Forwarded-For. Only set when a proxy is in front, or visitors could name any address.
    bool trustForwardedFor = false;
    // A page shown again within this time of its last load is not loaded anew.
    std::chrono::milliseconds reloadSettle{2000};
    // The customer front-end's base address, ending in "/": the customer's tracking link leads there. Empty when
    // the installation has none.
    QString customerFrontendUrl;

    QString visitorOf(const WebRequest &request) const
    {
        if (trustForwardedFor) {
            const QList<QByteArray> hops = request.header("X-Forwarded-For").split(',');
            const QByteArray last = hops.last().trimmed();
            if (!last.isEmpty())
                return QString::fromLatin1(last.left(64));
        }
        return request.remoteAddress.toString();
    }

    // The visitor's share of the visits: its address by the shared address rule, or the text the proxy named.
    QString clientOf(const WebRequest &request) const
    {
        const QString visitor = visitorOf(request);
        const QHostAddress address(visitor);
        return address.isNull() ? visitor : clientAddressOf(address).toString();
    }

    // The request's visit, or a new one; a new one's cookie goes out with the reply (see withVisitCookie). None
    // when there is no room for a new one: the page answers busyPage().
    std::shared_ptr<Visit> visitOf(const WebRequest &request, bool *isNew = nullptr) const
    {
        if (auto visit = visits.find(request.cookie(Visits::kCookieName))) {
            if (isNew)
                *isNew = false;
            return visit;
        }
        if (isNew)
            *isNew = true;
        return visits.open(clientOf(request));
    }
    // The visit only when the request's cookie names a live one.
    std::shared_ptr<Visit> existingVisit(const WebRequest &request) const
    {
        return visits.find(request.cookie(Visits::kCookieName));
    }
    WebReply notFoundPage() const
    {
        return WebReply::page(pages.render(QStringLiteral("not_found"), Json{{"title", "404"}}), 404);
    }
    // A page that could not be made, which is not a missing page: the heading and the sentence say which.
    WebReply failedPage(const QString &heading, const QString &text, int status) const
    {
        return WebReply::page(pages.render(QStringLiteral("failed"),
                                           Json{{"title", heading.toStdString()},
                                                {"heading", heading.toStdString()},
                                                {"text", text.toStdString()}}),
                              status);
    }
    // For a newcomer while every visit holds a visitor's input: nothing of theirs is lost by asking later.
    WebReply busyPage() const
    {
        return WebReply::page(pages.render(QStringLiteral("busy"), Json{{"title", "Bitte später erneut versuchen"}}),
                              503)
            .withHeader("Retry-After", "60");
    }
    WebReply withVisitCookie(WebReply reply, const Visit &visit) const
    {
        reply.withHeader("Set-Cookie", visits.cookieFor(visit, secureCookies));
        return reply;
    }
};

} // namespace corvalind::web
