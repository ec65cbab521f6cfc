#include "chain_pair.h"
#include "notification_time.h"
#include "realtime_socket.h"
#include "world.h"

#include "support/nginx_chain.h"
#include "support/postgres_test.h"
#include "support/raw_http.h"
#include "support/server_process.h"
#include "support/wait_until.h"

#include "core/utils/access_password_hash.h"
#include "corvalind/backend_ids.h"
#include "server/demo/demo_login.h"
#include "server/functions/project_functions.h"
#include "server/http/api_error.h"
#include "server/http/http_types.h"
#include "server/services/provisioning.h"
#include "server/shared_database.h"
#include "server/storage/postgres/pg_account_store.h"
#include "server/storage/postgres/pg_database.h"
#include "server/storage/postgres/pg_document_store.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string_view>

#include <csignal>
#include <sys/types.h>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

const QString kServer = QStringLiteral(CORVALIND_SERVER_EXE);
const QString kOwner = QStringLiteral("inhaber@kette.example");
const QString kPassword = QStringLiteral("kette-pass-1");
const QString kProject = QString::fromLatin1(backend_ids::kProject);
// Ends every other session of the database named by the value.
constexpr std::string_view kEndOthers = "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = $1 "
                                        "AND pid <> pg_backend_pid()";

class ChainTest : public ChainPairTest
{
protected:
    void SetUp() override
    {
        PostgresTest::SetUp();
        if (ready())
            makeShopAndStart(QStringLiteral("Kette Mitte"), kOwner, kPassword);
    }

    // Signs in as nobody known 30 times, as the caller the proxy names `forwardedFor`: the most failures an address
    // may have.
    void failThirtyTimes(RawHttp &http, const QByteArray &forwardedFor)
    {
        for (int attempt = 0; attempt < 30; ++attempt) {
            const RawReply failed = http.call("POST", QStringLiteral("/account/sessions/email"), {},
                                              Json{{"email", "niemand-" + std::to_string(attempt) + "@kette.example"},
                                                   {"password", "falsch-geraten"}},
                                              {{"X-Forwarded-For", forwardedFor}});
            ASSERT_EQ(failed.status, 401) << attempt;
        }
    }

    static RawReply signInAs(RawHttp &http, const QByteArray &forwardedFor)
    {
        return http.call("POST", QStringLiteral("/account/sessions/email"), {},
                         Json{{"email", kOwner.toStdString()}, {"password", kPassword.toStdString()}},
                         {{"X-Forwarded-For", forwardedFor}});
    }

    static RawReply signIn(RawHttp &http, const QString &password)
    {
        return http.call("POST", QStringLiteral("/account/sessions/email"), {},
                         Json{{"email", kOwner.toStdString()}, {"password", password.toStdString()}});
    }

    QString databaseName() const { return QUrl(m_uri).path().mid(1); }

    QString conditionsPath() const
    {
        return QStringLiteral("databases/%1/collections/%2/documents")
            .arg(m_databaseId, QLatin1String(backend_ids::collection::kConditions));
    }

    // How long what A did may take to reach B (a notification through PostgreSQL to B's event loop): a tenth of a
    // second (kReachesWithinMs), or ten of B's own answers or of the database's own notifications where the machine
    // is so busy that those take longer. Measured with a session B takes, just before.
    qint64 reachesBWithinMs(const QString &session)
    {
        std::vector<qint64> answers;
        for (int i = 0; i < 9; ++i) {
            QElapsedTimer answering;
            answering.start();
            EXPECT_EQ(m_httpB.call("GET", QStringLiteral("/account"), session).status, 200);
            answers.push_back(answering.elapsed());
        }
        std::nth_element(answers.begin(), answers.begin() + 4, answers.end());
        return std::max({kReachesWithinMs, 10 * answers[4], 10 * notificationTakesMs(m_uri)});
    }

    // B's answer for a session A just ended, once the end had `withinMs` to reach it (200 while it had not), and
    // when it came.
    std::pair<int, qint64> bAfterTheEnd(const QString &session, qint64 withinMs)
    {
        QElapsedTimer sinceEnd;
        sinceEnd.start();
        int status = 0;
        while ((status = m_httpB.call("GET", QStringLiteral("/account"), session).status) == 200 &&
               sinceEnd.elapsed() < withinMs) { }
        return {status, sinceEnd.elapsed()};
    }

    // A socket of server B on the shop's conditions, connected.
    std::unique_ptr<RealtimeSocket> listenOnB(const QString &session) const
    {
        const QString channel = conditionsPath().replace(u'/', u'.');
        auto socket = std::make_unique<RealtimeSocket>(
            m_b->endpoint(), RealtimeSocket::channelsQuery(kProject, {channel}),
            std::vector<std::pair<QByteArray, QByteArray>>{{"X-Appwrite-Session", session.toUtf8()}});
        const Json greeting = socket->next();
        EXPECT_TRUE(greeting.is_object() && greeting.value("type", std::string()) == "connected") << greeting.dump();
        return socket;
    }

    // Writes a condition through A and says how long after A's answer the event reached B's socket (a negative
    // duration when none came within `waitMs`).
    qint64 writeOnAHeardOnB(const QString &session, RealtimeSocket &socket, const std::string &name, int waitMs = 1000)
    {
        const RawReply written = m_httpA.call(
            "POST", u'/' + conditionsPath(), session,
            Json{{"documentId", "unique()"},
                 {"data", {{"index", 1}, {"name", name}, {"storeID", m_storeId.toStdString()}}}});
        EXPECT_EQ(written.status, 201) << written.body.toStdString();
        QElapsedTimer sinceAnswer;
        sinceAnswer.start();
        const Json event = socket.nextOfType("event", waitMs);
        if (event.is_null())
            return -1;
        EXPECT_EQ(event["data"]["payload"]["name"], name) << event.dump();
        return sinceAnswer.elapsed();
    }

    QString shopPath(const char *collection) const
    {
        return QStringLiteral("/databases/%1/collections/%2/documents").arg(m_databaseId, QLatin1String(collection));
    }

    // Writes a document of the shop; the server's answer.
    static RawReply put(RawHttp &http, const QString &session, const QString &path, const std::string &id,
                        const Json &data)
    {
        return http.call("POST", path, session, Json{{"documentId", id}, {"data", data}});
    }

    // What a function answers the caller; null when the execution failed.
    static Json execute(RawHttp &http, const QString &session, const char *functionId, const Json &body)
    {
        const RawReply reply = http.call("POST",
                                         QStringLiteral("/functions/%1/executions").arg(QLatin1String(functionId)),
                                         session, Json{{"body", dumpJson(body).toStdString()}});
        if (reply.status != 201)
            return Json();
        return tryParseJson(QByteArray::fromStdString(reply.json().value("responseBody", std::string())))
            .value_or(Json());
    }

