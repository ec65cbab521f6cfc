#pragma once

#include "server/http/router.h"
#include "server/services/accounts.h"
#include "server/services/documents_service.h"
#include "server/services/files_service.h"
#include "server/services/sign_in_guard.h"
#include "server/services/user_events.h"

#include <QSet>

namespace corvalind::server {

// The caller a request's head named, found while its body arrived, and the accounts' state it was found in: its
// handler takes it unless anything of users, sessions, memberships or teams changed meanwhile.
struct KnownCaller
{
    Caller caller;
    quint64 generation = 0;
};

// The REST surface: checks the project, works out the caller from its session carrier, runs the route and
// turns every failure into the service's error body.
class Api
{
public:
    // The sign-in limits count with limiters made by `limiters`.
    Api(QString projectId, AccountService &accounts, DocumentsService &documents, FilesService &files,
        UserEventHub &userEvents, const AttemptLimiterFactory &limiters);

    // Answers at once for most routes; an awaited function execution answers when its handler has.
    QCoro::Task<HttpResponse> handle(HttpRequest request);

    // Other services (functions, realtime) add their routes here and work out callers the same way.
    Router &router() { return m_router; }
    Caller callerOf(const HttpRequest &request) const;
    QString credentialOf(const HttpRequest &request) const;
    // Whose share of the server's body budget a request draws on, judged from its head; leaves the caller it
    // found in the request, so that callerOf() need not look it up again.
    CallerStanding standingOf(HttpRequest &request) const;

    // Web pages of these origins ("https://werkstatt.example:8443") may write to the server and open realtime
    // connections besides those of the loopback host (localhost, 127.0.0.1, [::1] on any port). Requests
    // without an Origin (the desktop application, scripts) are not concerned.
    void setAllowedOrigins(QStringList origins);
    bool originAllowed(const HttpRequest &request) const;

private:
    using Params = Router::Params;
    void addRoutes();
    QString cookieName() const { return QStringLiteral("a_session_") + m_projectId; }
    void checkOrigin(const HttpRequest &request) const;
    QString projectOf(const HttpRequest &request) const;

    HttpResponse getAccount(const HttpRequest &request);
    QCoro::Task<HttpResponse> createEmailSession(HttpRequest request);
    HttpResponse deleteSession(const HttpRequest &request, const Params &params);
    HttpResponse listTeams(const HttpRequest &request);
    HttpResponse listMemberships(const HttpRequest &request, const Params &params);
    QCoro::Task<HttpResponse> listDocuments(HttpRequest request, Params params);
    void rememberPastBudget(QString list);
    QCoro::Task<HttpResponse> getDocument(HttpRequest request, Params params);
    HttpResponse createDocument(const HttpRequest &request, const Params &params);
    HttpResponse updateDocument(const HttpRequest &request, const Params &params);
    HttpResponse deleteDocument(const HttpRequest &request, const Params &params);
    HttpResponse createFile(const HttpRequest &request, const Params &params);
    HttpResponse getFile(const HttpRequest &request, const Params &params);
    HttpResponse fileContent(const HttpRequest &request, const Params &params, bool download);
    HttpResponse deleteFile(const HttpRequest &request, const Params &params);
    void publishSessionEvent(const Json &session, const QString &action) const;

    QString m_projectId;
    AccountService &m_accounts;
    DocumentsService &m_documents;
    FilesService &m_files;
    UserEventHub &m_userEvents;
    QStringList m_allowedOrigins;
    SignInGuard m_signInGuard;
    Router m_router;
    // The lists (database, collection and queries) whose read ran past the event loop's budget.
    QSet<QString> m_listsPastBudget;
};

// Content-Disposition with an ASCII fallback and the exact UTF-8 name (RFC 6266 / RFC 5987).
QByteArray contentDisposition(const QString &kind, const QString &fileName);

} // namespace corvalind::server
