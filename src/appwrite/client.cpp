/*
 * Turns a Request into one HTTP exchange and its answer into a Response or an exception. The verb
 * shorthands fill in a Request; call() adds the headers, sends it, waits for the reply and either
 * fails or returns the answer. The session credential is the state all calls share: it is read
 * from its file at construction, sent while it is non-empty, and replaced when an answer below 400
 * brings a new one. After construction only setSession() changes it, which keeps memory, file and
 * sessionChanged in step.
 */
#include "appwrite/client.h"

#include "appwrite/exception.h"
#include "appwrite/realtime.h"
#include "appwrite/session_file.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace corvalind::appwrite {

namespace {

constexpr QByteArrayView kResponseFormat = "1.6.0";

struct DeleteLater
{
    // The coroutine holding the reply can resume from inside the reply's own finished signal, so
    // deletion waits for the event loop instead of destroying the object that is still emitting.
    void operator()(QObject *object) const { object->deleteLater(); }
};

QNetworkRequest networkRequest(const Client &client, const Request &request)
{
    QNetworkRequest result(buildUrl(client.endpoint(), request.path, request.params));
    // The credential travels only in the header below; Qt's own cookie jar stays out of it
    // so a signed-out client never sends an old cookie.
    result.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    result.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    result.setRawHeader("X-Appwrite-Project", client.projectId().toUtf8());
    result.setRawHeader("X-Appwrite-Response-Format", kResponseFormat.toByteArray());
    if (!client.settings().apiKey.isEmpty())
        result.setRawHeader("X-Appwrite-Key", client.settings().apiKey.toUtf8());
    // The credential travels as a JSON object keyed by cookie name: for project "shop" it is
    // {"a_session_shop": "<session>"}. Signed out, the header is left out altogether.
    if (client.hasSession()) {
        Json cookies = Json::object();
        cookies[client.sessionCookieName().toStdString()] = client.session().toStdString();
        result.setRawHeader("X-Fallback-Cookies", dumpJson(cookies));
    }
    // A JSON body decides the content type even when contentType is set too, matching call(),
    // which then sends the JSON and not the raw body.
    if (request.json)
        result.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    else if (!request.contentType.isEmpty())
        result.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    // Set last on purpose: setRawHeader() replaces a header of the same name, so a request's own
    // headers win over the defaults above.
    for (const auto &[name, value] : request.headers)
        result.setRawHeader(name, value);
    return result;
}

// GET and DELETE go out without the payload, so a body set on such a request is dropped. The
// comparison is case-sensitive: verbs are expected in capitals.
QNetworkReply *send(QNetworkAccessManager &network, const QNetworkRequest &request, const QByteArray &method,
                    const QByteArray &payload)
{
    // Qt 6.4 keeps a custom verb past the manager's end (read after free at thread exit),
    // so only verbs without a function of their own go the custom way.
    if (method == "GET")
        return network.get(request);
    if (method == "POST")
        return network.post(request, payload);
    if (method == "PUT")
        return network.put(request, payload);
    if (method == "DELETE")
        return network.deleteResource(request);
    // PATCH ends up here.
    return network.sendCustomRequest(request, method, payload);
}

} // namespace

// HTTP header names ignore case, so the lookup does too. The first match wins; a missing header
// and an empty one both give an empty array.
QByteArray Response::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

Json Response::json() const
{
    if (body.trimmed().isEmpty())
        return Json::object();
    // Something other than the backend answered (a proxy page, a captive portal): a failure like any other.
    std::optional<Json> json = tryParseJson(body);
    // The exception keeps the HTTP status of the answer, so an HTML page served with 200 fails
    // with code 200. Tell this case by its type, not by its code.
    if (!json)
        throw AppwriteException(status, QStringLiteral("general_invalid_response"),
                                QStringLiteral("The answer is not JSON: ") + QString::fromUtf8(body.left(200)));
    // Dereferencing the optional would otherwise copy the whole tree on return; the local is not
    // used again.
    return std::move(*json);
}

AppwriteException failureOfResponse(const Response &response)
{
    const std::optional<Json> error = tryParseJson(response.body);
    // Without a JSON object there is no type to report, so the raw body becomes the message and
    // the HTTP status the code.
    if (!error || !error->is_object())
        return AppwriteException(response.status, {}, QString::fromUtf8(response.body));
    const int code = int(jsonInt(*error, "code", response.status));
    // Code 0 is kept for "no answer arrived". A body saying 0 under status 502 is therefore
    // reported as 502.
    return AppwriteException(code == 0 ? response.status : code, jsonString(*error, "type"),
                             jsonString(*error, "message"));
}

void throwForResponse(const Response &response) { throw failureOfResponse(response); }

std::optional<QString> sessionFromFallbackCookies(QByteArrayView headerValue, const QString &cookieName)
{
    const std::optional<Json> cookies = tryParseJson(headerValue);
    if (!cookies)
        return std::nullopt;
    const QString session = jsonString(*cookies, cookieName.toStdString());
    // An empty entry counts as no credential, so an answer can replace the stored session but not
    // clear it.
    if (session.isEmpty())
        return std::nullopt;
    return session;
}

