// The chain's speed on PostgreSQL: a read of one job, a page of the job list, the search method's page of a device,
// a word typed into the job list's search (`contains` in each of its keys) and a create, at 1, 16 and 64 connections,
// sent to corvalind-server programs on a throwaway PostgreSQL cluster (Debian's postgresql-15): one program, two
// sharing the database, the same two behind nginx with server/deploy/nginx-chain.conf, and beside them the embedded
// server (its SQLite file) on a shop of the same jobs. Each is set against the same SQL replayed through libpq alone:
// the statements the server's connection ran for that request, as the database's own statement log names them with
// their values, prepared once and run again on as many connections as the cluster has left (below), round by round.
// Prints the medians as ratios of answers per second: one server / the replay, two servers / one, two behind nginx /
// one, and one server on PostgreSQL / the embedded server.
//
// Both shops are written once by a backend in this process (CORVALIND_BENCH_JOBS, default 100,000). The
// statements are taken from the log with one program serving, after its caches are warm, from the connection that
// read or wrote the jobs' table; what another connection of the program ran for the same request (its caller's
// look-up, among others) is left out of the reference, which makes the ratios no kinder to the server.
// CORVALIND_BENCH_SHOW_SQL prints the statements each reference replays.

#include "job_documents.h"
#include "load_client.h"
#include "raw_postgres.h"
#include "server/server_app.h"
#include "server/storage/postgres/pg_database.h"
#include "support/bench_figures.h"
#include "support/nginx_chain.h"
#include "support/postgres_cluster.h"
#include "support/server_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace corvalind;

namespace {

using bench::guarded;
using bench::interleave;
using bench::median;
using bench::secondsSince;

const int kJobCount = qEnvironmentVariableIsSet("CORVALIND_BENCH_JOBS")
    ? qEnvironmentVariableIntValue("CORVALIND_BENCH_JOBS")
    : 100000;
constexpr int kRounds = 5;
constexpr double kSliceSeconds = 0.5; // of load per side and round
constexpr int kExchangesPerRound = 100; // at one connection
constexpr int kSlice = 1000; // jobs per write while seeding
constexpr const char *kEmail = "bench@example.com";
constexpr const char *kPassword = "bench-pass";
constexpr const char *kCaptureId = "chain-capture";
// The table's columns, each a ratio of answers per second.
constexpr const char *kServerVsSql = "server/sql";
constexpr const char *kTwoVsOne = "two/one";
constexpr const char *kProxyVsOne = "nginx/one";
constexpr const char *kPostgresVsEmbedded = "pg/embedded";

enum class Request { Get, Page, Search, Contains, Create };
constexpr std::array kRequests{Request::Get, Request::Page, Request::Search, Request::Contains, Request::Create};
constexpr std::array kConnections{1, 16, 64};
// The shared cluster's max_connections, of which PostgreSQL keeps 3 for its superuser, and what each program holds
// of it: a reader per core (2 to 16) and five more (server/README.md). The replay gets what the two programs leave;
// beyond a connection per core it is bound by the database's processors, not by its connections.
constexpr int kClusterConnections = 50 - 3;
int referenceConnections(int connections)
{
    const int perProgram = std::clamp(QThread::idealThreadCount(), 2, 16) + 5;
    return std::max(1, std::min(connections, kClusterConnections - 2 * perProgram));
}

const char *nameOf(Request request)
{
    switch (request) {
    case Request::Get:
        return "get";
    case Request::Page:
        return "page";
    case Request::Search:
        return "search";
    case Request::Contains:
        return "contains";
    case Request::Create:
        return "create";
    }
    return "";
}

// Every backend of the cluster logs each statement it runs with its values, its process id first, from its next
// statement on (`cluster` is a superuser's connection).
void logStatements(server::PgDatabase &cluster, bool on)
{
    cluster.exec(on ? "ALTER SYSTEM SET log_statement = 'all'" : "ALTER SYSTEM RESET log_statement");
    cluster.exec(on ? "ALTER SYSTEM SET log_line_prefix = '%p|'" : "ALTER SYSTEM RESET log_line_prefix");
    cluster.exec("SELECT pg_reload_conf()");
    // The backends read the new settings when the signal reaches them, before their next statement.
    QThread::msleep(300);
}

QByteArray readFrom(const QString &file, qint64 offset)
{
    QFile log(file);
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset))
        throw std::runtime_error("the cluster's log cannot be read");
    return log.readAll();
}

// One store's shop and what a request to it names.
struct Shop
{
    QByteArray documents;
    QByteArray middleId;
    QByteArray headers;
};

