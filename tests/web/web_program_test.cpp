#include "core/utils/clock.h"
#include "corvalind/backend_ids.h"
#include "web/visits.h"
#include "web/web_world.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <set>

namespace corvalind::testing {
namespace {

constexpr const char *kJobs = backend_ids::collection::kJobs;

class WebProgramTest : public ::testing::Test
{
protected:
    WebWorld m_world;
    Json m_job = m_world.addJob(m_world.shopA, QStringLiteral("4711"));
    QString m_path = m_world.jobPath(m_world.shopA, QStringLiteral("4711"));

    // Opens the job page as a new visitor; answers the visit's cookie.
    QByteArray openJob()
    {
        const WebReplyRead page = m_world.get(m_path);
        EXPECT_EQ(page.status, 200) << page.text().toStdString();
        return WebWorld::visitCookie(page);
    }

    std::vector<Json> storedHistory()
    {
        const Json job = m_world.document(m_world.shopA, kJobs, QString::fromStdString(m_job.at("$id")));
        std::vector<Json> entries;
        for (const Json &text : job.at("historie"))
            entries.push_back(parseJson(QByteArray::fromStdString(text.get<std::string>())));
        return entries;
    }
};

// The visit's cookie is the browser's only credential: random 128 bits, out of reach of scripts and not sent
// along by other sites' forms.
TEST_F(WebProgramTest, TheVisitCookieIsRandomHttpOnlyAndLax)
{
    const WebReplyRead first = m_world.get(m_path);
    const WebReplyRead second = m_world.get(m_path);
    const QByteArray cookie = first.header("Set-Cookie");
    EXPECT_TRUE(cookie.contains("; HttpOnly")) << cookie.toStdString();
    EXPECT_TRUE(cookie.contains("; SameSite=Lax"));
    EXPECT_TRUE(cookie.contains("; Path=/"));
    const QByteArray id = WebWorld::visitCookie(first).mid(QByteArray(web::Visits::kCookieName).size() + 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(QString::fromLatin1(id)).hasMatch());
    EXPECT_NE(WebWorld::visitCookie(first), WebWorld::visitCookie(second));
    // The page answers the PIN's address without the PIN in anything a script or another site could read.
    EXPECT_EQ(first.header("Referrer-Policy"), "no-referrer");
    EXPECT_TRUE(first.header("Content-Security-Policy").contains("script-src 'self'"));
}

// The login form leads to the job page with every segment encoded; a job number with "/" or letters in the PIN
// stay on the login page with what was typed.
TEST_F(WebProgramTest, TheLoginFormBuildsTheJobAddress)
{
    const QString login = QStringLiteral("/frontend/worker/store/%1").arg(m_world.shopA.storeNumber);
    const WebReplyRead sent = m_world.post(
        login,
        {{QStringLiteral("jobNumber"), QStringLiteral("A 1?#&")}, {QStringLiteral("pin"), QStringLiteral("123456")}});
    EXPECT_EQ(sent.status, 303);
    EXPECT_EQ(sent.header("Location"), login.toUtf8() + "/A%201%3F%23%26/123456");

    const WebReplyRead slash = m_world.post(
        login,
        {{QStringLiteral("jobNumber"), QStringLiteral("47/11")}, {QStringLiteral("pin"), QStringLiteral("123456")}});
    EXPECT_EQ(slash.status, 200);
    EXPECT_TRUE(slash.text().contains(QStringLiteral("keinen Schrägstrich")));
    EXPECT_TRUE(slash.text().contains(QStringLiteral("value=\"47/11\"")));
    const WebReplyRead letters = m_world.post(
        login, {{QStringLiteral("jobNumber"), QStringLiteral("4711")}, {QStringLiteral("pin"), QStringLiteral("12a")}});
    EXPECT_TRUE(letters.text().contains(QStringLiteral("nur aus Ziffern")));
}

// A wrong PIN leads back to the login page, which shows the function's text kept in the visit, once.
TEST_F(WebProgramTest, AWrongPinShowsTheLoginWithTheReason)
{
    const WebReplyRead wrong = m_world.get(m_world.jobPath(m_world.shopA, QStringLiteral("4711"), QStringLiteral("1")));
    ASSERT_EQ(wrong.status, 303);
    const QString location = QString::fromUtf8(wrong.header("Location"));
    EXPECT_EQ(location, QStringLiteral("/frontend/worker/store/%1").arg(m_world.shopA.storeNumber));
    const WebReplyRead login = m_world.get(location, WebWorld::visitCookie(wrong));
    EXPECT_TRUE(login.text().contains(QStringLiteral("Auftrag konnte nicht gefunden werden. Bitte prüfen Sie "
                                                     "Auftragsnummer und Pin.")));
}

// The repairer picks a status, adds an entry, edits it, and saves: the shop finds both; the shop's own entry
// cannot be edited or removed from the page.
TEST_F(WebProgramTest, StatusAndOwnEntriesAreSavedButTheShopsEntriesStay)
{
    const QByteArray cookie = openJob();
    const Json target = m_world.statuses(m_world.shopA).at(3);
    auto act = [&](QMap<QString, QString> form) {
        const WebReplyRead reply = m_world.post(m_path, form, cookie);
        EXPECT_EQ(reply.status, 303) << form.value(QStringLiteral("action")).toStdString();
    };
    act({{QStringLiteral("action"), QStringLiteral("status")},
         {QStringLiteral("statusId"), QString::fromStdString(target.at("$id"))}});
    act({{QStringLiteral("action"), QStringLiteral("addEntry")},
         {QStringLiteral("worker"), QStringLiteral("Max")},
         {QStringLiteral("message"), QStringLiteral("Akku bestellt")}});
    // The new entry is the newest: position 0.
    act({{QStringLiteral("action"), QStringLiteral("editEntry")},
         {QStringLiteral("position"), QStringLiteral("0")},
         {QStringLiteral("worker"), QStringLiteral("Max")},
         {QStringLiteral("message"), QStringLiteral("Akku getauscht")}});
    // Position 1 is the shop's entry.
    act({{QStringLiteral("action"), QStringLiteral("editEntry")},
         {QStringLiteral("position"), QStringLiteral("1")},
         {QStringLiteral("worker"), QStringLiteral("Max")},
         {QStringLiteral("message"), QStringLiteral("überschrieben")}});
    EXPECT_TRUE(
        m_world.get(m_path, cookie).text().contains(QStringLiteral("Dieser Eintrag kann nicht geändert werden.")));
    act({{QStringLiteral("action"), QStringLiteral("removeEntry")}, {QStringLiteral("position"), QStringLiteral("1")}});
    act({{QStringLiteral("action"), QStringLiteral("save")}});

    const WebReplyRead saved = m_world.get(m_path, cookie);
    EXPECT_TRUE(saved.text().contains(QStringLiteral("Die Änderungen wurden erfolgreich gespeichert")));
    // A notice is shown once.
    EXPECT_FALSE(m_world.get(m_path, cookie).text().contains(QStringLiteral("erfolgreich gespeichert")));
    std::vector<std::string> messages;
    for (const Json &entry : storedHistory())
        messages.push_back(entry.at("message").get<std::string>());
    const std::string statusText = "Der Status wurde auf \"" + target.at("name").get<std::string>() + "\" gesetzt";
    EXPECT_EQ(messages,
              std::vector<std::string>(
                  {statusText, "Akku getauscht", "Gerät angenommen", "Der Status wurde auf \"Neu\" gesetzt"}));
}

// Two pages of one job (two devices of the repairer) save in turn: each keeps the other's entries, a page that did
// not touch the status leaves the one the shop set meanwhile, and a page that chose another is told it was kept.
TEST_F(WebProgramTest, TwoPagesOfOneJobKeepEachOthersEntriesAndTheShopsStatus)
{
    const QByteArray first = openJob();
    const QByteArray second = openJob();
    ASSERT_NE(first, second);
    const auto act = [&](const QByteArray &cookie, QMap<QString, QString> form) {
        const WebReplyRead reply = m_world.post(m_path, form, cookie);
        EXPECT_EQ(reply.status, 303) << form.value(QStringLiteral("action")).toStdString();
    };
    const auto entry = [&](const QByteArray &cookie, const char *worker, const char *message) {
        act(cookie,
            {{QStringLiteral("action"), QStringLiteral("addEntry")},
             {QStringLiteral("worker"), QLatin1String(worker)},
             {QStringLiteral("message"), QString::fromUtf8(message)}});
    };
    const auto save = [&](const QByteArray &cookie) {
        act(cookie, {{QStringLiteral("action"), QStringLiteral("save")}});
    };
    const auto messages = [&] {
        std::set<std::string> stored;
        for (const Json &e : storedHistory())
            stored.insert(e.at("message").get<std::string>());
        return stored;
    };
    entry(first, "Max", "Akku bestellt");
    save(first);
    entry(second, "Eva", "Display geprüft");
    save(second);
    EXPECT_TRUE(messages().contains("Akku bestellt"));
    EXPECT_TRUE(messages().contains("Display geprüft"));

    // The shop sets a status at the counter; the first page, loaded before, saves an entry without touching it.
    const Json shopsStatus = m_world.statuses(m_world.shopA).at(2);
    const QString jobPath = QStringLiteral("/databases/%1/collections/%2/documents/%3")
                                .arg(m_world.shopA.databaseId, QLatin1String(kJobs),
                                     QString::fromStdString(m_job.at("$id")));
    m_world.http.call("PATCH", jobPath, m_world.ownerA,
                      Json{{"data", Json{{"statusID", shopsStatus.at("$id")}, {"status", shopsStatus.at("name")}}}});
    entry(first, "Max", "Akku getauscht");
    save(first);
    Json job = m_world.document(m_world.shopA, kJobs, QString::fromStdString(m_job.at("$id")));
    EXPECT_EQ(job.at("statusID"), shopsStatus.at("$id"));
    EXPECT_TRUE(messages().contains("Display geprüft")) << "the other page's entry stays";
    EXPECT_TRUE(messages().contains("Akku getauscht"));

    // The second page chooses another status: the shop's stays, and the page says so.
    const Json chosen = m_world.statuses(m_world.shopA).at(3);
    act(second,
        {{QStringLiteral("action"), QStringLiteral("status")},
         {QStringLiteral("statusId"), QString::fromStdString(chosen.at("$id"))}});
    save(second);
    job = m_world.document(m_world.shopA, kJobs, QString::fromStdString(m_job.at("$id")));
    EXPECT_EQ(job.at("statusID"), shopsStatus.at("$id"));
    EXPECT_TRUE(m_world.get(m_path, second)
                    .text()
                    .contains(QStringLiteral("Den Status hat die Werkstatt inzwischen auf „%1“ gesetzt")
                                  .arg(QString::fromStdString(shopsStatus.at("name")))));
    EXPECT_TRUE(messages().contains("Akku getauscht")) << "the first page's later entry stays";
}

// Showing the page again loads the job anew, as reloading an address does, but never over changes the repairer has
// not saved yet, and not moments after the last load.
TEST_F(WebProgramTest, ShowingThePageAgainKeepsUnsavedChanges)
{
    ScopedClock clock(QDateTime(QDate(2026, 12, 15), QTime(10, 0), QTimeZone::utc()));
    const auto later = [] { Clock::setFixedNow(Clock::nowUtc().addSecs(3)); };
    const QByteArray cookie = openJob();
    const QString jobPath = QStringLiteral("/databases/%1/collections/%2/documents/%3")
                                .arg(m_world.shopA.databaseId, QLatin1String(kJobs),
                                     QString::fromStdString(m_job.at("$id")));
    const auto shopSets = [&](const char *modell) {
        m_world.http.call("PATCH", jobPath, m_world.ownerA, Json{{"data", Json{{"modell", modell}}}});
    };
    shopSets("iPhone 13");
    EXPECT_FALSE(m_world.get(m_path, cookie).text().contains(QStringLiteral("iPhone 13"))); // moments later
    later();
    EXPECT_TRUE(m_world.get(m_path, cookie).text().contains(QStringLiteral("iPhone 13")));
    m_world.post(m_path,
                 {{QStringLiteral("action"), QStringLiteral("addEntry")},
                  {QStringLiteral("worker"), QStringLiteral("Max")},
                  {QStringLiteral("message"), QStringLiteral("Akku bestellt")}},
                 cookie);
    shopSets("iPhone 14");
    later();
    const QString unsaved = m_world.get(m_path, cookie).text();
    EXPECT_TRUE(unsaved.contains(QStringLiteral("Akku bestellt")));
    EXPECT_TRUE(unsaved.contains(QStringLiteral("iPhone 13")));
    m_world.post(m_path, {{QStringLiteral("action"), QStringLiteral("save")}}, cookie);
    const QString saved = m_world.get(m_path, cookie).text();
    EXPECT_TRUE(saved.contains(QStringLiteral("iPhone 14")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Akku bestellt")));
}

// A form without its visit (no cookie, or a visit that ended) changes nothing and leads to the page anew.
TEST_F(WebProgramTest, AFormWithoutItsVisitChangesNothing)
{
    for (const QByteArray &cookie : {QByteArray(), QByteArray("corvalind_visit=00000000000000000000000000000000")}) {
        const WebReplyRead reply = m_world.post(m_path, {{QStringLiteral("action"), QStringLiteral("save")}}, cookie);
        EXPECT_EQ(reply.status, 303);
        EXPECT_EQ(reply.header("Location"), m_path.toUtf8());
    }
    EXPECT_EQ(storedHistory().size(), 2u);
}

// Unknown addresses, the not-found route and a job the shop closed show the not-found page.
TEST_F(WebProgramTest, UnknownRoutesAndClosedJobsShowTheNotFoundPage)
{
    m_world.addJob(m_world.shopA, QStringLiteral("4712"), false);
    for (const QString &path :
         {QStringLiteral("/404"), QStringLiteral("/"), QStringLiteral("/frontend/worker/store"),
          QStringLiteral("/frontend/kiosk/store"), m_world.jobPath(m_world.shopA, QStringLiteral("4712")),
          m_path + QStringLiteral("/mehr")}) {
        SCOPED_TRACE(path.toStdString());
        const WebReplyRead reply = m_world.get(path);
        EXPECT_EQ(reply.status, 404);
        EXPECT_TRUE(
            reply.text().contains(QStringLiteral("Die von Ihnen aufgerufene Seite scheint nicht verfügbar zu sein.")));
    }
}

// The customer's tracking link leads to the customer front-end: store, job number and two slashes behind its base
// address, each part one path segment; an installation without a front-end says so instead of "404".
TEST(WebTrackingTest, TheTrackingLinkLeadsToTheCustomerFrontEnd)
{
    struct Case
    {
        const char *base;
        const char *path;
        const char *location;
    };
    const Case cases[] = {
        {"https://kunden.example.com/", "/frontend/customer/store/7/1234/2026-12-16",
         "https://kunden.example.com/7/1234//"},
        {"https://kunden.example.com/app", "/frontend/customer/store/7/1234/x",
         "https://kunden.example.com/app/7/1234//"},
        {"https://kunden.example.com/", "/frontend/customer/store/7%3Fa/12%2334/x",
         "https://kunden.example.com/7%3Fa/12%2334//"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        web::WebSettings tuning;
        tuning.customerFrontendUrl = QLatin1String(c.base);
        WebWorld world(tuning);
        const WebReplyRead reply = world.get(QLatin1String(c.path));
        EXPECT_EQ(reply.status, 303);
        EXPECT_EQ(reply.header("Location"), QByteArray(c.location));
    }
    WebWorld without;
    const WebReplyRead reply = without.get(QStringLiteral("/frontend/customer/store/7/1234/2026-12-16"));
    EXPECT_EQ(reply.status, 404);
    EXPECT_TRUE(
        reply.text().contains(QStringLiteral("Die Sendungsverfolgung ist für diese Werkstatt nicht eingerichtet.")));
    EXPECT_FALSE(reply.text().contains(QStringLiteral("Überprüfen Sie die eingegebene URL")));
}

// The time within which a page shown again is not loaded anew is the program's setting.
TEST(WebReloadTest, ThePageIsLoadedAnewAfterTheConfiguredSettleTime)
{
    ScopedClock clock(QDateTime(QDate(2026, 12, 15), QTime(10, 0), QTimeZone::utc()));
    web::WebSettings tuning;
    tuning.reloadSettle = std::chrono::milliseconds(0);
    WebWorld world(tuning);
    const Json job = world.addJob(world.shopA, QStringLiteral("4711"));
    const QString path = world.jobPath(world.shopA, QStringLiteral("4711"));
    const QByteArray cookie = WebWorld::visitCookie(world.get(path));
    ASSERT_FALSE(cookie.isEmpty());
    const QString jobPath = QStringLiteral("/databases/%1/collections/%2/documents/%3")
                                .arg(world.shopA.databaseId, QLatin1String(kJobs),
                                     QString::fromStdString(job.at("$id")));
    world.http.call("PATCH", jobPath, world.ownerA, Json{{"data", Json{{"modell", "iPhone 13"}}}});
    EXPECT_TRUE(world.get(path, cookie).text().contains(QStringLiteral("iPhone 13"))) << "no settle time set";
}

// Two shops' repairers in one process: each visit sees its own shop's job, even with the same job number and PIN.
TEST_F(WebProgramTest, TwoShopsRepairersNeverSeeEachOthersJobs)
{
    Json other = m_world.addJob(m_world.shopB, QStringLiteral("4711"));
    const QString pathB = m_world.jobPath(m_world.shopB, QStringLiteral("4711"));
    // Shop B's job gets a fault of its own, so the pages differ.
    const QString jobsB = QStringLiteral("/databases/%1/collections/%2/documents/%3")
                              .arg(m_world.shopB.databaseId, QLatin1String(kJobs),
                                   QString::fromStdString(other.at("$id")));
    m_world.http.call("PATCH", jobsB, m_world.ownerB,
                      Json{{"data", Json{{"modell", "Galaxy S21"}, {"imei", "B-SERIE"}}}});
    const WebReplyRead pageA = m_world.get(m_path);
    const WebReplyRead pageB = m_world.get(pathB);
    EXPECT_TRUE(pageA.text().contains(QStringLiteral("iPhone 12")));
    EXPECT_FALSE(pageA.text().contains(QStringLiteral("Galaxy")));
    EXPECT_TRUE(pageB.text().contains(QStringLiteral("Galaxy S21")));
    EXPECT_FALSE(pageB.text().contains(QStringLiteral("iPhone")));
    // A's visit posting to B's address acts on nothing: it is led to B's page anew.
    const WebReplyRead crossed = m_world.post(pathB, {{QStringLiteral("action"), QStringLiteral("save")}},
                                              WebWorld::visitCookie(pageA));
    EXPECT_EQ(crossed.status, 303);
}

// Every value that comes from outside is text on the page, never markup.
TEST_F(WebProgramTest, ValuesFromOutsideComeOutAsText)
{
    const std::string attack = "<script>alert(1)</script>\"'><img src=x onerror=alert(2)>";
    m_world.setCustomNames(m_world.shopA, Json{{"Gerät", attack}});
    const QString jobId = QString::fromStdString(m_job.at("$id"));
    const Json entry{{"datum", "2026-03-04T09:00:00.000"},
                     {"worker", attack},
                     {"message", attack},
                     {"imageID", Json::array()},
                     {"public", false},
                     {"autogenerated", false},
                     {"external", true}};
    m_world.http.call("PATCH",
                      QStringLiteral("/databases/%1/collections/%2/documents/%3")
                          .arg(m_world.shopA.databaseId, QLatin1String(kJobs), jobId),
                      m_world.ownerA,
                      Json{{"data",
                            Json{{"historie", Json::array({dumpJsonString(entry).toStdString()})},
                                 {"error", Json::array({dumpJsonString(Json{{"name", attack}}).toStdString()})},
                                 {"deliveryNoteFreetext", attack},
                                 {"code", attack}}}});
    const QString escaped = QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;&quot;&apos;&gt;&lt;img src=x "
                                           "onerror=alert(2)&gt;");
    // The job page: history, faults, custom name, free text, lock code. (The login page shows no text a link
    // carries at all: see the exposure tests.)
    const QString page = m_world.get(m_path).text();
    EXPECT_FALSE(page.contains(QStringLiteral("<script>alert")));
    EXPECT_FALSE(page.contains(QStringLiteral("<img src=x")));
    EXPECT_GE(page.count(escaped), 6);
}

// A visit ends after its idle time; at the cap the visit idle longest that keeps nothing makes room for a new one.
TEST(WebVisitsTest, VisitsExpireWhenIdleAndStayWithinTheCap)
{
    qint64 now = 1'000'000;
    web::Visits visits(2, std::chrono::minutes(30), [&now] { return now; });
    const auto first = visits.open();
    now += 10'000;
    const auto second = visits.open();
    now += 10'000;
    ASSERT_TRUE(visits.find(first->id)); // touched: now the second is idle longest
    const auto third = visits.open();
    EXPECT_EQ(visits.size(), 2u);
    EXPECT_FALSE(visits.find(second->id));
    EXPECT_TRUE(visits.find(first->id));
    now += std::chrono::milliseconds(std::chrono::minutes(30)).count() - 1;
    EXPECT_TRUE(visits.find(third->id));
    now += std::chrono::milliseconds(std::chrono::minutes(30)).count();
    EXPECT_FALSE(visits.find(first->id));
    EXPECT_FALSE(visits.find(third->id));
    EXPECT_EQ(visits.size(), 0u);
}

// The cap over HTTP: with room for two visits, both with a job open, a third visitor is refused in German and
// the oldest visit's forms still act on its job.
TEST(WebVisitsHttpTest, TheCapRefusesNewcomersWhileVisitsKeepWork)
{
    web::WebSettings tuning;
    tuning.maxVisits = 2;
    WebWorld world(tuning);
    world.addJob(world.shopA, QStringLiteral("4711"));
    const QString path = world.jobPath(world.shopA, QStringLiteral("4711"));
    const QByteArray oldest = WebWorld::visitCookie(world.get(path));
    world.get(path);
    const WebReplyRead third = world.get(path);
    EXPECT_EQ(third.status, 503);
    EXPECT_TRUE(third.text().contains(QStringLiteral("Bitte versuchen Sie es in einigen Minuten erneut.")));
    EXPECT_EQ(world.app->visits().size(), 2u);
    const WebReplyRead reply = world.post(path,
                                          {{QStringLiteral("action"), QStringLiteral("addEntry")},
                                           {QStringLiteral("worker"), QStringLiteral("Max")},
                                           {QStringLiteral("message"), QStringLiteral("x")}},
                                          oldest);
    EXPECT_EQ(reply.status, 303);
    EXPECT_TRUE(world.get(path, oldest).text().contains(QStringLiteral(">x<")));
}

// Sends raw bytes and answers what came back before the server closed, and how much of the request it took.
struct RawExchange
{
    QByteArray answer;
    qint64 sent = 0;
};

RawExchange exchange(quint16 port, const QByteArray &head, qint64 bodyBytes)
{
    QTcpSocket socket;
    RawExchange result;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { result.answer += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(socket.waitForConnected(3000));
    socket.write(head);
    result.sent += head.size();
    const QByteArray chunk(64 * 1024, 'x');
    QElapsedTimer clock;
    clock.start();
    while (result.answer.isEmpty() && socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 10'000) {
        if (result.sent < head.size() + bodyBytes) {
            socket.write(chunk);
            result.sent += chunk.size();
        }
        socket.waitForBytesWritten(20);
        QCoreApplication::processEvents();
    }
    while (!result.answer.contains("\r\n\r\n") && socket.state() == QAbstractSocket::ConnectedState &&
           clock.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return result;
}

// A body of 10 MB is refused on its head, and a head of 10 MB after its first kilobytes: neither is read whole.
TEST_F(WebProgramTest, ALargeBodyOrHeadIsRefusedEarly)
{
    const qint64 tenMegabytes = 10 * 1024 * 1024;
    const QByteArray head = "POST " + m_path.toUtf8() +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
        QByteArray::number(tenMegabytes) + "\r\n\r\n";
    const RawExchange body = exchange(m_world.port, head, tenMegabytes);
    EXPECT_TRUE(body.answer.startsWith("HTTP/1.1 413")) << body.answer.left(80).toStdString() << " sent " << body.sent;
    EXPECT_LT(body.sent, tenMegabytes);

    const RawExchange bigHead = exchange(
        m_world.port, "GET " + m_path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: ", tenMegabytes);
    EXPECT_TRUE(bigHead.answer.startsWith("HTTP/1.1 431")) << bigHead.answer.left(80).toStdString();
    EXPECT_LT(bigHead.sent, tenMegabytes);

    // Forms within the bound, arriving in many pieces on kept-alive connections, still go through.
    const QByteArray cookie = openJob();
    for (int round = 0; round < 3; ++round) {
        const WebReplyRead near = m_world.post(m_path,
                                               {{QStringLiteral("action"), QStringLiteral("addEntry")},
                                                {QStringLiteral("worker"), QStringLiteral("Max")},
                                                {QStringLiteral("message"), QString(60 * 1024 - 100, u'a')}},
                                               cookie);
        EXPECT_EQ(near.status, 303) << round;
    }
    EXPECT_TRUE(m_world.get(m_path, cookie).text().contains(QStringLiteral("Nachricht ist zu lang")));
}

} // namespace
} // namespace corvalind::testing