    // Runs `client(index, http)` for `count` clients at once, each on a thread and connection of its own: the even
    // ones through A, the odd ones through B.
    template <typename Client>
    void raceOverBoth(int count, Client client) const
    {
        const QString endpoints[] = {m_a->endpoint(), m_b->endpoint()};
        std::vector<std::unique_ptr<QThread>> threads;
        for (int index = 0; index < count; ++index) {
            threads.emplace_back(QThread::create([&endpoints, &client, index] {
                RawHttp http(endpoints[index % 2], kProject);
                client(index, http);
            }));
            threads.back()->start();
        }
        for (const auto &thread : threads)
            thread->wait();
    }
};

TEST_F(ChainTest, ASessionMadeOnOneServerHoldsOnTheOtherUntilItIsEnded)
{
    if (!ready())
        return;
    const QString session = m_httpA.signIn(kOwner, kPassword);
    ASSERT_FALSE(session.isEmpty());
    // Read once on B first, so that B keeps the caller: the end must reach it all the same.
    const RawReply account = m_httpB.call("GET", QStringLiteral("/account"), session);
    ASSERT_EQ(account.status, 200) << account.body.toStdString();
    EXPECT_EQ(account.json()["email"], kOwner.toStdString());
    const qint64 withinMs = reachesBWithinMs(session);
    ASSERT_EQ(m_httpA.call("DELETE", QStringLiteral("/account/sessions/current"), session).status, 204);
    EXPECT_EQ(m_httpA.call("GET", QStringLiteral("/account"), session).status, 401);
    const auto [status, afterMs] = bAfterTheEnd(session, withinMs);
    EXPECT_EQ(status, 401) << afterMs << " ms after the end, allowed " << withinMs;
}

TEST_F(ChainTest, ALockOutEarnedOnOneServerHoldsOnTheOther)
{
    if (!ready())
        return;
    for (int attempt = 0; attempt < 10; ++attempt)
        ASSERT_EQ(signIn(m_httpA, QStringLiteral("falsch-geraten")).status, 401) << attempt;
    const RawReply refused = signIn(m_httpB, kPassword);
    EXPECT_EQ(refused.status, 429) << refused.body.toStdString();
    EXPECT_EQ(signIn(m_httpA, kPassword).status, 429);
}

TEST_F(ChainTest, AnExecutionStartedOnOneServerIsReadOnTheOther)
{
    if (!ready())
        return;
    const QString session = m_httpA.signIn(kOwner, kPassword);
    const QString function = QLatin1String(server::functions::kUserManagementId);
    const RawReply started = m_httpA.call(
        "POST", QStringLiteral("/functions/%1/executions").arg(function), session,
        Json{{"body", dumpJsonString(Json{{"listUsers", true}, {"teamID", m_teamId.toStdString()}}).toStdString()},
             {"async", true}});
    ASSERT_EQ(started.status, 202) << started.body.toStdString();
    const QString path = QStringLiteral("/functions/%1/executions/%2")
                             .arg(function, QString::fromStdString(started.json()["$id"].get<std::string>()));
    Json read;
    ASSERT_TRUE(waitUntil(
        [&] {
            read = m_httpB.call("GET", path, session).json();
            return read.value("status", std::string()) == "completed";
        },
        5000))
        << read.dump();
    EXPECT_EQ(read["$id"], started.json()["$id"]);
    EXPECT_NE(read["responseBody"].get<std::string>().find(kOwner.toStdString()), std::string::npos) << read.dump();
    // Nobody else reads it there either.
    EXPECT_EQ(m_httpB.call("GET", path).status, 401);
}

TEST_F(ChainTest, AChangeWrittenThroughOneServerReachesTheOthersSubscriberWithinATenthOfASecond)
{
    if (!ready())
        return;
    const QString session = m_httpA.signIn(kOwner, kPassword);
    const auto socket = listenOnB(session);
    for (const std::string name : {"Kratzer", "Sprung", "Wasserschaden"}) {
        const qint64 withinMs = reachesBWithinMs(session);
        const qint64 after = writeOnAHeardOnB(session, *socket, name);
        EXPECT_GE(after, 0) << name;
        EXPECT_LT(after, withinMs) << name;
    }
}

TEST_F(ChainTest, WhenOneServerIsKilledTheOtherAnswersAndTheRestartedOneJoinsAgain)
{
    if (!ready())
        return;
    const QString session = m_httpA.signIn(kOwner, kPassword);
    m_a->kill();
    EXPECT_EQ(m_httpB.call("GET", QStringLiteral("/account"), session).status, 200);
    const QString onB = m_httpB.signIn(kOwner, kPassword);
    EXPECT_FALSE(onB.isEmpty());

    m_a = start(m_folderA);
    EXPECT_EQ(m_httpA.call("GET", QStringLiteral("/account"), onB).status, 200);
    const auto socket = listenOnB(session);
    EXPECT_GE(writeOnAHeardOnB(session, *socket, "Nach dem Neustart"), 0);
}

// Every connection to the database ended from outside, as a restart of PostgreSQL ends them: the servers open
// theirs again as they find them broken, and their clients notice nothing.
TEST_F(ChainTest, AfterAllConnectionsEndedTheServersAnswerAsBefore)
{
    if (!ready())
        return;
    const QString session = m_httpA.signIn(kOwner, kPassword);
    ASSERT_EQ(m_httpB.call("GET", QStringLiteral("/account"), session).status, 200);
    server::PgDatabase admin(m_uri);
    ASSERT_GE(admin.query(kEndOthers, {databaseName()}).rows(), 2);
    EXPECT_EQ(m_httpA.call("GET", QStringLiteral("/account"), session).status, 200);
    EXPECT_EQ(m_httpB.call("GET", QStringLiteral("/account"), session).status, 200);
    // The relays open their connections again after a second of their own.
    const auto socket = listenOnB(session);
    EXPECT_GE(writeOnAHeardOnB(session, *socket, "Wieder verbunden", 5000), 0);
}