std::optional<QString> sessionFromSetCookie(QByteArrayView headerValue, const QString &cookieName)
{
    const QByteArray name = cookieName.toUtf8();
    const auto now = QDateTime::currentDateTimeUtc();
    for (const QNetworkCookie &cookie : QNetworkCookie::parseCookies(headerValue.toByteArray())) {
        // "deleted" is a placeholder value for a cookie being removed; taking it would store a
        // useless credential.
        if (cookie.name() != name || cookie.value().isEmpty() || cookie.value() == "deleted")
            continue;
        // A cookie without an expiry date has nothing to compare, so that is asked first. One that
        // expires exactly now is already too old.
        if (!cookie.isSessionCookie() && cookie.expirationDate() <= now)
            continue;
        // Cookie values arrive percent-encoded: "abc%3D%3D" is stored as "abc==".
        return QString::fromUtf8(QByteArray::fromPercentEncoding(cookie.value()));
    }
    return std::nullopt;
}

Client::Client(ClientSettings settings, QObject *parent)
    : QObject(parent)
    , mSettings(std::move(settings))
    , mNetwork(new QNetworkAccessManager(this))
{
    // Reads the path from mSettings because the parameter has been moved from. Assigning directly,
    // not through setSession(), avoids writing the file back and emitting a signal during
    // construction.
    mSession = readSessionFile(mSettings.sessionFile);
}

Client::~Client() = default;

QString Client::sessionCookieName() const { return QStringLiteral("a_session_") + mSettings.projectId; }

void Client::setSession(const QString &session)
{
    // Answers may repeat the current credential; stopping here spares a file write and a signal
    // each time.
    if (session == mSession)
        return;
    mSession = session;
    if (!mSettings.sessionFile.isEmpty()) {
        if (session.isEmpty())
            removeSessionFile(mSettings.sessionFile);
        else
            writeSessionFile(mSettings.sessionFile, session);
    }
    // Emitted last, so a directly connected slot already finds the new session in memory and the
    // file updated.
    Q_EMIT sessionChanged();
}

Realtime &Client::realtime()
{
    // Created on first use, so a client that never asks for it has no Realtime object.
    if (!mRealtime)
        mRealtime = new Realtime(this);
    return *mRealtime;
}

// The fallback header is tried first and Set-Cookie only when that yields nothing. With neither,
// the current session stays.
void Client::takeSessionFrom(const Response &response)
{
    const QString name = sessionCookieName();
    std::optional<QString> session = sessionFromFallbackCookies(response.header("X-Fallback-Cookies"), name);
    if (!session)
        session = sessionFromSetCookie(response.header("Set-Cookie"), name);
    if (session)
        setSession(*session);
}

// Not a coroutine itself: the request is moved into the frame of call(), so nothing here has to
// live until the answer comes.
QCoro::Task<Response> Client::get(QString path, QueryItems params)
{
    Request request;
    request.path = path;
    request.params = params;
    return call(std::move(request));
}

QCoro::Task<Response> Client::post(QString path, Json body, HeaderList headers)
{
    Request request;
    request.method = "POST";
    request.path = path;
    request.json = std::move(body);
    request.headers = headers;
    return call(std::move(request));
}

QCoro::Task<Response> Client::patch(QString path, Json body, HeaderList headers)
{
    Request request;
    request.method = "PATCH";
    request.path = path;
    request.json = std::move(body);
    request.headers = headers;
    return call(std::move(request));
}

QCoro::Task<Response> Client::remove(QString path)
{
    Request request;
    request.method = "DELETE";
    request.path = path;
    return call(std::move(request));
}

void Client::fail(const AppwriteException &failure) const
{
    // The owner may raise a failure of its own kind instead (see setFailureHook); otherwise the backend's.
    if (mFailureHook)
        mFailureHook(failure);
    // Reached without a hook or when the hook returns. Either way control does not go back to
    // call(), which relies on that after its checks.
    throw failure;
}

QCoro::Task<Response> Client::call(Request request)
{
    const QNetworkRequest outgoing = networkRequest(*this, request);
    const QByteArray payload = request.json ? dumpJson(*request.json) : request.body;
    // The client can be destroyed while the coroutine is suspended; this pointer turns null then.
    QPointer<Client> self(this);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(send(*mNetwork, outgoing, request.method, payload));
    co_await reply.get();
    // Must come before any use of a member. It throws directly because fail() would read the hook
    // of a destroyed client.
    if (!self)
        throw AppwriteException(0, {}, QStringLiteral("client closed"));

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer at all, such as a refused connection or a failed name lookup.
    // The error text then comes from Qt, with code 0.
    if (!status.isValid())
        fail(AppwriteException(0, {}, reply->errorString()));
    Response response{status.toInt(), reply->readAll(), reply->rawHeaderPairs()};
    // The reply's own error state is not consulted, so the body of a 4xx or 5xx answer is still
    // read and explains the failure.
    if (response.status >= 400)
        fail(failureOfResponse(response));
    // Comes after the status check, so a refused answer cannot replace the session. sessionChanged
    // is emitted before the caller gets the response.
    takeSessionFrom(response);
    co_return response;
}

} // namespace corvalind::appwrite
