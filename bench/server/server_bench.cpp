// The local backend measured the way a client waits for it, on 100,000 jobs with all their keys. This program is
// only the load client (blocking sockets on threads of its own); the server executable runs in a process of its
// own and sleeps in exec() between requests, as it does in a shop. Every reference does the same work in the same
// run, and targets and references take turns round by round, so a change of the machine's load meets both:
// - GET of one job at one connection against the statements the server ran for it, replayed on raw SQLite, and
//   the minimal server answering the same body beside it (the floor of that ratio on this machine's transport);
// - GET of one job at 1, 16 and 64 connections against a minimal QHttpServer (a process of its own too)
//   answering the same body;
// - a page of 25 found jobs against the statements the server ran for it;
// - a create at 1, 16 and 64 connections against the server's own INSERT of a create (same text, same values
//   bound) as a transaction of its own on raw SQLite, and against the minimal server running that transaction
//   per request (the floor of a create over HTTP here).
// The statements are captured from a backend in this process before the server program takes the store over; the
// raw connections are set up as the server's own of the same kind. Each benchmark prints its ratios; the last one
// prints those with a target side by side, with the load average.
//
// CORVALIND_BENCH_JOBS overrides the job count for a quick look.

#include "job_documents.h"
#include "load_client.h"
#include "raw_sqlite.h"
#include "server/server_app.h"
#include "server/services/provisioning.h"
#include "statement_capture.h"
#include "support/bench_figures.h"
#include "support/server_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace corvalind;

namespace {

const int kJobCount = qEnvironmentVariableIsSet("CORVALIND_BENCH_JOBS")
    ? qEnvironmentVariableIntValue("CORVALIND_BENCH_JOBS")
    : 100000;
constexpr int kRounds = 7;
constexpr double kSliceSeconds = 0.5; // of load per side and round
constexpr int kExchangesPerRound = 200; // one job at one connection
constexpr int kPagesPerRound = 10;
constexpr const char *kEmail = "bench@example.com";
constexpr const char *kPassword = "bench-pass";
const std::vector<std::string> kSearchKeys{"number", "modell", "storage", "customer", "status", "imei"};
const std::vector<std::string> kWords{"iphone", "müller"};

using bench::guarded;
using bench::interleave;
using bench::median;
using bench::record;
using bench::secondsSince;

QByteArray signIn(quint16 port) { return bench::sessionOf(port, bench::kProject, kEmail, kPassword); }

// The first INSERT of `statements` that wrote the document `id`; empty when there is none.
std::string insertOf(const std::vector<std::string> &statements, const std::string &id)
{
    for (const std::string &sql : statements) {
        const std::size_t open = sql.find(" VALUES (");
        if (sql.rfind("INSERT", 0) != 0 || open == std::string::npos)
            continue;
        const std::vector<bench::Literal> values = bench::literalsOf(sql, open + 8);
        if (!values.empty() && values.front().text == id)
            return sql;
    }
    return {};
}

// What the server ran on the jobs table (and its search table) for each kind of request.
struct Captured
{
    std::vector<std::string> page;
    std::vector<std::string> get;
    std::string insert;
    std::size_t createStatements = 0; // all the server ran for one create, its transaction's own included
};

// The store, the two server programs and the raw connections, made once for all benchmarks.
class Bench
{
public:
    Bench()
    {
        if (!m_folder.isValid())
            throw std::runtime_error("no temporary folder");
        const Captured captured = seedAndCapture();
        m_server = std::make_unique<testing::ServerProcess>(
            QStringLiteral(CORVALIND_SERVER_EXE),
            QStringList{QStringLiteral("--data"), m_folder.path(), QStringLiteral("--port"), QStringLiteral("0"),
                        QStringLiteral("--max-connections"), QStringLiteral("256"),
                        QStringLiteral("--max-connections-per-address"), QStringLiteral("256")},
            QProcess::ForwardedErrorChannel);
        m_headers = bench::sessionHeaders(signIn(m_server->port()));
        startMinimal(captured.insert);
        m_createStatements = captured.createStatements;
        m_reader = bench::openLikeServer(storeFile().toStdString(), server::SqliteDatabase::Mode::Reader);
        m_writer = std::make_unique<bench::RawWriter>(storeFile().toStdString());
        m_pageSql = bench::prepareAll(m_reader, captured.page);
        m_getSql = bench::prepareAll(m_reader, captured.get);
        m_insert = std::make_unique<bench::RawInsert>(m_writer->handle(), captured.insert, "raw-");
        if (!m_insert->error().empty())
            throw std::runtime_error("the server's INSERT cannot be replayed: " + m_insert->error());
    }
    ~Bench()
    {
        m_insert.reset();
        for (sqlite3_stmt *statement : m_pageSql)
            sqlite3_finalize(statement);
        for (sqlite3_stmt *statement : m_getSql)
            sqlite3_finalize(statement);
        sqlite3_close(m_reader);
        m_writer.reset();
    }
    Bench(const Bench &) = delete;
    Bench &operator=(const Bench &) = delete;