TEST_F(ChainTest, WhileTheDatabaseIsAwayRequestsGet503AndTheServerConnectsAgainOnceItIsBack)
{
    if (!ready())
        return;
    const QString session = m_httpA.signIn(kOwner, kPassword);
    // From the cluster's own database: the servers' one refuses to be closed from inside.
    QUrl maintenance(m_uri);
    maintenance.setPath(QStringLiteral("/postgres"));
    server::PgDatabase admin(maintenance.toString());
    const std::string database = databaseName().toStdString();
    admin.exec("ALTER DATABASE " + database + " ALLOW_CONNECTIONS false");
    ASSERT_GE(admin.query(kEndOthers, {databaseName()}).rows(), 2);
    QElapsedTimer away;
    away.start();
    while (away.elapsed() < 1500) {
        const RawReply refused = m_httpA.call("GET", QStringLiteral("/account"), session);
        ASSERT_EQ(refused.status, 503) << refused.body.toStdString();
    }
    // No socket that would take its caller for a guest.
    RealtimeSocket refusedSocket(m_b->endpoint(), RealtimeSocket::channelsQuery(kProject, {QStringLiteral("account")}),
                                 {{"X-Appwrite-Session", session.toUtf8()}});
    EXPECT_TRUE(refusedSocket.next(1000).is_null());
    EXPECT_FALSE(refusedSocket.isOpen());

    admin.exec("ALTER DATABASE " + database + " ALLOW_CONNECTIONS true");
    std::vector<int> statuses;
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired() && (statuses.empty() || statuses.back() != 200))
        statuses.push_back(m_httpA.call("GET", QStringLiteral("/account"), session).status);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), 200);
    for (const int status : statuses)
        EXPECT_TRUE(status == 503 || status == 200) << status;
    // B tries its connection again on its own schedule (at most once a second), so it may still say 503 when A
    // is back; what counts is that it comes back too.
    ASSERT_TRUE(waitUntil([&] { return m_httpB.call("GET", QStringLiteral("/account"), session).status == 200; }));
    const auto socket = listenOnB(session);
    EXPECT_GE(writeOnAHeardOnB(session, *socket, "Wieder da", 5000), 0);
}

// A server that is not told of a proxy believes no address a request names: all its callers are the one it sees.
TEST_F(ChainTest, AServerWithoutAProxyCountsTheAddressItSeesWhateverARequestNames)
{
    if (!ready())
        return;
    failThirtyTimes(m_httpA, "198.51.100.7");
    EXPECT_EQ(signInAs(m_httpB, "198.51.100.8").status, 429);
}

TEST_F(ChainTest, AShopMadeThroughOneServerIsReadAndWrittenThroughTheOther)
{
    if (!ready())
        return;
    const QString onB = m_httpB.signIn(kOwner, kPassword);
    ASSERT_FALSE(onB.isEmpty());
    const QString path = shopPath(backend_ids::collection::kConditions);
    const Json data{{"index", 3}, {"name", "Gehäuse verbogen"}, {"storeID", m_storeId.toStdString()}};
    const RawReply written = put(m_httpB, onB, path, "written-on-b", data);
    ASSERT_EQ(written.status, 201) << written.body.toStdString();

    const RawReply readOnA = m_httpA.call("GET", path + u"/written-on-b"_s, onB);
    ASSERT_EQ(readOnA.status, 200) << readOnA.body.toStdString();
    EXPECT_EQ(readOnA.json(), written.json());
    const RawReply changedOnA = m_httpA.call("PATCH", path + u"/written-on-b"_s, onB,
                                             Json{{"data", {{"name", "Rahmen verbogen"}}}});
    ASSERT_EQ(changedOnA.status, 200) << changedOnA.body.toStdString();
    const RawReply readOnB = m_httpB.call("GET", path + u"/written-on-b"_s, onB);
    EXPECT_EQ(readOnB.json().value("name", std::string()), "Rahmen verbogen") << readOnB.body.toStdString();
    // Nobody else reads it on either.
    EXPECT_EQ(m_httpA.call("GET", path + u"/written-on-b"_s).status, 401);
    EXPECT_EQ(m_httpB.call("GET", path + u"/written-on-b"_s).status, 401);
}

// The administration commands run beside a server of the chain, on any data folder: what they read and make is the
// database's.
TEST_F(ChainTest, AdministrationThroughOneServersFolderReachesTheWholeChain)
{
    if (!ready())
        return;
    const auto administer = [this](const QStringList &command) {
        int exitCode = -1;
        const QString output = runProgram(kServer,
                                          QStringList{QStringLiteral("--data"), m_folderB.path(),
                                                      QStringLiteral("--database"), m_uri, QStringLiteral("--files"),
                                                      m_contents.path()} +
                                              command,
                                          {}, &exitCode);
        EXPECT_EQ(exitCode, 0) << output.toStdString();
        return output;
    };
    EXPECT_TRUE(administer({QStringLiteral("list-shops")}).contains(m_storeId));
    const QString secret = administer(
                               {QStringLiteral("create-api-key"), QStringLiteral("--name"), QStringLiteral("web")})
                               .section(u'\n', 0, 0)
                               .trimmed();
    ASSERT_FALSE(secret.isEmpty());
    server::PgDatabase database(m_uri);
    const server::PgResult keys = database.query("SELECT name FROM api_keys");
    ASSERT_EQ(keys.rows(), 1);
    EXPECT_EQ(keys.text(0, 0), u"web"_s);
    // Nothing of it went into a file of the folder.
    EXPECT_FALSE(QFile::exists(m_folderB.filePath(u"corvalind.sqlite"_s)));
}

TEST_F(ChainTest, TheDemoShopMadeByOneServerIsSignedIntoOnTheOther)
{
    if (!ready())
        return;
    QTemporaryDir folder;
    m_serverOptions = {QStringLiteral("--demo")};
    const std::unique_ptr<ServerProcess> demo = start(folder);
    QFile login(folder.filePath(u"demo-login.txt"_s));
    ASSERT_TRUE(login.open(QIODevice::ReadOnly)) << demo->output().toStdString();
    const QString text = QString::fromUtf8(login.readAll());
    const QString email = captured(text, u"E-Mail"_s);
    const QString password = captured(text, u"Passwort"_s);
    ASSERT_FALSE(password.isEmpty()) << text.toStdString();
    const QString session = m_httpB.signIn(email, password);
    ASSERT_FALSE(session.isEmpty());
    EXPECT_EQ(m_httpB.call("GET", QStringLiteral("/teams"), session).json().value("total", 0), 1);
}

TEST_F(ChainTest, AFileUploadedThroughOneServerIsDownloadedThroughTheOther)
{
    if (!ready())
        return;
    const QString session = m_httpA.signIn(kOwner, kPassword);
    const QByteArray contents = "%PDF-1.4 Briefbogen der Kette";
    const QString bucket = QLatin1String(backend_ids::bucket::kLetterPaper);
    const RawReply uploaded = uploadFile(m_httpA, kProject, {session, bucket, u"brief.pdf"_s}, contents);
    ASSERT_EQ(uploaded.status, 201) << uploaded.body.toStdString();
    const QString file = QStringLiteral("/storage/buckets/%1/files/%2")
                             .arg(bucket, QString::fromStdString(uploaded.json()["$id"].get<std::string>()));
    const RawReply downloaded = m_httpB.call("GET", file + u"/download"_s, session);
    ASSERT_EQ(downloaded.status, 200) << downloaded.body.toStdString();
    EXPECT_EQ(downloaded.body, contents);
    ASSERT_EQ(m_httpB.call("DELETE", file, session).status, 204);
    EXPECT_EQ(m_httpA.call("GET", file + u"/download"_s, session).status, 404);
}

