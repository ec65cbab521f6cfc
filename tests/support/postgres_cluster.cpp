/*
 * Runs one throwaway PostgreSQL server for the whole test program and makes databases in it.
 * shared() tries the start once and keeps the outcome in the statics below; start() checks the
 * programs, prepares the folder, runs initdb and then tries ports through startServer(), which
 * returns once the server answers a ping. The tools and the server both get their user and
 * environment from runAsClusterUser(). stopShared(), called by a GoogleTest environment after the
 * tests, destroys the cluster, which stops the server before its folder goes.
 */
#include "support/postgres_cluster.h"

#include "server/storage/postgres/pg_database.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace corvalind::testing {

namespace {

const QString kPostgresBinaries = QStringLiteral("/usr/lib/postgresql/15/bin");
const QString kClusterSuperuser = QStringLiteral("corvalind");
constexpr int kPortAttempts = 5;
constexpr int kStartSeconds = 60;

std::unique_ptr<PostgresCluster> sharedCluster;
// Stays true after a failed start too: later callers get sharedFailure at once instead of waiting
// through the attempts again.
bool sharedTried = false;
QString sharedFailure;

QString binary(const char *name) { return kPostgresBinaries + u'/' + QLatin1String(name); }

// Returns the reason, or empty when the cluster can run. `user` is written only when running as
// root; otherwise it keeps its default, which switches nothing.
QString missingPieces(ClusterUser *user)
{
    for (const char *name : {"initdb", "postgres", "pg_ctl"}) {
        if (!QFileInfo(binary(name)).isExecutable())
            return QStringLiteral("PostgreSQL 15 fehlt (%1); scripts/install-deps installiert postgresql-15")
                .arg(binary(name));
    }
    if (::geteuid() != 0)
        return {};
    // getpwnam() hands out static storage that a later call may overwrite, so the ids are copied
    // straight away.
    const passwd *account = ::getpwnam("postgres");
    if (!account)
        return QStringLiteral("Die Tests laufen als root, und es gibt keinen Benutzer postgres für den Cluster");
    *user = {true, account->pw_uid, account->pw_gid};
    return {};
}

// Runs in the child between fork and exec: only system calls here. The cluster's programs become the cluster's
// user; the server also dies with the test program, however that ends.
void runAsClusterUser(QProcess &process, const ClusterUser &user, bool dieWithTests)
{
    // PostgreSQL runs on the real clock, also in a run at a chosen hour (scripts/test-under-load --at): under
    // libfaketime its statement timeout never fired, and the faked parent's shared semaphore is the parent user's,
    // which the cluster's user may not open. Nothing of its clock reaches what the servers store.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // keys() returns a list of its own, so removing from the environment does not disturb the
    // loop.
    for (const QString &name : environment.keys()) {
        if (name == u"LD_PRELOAD" || name.startsWith(u"FAKETIME"))
            environment.remove(name);
    }
    process.setProcessEnvironment(environment);
    // The order matters: after setuid() the process may no longer change its groups. _exit()
    // leaves out the exit handlers and buffers copied from the test program, and its 127 reaches
    // runTool() as a failure. The user is captured by value because this runs only at start(), and
    // the death signal set last stays in force across the exec.
    process.setChildProcessModifier([user, dieWithTests] {
        if (user.switches && (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0))
            ::_exit(127);
        // After setuid, which clears it.
        if (dieWithTests)
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
}

// The cluster's user must own its folders and reach them through the test program's private temporary folders:
// search right (not read) for others on each folder above them that lacks it.
void handOver(const ClusterUser &user, const QString &folder, const QStringList &inside)
{
    if (!user.switches)
        return;
    // Climbs from the cluster's folder to the root; the folder itself needs no added right, as it
    // changes its owner below.
    QDir dir(folder);
    while (dir.cdUp()) {
        const QFileInfo info(dir.path());
        if (!(info.permissions() & QFile::ExeOther))
            QFile::setPermissions(dir.path(), info.permissions() | QFile::ExeOther);
    }
    // chown() does not reach into a folder, so what already exists inside is named by the caller.
    for (const QString &path : QStringList{folder} + inside) {
        if (::chown(path.toLocal8Bit().constData(), user.uid, user.gid) != 0)
            qWarning("postgres cluster: cannot hand %s to the postgres user", qPrintable(path));
    }
}

// Runs a program to its end as the cluster's user; empty on success, otherwise a text with the
// program's own output or the process error.
QString runTool(const ClusterUser &user, const QString &program, const QStringList &arguments)
{
    QProcess process;
    runAsClusterUser(process, user, false);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Also false when the program could not be started at all; errorString() then says why.
    if (!process.waitForFinished(kStartSeconds * 1000)) {
        process.kill();
        process.waitForFinished();
        return program + QStringLiteral(" did not finish: ") + process.errorString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
    return {};
}

// The system picks the port and the probe gives it up on return, so it is free only at that
// moment; 0 when listening fails.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// The last 2000 bytes at most, where the reason for a failed start stands.
QString tail(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().right(2000)) : QString();
}

// Stops the cluster once the program's tests are done, while the application object still lives.
class ClusterAtEnd : public ::testing::Environment
{
public:
    void TearDown() override { PostgresCluster::stopShared(); }
};

// Registered while the statics are set up, before main(), so a program that links this code needs
// no clean-up call of its own. GoogleTest owns the object.
[[maybe_unused]] ::testing::Environment *const kClusterAtEnd = ::testing::AddGlobalTestEnvironment(new ClusterAtEnd);

} // namespace

QString PostgresCluster::unavailable()
{
    ClusterUser user;
    return missingPieces(&user);
}

PostgresCluster *PostgresCluster::sharedIfInstalled()
{
    // The reason is dropped here; a test that calls shared() afterwards gets it again.
    if (!unavailable().isEmpty())
        return nullptr;
    QString whyNot;
    return shared(&whyNot);
}

PostgresCluster *PostgresCluster::shared(QString *whyNot)
{
    // exchange() returns the old value, so only the first call after a stop starts anything. A
    // cluster that fails is destroyed at the end of this block, together with its folder.
    if (!std::exchange(sharedTried, true)) {
        std::unique_ptr<PostgresCluster> cluster(new PostgresCluster);
        if (cluster->start(&sharedFailure))
            sharedCluster = std::move(cluster);
    }
    if (!sharedCluster && whyNot)
        *whyNot = sharedFailure;
    return sharedCluster.get();
}

void PostgresCluster::stopShared()
{
    // Runs the destructor, which stops the server while the data folder still exists.
    sharedCluster.reset();
    sharedTried = false; // a repeated run (--gtest_repeat) starts it again
}

// stop() must run before the members go: pg_ctl finds the server through the data folder in
// m_folder.
PostgresCluster::~PostgresCluster() { stop(); }

// The return value decides, not `whyNot`: after a success on a later port it still holds the text
// of the failed attempt before it.
bool PostgresCluster::start(QString *whyNot)
{
    ClusterUser user;
    if (*whyNot = missingPieces(&user); !whyNot->isEmpty())
        return false;
    m_user = user;
    m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pg-XXXXXX"));
    if (!m_folder->isValid()) {
        *whyNot = QStringLiteral("no folder for the cluster: ") + m_folder->errorString();
        return false;
    }
    // Made before the hand-over so that it changes owner too. The data folder is left to initdb,
    // which creates it as the cluster's user and could not do so before the hand-over.
    QDir(m_folder->path()).mkdir(QStringLiteral("socket"));
    handOver(m_user, m_folder->path(), {m_folder->filePath(QStringLiteral("socket"))});
    *whyNot = runTool(m_user, binary("initdb"),
                      {QStringLiteral("-D"), dataFolder(), QStringLiteral("-U"), kClusterSuperuser,
                       QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                       QStringLiteral("--locale=C"), QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")});
    if (!whyNot->isEmpty())
        return false;
    // Another program may take the free port between the probe and the server's bind: then the next one.
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        // Every attempt probes for a new port; initdb's data folder serves them all.
        if (startServer(freePort(), whyNot))
            return true;
    }
    return false;
}

// Folder and port number are kept, which is what startAgain() builds on.
void PostgresCluster::stopServer() { stop(); }

// The same port keeps the URIs already given out by createDatabase() valid.
bool PostgresCluster::startAgain(QString *whyNot) { return startServer(m_port, whyNot); }

QString PostgresCluster::dataFolder() const { return m_folder->filePath(QStringLiteral("data")); }

QString PostgresCluster::logFile() const { return m_folder->filePath(QStringLiteral("server.log")); }

bool PostgresCluster::startServer(quint16 port, QString *whyNot)
{
    m_port = port;
    const QString log = logFile();
    m_server = std::make_unique<QProcess>();
    runAsClusterUser(*m_server, m_user, true);
    // Appending keeps the log of earlier starts, so a restart does not wipe what led up to it.
    m_server->setStandardOutputFile(log, QIODevice::Append);
    m_server->setStandardErrorFile(log, QIODevice::Append);
    // The first settings after the address trade durability for speed, which data thrown away
    // after the run can afford. max_connections is the limit for all databases of the cluster
    // together.
    const QStringList settings = {QStringLiteral("listen_addresses=127.0.0.1"), QStringLiteral("fsync=off"),
                                  QStringLiteral("synchronous_commit=off"), QStringLiteral("full_page_writes=off"),
                                  QStringLiteral("shared_buffers=32MB"), QStringLiteral("max_connections=50"),
                                  // in the cluster's folder, not in /dev/shm, where a killed server leaves them
                                  QStringLiteral("dynamic_shared_memory_type=mmap")};
    QStringList arguments = {QStringLiteral("-D"), dataFolder(),
                             QStringLiteral("-p"), QString::number(m_port),
                             QStringLiteral("-k"), m_folder->filePath(QStringLiteral("socket"))};
    for (const QString &setting : settings)
        arguments << QStringLiteral("-c") << setting;
    m_server->start(binary("postgres"), arguments);
    const QByteArray probe = QStringLiteral("host=127.0.0.1 port=%1 dbname=postgres user=%2 connect_timeout=5")
                                 .arg(m_port)
                                 .arg(kClusterSuperuser)
                                 .toUtf8();
    const QDeadlineTimer deadline(kStartSeconds * 1000);
    // Ends in one of three ways: the server answers, its process has ended, or the time is up.
    // PQping() says OK only once connections are accepted, so recovery after stopServer() is
    // waited for as well.
    while (m_server->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        if (PQping(probe.constData()) == PQPING_OK)
            return true;
        // Serves as the pause between pings and lets QProcess notice an early exit, which state()
        // would not show without an event loop.
        m_server->waitForFinished(50);
    }
    *whyNot = QStringLiteral("PostgreSQL did not start on port %1:\n%2").arg(m_port).arg(tail(log));
    // Clears away a server that is still running but silent, so that the next attempt finds the
    // data folder free.
    stop();
    return false;
}

void PostgresCluster::stop()
{
    // Nothing was started or it is already stopped; this lets the destructor follow stopServer()
    // or a failed start.
    if (!m_server)
        return;
    if (m_server->state() != QProcess::NotRunning) {
        // "immediate" skips the closing checkpoint, so the next start goes through recovery as
        // after a crash. The result is not looked at, because the wait and kill() below deal with
        // a server that is still there.
        runTool(m_user, binary("pg_ctl"),
                {QStringLiteral("stop"), QStringLiteral("-D"), dataFolder(), QStringLiteral("-m"),
                 QStringLiteral("immediate"), QStringLiteral("-w")});
        if (!m_server->waitForFinished(kStartSeconds * 1000)) {
            m_server->kill();
            m_server->waitForFinished();
        }
    }
    m_server.reset();
}

QString PostgresCluster::uriOf(const QString &database) const
{
    // No password is needed, as initdb was told to trust connections.
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(kClusterSuperuser).arg(m_port).arg(database);
}

QString PostgresCluster::createDatabase()
{
    // The counter only rises, so names run test_1, test_2 and so on without repeating in this
    // cluster. Letters, digits and underscore need no quoting in the statement below.
    const QString name = QStringLiteral("test_%1").arg(++m_databases);
    server::PgDatabase(uriOf(QStringLiteral("postgres"))).exec("CREATE DATABASE " + name.toStdString());
    return uriOf(name);
}

} // namespace corvalind::testing