    quint16 serverPort() const { return m_server->port(); }
    quint16 minimalPort() const { return m_minimal->port(); }
    qint64 serverProcess() const { return m_server->processId(); }
    qint64 minimalProcess() const { return m_minimal->processId(); }
    std::size_t createStatements() const { return m_createStatements; }
    QByteArray getRequest() const { return bench::getRequest(m_oneJob, m_headers); }
    QByteArray pageRequest() const { return bench::getRequest(pageTarget(), m_headers); }
    // The body of a create of a full job under a new id.
    QByteArray newJobBody() const { return createBody(QStringLiteral("unique()")); }
    QByteArray createRequest() const { return bench::postRequest(m_documents, m_headers, newJobBody()); }
    const std::vector<sqlite3_stmt *> &getSql() const { return m_getSql; }
    const std::vector<sqlite3_stmt *> &pageSql() const { return m_pageSql; }
    bench::RawInsert &rawInsert() { return *m_insert; }
    qsizetype documentBytes() const { return m_documentBytes; }

private:
    QString storeFile() const { return m_folder.filePath(QStringLiteral("corvalind.sqlite")); }

    QByteArray createBody(const QString &id) const
    {
        return dumpJson(Json{{"documentId", id.toStdString()}, {"data", m_job}});
    }

    QByteArray pageTarget() const
    {
        Json terms = Json::array();
        for (const auto &word : kWords) {
            Json alternatives = Json::array();
            for (const auto &key : kSearchKeys)
                alternatives.push_back(Json{{"method", "contains"}, {"attribute", key}, {"values", {word}}});
            terms.push_back(Json{{"method", "or"}, {"values", alternatives}});
        }
        const std::vector<Json> queries{
            Json{{"method", "limit"}, {"values", {25}}}, Json{{"method", "offset"}, {"values", {0}}},
            Json{{"method", "orderDesc"}, {"attribute", "number"}}, Json{{"method", "and"}, {"values", terms}}};
        QByteArray target = m_documents;
        for (std::size_t i = 0; i < queries.size(); ++i)
            target += (i == 0 ? "?" : "&") + QByteArray("queries%5B") + QByteArray::number(qulonglong(i)) +
                "%5D=" + dumpJson(queries[i]).toPercentEncoding();
        return target;
    }