// Each of 16 clients, half of them on each server, tries to book every one of 50 pieces on its own job, one piece
// a call and each in an order of its own: every piece ends on exactly one job, the one whose booking was answered.
TEST_F(ChainTest, ClientsOfBothServersBookingTheSamePiecesBookEachOnce)
{
    if (!ready())
        return;
    constexpr int kClients = 16;
    constexpr int kPieces = 50;
    const QString session = m_httpA.signIn(kOwner, kPassword);
    const Json product{{"service", false}, {"warnAt", 0}};
    ASSERT_EQ(put(m_httpA, session, shopPath(backend_ids::collection::kProducts), "product1", product).status, 201);
    std::vector<std::string> pieces;
    for (int piece = 0; piece < kPieces; ++piece) {
        pieces.push_back("piece" + std::to_string(piece));
        RawHttp &http = piece % 2 == 0 ? m_httpA : m_httpB;
        const RawReply made = put(http, session, shopPath(backend_ids::collection::kPieces), pieces.back(),
                                  Json{{"partInfoId", "product1"}, {"used", false}});
        ASSERT_EQ(made.status, 201) << made.body.toStdString();
    }
    for (int client = 0; client < kClients; ++client) {
        const RawReply job = put(m_httpA, session, shopPath(backend_ids::collection::kJobs),
                                 "job" + std::to_string(client), Json{{"number", std::to_string(100 + client)}});
        ASSERT_EQ(job.status, 201) << job.body.toStdString();
    }

    QMutex mutex;
    std::multimap<std::string, std::string> bookedOn; // piece -> the job its booking answered
    int unanswered = 0;
    raceOverBoth(kClients, [&](int client, RawHttp &http) {
        std::vector<std::string> order = pieces;
        std::shuffle(order.begin(), order.end(), std::mt19937(unsigned(client)));
        const std::string job = "job" + std::to_string(client);
        for (const std::string &piece : order) {
            const Json answer = execute(http, session, server::functions::kBackOfficeId,
                                        Json{{"action", "bookForJob"},
                                             {"storeID", m_storeId.toStdString()},
                                             {"jobID", job},
                                             {"jobNumber", std::to_string(100 + client)},
                                             {"pieces", {{"book", {piece}}}}});
            const QMutexLocker lock(&mutex);
            if (answer.contains("pieces") && answer["pieces"]["booked"] == Json{piece})
                bookedOn.emplace(piece, job);
            else if (!answer.contains("error"))
                ++unanswered;
        }
    });
    EXPECT_EQ(unanswered, 0);
    EXPECT_EQ(bookedOn.size(), std::size_t(kPieces));
    for (const std::string &piece : pieces) {
        ASSERT_EQ(bookedOn.count(piece), 1u) << piece;
        const Json stored =
            m_httpB
                .call("GET", shopPath(backend_ids::collection::kPieces) + u'/' + QString::fromStdString(piece), session)
                .json();
        EXPECT_EQ(stored.value("used", false), true) << piece;
        EXPECT_EQ(stored.value("targetId", std::string()), bookedOn.find(piece)->second) << piece;
    }
}

TEST_F(ChainTest, ANumberRangeRacedFromBothServersGivesEveryNumberOnce)
{
    if (!ready())
        return;
    constexpr int kClients = 16;
    constexpr int kEach = 10;
    const QString session = m_httpA.signIn(kOwner, kPassword);
    QMutex mutex;
    std::set<qint64> numbers;
    int given = 0;
    raceOverBoth(kClients, [&](int /*client*/, RawHttp &http) {
        for (int reservation = 0; reservation < kEach; ++reservation) {
            const Json answer = execute(
                http, session, server::functions::kBackOfficeId,
                Json{{"action", "reserveNumber"}, {"counter", "jobNumber"}, {"storeID", m_storeId.toStdString()}});
            const QMutexLocker lock(&mutex);
            if (answer.contains("number") && answer["number"].is_number_integer()) {
                numbers.insert(answer["number"].get<qint64>());
                ++given;
            }
        }
    });
    EXPECT_EQ(given, kClients * kEach);
    ASSERT_EQ(numbers.size(), std::size_t(kClients * kEach));
    // Without a gap either: no reservation was lost.
    EXPECT_EQ(*numbers.rbegin() - *numbers.begin(), kClients * kEach - 1);
}

// A is killed right after its last answer: every write it acknowledged is read on B, which goes on serving.
TEST_F(ChainTest, WritesAServerAcknowledgedOutliveItsKill)
{
    if (!ready())
        return;
    const QString session = m_httpA.signIn(kOwner, kPassword);
    const QString path = shopPath(backend_ids::collection::kConditions);
    std::vector<std::string> acknowledged;
    for (int index = 0; index < 40; ++index) {
        const std::string id = "vor-dem-ende-" + std::to_string(index);
        const RawReply written = put(m_httpA, session, path, id,
                                     {{"index", index}, {"name", id}, {"storeID", m_storeId.toStdString()}});
        ASSERT_EQ(written.status, 201) << written.body.toStdString();
        acknowledged.push_back(id);
    }
    m_a->kill();
    for (const std::string &id : acknowledged) {
        const RawReply read = m_httpB.call("GET", path + u'/' + QString::fromStdString(id), session);
        EXPECT_EQ(read.status, 200) << id;
        EXPECT_EQ(read.json().value("name", std::string()), id);
    }
    const RawReply after = put(m_httpB, session, path, "nach-dem-ende",
                               {{"index", 41}, {"name", "nach dem Ende"}, {"storeID", m_storeId.toStdString()}});
    EXPECT_EQ(after.status, 201) << after.body.toStdString();
}

