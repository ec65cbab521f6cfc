// The chain's speed on PostgreSQL: a read of one job, a page of the job list, a one-word search and a create, sent
// to corvalind-server programs on a throwaway PostgreSQL cluster (Debian's postgresql-15) at 1 and 16 connections,
// one program and two sharing the database. Each is measured against the same SQL replayed through libpq alone:
// the statements the server's connection ran for that request, as the database's own statement log names them
// with their values, prepared once and run again on as many connections, round by round.
//
// The shop's jobs are written once by a backend in this process (CORVALIND_BENCH_JOBS, default 100,000). The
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
#include "support/postgres_cluster.h"
#include "support/server_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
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

enum class Request { Get, Page, Search, Create };
constexpr std::array kRequests{Request::Get, Request::Page, Request::Search, Request::Create};

const char *nameOf(Request request)
{
    switch (request) {
    case Request::Get:
        return "get";
    case Request::Page:
        return "page";
    case Request::Search:
        return "search";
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

// The shop on the cluster, the server programs and the references, made once for all benchmarks.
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
        seed();
        // As the database's own autovacuum does soon after a large write: the planner knows the tables, and an index
        // answers a count without visiting the rows.
        server::PgDatabase(m_uri).exec("VACUUM ANALYZE");
        m_servers.push_back(startServer(0));
        m_headers = bench::sessionHeaders(bench::sessionOf(port(0), bench::kProject, kEmail, kPassword));
        capture();
        m_servers.push_back(startServer(1));
    }

    quint16 port(int server) const { return m_servers.at(std::size_t(server))->port(); }
    QByteArray request(Request request) const
    {
        switch (request) {
        case Request::Get:
            return bench::getRequest(m_documents + '/' + m_middleId, m_headers);
        case Request::Page:
            return bench::getRequest(m_documents + bench::jobListQuery(bench::JobListPage::OneStatus), m_headers);
        case Request::Search:
            return bench::getRequest(m_documents + bench::jobListQuery(bench::JobListPage::SearchName), m_headers);
        case Request::Create:
            return bench::postRequest(m_documents, m_headers, createBody("unique()"));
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

    // The jobs, written in slices by a backend in this process that is gone before the programs start.
    void seed()
    {
        server::CorvalindServer backend(m_folder.filePath(QStringLiteral("seed")), m_uri);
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
                if (m_middleId.isEmpty() && int(slice.size()) + first >= kJobCount / 2)
                    m_middleId = id.toUtf8();
                slice.push_back({id, &job, nullptr});
            }
            store.createMany(database, collection, slice, Json::array());
        }
        m_job = bench::fullJob(collection, 7);
        m_documents = "/v1/databases/" + shop.databaseId.toUtf8() + "/collections/" + bench::kJobsCollection +
            "/documents";
    }

    std::unique_ptr<testing::ServerProcess> startServer(int number)
    {
        const QString folder = m_folder.filePath(QStringLiteral("server-%1").arg(number));
        return std::make_unique<testing::ServerProcess>(
            QStringLiteral(CORVALIND_SERVER_EXE),
            QStringList{QStringLiteral("--data"), folder, QStringLiteral("--database"), m_uri, QStringLiteral("--port"),
                        QStringLiteral("0"), QStringLiteral("--max-connections"), QStringLiteral("256"),
                        QStringLiteral("--max-connections-per-address"), QStringLiteral("256")},
            QProcess::ForwardedErrorChannel);
    }

    // What the program's connection that read or wrote the jobs ran for each request, its caches warm.
    void capture()
    {
        const QString table = jobsTable();
        bench::HttpConnection connection(port(0));
        for (const Request kind : kRequests)
            for (int warm = 0; warm < 3; ++warm)
                connection.exchange(request(kind));
        server::PgDatabase control(m_cluster->uriOf(QStringLiteral("postgres")));
        logStatements(control, true);
        for (const Request kind : kRequests) {
            const qint64 before = QFile(m_cluster->logFile()).size();
            const QByteArray sent = kind == Request::Create
                ? bench::postRequest(m_documents, m_headers, createBody(kCaptureId))
                : request(kind);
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
    QByteArray m_documents;
    QByteArray m_middleId;
    QByteArray m_headers;
    std::vector<std::unique_ptr<testing::ServerProcess>> m_servers;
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

// One request kind at `connections` over `servers` programs, against its statements replayed on as many
// connections.
void requestVsItsSql(benchmark::State &state)
{
    guarded(state, [&] {
        Chain &chain = *theChain();
        const Request kind = kRequests[std::size_t(state.range(0))];
        const int connections = int(state.range(1));
        const int servers = int(state.range(2));
        std::vector<quint16> ports;
        for (int i = 0; i < servers; ++i)
            ports.push_back(chain.port(i));
        std::vector<std::unique_ptr<bench::RawPostgres>> references;
        for (int i = 0; i < connections; ++i)
            references.push_back(chain.reference(kind));
        const QByteArray request = chain.request(kind);
        const std::vector<double> rates = interleave(state,
                                                     {[&] { return answersPerSecond(ports, request, connections); },
                                                      [&] { return replaysPerSecond(references); }});
        const std::string name = std::string(nameOf(kind)) + std::to_string(connections) +
            (servers == 2 ? "_two" : "") + "_vs_sql";
        state.counters["server_per_s"] = rates[0];
        state.counters["sql_per_s"] = rates[1];
        state.counters["server_vs_sql"] = rates[0] / rates[1];
        state.counters["statements"] = double(chain.statements(kind).size());
        state.SetLabel(name);
        bench::record(name, rates[0] / rates[1]);
    });
}

void ratios(benchmark::State &state)
{
    for (auto _ : state) { }
    for (const auto &[name, values] : bench::repetitions())
        state.counters[name] = median(values);
    state.counters["load_average"] = bench::loadAverage();
}

void arguments(benchmark::internal::Benchmark *benchmark)
{
    for (std::size_t kind = 0; kind < kRequests.size(); ++kind) {
        benchmark->Args({qint64(kind), 1, 1});
        benchmark->Args({qint64(kind), 16, 1});
        benchmark->Args({qint64(kind), 16, 2});
    }
}

} // namespace

BENCHMARK(requestVsItsSql)->Apply(arguments)->Iterations(kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(ratios)->Iterations(1);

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
    benchmark::Shutdown();
    theChain().reset();
    testing::PostgresCluster::stopShared();
    return 0;
}