    // Seeds the jobs with a backend in this process and records what it runs for each request; the backend is
    // gone when this returns, so the server program has the store to itself.
    Captured seedAndCapture()
    {
        server::CorvalindServer backend(m_folder.path());
        const server::ShopInfo shop = backend.provisioning().createShop(
            QStringLiteral("Bench"), QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
        auto &store = backend.documents();
        const auto database = *store.database(shop.databaseId.toStdString());
        const server::Collection &collection = *store.collection(database, bench::kJobsCollection);
        QString middleId;
        backend.database().transaction([&] {
            for (int i = 0; i < kJobCount; ++i) {
                const QString id = server::DocumentStore::uniqueId();
                if (i == kJobCount / 2)
                    middleId = id;
                store.create(database, collection, id, bench::fullJob(collection, i), Json::array());
            }
        });
        m_job = bench::fullJob(collection, 7);
        m_documents = "/v1/databases/" + shop.databaseId.toUtf8() + "/collections/" + bench::kJobsCollection +
            "/documents";
        m_oneJob = m_documents + '/' + middleId.toUtf8();
        auto name = backend.database().prepare(
            "SELECT table_name FROM collection_tables WHERE database_id = ? AND collection_id = ?");
        name.bindAll({shop.databaseId, QLatin1String(bench::kJobsCollection)});
        name.step();
        m_table = name.text(0).toStdString();

        const quint16 port = backend.listen();
        QByteArray session;
        bench::besideTheBackend([&] { session = signIn(port); });
        const QByteArray headers = bench::sessionHeaders(session);
        Captured captured;
        captured.page = bench::statementsOf(port, bench::getRequest(pageTarget(), headers), m_table);
        captured.get = bench::statementsOf(port, bench::getRequest(m_oneJob, headers), m_table);
        const QString captureId = QStringLiteral("capture");
        const bench::CapturedExchange create = bench::captureExchange(
            port, bench::postRequest(m_documents, headers, createBody(captureId)),
            [](const std::string &) { return true; });
        if (create.status != 201)
            throw std::runtime_error("a create to capture failed with " + std::to_string(create.status));
        captured.insert = insertOf(create.statements, captureId.toStdString());
        captured.createStatements = create.statements.size();
        if (captured.page.empty() || captured.get.empty() || captured.insert.empty())
            throw std::runtime_error("the server's statements were not seen");
        return captured;
    }

    // The minimal server answers what the server answers for a GET and for a create.
    void startMinimal(const std::string &insert)
    {
        bench::HttpConnection connection(m_server->port());
        QByteArray document;
        QByteArray created;
        if (connection.exchange(getRequest(), &document) != 200 ||
            connection.exchange(createRequest(), &created) != 201)
            throw std::runtime_error("the server does not answer");
        m_documentBytes = document.size();
        const QString documentFile = m_folder.filePath(QStringLiteral("minimal-document.json"));
        const QString createdFile = m_folder.filePath(QStringLiteral("minimal-created.json"));
        const QString insertFile = m_folder.filePath(QStringLiteral("minimal-insert.sql"));
        bench::writeFile(documentFile, document);
        bench::writeFile(createdFile, created);
        bench::writeFile(insertFile, QByteArray::fromStdString(insert));
        m_minimal = std::make_unique<testing::ServerProcess>(
            QStringLiteral(CORVALIND_MINIMAL_SERVER_EXE),
            QStringList{documentFile, createdFile, storeFile(), insertFile}, QProcess::ForwardedErrorChannel);
    }

    QTemporaryDir m_folder;
    Json m_job;
    QByteArray m_documents;
    QByteArray m_oneJob;
    std::string m_table;
    QByteArray m_headers;
    qsizetype m_documentBytes = 0;
    std::size_t m_createStatements = 0;
    std::unique_ptr<testing::ServerProcess> m_server;
    std::unique_ptr<testing::ServerProcess> m_minimal;
    sqlite3 *m_reader = nullptr; // the reads replayed as a reader connection of the server runs them
    std::unique_ptr<bench::RawWriter> m_writer; // the create's INSERT as the writer connection runs it
    std::vector<sqlite3_stmt *> m_pageSql;
    std::vector<sqlite3_stmt *> m_getSql;
    std::unique_ptr<bench::RawInsert> m_insert;
};

// Made by main() before the benchmarks run.
std::unique_ptr<Bench> &theBench()
{
    static std::unique_ptr<Bench> made;
    return made;
}

// Microseconds per exchange of `request` on `connection`, over `count` in a row; throws when one fails.
double microsecondsPerExchange(bench::HttpConnection &connection, const QByteArray &request, int count)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const int status = connection.exchange(request);
        if (status < 200 || status >= 300)
            throw std::runtime_error("a request failed with " + std::to_string(status));
    }
    return 1e6 * secondsSince(start) / count;
}

double microsecondsPerReplay(const std::vector<sqlite3_stmt *> &statements, int count)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        bench::replay(statements);
    return 1e6 * secondsSince(start) / count;
}