// The shared connection breaks inside a transaction, as a restart of PostgreSQL breaks it: PostgreSQL rolled back
// what the transaction wrote, so nothing after the break may run on a new connection, where it would be committed
// without what came before.
TEST_F(PostgresTest, AConnectionLostInsideATransactionIsNotOpenedAgainBeforeItEnds)
{
    if (!ready())
        return;
    server::SharedDatabase shared(m_uri);
    const std::unique_ptr<server::DocumentStorage> store = shared.documentStore(server::ProjectSchema::bundled());
    const server::DatabaseInfo shop{"kettenladen", server::ProjectSchema::storeTemplateId, u"team1"_s};
    store->registerDatabase(shop);
    const server::Collection &conditions = *store->collection(shop, backend_ids::collection::kConditions);
    const Json permissions = server::teamPermissions(u"team1"_s);
    const auto condition = [](const char *name) { return Json{{"index", 1}, {"name", name}}; };
    server::PgDatabase admin(m_uri);
    const qint64 backend = shared.connection()->query("SELECT pg_backend_pid()").integer(0, 0);

    const auto breakMidway = [&] {
        store->transaction([&] {
            store->create(shop, conditions, u"vorher"_s, condition("vorher"), permissions);
            admin.query("SELECT pg_terminate_backend($1::integer)", {backend});
            // A read would be tried again on a new connection outside a transaction: it fails instead.
            store->get(shop, conditions, u"vorher"_s);
            store->create(shop, conditions, u"nachher"_s, condition("nachher"), permissions);
        });
    };
    try {
        breakMidway();
        ADD_FAILURE() << "the transaction went on after its connection broke";
    } catch (const server::ApiError &error) {
        EXPECT_EQ(error.code(), 503);
    }
    // Reads answer again once the store has opened a new connection.
    bool before = true;
    ASSERT_TRUE(waitUntil([&] {
        try {
            before = store->get(shop, conditions, u"vorher"_s).has_value();
            return true;
        } catch (const server::ApiError &) {
            return false;
        }
    }));
    EXPECT_FALSE(before);
    EXPECT_FALSE(store->get(shop, conditions, u"nachher"_s).has_value());
    // The next transaction runs on the new connection.
    store->transaction([&] { store->create(shop, conditions, u"danach"_s, condition("danach"), permissions); });
    EXPECT_TRUE(store->get(shop, conditions, u"danach"_s).has_value());
}

// nginx with server/deploy/nginx-chain.conf in front of two servers, over TLS with a throwaway certificate that the
// test program trusts while it lives.
class ChainProxy
{
public:
    ChainProxy(quint16 first, quint16 second)
        : m_trusted(QSslConfiguration::defaultConfiguration())
        , m_nginx(first, second, NginxChain::Listen::Tls)
    {
        if (!m_nginx.failure().isEmpty())
            return;
        QSslConfiguration trusting = m_trusted;
        trusting.addCaCertificates(QSslCertificate::fromPath(m_nginx.certificate()));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~ChainProxy() { QSslConfiguration::setDefaultConfiguration(m_trusted); }
    ChainProxy(const ChainProxy &) = delete;
    ChainProxy &operator=(const ChainProxy &) = delete;

    // Why the proxy is not serving, or empty.
    const QString &failure() const { return m_nginx.failure(); }
    QString endpoint() const { return QStringLiteral("https://127.0.0.1:%1/v1").arg(m_nginx.port()); }

private:
    QSslConfiguration m_trusted; // the program's before
    NginxChain m_nginx;
};

// The servers started as server/README.md says for a chain behind the proxy.
class ChainBehindProxyTest : public ChainTest
{
protected:
    ChainBehindProxyTest()
    {
        m_serverOptions = {QStringLiteral("--behind-tls-proxy"), QStringLiteral("--max-connections-per-address"),
                           QStringLiteral("4096"), QStringLiteral("--max-realtime-connections-per-address"),
                           QStringLiteral("1024")};
    }
};

TEST_F(ChainBehindProxyTest, RestAndRealtimeGoThroughTheProxyAndOutliveOneServer)
{
    if (!ready())
        return;
    ChainProxy proxy(m_a->port(), m_b->port());
    ASSERT_TRUE(proxy.failure().isEmpty()) << proxy.failure().toStdString();
    RawHttp http(proxy.endpoint(), kProject);
    const QString session = http.signIn(kOwner, kPassword);
    ASSERT_FALSE(session.isEmpty());
    for (int request = 0; request < 4; ++request) // the proxy takes turns between the servers
        EXPECT_EQ(http.call("GET", QStringLiteral("/account"), session).status, 200) << request;
    {
        RealtimeSocket socket(proxy.endpoint(),
                              RealtimeSocket::channelsQuery(kProject, {conditionsPath().replace(u'/', u'.')}),
                              {{"X-Appwrite-Session", session.toUtf8()}});
        ASSERT_EQ(socket.next().value("type", std::string()), "connected");
        // The shop's documents are kept by A; the socket is on either server.
        EXPECT_GE(writeOnAHeardOnB(session, socket, "Durch den Proxy"), 0);
    }

    m_a->kill();
    for (int request = 0; request < 4; ++request)
        EXPECT_EQ(http.call("GET", QStringLiteral("/account"), session).status, 200) << request;
    RealtimeSocket socket(proxy.endpoint(), RealtimeSocket::channelsQuery(kProject, {QStringLiteral("account")}),
                          {{"X-Appwrite-Session", session.toUtf8()}});
    ASSERT_EQ(socket.next().value("type", std::string()), "connected");
    ASSERT_FALSE(http.signIn(kOwner, kPassword).isEmpty());
    const Json event = socket.nextOfType("event");
    EXPECT_NE(event.dump().find("sessions"), std::string::npos) << event.dump();
}

// Every caller reaches the servers from the proxy's address: each counts as the address the proxy names.
TEST_F(ChainBehindProxyTest, SignInFailuresCountPerCallerTheProxyNames)
{
    if (!ready())
        return;
    failThirtyTimes(m_httpA, "198.51.100.7");
    EXPECT_EQ(signInAs(m_httpB, "198.51.100.7").status, 429);
    EXPECT_EQ(signInAs(m_httpB, "198.51.100.8").status, 201);
}

// The statuses of `count` document reads at once through `endpoint`, each client on a thread and connection of its
// own: enough that the servers hand reads to their reader threads, each on a connection of its own.
std::map<int, int> readsAtOnce(const QString &endpoint, const QString &path, const QString &session, int count = 16)
{
    QMutex mutex;
    std::map<int, int> statuses;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int client = 0; client < count; ++client) {
        threads.emplace_back(QThread::create([&] {
            RawHttp http(endpoint, kProject);
            for (int read = 0; read < 4; ++read) {
                const int status = http.call("GET", path, session).status;
                const QMutexLocker lock(&mutex);
                ++statuses[status];
            }
        }));
        threads.back()->start();
    }
    for (const auto &thread : threads)
        thread->wait();
    return statuses;
}

// A 503 in the service's own shape, whoever wrote it: JSON, never a proxy's page.
void expectServiceUnavailable(const RawReply &reply, const std::string &what)
{
    EXPECT_EQ(reply.status, 503) << what << ": " << reply.body.toStdString();
    EXPECT_TRUE(reply.header("Content-Type").startsWith("application/json")) << what;
    const Json body = reply.json();
    EXPECT_EQ(body.value("code", 0), 503) << what << ": " << reply.body.toStdString();
    EXPECT_EQ(body.value("type", std::string()), "general_server_error") << what;
    EXPECT_EQ(body.value("version", std::string()), server::kServerVersion) << what;
    EXPECT_FALSE(body.value("message", std::string()).empty()) << what;
}

// What a client of the chain asks: a read of its account, a read of documents (on a reader thread's connection), a
// write and a realtime upgrade.
struct ChainRequest
{
    const char *name;
    std::function<RawReply(RawHttp &, const QString &session)> send;
};

