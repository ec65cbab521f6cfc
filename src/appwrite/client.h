#pragma once

#include "appwrite/settings.h"
#include "appwrite/url.h"
#include "core/utils/json.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace corvalind::appwrite {

class AppwriteException;
class Realtime;

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct Request
{
    QByteArray method = "GET";
    // Below the endpoint, starting with "/"; ids inside it go through pathSegment().
    QString path{};
    QueryItems params{};
    std::optional<Json> json{};
    // Used when json is empty (uploads).
    QByteArray body{};
    QByteArray contentType{};
    HeaderList headers{};
};

struct Response
{
    int status = 0;
    QByteArray body;
    HeaderList headers;

    QByteArray header(QByteArrayView name) const;
    // The body as JSON; an empty body gives an empty object, any other text AppwriteException.
    Json json() const;
};

// One per process: every service (account, databases, storage, ...) talks through it.
// It carries the project and the session credential on each call and keeps the credential
// for the next start. Objects calling through it must not outlive it.
class Client : public QObject
{
    Q_OBJECT
public:
    explicit Client(ClientSettings settings = {}, QObject *parent = nullptr);
    ~Client() override;

    const ClientSettings &settings() const { return mSettings; }
    QString endpoint() const { return mSettings.endpoint; }
    QString projectId() const { return mSettings.projectId; }

    bool hasSession() const { return !mSession.isEmpty(); }
    QString session() const { return mSession; }
    // Stores the credential (and its file, when one is configured); empty clears both.
    void setSession(const QString &session);
    void clearSession() { setSession({}); }
    // "a_session_<project id>"
    QString sessionCookieName() const;

    // Sends one request; an answer of 400 or above, or no answer, throws AppwriteException.
    QCoro::Task<Response> call(Request request);
    // Shorthands over call(). (GCC 12 destroys a braced aggregate temporary twice when it sits in a
    // co_await expression whose task throws; callers use these instead of call({...}).)
    QCoro::Task<Response> get(QString path, QueryItems params = {});
    QCoro::Task<Response> post(QString path, Json body, HeaderList headers = {});
    QCoro::Task<Response> patch(QString path, Json body, HeaderList headers = {});
    QCoro::Task<Response> remove(QString path);

    // Lets a layer above raise its own failure types for refused answers: the hook sees each
    // AppwriteException before it is thrown and may throw something else instead; when it returns, the
    // AppwriteException is thrown as it is.
    using FailureHook = std::function<void(const AppwriteException &)>;
    void setFailureHook(FailureHook hook) { mFailureHook = std::move(hook); }

    // The realtime connection shared by every subscription of this client.
    Realtime &realtime();

Q_SIGNALS:
    void sessionChanged();

private:
    void takeSessionFrom(const Response &response);

    ClientSettings mSettings;
    QString mSession;
    QNetworkAccessManager *mNetwork;
    Realtime *mRealtime = nullptr;
    [[noreturn]] void fail(const AppwriteException &failure) const;
    FailureHook mFailureHook;
};

// The error a failed answer stands for, from its body {"message","code","type"}.
AppwriteException failureOfResponse(const Response &response);
[[noreturn]] void throwForResponse(const Response &response);

// Reads the credential out of an X-Fallback-Cookies value or a Set-Cookie header list.
std::optional<QString> sessionFromFallbackCookies(QByteArrayView headerValue, const QString &cookieName);
std::optional<QString> sessionFromSetCookie(QByteArrayView headerValue, const QString &cookieName);

} // namespace corvalind::appwrite
