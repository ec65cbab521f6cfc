#pragma once

#include <QString>

#include <memory>

class QProcess;
class QTemporaryDir;

namespace corvalind::testing {

// Whom the cluster's programs run as: the test program's own user, or `postgres` where that is root.
struct ClusterUser
{
    bool switches = false;
    unsigned uid = 0;
    unsigned gid = 0;
};

// A PostgreSQL cluster of the test program's own, from Debian's binaries: made with initdb in a temporary folder,
// listening on a free port of 127.0.0.1 and on a socket in that folder only, without fsync. It starts at the
// first test that asks for it and is stopped and removed when the program's tests are done (and dies with the
// program should that end early). initdb refuses root: a test program running as root runs the cluster as the
// `postgres` user the package made.
class PostgresCluster
{
public:
    // Why no cluster can run here (Debian's PostgreSQL 15 is not installed), or empty.
    static QString unavailable();
    // The program's cluster, started at the first call; null where it did not start, with the reason in `whyNot`.
    static PostgresCluster *shared(QString *whyNot);
    // The program's cluster for a suite's shared set-up: null where PostgreSQL is not installed or the cluster did
    // not start, which the suite's tests then report themselves.
    static PostgresCluster *sharedIfInstalled();
    // Stops and removes the program's cluster, if one was started.
    static void stopShared();

    ~PostgresCluster();
    PostgresCluster(const PostgresCluster &) = delete;
    PostgresCluster &operator=(const PostgresCluster &) = delete;

    // A new, empty database of its own; its postgresql:// URI.
    QString createDatabase();
    QString uriOf(const QString &database) const;
    quint16 port() const { return m_port; }
    // Where the cluster's server writes its log.
    QString logFile() const;

    // Stops the server at once, as a crash does (every connection ends); its data and port stay for startAgain().
    // A test that stops it starts it again before it ends: the program's later tests use the same cluster.
    void stopServer();
    // Starts the stopped server on its port again; true once it takes connections.
    bool startAgain(QString *whyNot);

private:
    PostgresCluster() = default;
    bool start(QString *whyNot);
    bool startServer(quint16 port, QString *whyNot);
    void stop();
    QString dataFolder() const;

    ClusterUser m_user;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QProcess> m_server;
    quint16 m_port = 0;
    int m_databases = 0;
};

} // namespace corvalind::testing
