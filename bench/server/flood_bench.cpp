// One host floods with connections that trickle their heads, while a client at another address pings on a connection
// of its own each time: against the server's own program, whose cap per address (32) refuses the flood's connections
// past its share, and in the same run against nginx capping each address at the same count with limit_conn and
// proxying to a server (started, as server/README.md says for a server behind a proxy, with a raised cap per
// address, since every request reaches it from the proxy). Prints the other client's median, 99th percentile and
// longest wait, before the flood and during it, and the most descriptors the front (the server, or nginx's processes
// and the server behind them) held beyond its own at the start. nginx's limit_conn counts a connection only once its
// head is read, so trickled heads pass it; its client_header_timeout is the server's head deadline (10 s).
#include "client_waits.h"
#include "server/raw_socket.h"
#include "server/slow_attack.h"
#include "support/bench_figures.h"
#include "support/server_process.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace corvalind;
using std::chrono::milliseconds;

namespace {

constexpr int kPerAddress = 32; // the server's own default
constexpr const char *kFlooder = "127.0.0.2";
constexpr milliseconds kTrickle{100};
constexpr milliseconds kMeasured{6'000};
const testing::SlowKind kTrickledHead{"trickled head", kFlooder,
                                      "GET /v1/ping HTTP/1.1\r\nHost: x\r\nX-Langsam: ", "a"};

// The other client's errand: a ping on a connection of its own each time, so that being let in is timed too.
std::vector<testing::Errand> pings() { return {testing::Errand{{}, {{testing::rawRequest("GET", "/v1/ping")}}, true}}; }

// The descriptors the processes hold open.
int descriptorsOf(const std::vector<qint64> &processes)
{
    int count = 0;
    for (const qint64 process : processes)
        count += int(QDir(QStringLiteral("/proc/%1/fd").arg(process)).entryList(QDir::Files | QDir::System).size());
    return count;
}

// The processes whose parent is `parent`.
std::vector<qint64> childrenOf(qint64 parent)
{
    std::vector<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid …": the name may hold spaces, so the fields are counted from its end.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == parent)
            children.push_back(pid);
    }
    return children;
}

// The server program on a data folder of its own.
class Server
{
public:
    explicit Server(int perAddress)
        : m_process(QStringLiteral(CORVALIND_SERVER_EXE),
                    {QStringLiteral("--data"), m_data.path(), QStringLiteral("--port"), QStringLiteral("0"),
                     QStringLiteral("--max-connections-per-address"), QString::number(perAddress)},
                    QProcess::ForwardedErrorChannel)
    { }

    quint16 port() const { return m_process.port(); }
    qint64 processId() const { return m_process.processId(); }

private:
    QTemporaryDir m_data;
    testing::ServerProcess m_process;
};

// nginx in a folder of its own, on a free port of 127.0.0.1, capping each address with limit_conn and proxying
// to a server.
class CappingProxy
{
public:
    explicit CappingProxy(quint16 upstream)
    {
        const QString nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
        if (nginx.isEmpty())
            throw std::runtime_error("nginx is not installed (scripts/install-deps)");
        // The workers run as nobody when the bench runs as root: they must reach their temporary folders.
        QFile::setPermissions(m_folder.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                  QFileDevice::ExeGroup | QFileDevice::ExeOther);
        QTcpServer free;
        free.listen(QHostAddress::LocalHost);
        m_port = free.serverPort();
        free.close();
        writeConfiguration(upstream);
        m_nginx.setProcessChannelMode(QProcess::MergedChannels);
        m_nginx.start(nginx,
                      {QStringLiteral("-p"), m_folder.path(), QStringLiteral("-e"), path("error.log"),
                       QStringLiteral("-c"), path("nginx.conf"), QStringLiteral("-g"), QStringLiteral("daemon off;")});
        const bool listening = testing::waitUntil(
            [this] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, m_port);
                return probe.waitForConnected(200) || m_nginx.state() == QProcess::NotRunning;
            },
            10000);
        if (!listening || m_nginx.state() == QProcess::NotRunning)
            throw std::runtime_error("nginx did not start: " + m_nginx.readAll().toStdString());
    }
    ~CappingProxy()
    {
        m_nginx.terminate();
        if (!m_nginx.waitForFinished(5000))
            m_nginx.kill();
        m_nginx.waitForFinished(5000);
    }
    CappingProxy(const CappingProxy &) = delete;
    CappingProxy &operator=(const CappingProxy &) = delete;

    quint16 port() const { return m_port; }
    // Its master and its workers.
    std::vector<qint64> processes() const
    {
        std::vector<qint64> all = childrenOf(m_nginx.processId());
        all.push_back(m_nginx.processId());
        return all;
    }