// The shops on the cluster and in the embedded server's data folder, the server programs, the proxy and the
// references, made once for all benchmarks.
class Chain
{
public:
    Chain()
    {
        QString whyNot;
        m_cluster = testing::PostgresCluster::shared(&whyNot);
        if (!m_cluster)
            throw std::runtime_error("no PostgreSQL cluster: " + whyNot.toStdString());
        if (!m_folder.isValid())
            throw std::runtime_error("no temporary folder");
        m_uri = m_cluster->createDatabase();
        m_postgres = seed(m_folder.filePath(QStringLiteral("seed")), m_uri);
        // As the database's own autovacuum does soon after a large write: the planner knows the tables, and an index
        // answers a count without visiting the rows.
        server::PgDatabase(m_uri).exec("VACUUM ANALYZE");
        m_servers.push_back(startServer(QStringLiteral("server-0"), m_uri));
        m_postgres.headers = signIn(port(0));
        capture();
        m_servers.push_back(startServer(QStringLiteral("server-1"), m_uri));
        m_proxy = std::make_unique<testing::NginxChain>(port(0), port(1), testing::NginxChain::Listen::Plain);
        if (!m_proxy->failure().isEmpty())
            throw std::runtime_error(m_proxy->failure().toStdString());
        // The embedded server serves the data folder the backend wrote its SQLite file into.
        const QString embedded = QStringLiteral("embedded");
        m_embedded = seed(m_folder.filePath(embedded), {});
        m_embeddedServer = startServer(embedded, {});
        m_embedded.headers = signIn(m_embeddedServer->port());
    }

    quint16 port(int server) const { return m_servers.at(std::size_t(server))->port(); }
    quint16 proxyPort() const { return m_proxy->port(); }
    quint16 embeddedPort() const { return m_embeddedServer->port(); }
    const Shop &onPostgres() const { return m_postgres; }
    const Shop &embedded() const { return m_embedded; }
    QByteArray request(Request request, const Shop &shop) const
    {
        switch (request) {
        case Request::Get:
            return bench::getRequest(shop.documents + '/' + shop.middleId, shop.headers);
        case Request::Page:
            return page(shop, bench::JobListPage::OneStatus);
        case Request::Search:
            return page(shop, bench::JobListPage::SearchDevice);
        case Request::Contains:
            return page(shop, bench::JobListPage::SearchName);
        case Request::Create:
            return bench::postRequest(shop.documents, shop.headers, createBody("unique()"));
        }
        return {};
    }
    const std::vector<bench::LoggedStatement> &statements(Request request) const
    {
        return m_captured[std::size_t(request)];
    }
    // A reference connection of its own, replaying the request's statements.
    std::unique_ptr<bench::RawPostgres> reference(Request request) const
    {
        auto raw = std::make_unique<bench::RawPostgres>(m_uri.toUtf8(), statements(request));
        if (request == Request::Create)
            raw->renameEachTime(kCaptureId);
        return raw;
    }

private:
    QByteArray createBody(const std::string &id) const { return dumpJson(Json{{"documentId", id}, {"data", m_job}}); }
    static QByteArray page(const Shop &shop, bench::JobListPage page)
    {
        return bench::getRequest(shop.documents + bench::jobListQuery(page), shop.headers);
    }
    static QByteArray signIn(quint16 port)
    {
        return bench::sessionHeaders(bench::sessionOf(port, bench::kProject, kEmail, kPassword));
    }