// Answers per second over one slice; throws when a request failed.
double answersPerSecond(quint16 port, const QByteArray &request, int connections)
{
    const bench::LoadResult load = bench::runLoad(port, request, connections, kSliceSeconds);
    if (load.failures > 0)
        throw std::runtime_error(std::to_string(load.failures) + " requests failed");
    return load.requestsPerSecond;
}

// Answers per second over one slice as answersPerSecond() gives them; adds the CPU time the program `pid` spent
// per answer (all its threads, its log copier's included) in microseconds to `cpu`.
double answersPerSecondWithCpu(quint16 port, qint64 pid, const QByteArray &request, int connections,
                               std::vector<double> &cpu)
{
    const double before = bench::processCpuSeconds(pid);
    const double rate = answersPerSecond(port, request, connections);
    cpu.push_back(1e6 * (bench::processCpuSeconds(pid) - before) / (rate * kSliceSeconds));
    return rate;
}

double rawCreatesPerSecond(bench::RawInsert &insert)
{
    const auto start = std::chrono::steady_clock::now();
    qint64 count = 0;
    while (secondsSince(start) < kSliceSeconds) {
        if (!insert.run())
            throw std::runtime_error("the raw create failed: " + insert.error());
        ++count;
    }
    return double(count) / secondsSince(start);
}

// `request` on one connection against the statements the server ran for it, `perRound` of each per round;
// microseconds per request of each, the server's first.
std::vector<double> requestVsItsSql(benchmark::State &state, const QByteArray &request,
                                    const std::vector<sqlite3_stmt *> &statements, int perRound)
{
    bench::HttpConnection connection(theBench()->serverPort());
    return interleave(state,
                      {[&] { return microsecondsPerExchange(connection, request, perRound); },
                       [&] { return microsecondsPerReplay(statements, perRound); }});
}

void getOneVsItsSql(benchmark::State &state)
{
    guarded(state, [&] {
        Bench &b = *theBench();
        bench::HttpConnection connection(b.serverPort());
        bench::HttpConnection minimal(b.minimalPort());
        const QByteArray minimalGet = bench::getRequest("/doc", {});
        const std::vector<double> us = interleave(
            state,
            {[&] { return microsecondsPerExchange(connection, b.getRequest(), kExchangesPerRound); },
             [&] { return microsecondsPerReplay(b.getSql(), kExchangesPerRound); },
             [&] { return microsecondsPerExchange(minimal, minimalGet, kExchangesPerRound); }});
        state.counters["server_us"] = us[0];
        state.counters["sql_us"] = us[1];
        state.counters["server_vs_sql"] = us[0] / us[1];
        // The minimal server answering the same document: the ratio no server reaches over this machine's transport.
        state.counters["floor_vs_sql"] = us[2] / us[1];
        state.counters["body_kb"] = double(b.documentBytes()) / 1024;
        state.counters["statements"] = double(b.getSql().size());
        record("get1_vs_sql", us[0] / us[1]);
    });
}

void getOneVsMinimal(benchmark::State &state)
{
    guarded(state, [&] {
        Bench &b = *theBench();
        const int connections = int(state.range(0));
        const QByteArray request = b.getRequest();
        const QByteArray minimalRequest = bench::getRequest("/doc", {});
        const std::vector<double> rates = interleave(
            state,
            {[&] { return answersPerSecond(b.serverPort(), request, connections); },
             [&] { return answersPerSecond(b.minimalPort(), minimalRequest, connections); }});
        state.counters["server_per_s"] = rates[0];
        state.counters["minimal_per_s"] = rates[1];
        state.counters["server_vs_minimal"] = rates[0] / rates[1];
        record("get" + std::to_string(connections), rates[0]);
        record("get" + std::to_string(connections) + "_vs_minimal", rates[0] / rates[1]);
    });
}