private:
    QString path(const char *name) const { return m_folder.filePath(QLatin1String(name)); }

    // The bounds of server/deploy/nginx-chain.conf, without TLS; enough descriptors for every flooding connection.
    void writeConfiguration(quint16 upstream)
    {
        QString text = QStringLiteral("pid %1/nginx.pid;\nworker_rlimit_nofile 16384;\n"
                                      "events { worker_connections 8192; }\nhttp {\n    access_log off;\n")
                           .arg(m_folder.path());
        for (const char *temporary : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            text += QStringLiteral("    %1_temp_path %2/%1;\n").arg(QLatin1String(temporary), m_folder.path());
        text += QStringLiteral("    upstream corvalind { server 127.0.0.1:%1; keepalive 32; }\n"
                               "    limit_conn_zone $binary_remote_addr zone=peraddress:1m;\n"
                               "    server {\n"
                               "        listen 127.0.0.1:%2;\n"
                               "        limit_conn peraddress %3;\n"
                               "        client_max_body_size 32m;\n"
                               "        client_header_timeout 10s;\n"
                               "        client_body_timeout 10s;\n"
                               "        keepalive_timeout 30s;\n"
                               "        location / {\n"
                               "            proxy_pass http://corvalind;\n"
                               "            proxy_http_version 1.1;\n"
                               "            proxy_set_header Host $host;\n"
                               "            proxy_set_header X-Forwarded-For $remote_addr;\n"
                               "            proxy_set_header Connection \"\";\n"
                               "        }\n"
                               "    }\n"
                               "}\n")
                    .arg(upstream)
                    .arg(m_port)
                    .arg(kPerAddress);
        QFile file(path("nginx.conf"));
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) != text.toUtf8().size())
            throw std::runtime_error("cannot write nginx's configuration");
    }

    QTemporaryDir m_folder;
    QProcess m_nginx;
    quint16 m_port = 0;
};

// The client's waits; those that got no answer within three seconds count as kFailed.
bench::ClientWaits waitsOf(const testing::Clients &client)
{
    const std::vector<milliseconds> waits = client.latencies();
    return {99, waits, int(std::count(waits.begin(), waits.end(), testing::Clients::kFailed))};
}

// The other client before and during a flood of `connections` trickled heads against `port`, and the most
// descriptors `processes` held beyond their count before it.
void floodAgainst(benchmark::State &state, quint16 port, const std::function<std::vector<qint64>()> &processes,
                  int connections)
{
    const int before = descriptorsOf(processes());
    testing::Clients unhindered(port, pings(), kMeasured);
    unhindered.join();
    const bench::ClientWaits idle = waitsOf(unhindered);

    testing::SlowAttack flood(port, {kTrickledHead}, connections, kTrickle, milliseconds(0));
    testing::Clients other(port, pings(), kMeasured);
    int mostHeld = 0;
    testing::waitUntil(
        [&] {
            mostHeld = std::max(mostHeld, descriptorsOf(processes()) - before);
            return other.finished();
        },
        int(kMeasured.count()) + 60'000);
    other.join();
    flood.stop();
    const bench::ClientWaits beside = waitsOf(other);
    idle.report(state, "idle");
    beside.report(state, "flood");
    state.counters["descriptors_held"] = mostHeld;
    state.counters["load_average"] = bench::loadAverage();
    idle.print("before");
    beside.print("during");
    std::printf("  descriptors held beyond the %d before: at most %d\n", before, mostHeld);
}

void floodOnTheServer(benchmark::State &state)
{
    const int connections = int(state.range(0));
    bench::guarded(state, [&] {
        const Server server(kPerAddress);
        for (auto _ : state) {
            std::printf("\ncorvalind-server, %d per address; %d trickled heads from %s (load %.1f):\n", kPerAddress,
                        connections, kFlooder, bench::loadAverage());
            floodAgainst(
                state, server.port(), [&] { return std::vector<qint64>{server.processId()}; }, connections);
        }
    });
}

void floodOnNginx(benchmark::State &state)
{
    const int connections = int(state.range(0));
    bench::guarded(state, [&] {
        // Every request reaches the server from the proxy's address: its own cap per address is raised.
        const Server server(4096);
        const CappingProxy proxy(server.port());
        for (auto _ : state) {
            std::printf("\nnginx, limit_conn %d per address, before corvalind-server; %d trickled heads from %s "
                        "(load %.1f):\n",
                        kPerAddress, connections, kFlooder, bench::loadAverage());
            floodAgainst(
                state, proxy.port(),
                [&] {
                    std::vector<qint64> all = proxy.processes();
                    all.push_back(server.processId());
                    return all;
                },
                connections);
        }
    });
}

} // namespace

BENCHMARK(floodOnTheServer)->ArgName("connections")->Arg(140)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(floodOnNginx)->ArgName("connections")->Arg(140)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);