    // The jobs, written in slices by a backend in this process that is gone before the programs start; on the
    // database `uri`, or without one into the SQLite file of the data folder `folder`.
    Shop seed(const QString &folder, const QString &uri)
    {
        Shop made;
        server::CorvalindServer backend(folder, uri);
        const server::ShopInfo shop = backend.provisioning().createShop(
            QStringLiteral("Bench"), QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
        server::DocumentStorage &store = backend.storage();
        const server::DatabaseInfo database = *store.database(shop.databaseId.toStdString());
        const server::Collection &collection = *store.collection(database, bench::kJobsCollection);
        std::vector<Json> jobs;
        std::vector<server::NewDocument> slice;
        for (int first = 0; first < kJobCount; first += kSlice) {
            jobs.clear();
            slice.clear();
            for (int i = first; i < std::min(kJobCount, first + kSlice); ++i)
                jobs.push_back(bench::jobListJob(collection, i));
            for (const Json &job : jobs) {
                const QString id = server::DocumentStore::uniqueId();
                if (made.middleId.isEmpty() && int(slice.size()) + first >= kJobCount / 2)
                    made.middleId = id.toUtf8();
                slice.push_back({id, &job, nullptr});
            }
            store.createMany(database, collection, slice, Json::array());
        }
        m_job = bench::fullJob(collection, 7);
        made.documents = "/v1/databases/" + shop.databaseId.toUtf8() + "/collections/" + bench::kJobsCollection +
            "/documents";
        return made;
    }

    // A program on the database `uri`, or without one on the SQLite file of its data folder.
    std::unique_ptr<testing::ServerProcess> startServer(const QString &folderName, const QString &uri) const
    {
        QStringList arguments{QStringLiteral("--data"),
                              m_folder.filePath(folderName),
                              QStringLiteral("--port"),
                              QStringLiteral("0"),
                              QStringLiteral("--max-connections"),
                              QStringLiteral("256"),
                              QStringLiteral("--max-connections-per-address"),
                              QStringLiteral("256")};
        if (!uri.isEmpty())
            arguments << QStringLiteral("--database") << uri;
        return std::make_unique<testing::ServerProcess>(QStringLiteral(CORVALIND_SERVER_EXE), arguments,
                                                        QProcess::ForwardedErrorChannel);
    }

    // What the program's connection that read or wrote the jobs ran for each request, its caches warm.
    void capture()
    {
        const QString table = jobsTable();
        bench::HttpConnection connection(port(0));
        for (const Request kind : kRequests)
            for (int warm = 0; warm < 3; ++warm)
                connection.exchange(request(kind, m_postgres));
        server::PgDatabase control(m_cluster->uriOf(QStringLiteral("postgres")));
        logStatements(control, true);
        for (const Request kind : kRequests) {
            const qint64 before = QFile(m_cluster->logFile()).size();
            const QByteArray sent = kind == Request::Create
                ? bench::postRequest(m_postgres.documents, m_postgres.headers, createBody(kCaptureId))
                : request(kind, m_postgres);
            const int status = connection.exchange(sent);
            if (status < 200 || status >= 300)
                throw std::runtime_error(std::string("the request to capture failed: ") + nameOf(kind));
            QThread::msleep(200); // the log is written by the backends themselves, a moment after their answer
            m_captured[std::size_t(kind)] = statementsTouching(readFrom(m_cluster->logFile(), before), table);
            if (m_captured[std::size_t(kind)].empty())
                throw std::runtime_error(std::string("no statements seen for ") + nameOf(kind));
            if (qEnvironmentVariableIsSet("CORVALIND_BENCH_SHOW_SQL"))
                for (const bench::LoggedStatement &statement : m_captured[std::size_t(kind)])
                    std::fprintf(stderr, "%s: %s\n", nameOf(kind), statement.sql.c_str());
        }
        logStatements(control, false);
    }

    // The statements of the connections that named `table` in the log's slice.
    static std::vector<bench::LoggedStatement> statementsTouching(const QByteArray &log, const QString &table)
    {
        std::vector<bench::LoggedStatement> kept;
        for (const QByteArray &pid : bench::processesOf(log)) {
            std::vector<bench::LoggedStatement> statements = bench::statementsOfProcess(log, pid);
            const bool touches = std::any_of(statements.begin(), statements.end(), [&](const auto &statement) {
                return QString::fromStdString(statement.sql).contains(table);
            });
            if (touches)
                kept.insert(kept.end(), statements.begin(), statements.end());
        }
        return kept;
    }

    QString jobsTable() const
    {
        server::PgDatabase db(m_uri);
        const server::PgResult name = db.query("SELECT table_name FROM collection_tables WHERE collection_id = $1",
                                               {QString::fromLatin1(bench::kJobsCollection)});
        if (name.rows() != 1)
            throw std::runtime_error("the jobs' table was not found");
        return name.text(0, 0);
    }

    testing::PostgresCluster *m_cluster = nullptr;
    QTemporaryDir m_folder;
    QString m_uri;
    Json m_job;
    Shop m_postgres;
    Shop m_embedded;
    std::vector<std::unique_ptr<testing::ServerProcess>> m_servers;
    std::unique_ptr<testing::NginxChain> m_proxy;
    std::unique_ptr<testing::ServerProcess> m_embeddedServer;
    std::array<std::vector<bench::LoggedStatement>, kRequests.size()> m_captured;
};

std::unique_ptr<Chain> &theChain()
{
    static std::unique_ptr<Chain> made;
    return made;
}

// Answers per second over one slice from `connections` clients spread over the servers `ports`.
double answersPerSecond(const std::vector<quint16> &ports, const QByteArray &request, int connections)
{
    std::vector<bench::LoadResult> results(ports.size());
    std::vector<std::thread> clients;
    for (std::size_t i = 0; i < ports.size(); ++i)
        clients.emplace_back(
            [&, i] { results[i] = bench::runLoad(ports[i], request, connections / int(ports.size()), kSliceSeconds); });
    for (std::thread &client : clients)
        client.join();
    double rate = 0;
    for (const bench::LoadResult &result : results) {
        if (result.failures > 0)
            throw std::runtime_error(std::to_string(result.failures) + " requests failed");
        rate += result.requestsPerSecond;
    }
    return rate;
}

// Replays per second over one slice, one reference connection per thread.
double replaysPerSecond(std::vector<std::unique_ptr<bench::RawPostgres>> &references)
{
    std::atomic<qint64> count = 0;
    std::vector<std::thread> threads;
    for (auto &reference : references)
        threads.emplace_back([&] {
            const auto start = std::chrono::steady_clock::now();
            while (secondsSince(start) < kSliceSeconds) {
                reference->replay();
                ++count;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    return double(count) / kSliceSeconds;
}

// A ratio of one round of benchmarks under its row's and column's name, for the table at the end.
void ratio(benchmark::State &state, const std::string &row, const char *column, double value)
{
    state.counters[column] = value;
    bench::record(row + ' ' + column, value);
}

// One request kind at `connections`: one program, two, two behind the proxy, the embedded server and the request's
// statements replayed, round by round. One connection reaches one program: two are not asked then.
void requestOnEachSide(benchmark::State &state)
{
    guarded(state, [&] {
        Chain &chain = *theChain();
        const Request kind = kRequests[std::size_t(state.range(0))];
        const int connections = int(state.range(1));
        std::vector<std::unique_ptr<bench::RawPostgres>> references;
        for (int i = 0; i < referenceConnections(connections); ++i)
            references.push_back(chain.reference(kind));
        const QByteArray onPostgres = chain.request(kind, chain.onPostgres());
        const QByteArray embedded = chain.request(kind, chain.embedded());
        std::vector<std::function<double()>> sides{
            [&] { return answersPerSecond({chain.port(0)}, onPostgres, connections); },
            [&] { return answersPerSecond({chain.proxyPort()}, onPostgres, connections); },
            [&] { return answersPerSecond({chain.embeddedPort()}, embedded, connections); },
            [&] { return replaysPerSecond(references); }};
        if (connections > 1)
            sides.push_back([&] { return answersPerSecond({chain.port(0), chain.port(1)}, onPostgres, connections); });
        const std::vector<double> rates = interleave(state, sides);
        const std::string row = std::string(nameOf(kind)) + ' ' + std::to_string(connections);
        state.counters["server_per_s"] = rates[0];
        state.counters["sql_connections"] = referenceConnections(connections);
        state.counters["statements"] = double(chain.statements(kind).size());
        ratio(state, row, kServerVsSql, rates[0] / rates[3]);
        ratio(state, row, kProxyVsOne, rates[1] / rates[0]);
        ratio(state, row, kPostgresVsEmbedded, rates[0] / rates[2]);
        if (connections > 1)
            ratio(state, row, kTwoVsOne, rates[4] / rates[0]);
        state.SetLabel(row);
    });
}

// The medians of every round's ratios, a row per request kind and connections; "-" where a column was not asked.
void printRatios()
{
    std::printf("\nAnswers per second as ratios, medians (jobs %d, load average %.1f):\n", kJobCount,
                bench::loadAverage());
    const std::array columns{kServerVsSql, kTwoVsOne, kProxyVsOne, kPostgresVsEmbedded};
    std::printf("%-12s", "request");
    for (const char *column : columns)
        std::printf(" %14s", column);
    std::printf("\n");
    for (const Request kind : kRequests)
        for (const int connections : kConnections) {
            const std::string row = std::string(nameOf(kind)) + ' ' + std::to_string(connections);
            std::printf("%-12s", row.c_str());
            for (const char *column : columns) {
                const double value = median(row + ' ' + column);
                if (std::isnan(value))
                    std::printf(" %14s", "-");
                else
                    std::printf(" %14.3g", value);
            }
            std::printf("\n");
        }
}

void arguments(benchmark::internal::Benchmark *benchmark)
{
    for (std::size_t kind = 0; kind < kRequests.size(); ++kind)
        for (const int connections : kConnections)
            benchmark->Args({qint64(kind), connections});
}

} // namespace

BENCHMARK(requestOnEachSide)->Apply(arguments)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    try {
        theChain() = std::make_unique<Chain>();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "server_chain_bench: %s\n", error.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    printRatios();
    benchmark::Shutdown();
    theChain().reset();
    testing::PostgresCluster::stopShared();
    return 0;
}
