/*
 * Carries requests to the accounting service and reads lists that span several pages. send()
 * builds the address and headers from the connection, waits without blocking the thread and hands
 * back whatever came, so judging the status is left to its caller. readAllPages() does that
 * judging itself and calls pause() between requests. Shared state is a network manager per thread
 * and one replaceable pause for the whole process.
 */
#include "repositories/lexoffice/accounting_api.h"

#include "repositories/common/user_message.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

#include <memory>

using namespace std::chrono_literals;

namespace corvalind::lexoffice {

namespace {

QNetworkAccessManager &network()
{
    // One per thread: the manager belongs to the thread that made it.
    thread_local std::unique_ptr<QNetworkAccessManager> manager;
    if (!manager)
        manager = std::make_unique<QNetworkAccessManager>();
    return *manager;
}

QCoro::Task<> realPause(std::chrono::milliseconds duration)
{
    // The timer lives in the coroutine's frame and so outlasts the suspension below.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

Pause &currentPause()
{
    // Starts out empty, which pause() takes as the choice of the real timer.
    static Pause pause;
    return pause;
}

// Qt wants a reply released through the event loop: the coroutine may resume inside the reply's
// own finished signal, where a plain delete would destroy the object still emitting it.
struct DeleteLater
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

} // namespace

Json ServiceAnswer::json() const { return parseJson(body); }

QString ServiceAnswer::detail() const
{
    // Gives, for example, "{404} Not Found " followed by the body.
    return u'{' + QString::number(status) + QStringLiteral("} ") + QString::fromUtf8(reason) + u' ' +
        QString::fromUtf8(body);
}

QCoro::Task<ServiceAnswer> send(PartnerConnection connection, ServiceRequest request)
{
    // This reference stays valid across the wait because the connection was taken by value and
    // lives in the coroutine's frame.
    const PartnerConfiguration &configuration = connection.configuration;
    QUrl url(request.host == ServiceHost::api ? configuration.apiBase() : configuration.webBase());
    // The path is already encoded segment by segment; keep it as it is.
    url.setPath(request.path, QUrl::TolerantMode);
    if (!request.query.isEmpty())
        url.setQuery(request.query);
    QNetworkRequest outgoing(url);
    outgoing.setRawHeader("Authorization", "Bearer " + connection.accessToken.toUtf8());
    outgoing.setRawHeader("Accept", request.accept);
    QByteArray payload;
    if (request.body) {
        outgoing.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        payload = dumpJson(*request.body);
    }
    // Only a GET without a body takes the plain get(); any other method, or a GET with a body,
    // goes out as a custom request, with an empty payload if there is no body.
    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        request.body || request.method != "GET" ? network().sendCustomRequest(outgoing, request.method, payload)
                                                : network().get(outgoing));
    co_await reply.get();
    ServiceAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    answer.body = reply->readAll();
    // Status 0 means that no HTTP answer arrived, for example because the host was not found. Qt's
    // error text then stands in for the missing reason phrase.
    if (answer.status == 0)
        answer.reason = reply->errorString().toUtf8();
    co_return answer;
}

// Slashes are encoded too, so an id stays a single segment: "a/b" becomes "a%2Fb".
QString pathSegment(const QString &id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

QString checkedContactId(const QString &id)
{
    // Anchored on the whole text: "$" alone would still let a trailing line break through into the path.
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}")));
    // An empty id fails here as well; a valid one is returned unchanged, with its upper and lower
    // case.
    if (!uuid.match(id).hasMatch())
        throw UserMessage(QStringLiteral("Die Kontakt-ID aus Lexware Office ist ungültig."));
    return id;
}

// Never returns normally. The flag only chooses the wording, "Fehlercode: 404" or "Fehlercode
// 404".
void failWithStatus(const ServiceAnswer &answer, bool withColon)
{
    throw UserMessage((withColon ? QStringLiteral("Fehlercode: ") : QStringLiteral("Fehlercode ")) +
                      QString::number(answer.status));
}

QCoro::Task<> pause(std::chrono::milliseconds duration)
{
    // A copy: the pause may be replaced while this one runs.
    const Pause chosen = currentPause();
    if (chosen)
        co_await chosen(duration);
    else
        co_await realPause(duration);
}

// Passing an empty pause brings the real timer back.
void setPause(Pause pause) { currentPause() = std::move(pause); }

QCoro::Task<QList<Json>> readAllPages(PartnerConnection connection, QString path, QUrlQuery query, PageFailure failure)
{
    QList<Json> rows;
    // Starts at 1 so that the first request is made at all. Page 0 then supplies the real count: a
    // count of 3 reads pages 0, 1 and 2, and a missing one leaves it at this single page.
    qint64 totalPages = 1;
    for (qint64 page = 0; page < totalPages; ++page) {
        ServiceRequest request;
        request.path = path;
        // A fresh copy for each page, so the "page" parameter added below does not pile up.
        request.query = query;
        // The first page goes out at once and without a page number; each later one waits a second
        // first, to space out the requests.
        if (page > 0) {
            co_await pause(1s);
            request.query.addQueryItem(QStringLiteral("page"), QString::number(page));
        }
        const ServiceAnswer answer = co_await send(connection, request);
        if (answer.status != 200) {
            // The caller's handler comes first and may throw a message of its own. If it returns,
            // the next line throws, so a partly read list is never handed back.
            failure(answer);
            failWithStatus(answer);
        }
        const Json json = answer.json();
        if (page == 0)
            totalPages = jsonInt(json, "totalPages", 1);
        // A page without a "content" list adds no rows and does not stop the reading.
        if (json.contains("content") && json["content"].is_array()) {
            for (const Json &row : json["content"])
                rows.append(row);
        }
    }
    co_return rows;
}

} // namespace corvalind::lexoffice