std::vector<ChainRequest> chainRequests(const QString &conditions, const QString &storeId)
{
    return {
        {"account read",
         [](RawHttp &http, const QString &session) { return http.call("GET", u"/account"_s, session); }},
        {"documents read",
         [conditions](RawHttp &http, const QString &session) { return http.call("GET", conditions, session); }},
        {"write",
         [conditions, storeId](RawHttp &http, const QString &session) {
             return http.call(
                 "POST", conditions, session,
                 Json{{"documentId", "unique()"},
                      {"data", {{"index", 9}, {"name", "Während der Pause"}, {"storeID", storeId.toStdString()}}}});
         }},
        {"realtime upgrade",
         [](RawHttp &http, const QString &session) {
             return http.send("GET", u"/realtime"_s + RealtimeSocket::channelsQuery(kProject, {u"account"_s}),
                              {{"Upgrade", "websocket"},
                               {"Connection", "Upgrade"},
                               {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                               {"Sec-WebSocket-Version", "13"},
                               {"X-Appwrite-Session", session.toUtf8()}});
         }},
    };
}

// Starts the program's cluster again should a test end while it is stopped: the later tests need it.
struct ClusterBackAtEnd
{
    PostgresCluster *cluster;
    bool stopped = false;
    ~ClusterBackAtEnd()
    {
        QString whyNot;
        if (stopped && !cluster->startAgain(&whyNot))
            ADD_FAILURE() << "the cluster did not start again: " << whyNot.toStdString();
    }
};

// The chain behind the proxy, the owner signed in through it.
class ChainThroughProxyTest : public ChainBehindProxyTest
{
protected:
    void SetUp() override
    {
        ChainBehindProxyTest::SetUp();
        if (!ready())
            return;
        m_proxy = std::make_unique<ChainProxy>(m_a->port(), m_b->port());
        ASSERT_TRUE(m_proxy->failure().isEmpty()) << m_proxy->failure().toStdString();
        m_http = std::make_unique<RawHttp>(m_proxy->endpoint(), kProject);
        m_session = m_http->signIn(kOwner, kPassword);
        ASSERT_FALSE(m_session.isEmpty());
        m_requests = chainRequests(conditionsPath().prepend(u'/'), m_storeId);
    }

    std::unique_ptr<ChainProxy> m_proxy;
    std::unique_ptr<RawHttp> m_http;
    QString m_session;
    std::vector<ChainRequest> m_requests;
};

// PostgreSQL stopped as a crash stops it: every request through the proxy, read, write or realtime upgrade, gets a
// server's own 503 (the proxy neither answers 502 itself nor takes the servers out of its turns for it), and once
// PostgreSQL is back the servers answer again within about a second.
TEST_F(ChainThroughProxyTest, WhileTheDatabaseIsDownTheServers503PassesTheProxyAndTheyServeOnceItIsBack)
{
    if (!ready())
        return;
    for (const ChainRequest &request : m_requests) {
        if (request.name != std::string_view("realtime upgrade")) {
            ASSERT_LT(request.send(*m_http, m_session).status, 300) << request.name;
        }
    }

    // Every reader thread keeps a connection, which the stop ends under it.
    const std::map<int, int> before = readsAtOnce(m_proxy->endpoint(), conditionsPath().prepend(u'/'), m_session);
    ASSERT_EQ(before, (std::map<int, int>{{200, 64}}));

    ClusterBackAtEnd back{m_cluster};
    m_cluster->stopServer();
    back.stopped = true;
    // Each kind of request several times, so that both servers answer each, also while they try their
    // connections again.
    for (int round = 0; round < 4; ++round) {
        for (const ChainRequest &request : m_requests) {
            const RawReply refused = request.send(*m_http, m_session);
            expectServiceUnavailable(refused, request.name + (" #" + std::to_string(round)));
            EXPECT_EQ(refused.json().value("message", std::string()),
                      server::ApiError::databaseAway().message().toStdString())
                << request.name << ": the servers' own answer, as it is";
        }
    }

    QString whyNot;
    ASSERT_TRUE(m_cluster->startAgain(&whyNot)) << whyNot.toStdString();
    back.stopped = false;
    QElapsedTimer sinceBack;
    sinceBack.start();
    std::set<std::string> answered;
    const std::size_t toAnswer = m_requests.size() - 1; // all but the upgrade
    while (answered.size() < toAnswer && sinceBack.elapsed() < 5000) {
        for (const ChainRequest &request : m_requests) {
            if (request.name == std::string_view("realtime upgrade") || answered.count(request.name) != 0)
                continue;
            const RawReply reply = request.send(*m_http, m_session);
            if (reply.status == 503)
                expectServiceUnavailable(reply, request.name);
            else if (reply.status < 300)
                answered.insert(request.name);
            else
                ADD_FAILURE() << request.name << " answered " << reply.status << ": " << reply.body.toStdString();
        }
    }
    const qint64 untilServed = sinceBack.elapsed();
    EXPECT_EQ(answered.size(), toAnswer);
    // A server tries its connection again once a second at most.
    EXPECT_LT(untilServed, 1000 + 250);
    // The reader threads find their kept connections broken and read on new ones: nobody notices.
    EXPECT_EQ(readsAtOnce(m_proxy->endpoint(), conditionsPath().prepend(u'/'), m_session),
              (std::map<int, int>{{200, 64}}));
}

// A server that stops answering (SIGSTOP) without closing anything: the proxy passes it over within seconds, so its
// callers are answered by the other server.
TEST_F(ChainThroughProxyTest, AServerThatHangsIsPassedOverWithinSeconds)
{
    if (!ready())
        return;

    const auto pid = pid_t(m_a->processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    struct ContinueAtEnd
    {
        pid_t pid;
        ~ContinueAtEnd() { ::kill(pid, SIGCONT); }
    } continueAtEnd{pid};
    for (int round = 0; round < 3; ++round) {
        for (const ChainRequest &request : {m_requests[0], m_requests[1]}) {
            QElapsedTimer took;
            took.start();
            const RawReply reply = request.send(*m_http, m_session);
            EXPECT_EQ(reply.status, 200) << request.name << ": " << reply.body.toStdString();
            EXPECT_LT(took.elapsed(), 5000) << request.name << " #" << round;
        }
    }
}

// No server answers at all: what the proxy says itself is the service's 503, not its HTML page.
TEST_F(ChainThroughProxyTest, WhenNoServerAnswersTheProxyAnswersTheServices503)
{
    if (!ready())
        return;
    m_a->kill();
    m_b->kill();
    for (const ChainRequest &request : m_requests)
        expectServiceUnavailable(request.send(*m_http, m_session), request.name);
}

// More reader threads than PostgreSQL has connections left for: a read that finds none is answered 503 with the
// service's busy sentence, never 500, and reads go through again once connections are free.
TEST_F(ChainTest, ReadsFindingNoConnectionLeftAre503NotServerErrors)
{
    if (!ready())
        return;
    const QString session = m_httpA.signIn(kOwner, kPassword);
    ASSERT_FALSE(session.isEmpty());
    std::vector<std::unique_ptr<server::PgDatabase>> held; // every connection the cluster has left
    for (;;) {
        try {
            held.push_back(std::make_unique<server::PgDatabase>(m_uri));
        } catch (const server::PgError &) {
            break;
        }
        ASSERT_LT(held.size(), 200u) << "the cluster took every connection asked for";
    }
    const QString conditions = u'/' + conditionsPath();
    QMutex mutex;
    std::map<int, int> statuses;
    std::vector<RawReply> refusals;
    raceOverBoth(16, [&](int, RawHttp &http) {
        for (int read = 0; read < 8; ++read) {
            const RawReply reply = http.call("GET", conditions, session);
            const QMutexLocker lock(&mutex);
            ++statuses[reply.status];
            if (reply.status != 200)
                refusals.push_back(reply);
        }
    });
    EXPECT_GT(statuses[503], 0) << "no read needed a connection";
    for (const RawReply &refused : refusals) {
        expectServiceUnavailable(refused, "a read without a connection");
        EXPECT_EQ(refused.json().value("message", std::string()),
                  server::ApiError::databaseAway().message().toStdString());
    }
    held.clear();
    raceOverBoth(16, [&](int client, RawHttp &http) {
        EXPECT_TRUE(waitUntil([&] { return http.call("GET", conditions, session).status == 200; })) << client;
    });
}

struct RefusedStart
{
    const char *name;
    QString uri;
    const char *says;
};

TEST(ChainStart, AServerRefusesADatabaseItCannotUseAndNamesNoPassword)
{
    const QByteArray secret = "geheim-aus-der-umgebung";
    qputenv("PGPASSWORD", secret);
    const std::vector<RefusedStart> cases = {
        {"password in the address", QStringLiteral("postgresql://kette:geheim-im-aufruf@127.0.0.1:5432/kette"),
         "kein Passwort"},
        {"password as a parameter",
         QStringLiteral("postgresql://127.0.0.1:5432/kette?user=kette&password=geheim-im-aufruf"), "kein Passwort"},
        // Nothing listens on port 1; the refusal comes at once.
        {"unreachable", QStringLiteral("postgresql://127.0.0.1:1/kette?user=kette"), "nicht nutzbar"},
    };
    for (const RefusedStart &refused : cases) {
        SCOPED_TRACE(refused.name);
        QTemporaryDir folder;
        int exitCode = 0;
        const QString output = runProgram(kServer,
                                          {QStringLiteral("--data"), folder.path(), QStringLiteral("--port"),
                                           QStringLiteral("0"), QStringLiteral("--database"), refused.uri},
                                          {}, &exitCode);
        EXPECT_NE(exitCode, 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String(refused.says))) << output.toStdString();
        EXPECT_FALSE(output.contains(u"geheim")) << output.toStdString();
        EXPECT_FALSE(output.contains(u"listening")) << output.toStdString();
    }
    qunsetenv("PGPASSWORD");
}

// Wrong codes for a business customer's address count in the database both servers share: five spread over both
// lock the address on either, a right code before that gives the whole budget back, and a flood of ever new
// addresses pushes out no count: the locked address stays locked, and an address not seen before is still served.
TEST_F(ChainTest, WrongGuessesSpreadOverBothServersCountTogether)
{
    if (!ready())
        return;
    const std::string email = "einkauf@bau.example";
    const char *code = "Firma-2026!";
    const QString session = m_httpA.signIn(kOwner, kPassword);
    const RawReply stored = put(m_httpA, session, shopPath(backend_ids::collection::kCustomersAndSuppliers), "bau-gmbh",
                                Json{{"number", "23050"},
                                     {"firm", "Bau GmbH"},
                                     {"lastName", "Bauer"},
                                     {"email", email},
                                     {"category", "Geschäftskunde"},
                                     {"code", hashAccessPassword(QLatin1String(code)).toStdString()}});
    ASSERT_EQ(stored.status, 201) << stored.body.toStdString();
    const auto login = [&](RawHttp &http, const std::string &address, const char *guess) {
        return execute(http, session, server::functions::kBackOfficeId,
                       Json{{"storeID", m_storeId.toStdString()},
                            {"action", "matchB2BCustomer"},
                            {"email", address},
                            {"code", guess}});
    };
    const Json nobody = {{"customer", nullptr}};
    const Json tooMany = {{"error", "Zu viele Anmeldeversuche. Bitte versuchen Sie es später erneut."}};
    RawHttp *const servers[] = {&m_httpA, &m_httpB};

    for (int guess = 0; guess < 4; ++guess)
        ASSERT_EQ(login(*servers[guess % 2], email, "falsch"), nobody) << guess;
    ASSERT_TRUE(login(m_httpB, email, code).value("customer", Json()).is_object());
    for (int guess = 0; guess < 5; ++guess)
        EXPECT_EQ(login(*servers[guess % 2], email, "falsch"), nobody) << "after the right code " << guess;
    for (RawHttp *server : servers)
        EXPECT_EQ(login(*server, email, code), tooMany);

    raceOverBoth(8, [&](int client, RawHttp &http) {
        for (int guess = 0; guess < 132; ++guess)
            login(http, "geraten-" + std::to_string(client) + '-' + std::to_string(guess) + "@bau.example", "falsch");
    });
    server::PgDatabase database(m_uri);
    EXPECT_EQ(
        database.query("SELECT count(*) FROM attempt_counts WHERE limiter = $1", {u"business-customers-targets"_s})
            .integer(0, 0),
        1 + 8 * 132);
    for (RawHttp *server : servers)
        EXPECT_EQ(login(*server, email, code), tooMany) << "the locked address stays locked";
    EXPECT_EQ(login(m_httpB, "noch-nie@bau.example", "falsch"), nobody) << "a new address is still served";
}

// The demo's login as a server's data folder holds it; empty fields when the folder holds none.
server::DemoLogin demoLoginIn(const QTemporaryDir &folder) { return server::readDemoLogin(folder.path()); }

// Servers of a chain started with --demo, together and one after another, make one demo shop: the one that made
// it holds its login, and no later start gives it a new password or a second catalogue.
TEST_F(ChainTest, DemoStartsOnSeveralServersLeaveTheDemoShopAndItsSignInAsTheyAre)
{
    if (!ready())
        return;
    m_serverOptions = {QStringLiteral("--demo")};
    QTemporaryDir folders[3];
    std::unique_ptr<ServerProcess> together[2];
    QString failures;
    QMutex failing;
    raceOverBoth(2, [&](int index, RawHttp &) {
        try {
            together[index] = start(folders[index]);
        } catch (const std::runtime_error &error) {
            const QMutexLocker lock(&failing);
            failures += QString::fromUtf8(error.what());
        }
    });
    ASSERT_TRUE(together[0] && together[1]) << failures.toStdString();
    const server::DemoLogin first = demoLoginIn(folders[0]);
    const server::DemoLogin second = demoLoginIn(folders[1]);
    ASSERT_NE(first.password.isEmpty(), second.password.isEmpty())
        << "exactly one of them made the shop: " << together[0]->output().toStdString()
        << together[1]->output().toStdString();
    const server::DemoLogin made = first.password.isEmpty() ? second : first;
    const ServerProcess &maker = *together[first.password.isEmpty() ? 1 : 0];
    const ServerProcess &finder = *together[first.password.isEmpty() ? 0 : 1];
    EXPECT_TRUE(maker.output().contains("Demo-Geschäft angelegt.")) << maker.output().toStdString();
    EXPECT_TRUE(finder.output().contains("Demo-Geschäft vorhanden.")) << finder.output().toStdString();

    const std::unique_ptr<ServerProcess> later = start(folders[2]);
    EXPECT_FALSE(QFile::exists(server::demoLoginPath(folders[2].path()))) << later->output().toStdString();
    EXPECT_TRUE(later->output().contains("Datenordner des Servers, der es angelegt hat"))
        << later->output().toStdString();
    EXPECT_FALSE(later->output().contains(made.password.toUtf8()));
    EXPECT_EQ(demoLoginIn(folders[0]).password, first.password);
    EXPECT_EQ(demoLoginIn(folders[1]).password, second.password);

    int exitCode = -1;
    const QStringList demoShops = runProgram(kServer,
                                             {QStringLiteral("--data"), m_folderA.path(), QStringLiteral("--database"),
                                              m_uri, QStringLiteral("--files"), m_contents.path(),
                                              QStringLiteral("list-shops")},
                                             {}, &exitCode)
                                      .split(u'\n')
                                      .filter(made.email);
    ASSERT_EQ(exitCode, 0);
    ASSERT_EQ(demoShops.size(), 1) << demoShops.join(u'\n').toStdString();
    const QString conditions = QStringLiteral("/databases/%1/collections/%2/documents")
                                   .arg(demoShops.front().section(u'\t', 3, 3),
                                        QLatin1String(backend_ids::collection::kConditions));
    for (RawHttp *http : {&m_httpA, &m_httpB}) {
        const QString session = http->signIn(made.email, made.password);
        ASSERT_FALSE(session.isEmpty()) << "the maker's login signs in on every server";
        EXPECT_EQ(http->call("GET", conditions, session).json().value("total", 0), 5) << "one catalogue";
    }
}

// A start whose turn at the demo shop is refused, because another server holds it (seeding the shop on a busy
// machine) longer than a turn is waited for, tries again instead of ending, and makes the shop once it is free.
TEST_F(ChainTest, ADemoStartKeptWaitingLongerThanATurnTriesAgain)
{
    if (!ready())
        return;
    m_serverOptions = {QStringLiteral("--demo")};
    server::PgDatabase holder(m_uri);
    const std::vector<server::SqlValue> turn{server::PgDocumentStore::kTurnClass, QStringLiteral("demo-shop")};
    holder.query("SELECT pg_advisory_lock($1::integer, hashtext($2))", turn);
    // When the statement of the start's current wait for the turn began; empty while none waits.
    const auto waitBegan = [&holder] {
        const server::PgResult waiting = holder.query(
            "SELECT query_start::text FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND wait_event = 'advisory' "
            "AND pid <> pg_backend_pid()");
        return waiting.rows() == 1 ? waiting.text(0, 0) : QString();
    };
    QTemporaryDir folder;
    std::unique_ptr<ServerProcess> started;
    QString failure;
    const std::unique_ptr<QThread> starting(QThread::create([&] {
        try {
            started = start(folder);
        } catch (const std::runtime_error &error) {
            failure = QString::fromUtf8(error.what());
        }
    }));
    starting->start();
    QString first;
    ASSERT_TRUE(waitUntil([&] { return !(first = waitBegan()).isEmpty(); }, 60'000));
    const bool waitedAgain = waitUntil(
        [&] {
            const QString now = waitBegan();
            return (!now.isEmpty() && now != first) || starting->isFinished();
        },
        60'000);
    holder.query("SELECT pg_advisory_unlock($1::integer, hashtext($2))", turn);
    starting->wait();
    EXPECT_TRUE(waitedAgain);
    ASSERT_TRUE(started) << failure.toStdString();
    EXPECT_TRUE(started->output().contains("Demo-Geschäft angelegt.")) << started->output().toStdString();
    EXPECT_FALSE(demoLoginIn(folder).password.isEmpty());
}

// How many servers listen for the accounts' changes now.
qint64 accountWatches(server::PgDatabase &database)
{
    return database
        .query("SELECT count(*) FROM pg_stat_activity WHERE application_name = $1",
               {QString::fromLatin1(server::PgGenerationWatch::kApplicationName)})
        .integer(0, 0);
}

// B hears of a session A ended without asking the database with every request, and while it cannot hear (its
// listening connection was just cut) it asks: either way B refuses the session within a tenth of a second of A's
// answer (ten of B's answers, or ten of the database's notifications between two plain connections, on a machine
// too busy for that), and so again once it listens anew.
TEST_F(ChainTest, ASessionEndedOnOneServerIsRefusedOnTheOtherWithinATenthOfASecond)
{
    if (!ready())
        return;
    server::PgDatabase database(m_uri);
    for (const char *phase : {"listening", "its listening connection cut", "listening again"}) {
        SCOPED_TRACE(phase);
        const QString session = m_httpA.signIn(kOwner, kPassword);
        for (RawHttp *http : {&m_httpA, &m_httpB})
            ASSERT_EQ(http->call("GET", QStringLiteral("/account"), session).status, 200);
        const qint64 withinMs = reachesBWithinMs(session);
        ASSERT_TRUE(waitUntil([&] { return accountWatches(database) == 2; })) << accountWatches(database);
        if (phase == std::string_view("its listening connection cut")) {
            // Cut means gone: pg_terminate_backend alone returns once the listening backend was signalled, and a
            // backend still dying on a busy machine neither hands on the end nor looks closed to B.
            database.query("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE application_name = $1",
                           {QString::fromLatin1(server::PgGenerationWatch::kApplicationName)});
        }
        ASSERT_EQ(m_httpA.call("DELETE", QStringLiteral("/account/sessions/current"), session).status, 204);
        const auto [status, afterMs] = bAfterTheEnd(session, withinMs);
        EXPECT_EQ(status, 401) << afterMs << " ms after the end, allowed " << withinMs;
    }
}

} // namespace
} // namespace corvalind::testing
