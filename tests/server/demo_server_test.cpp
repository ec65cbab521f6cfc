/*
 * Runs the demo server and its seeding program as real processes and checks what they leave behind
 * through the HTTP interface. The data folder links the two: the server writes the login there on
 * its first start, and both the tests and the seeding read it from there, so a server has to have
 * run on a folder before it can be seeded. DemoShopReader then signs in with that login, finds the
 * shop's own database and lists its documents. The tests cover the first start, seeding, a repeat
 * of each, and the ways seeding fails.
 */
#include "support/raw_http.h"
#include "support/server_process.h"

#include "corvalind/backend_ids.h"
#include "server/demo/demo_shop.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

constexpr const char *kProjectId = backend_ids::kProject;

// Port 0 lets the system choose a free port. The probe stops listening when the function returns,
// so a connection to the returned port finds no server, which the failed sign-in case below relies
// on.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The real executable with --demo and the given data folder, until destroyed.
class DemoServerProcess : public ServerProcess
{
public:
    // Port 0 again leaves the choice to the system, so servers of tests running side by side do
    // not compete for one number. The address in use comes from endpoint().
    explicit DemoServerProcess(const QString &dataFolder)
        : ServerProcess(QStringLiteral(CORVALIND_SERVER_EXE),
                        {QStringLiteral("--demo"), QStringLiteral("--data"), dataFolder, QStringLiteral("--port"),
                         QStringLiteral("0")})
    { }
};

// The demo's seeding program against the server at `endpoint`; its exit code and what it printed.
struct SeedRun
{
    // -1 also marks a run that crashed, which keeps it apart from the 0, 1 and 2 the tests expect.
    int exitCode = -1;
    QByteArray output;
};

