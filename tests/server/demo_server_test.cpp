#include "support/raw_http.h"

#include "corvalind/backend_ids.h"
#include "server/demo/demo_shop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

constexpr const char *projectId = backend_ids::kProject;

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The real executable with --demo on a free port and the given data folder, until destroyed.
class DemoServerProcess
{
public:
    DemoServerProcess(const QString &dataFolder)
        : m_port(freePort())
    {
        m_process.start(QStringLiteral(CORVALIND_SERVER_EXE),
                        {QStringLiteral("--demo"), QStringLiteral("--data"), dataFolder, QStringLiteral("--port"),
                         QString::number(m_port)});
        const QDeadlineTimer deadline(20000);
        while (!m_output.contains("listening on") && !deadline.hasExpired() &&
               m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(100);
            m_output += m_process.readAllStandardOutput();
        }
    }
    ~DemoServerProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(m_port); }
    const QByteArray &output() const { return m_output; }

private:
    QProcess m_process;
    quint16 m_port;
    QByteArray m_output;
};

// Signs in with the demo login and lists the shop's jobs as the application does on its first screen.
Json demoJobs(RawHttp &http, const server::DemoLogin &login)
{
    const QString session = http.signIn(login.email, login.password);
    if (session.isEmpty())
        return Json();
    const Json teams = http.call("GET", QStringLiteral("/teams"), session).json();
    const QString teamId = QString::fromStdString(teams["teams"][0]["$id"].get<std::string>());
    const Json stores =
        http.call("GET",
                  QStringLiteral("/databases/%1/collections/%2/documents")
                          .arg(QLatin1String(backend_ids::database::kMain),
                               QLatin1String(backend_ids::collection::kStores)) +
                      RawHttp::queryString(
                          {Json{{"method", "equal"}, {"attribute", "teamID"}, {"values", {teamId.toStdString()}}},
                           Json{{"method", "limit"}, {"values", {1}}}}),
                  session)
            .json();
    const QString database = QString::fromStdString(stores["documents"][0]["storeSpecificDatabase"].get<std::string>());
    return http
        .call("GET",
              QStringLiteral("/databases/%1/collections/%2/documents")
                      .arg(database, QLatin1String(backend_ids::collection::kJobs)) +
                  RawHttp::queryString({Json{{"method", "orderDesc"}, {"attribute", "number"}}}),
              session)
        .json();
}

TEST(DemoServer, StartsWithADemoShopWhoseOwnerSeesTheJobs)
{
    QTemporaryDir folder;
    server::DemoLogin first;
    {
        DemoServerProcess process(folder.path());
        ASSERT_TRUE(process.output().contains("listening on")) << process.output().toStdString();
        first = server::readDemoLogin(folder.path());
        ASSERT_FALSE(first.password.isEmpty());
        EXPECT_TRUE(process.output().contains(first.password.toUtf8()));
        EXPECT_EQ(QFileInfo(folder.filePath(QStringLiteral("demo-login.txt"))).permissions(),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

        RawHttp http(process.endpoint(), QLatin1String(projectId));
        const Json jobs = demoJobs(http, first);
        ASSERT_EQ(jobs["total"], 5) << jobs.dump();
        EXPECT_EQ(jobs["documents"][0]["number"], "120005");
        for (const Json &job : jobs["documents"]) {
            const Json customer = parseJson(QString::fromStdString(job["customer"].get<std::string>()));
            EXPECT_EQ(customer["$id"], job["customerID"]);
            EXPECT_FALSE(job["status"].get<std::string>().empty());
            EXPECT_EQ(job["error"].size(), 1u);
        }
    }
    // A second start reuses the shop and its login.
    DemoServerProcess again(folder.path());
    ASSERT_TRUE(again.output().contains("listening on")) << again.output().toStdString();
    const server::DemoLogin second = server::readDemoLogin(folder.path());
    EXPECT_EQ(second.password, first.password);
    RawHttp http(again.endpoint(), QLatin1String(projectId));
    EXPECT_EQ(demoJobs(http, second)["total"], 5);
}

} // namespace
} // namespace corvalind::testing