void searchPageVsItsSql(benchmark::State &state)
{
    guarded(state, [&] {
        Bench &b = *theBench();
        const std::vector<double> us = requestVsItsSql(state, b.pageRequest(), b.pageSql(), kPagesPerRound);
        state.counters["server_ms"] = us[0] / 1000;
        state.counters["sql_ms"] = us[1] / 1000;
        state.counters["statements"] = double(b.pageSql().size());
        state.counters["server_vs_sql"] = us[0] / us[1];
        record("page_vs_sql", us[0] / us[1]);
    });
}

// At one connection the minimal server also answers a create without the transaction: the exchange alone.
void createVsRaw(benchmark::State &state)
{
    guarded(state, [&] {
        Bench &b = *theBench();
        const int connections = int(state.range(0));
        const QByteArray request = b.createRequest();
        // The same body to read, though the minimal server looks at none of it.
        const QByteArray minimalCreate = bench::postRequest("/create", {}, b.newJobBody());
        const QByteArray minimalExchange = bench::postRequest("/doc", {}, b.newJobBody());
        std::vector<double> serverCpu;
        std::vector<double> minimalCpu;
        std::vector<std::function<double()>> sides{
            [&] { return answersPerSecondWithCpu(b.serverPort(), b.serverProcess(), request, connections, serverCpu); },
            [&] { return rawCreatesPerSecond(b.rawInsert()); },
            [&] {
                return answersPerSecondWithCpu(b.minimalPort(), b.minimalProcess(), minimalCreate, connections,
                                               minimalCpu);
            }};
        if (connections == 1)
            sides.emplace_back([&] { return answersPerSecond(b.minimalPort(), minimalExchange, 1); });
        const std::vector<double> rates = interleave(state, sides);
        const std::string name = "create" + std::to_string(connections);
        state.counters["server_per_s"] = rates[0];
        state.counters["raw_per_s"] = rates[1];
        state.counters["minimal_per_s"] = rates[2];
        state.counters["server_vs_raw"] = rates[0] / rates[1];
        // The most any server reaches over this stack, and how near the server comes to it.
        state.counters["minimal_vs_raw"] = rates[2] / rates[1];
        state.counters["server_vs_minimal"] = rates[0] / rates[2];
        // What each program's CPU spends on one create, and how many statements the server runs for it.
        state.counters["server_cpu_us"] = median(serverCpu);
        state.counters["minimal_cpu_us"] = median(minimalCpu);
        state.counters["statements"] = double(b.createStatements());
        record(name + "_vs_raw", rates[0] / rates[1]);
        record(name + "_vs_minimal", rates[0] / rates[2]);
        if (connections == 1) {
            // raw ÷ (raw + the exchange alone) bounds server_vs_raw even for a transaction that cost no more
            // inside a server than outside.
            const double rawSeconds = 1 / rates[1];
            state.counters["bound_vs_raw"] = rawSeconds / (rawSeconds + 1 / rates[3]);
        }
    });
}

// Targets: get1_vs_sql <= 4, get16_vs_minimal >= 0.5, create1_vs_minimal >= 0.9 (create1_vs_raw beside it).
void ratios(benchmark::State &state)
{
    for (auto _ : state) { }
    for (const char *name :
         {"get1_vs_sql", "get1_vs_minimal", "get16_vs_minimal", "get64_vs_minimal", "page_vs_sql", "create1_vs_raw",
          "create1_vs_minimal", "create16_vs_raw", "create16_vs_minimal", "create64_vs_raw", "create64_vs_minimal"})
        state.counters[name] = median(name);
    state.counters["get16_vs_get1"] = median("get16") / median("get1");
    state.counters["load_average"] = bench::loadAverage();
}

} // namespace

// Fixed counts: an iteration is a round of every side.
BENCHMARK(getOneVsItsSql)->Iterations(kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(getOneVsMinimal)->Arg(1)->Arg(16)->Arg(64)->Iterations(kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(searchPageVsItsSql)->Iterations(kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(createVsRaw)->Arg(1)->Arg(16)->Arg(64)->Iterations(kRounds)->Unit(benchmark::kMillisecond);
BENCHMARK(ratios)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    try {
        theBench() = std::make_unique<Bench>();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "server_bench: %s\n", error.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theBench().reset();
    return 0;
}