SeedRun runSeeding(const QStringList &arguments)
{
    QProcess process;
    // Error output is merged into standard output, so readAll() returns both and a test need not
    // know which stream carries a message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(CORVALIND_DEMO_SEED_EXE), arguments);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

SeedRun seed(const DemoServerProcess &server, const QString &dataFolder)
{
    return runSeeding({QStringLiteral("--endpoint"), server.endpoint(), QStringLiteral("--data"), dataFolder});
}

// Signs in with the demo login and lists documents of the shop's own database as the application does,
// newest number first.
class DemoShopReader
{
public:
    // Finds the shop in three steps: the login's first team, the store document in the main
    // database that carries this team's id, and the name of the shop's own database in that
    // document. The later lists all go to that database.
    DemoShopReader(const DemoServerProcess &server, const server::DemoLogin &login)
        : m_http(server.endpoint(), QLatin1String(kProjectId))
        , m_session(m_http.signIn(login.email, login.password))
    {
        // After a failed sign-in nothing is asked of the server, and the store and database stay
        // empty. Check signedIn() before using the other methods.
        if (m_session.isEmpty())
            return;
        const Json teams = m_http.call("GET", QStringLiteral("/teams"), m_session).json();
        const QString teamId = QString::fromStdString(teams["teams"][0]["$id"].get<std::string>());
        m_store = list(QLatin1String(backend_ids::database::kMain), QLatin1String(backend_ids::collection::kStores),
                       {Json{{"method", "equal"}, {"attribute", "teamID"}, {"values", {teamId.toStdString()}}},
                        Json{{"method", "limit"}, {"values", {1}}}})["documents"][0];
        m_database = QString::fromStdString(m_store["storeSpecificDatabase"].get<std::string>());
    }

    bool signedIn() const { return !m_session.isEmpty(); }
    // Read once in the constructor: counters and flags that change later, for instance through
    // seeding, do not show here. A new reader is needed to see them.
    const Json &store() const { return m_store; }
    Json shopList(const char *collection, std::vector<Json> queries = {})
    {
        return list(m_database, QLatin1String(collection), std::move(queries));
    }
    // The highest number comes first, so documents[0] is the one saved last and the final entry is
    // the first one saved.
    Json byNumber(const char *collection)
    {
        return shopList(collection, {Json{{"method", "orderDesc"}, {"attribute", "number"}}});
    }

private:
    // Hands on the body without looking at the status, so a refused read shows up in the caller's
    // comparison, where the expected total is missing.
    Json list(const QString &database, QLatin1String collection, std::vector<Json> queries)
    {
        return m_http
            .call("GET",
                  QStringLiteral("/databases/%1/collections/%2/documents").arg(database, collection) +
                      RawHttp::queryString(std::move(queries)),
                  m_session)
            .json();
    }

    // Must stay declared before m_session: members are initialised in order of declaration, and
    // the session comes from a call on this one.
    RawHttp m_http;
    QString m_session;
    Json m_store;
    QString m_database;
};

TEST(DemoServer, MakesTheShopWithItsCatalogueAndTheSeedingSavesCustomersAndJobsOnce)
{
    // Declared outside the inner block because both server runs use it. The block ends the first
    // process before the second starts on the same folder.
    QTemporaryDir folder;
    server::DemoLogin first;
    {
        DemoServerProcess process(folder.path());
        ASSERT_TRUE(process.output().contains("listening on")) << process.output().toStdString();
        first = server::readDemoLogin(folder.path());
        ASSERT_FALSE(first.password.isEmpty());
        EXPECT_FALSE(process.output().contains(first.password.toUtf8()));
        // Compared for equality, so any right for group or others fails the check. Qt reports the
        // owner's rights under both the Owner and the User flags when the file belongs to the
        // current user.
        EXPECT_EQ(QFileInfo(folder.filePath(QStringLiteral("demo-login.txt"))).permissions(),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

        // The server makes the catalogue and the number ranges, no customer and no job; the shop is in its first
        // run until the seeding has set it up.
        DemoShopReader shop(process, first);
        ASSERT_TRUE(shop.signedIn());
        // The counters hold the last number given out, not the next one: from 120000 the five
        // seeded jobs get 120001 to 120005, and from 23000 the four customers get 23001 to 23004.
        EXPECT_EQ(shop.store()["jobNumber"], 120000);
        EXPECT_EQ(shop.store()["customerNumber"], 23000);
        EXPECT_EQ(shop.store()["FirstTime"], true);
        EXPECT_EQ(shop.shopList(backend_ids::collection::kDevices)["total"], 7);
        EXPECT_EQ(shop.shopList(backend_ids::collection::kFaults)["total"], 7);
        EXPECT_EQ(shop.shopList(backend_ids::collection::kConditions)["total"], 5);
        const Json manufacturers = shop.shopList(backend_ids::collection::kManufacturers);
        ASSERT_EQ(manufacturers["total"], 4);
        for (const Json &manufacturer : manufacturers["documents"])
            EXPECT_EQ(manufacturer["timesUsed"], 0) << manufacturer.dump();
        EXPECT_EQ(shop.byNumber(backend_ids::collection::kJobs)["total"], 0);
        EXPECT_EQ(shop.byNumber(backend_ids::collection::kCustomersAndSuppliers)["total"], 0);

        // The seeding numbers customers and jobs from the shop's counters.
        const SeedRun run = seed(process, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("4 Kunden, 5 Aufträge")) << run.output.toStdString();
        const Json customers = shop.byNumber(backend_ids::collection::kCustomersAndSuppliers);
        ASSERT_EQ(customers["total"], 4) << customers.dump();
        EXPECT_EQ(customers["documents"][0]["number"], "23004");
        EXPECT_EQ(customers["documents"][3]["number"], "23001");
        const Json jobs = shop.byNumber(backend_ids::collection::kJobs);
        ASSERT_EQ(jobs["total"], 5) << jobs.dump();
        EXPECT_EQ(jobs["documents"][0]["number"], "120005");
        EXPECT_EQ(jobs["documents"][4]["number"], "120001");
        for (const Json &job : jobs["documents"]) {
            // The job holds its customer as JSON text inside a string, so it needs parsing of its
            // own before its id can be compared with customerID.
            const Json customer = parseJson(QString::fromStdString(job["customer"].get<std::string>()));
            EXPECT_EQ(customer["$id"], job["customerID"]);
            EXPECT_FALSE(job["status"].get<std::string>().empty());
            EXPECT_FALSE(job["process"].get<std::string>().empty());
            EXPECT_EQ(job["error"].size(), 1u);
            EXPECT_FALSE(job["historie"].empty()) << "the first status is noted as a save notes it";
        }

        // A second run finds the shop set up and saves nothing.
        const SeedRun again = seed(process, folder.path());
        // Finding nothing to do counts as success: the exit code is 0 here too, and only the
        // printed message tells the two runs apart.
        ASSERT_EQ(again.exitCode, 0) << again.output.toStdString();
        EXPECT_TRUE(again.output.contains("nichts angelegt")) << again.output.toStdString();
        EXPECT_EQ(shop.byNumber(backend_ids::collection::kJobs)["total"], 5);
        EXPECT_EQ(shop.byNumber(backend_ids::collection::kCustomersAndSuppliers)["total"], 4);
    }
    // A second start reuses the shop, its login and what was saved in it.
    DemoServerProcess again(folder.path());
    ASSERT_TRUE(again.output().contains("listening on")) << again.output().toStdString();
    const server::DemoLogin second = server::readDemoLogin(folder.path());
    // An unchanged password shows that the second start kept the login instead of making a new
    // one. The five jobs counted below come from a new process, so they were read from the data
    // folder.
    EXPECT_EQ(second.password, first.password);
    DemoShopReader shop(again, second);
    EXPECT_EQ(shop.byNumber(backend_ids::collection::kJobs)["total"], 5);
}

// Standard output may end up in a log that others read: on the start that makes the shop and on one that reuses
// it, the server names the owner-only login file and never prints the password.
TEST(DemoServer, NamesTheLoginFileButNeverPrintsThePassword)
{
    QTemporaryDir folder;
    // The order of the two texts matters: the first round makes the shop in the empty folder, the
    // second finds it there. Each round's server ends with the round, before the next one starts.
    for (const char *start : {"Demo-Geschäft angelegt.", "Demo-Geschäft vorhanden."}) {
        const DemoServerProcess process(folder.path());
        const QByteArray &output = process.output();
        ASSERT_TRUE(output.contains("listening on")) << output.toStdString();
        const server::DemoLogin login = server::readDemoLogin(folder.path());
        ASSERT_FALSE(login.password.isEmpty());
        EXPECT_TRUE(output.contains(start)) << output.toStdString();
        EXPECT_TRUE(output.contains(server::demoLoginPath(folder.path()).toUtf8())) << output.toStdString();
        // A failure prints only the round's text; printing the output, as the checks above do,
        // would put the password into the test log.
        EXPECT_FALSE(output.contains(login.password.toUtf8())) << start;
    }
}

TEST(DemoSeeding, SaysWhyItCannotSeed)
{
    QTemporaryDir noLogin;
    // No server runs in this test, so a sign-in at this address cannot succeed.
    const QString unreachable = QStringLiteral("http://127.0.0.1:%1/v1").arg(freePort());
    QTemporaryDir withLogin;
    QFile login(withLogin.filePath(QStringLiteral("demo-login.txt")));
    ASSERT_TRUE(login.open(QIODevice::WriteOnly));
    // A login file written by hand takes the seeding past the missing-login message, so that the
    // last case fails at the sign-in itself.
    login.write("E-Mail: inhaber@demo-werkstatt.example\nPasswort: geheim\n");
    // Closing flushes the text to disk, where the separate seeding process has to find it.
    login.close();
    struct Case
    {
        QStringList arguments;
        int exitCode;
        QByteArray says;
    };
    // A missing argument ends with exit code 2; a run that was called properly but could not go on
    // ends with 1.
    const Case cases[] = {
        {{}, 2, "--data fehlt"},
        {{QStringLiteral("--data"), noLogin.path()}, 1, "Keine Anmeldung des Demo-Geschäfts"},
        {{QStringLiteral("--endpoint"), unreachable, QStringLiteral("--data"), withLogin.path()},
         1,
         "Die Anmeldung ist fehlgeschlagen"},
    };
    for (const Case &c : cases) {
        const SeedRun run = runSeeding(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.output.contains(c.says)) << run.output.toStdString();
    }
}

} // namespace
} // namespace corvalind::testing
