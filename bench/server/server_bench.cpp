// The local backend against references measured in the same run, on 100,000 jobs with all their keys:
// - a page of 25 found jobs through HTTP against the very statements the server ran for it, replayed on raw SQLite;
// - GET of one job at 1, 16 and 64 connections against a minimal QHttpServer answering a body of the same size;
// - a job created through HTTP against the same INSERT (same text, same values bound) in its own transaction on
//   raw SQLite, and against the minimal QHttpServer running that same transaction per request (the floor of a
//   create over HTTP here).
// The raw connections are set up as the server's own of the same kind (reader or writer), so both sides do the
// same work. The last benchmark prints the ratios of the medians of all repetitions.

#include "job_documents.h"
#include "load_client.h"
#include "minimal_http_server.h"
#include "server/server_app.h"
#include "support/bench_figures.h"
#include "support/test_server.h"

#include <QCoreApplication>
#include <QMutex>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

using namespace corvalind;

namespace {

// CORVALIND_BENCH_JOBS overrides the count for a quick look.
const int kJobCount = qEnvironmentVariableIsSet("CORVALIND_BENCH_JOBS")
    ? qEnvironmentVariableIntValue("CORVALIND_BENCH_JOBS")
    : 100000;
using bench::fullJob;
using bench::kJobsCollection;
using bench::kProject;
const std::vector<std::string> kSearchKeys{"number", "modell", "storage", "customer", "status", "imei"};
const std::vector<std::string> kWords{"iphone", "müller"};

using bench::median;
using bench::record;

void spin() { QCoreApplication::processEvents(QEventLoop::AllEvents, 1); }

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Fixture
{
    testing::TestServer server;
    testing::TestShop shop;
    const server::Collection *collection = nullptr;
    QByteArray headers;
    QByteArray documents;
    QByteArray oneJob;
    QString table;
    sqlite3 *rawReader = nullptr; // the page's statements replayed as a reader connection of the server runs them
    sqlite3 *rawWriter = nullptr; // the create's as the writer connection runs them

    Fixture()
    {
        shop = server.createShop(QStringLiteral("Bench"), QStringLiteral("bench@example.com"),
                                 QStringLiteral("bench-pass"));
        auto &store = server.backend().documents();
        const auto database = *store.database(shop.databaseId.toStdString());
        collection = store.collection(database, kJobsCollection);
        QString firstId;
        server.backend().database().transaction([&] {
            for (int i = 0; i < kJobCount; ++i) {
                const QString id = server::DocumentStore::uniqueId();
                if (i == kJobCount / 2)
                    firstId = id;
                store.create(database, *collection, id, fullJob(*collection, i), Json::array());
            }
        });
        documents = "/v1/databases/" + shop.databaseId.toUtf8() + "/collections/" + kJobsCollection + "/documents";
        oneJob = documents + '/' + firstId.toUtf8();
        headers = QByteArray("X-Appwrite-Project: ") + kProject + "\r\nX-Appwrite-Session: " + signIn() + "\r\n";
        auto name = server.backend().database().prepare(
            "SELECT table_name FROM collection_tables WHERE database_id = ? AND collection_id = ?");
        name.bindAll({shop.databaseId, QLatin1String(kJobsCollection)});
        name.step();
        table = name.text(0);
        rawReader = openRaw(server::SqliteDatabase::Mode::Reader);
        rawWriter = openRaw(server::SqliteDatabase::Mode::Writer);
    }

    // A connection of our own to the server's file, set up as the server sets up its connections of that kind.
    sqlite3 *openRaw(server::SqliteDatabase::Mode mode)
    {
        const QByteArray file = (server.dataFolder() + QStringLiteral("/corvalind.sqlite")).toUtf8();
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            qFatal("cannot open the store file: %s", sqlite3_errmsg(db));
        for (const char *setting : server::SqliteDatabase::settings(mode)) {
            if (sqlite3_exec(db, setting, nullptr, nullptr, nullptr) != SQLITE_OK)
                qFatal("%s failed: %s", setting, sqlite3_errmsg(db));
        }
        return db;
    }

    QByteArray signIn()
    {
        QByteArray session;
        bench::runBeside(
            [&] { session = bench::sessionOf(server.port(), kProject, "bench@example.com", "bench-pass"); }, spin);
        return session;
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
        QByteArray target = documents;
        for (std::size_t i = 0; i < queries.size(); ++i)
            target += (i == 0 ? "?" : "&") + QByteArray("queries%5B") + QByteArray::number(qulonglong(i)) +
                "%5D=" + dumpJson(queries[i]).toPercentEncoding();
        return target;
    }

    // Runs one request and returns what the server ran on the jobs table for it.
    std::vector<std::string> statementsOf(const QByteArray &request)
    {
        QMutex mutex;
        std::vector<std::string> statements;
        // The jobs table and its search index.
        const std::string marker = '"' + table.toStdString() + '"';
        const std::string searchMarker = '"' + table.toStdString() + "_search\"";
        server::setStatementObserver([&](const std::string &sql) {
            if (sql.find(marker) == std::string::npos && sql.find(searchMarker) == std::string::npos)
                return;
            QMutexLocker lock(&mutex);
            statements.push_back(sql);
        });
        int status = 0;
        QByteArray body;
        bench::runBeside([&] { status = bench::HttpConnection(server.port()).exchange(request, &body); }, spin);
        server::setStatementObserver(nullptr);
        if (status < 200 || status >= 300)
            qFatal("the request to replay failed with %d: %s", status, body.constData());
        return statements;
    }
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

// Steps every statement to its end and reads every column, as the server reads the rows it answers with.
qint64 replay(const std::vector<sqlite3_stmt *> &statements)
{
    qint64 bytes = 0;
    for (sqlite3_stmt *statement : statements) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                sqlite3_column_text(statement, column);
                bytes += sqlite3_column_bytes(statement, column);
            }
        }
        sqlite3_reset(statement);
    }
    return bytes;
}

void searchPageRawSqlite(benchmark::State &state)
{
    Fixture &f = fixture();
    std::vector<sqlite3_stmt *> statements;
    for (const std::string &sql : f.statementsOf(bench::getRequest(f.pageTarget(), f.headers))) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(f.rawReader, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(f.rawReader));
            return;
        }
        statements.push_back(statement);
    }
    state.counters["statements"] = double(statements.size());
    qint64 bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        bytes += replay(statements);
    record("page_raw", seconds(start) / double(state.iterations()));
    state.counters["bytes"] = double(bytes) / double(state.iterations());
    for (sqlite3_stmt *statement : statements)
        sqlite3_finalize(statement);
}

void searchPageServer(benchmark::State &state)
{
    const bool quickAck = state.range(0) != 0;
    Fixture &f = fixture();
    const QByteArray request = bench::getRequest(f.pageTarget(), f.headers);
    QByteArray body;
    bench::runBeside([&] { bench::HttpConnection(f.server.port()).exchange(request, &body); }, spin);
    state.counters["total"] = double(parseJson(body)["total"].get<qint64>());
    state.counters["page_kb"] = double(body.size()) / 1024;
    double elapsed = 0;
    qint64 rounds = 0;
    for (auto _ : state) {
        bench::runBeside(
            [&] {
                bench::HttpConnection connection(f.server.port(), quickAck);
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < 10; ++i)
                    connection.exchange(request);
                elapsed += seconds(start);
            },
            spin);
        rounds += 10;
    }
    record(quickAck ? "page_server_quickack" : "page_server", elapsed / double(rounds));
    state.counters["ms_per_page"] = 1000 * elapsed / double(rounds);
}

void getOneJob(benchmark::State &state)
{
    Fixture &f = fixture();
    const int connections = int(state.range(0));
    bench::LoadResult load;
    for (auto _ : state)
        load = bench::runLoad(f.server.port(), bench::getRequest(f.oneJob, f.headers), connections, 2.0, spin);
    state.counters["requests_per_s"] = load.requestsPerSecond;
    state.counters["failures"] = double(load.failures);
    record("get_" + std::to_string(connections), load.requestsPerSecond);
}

void getMinimalServer(benchmark::State &state)
{
    Fixture &f = fixture();
    QByteArray body;
    bench::runBeside(
        [&] { bench::HttpConnection(f.server.port()).exchange(bench::getRequest(f.oneJob, f.headers), &body); }, spin);
    bench::MinimalHttpServer minimal(body);
    const quint16 port = minimal.listen();
    const int connections = int(state.range(0));
    bench::LoadResult load;
    for (auto _ : state)
        load = bench::runLoad(port, bench::getRequest("/doc", {}), connections, 2.0, spin);
    state.counters["requests_per_s"] = load.requestsPerSecond;
    state.counters["body_kb"] = double(body.size()) / 1024;
    record("minimal_" + std::to_string(connections), load.requestsPerSecond);
}

// Sends `request` 50 times in a row on one connection per iteration; creates per second over all of them.
double sequentialRate(benchmark::State &state, quint16 port, const QByteArray &request)
{
    double elapsed = 0;
    qint64 rounds = 0;
    for (auto _ : state) {
        bench::runBeside(
            [&] {
                bench::HttpConnection connection(port);
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < 50; ++i)
                    connection.exchange(request);
                elapsed += seconds(start);
            },
            spin);
        rounds += 50;
    }
    return double(rounds) / elapsed;
}

void createJobServer(benchmark::State &state)
{
    Fixture &f = fixture();
    const Json body{{"documentId", "unique()"}, {"data", fullJob(*f.collection, 7)}};
    const double perSecond = sequentialRate(state, f.server.port(),
                                            bench::postRequest(f.documents, f.headers, dumpJson(body)));
    record("create_server", perSecond);
    state.counters["creates_per_s"] = perSecond;
}

// One value of the VALUES list of an expanded INSERT (as sqlite3_expanded_sql writes them): a quoted text, NULL
// or a number.
struct Literal
{
    enum class Kind { Null, Integer, Real, Text } kind = Kind::Null;
    std::string text;
};

// The values of "INSERT … VALUES (v1, v2, …)" in order; none when the list cannot be read.
std::vector<Literal> literalsOf(const std::string &insert, std::size_t open)
{
    std::vector<Literal> values;
    std::size_t at = open + 1;
    while (at < insert.size()) {
        while (insert[at] == ' ')
            ++at;
        Literal literal;
        if (insert[at] == '\'') {
            literal.kind = Literal::Kind::Text;
            for (++at; at < insert.size(); ++at) {
                if (insert[at] == '\'' && at + 1 < insert.size() && insert[at + 1] == '\'') {
                    literal.text += '\'';
                    ++at;
                } else if (insert[at] == '\'') {
                    ++at;
                    break;
                } else {
                    literal.text += insert[at];
                }
            }
        } else {
            const std::size_t end = insert.find_first_of(",)", at);
            if (end == std::string::npos)
                return {};
            literal.text = insert.substr(at, end - at);
            literal.kind = literal.text == "NULL"                        ? Literal::Kind::Null
                : literal.text.find_first_of(".eE") != std::string::npos ? Literal::Kind::Real
                                                                         : Literal::Kind::Integer;
            at = end;
        }
        values.push_back(std::move(literal));
        if (at >= insert.size())
            return {};
        if (insert[at] == ')')
            return values;
        ++at; // the comma
    }
    return {};
}

void bindLiteral(sqlite3_stmt *statement, int index, const Literal &literal)
{
    switch (literal.kind) {
    case Literal::Kind::Null:
        sqlite3_bind_null(statement, index);
        break;
    case Literal::Kind::Integer:
        sqlite3_bind_int64(statement, index, std::stoll(literal.text));
        break;
    case Literal::Kind::Real:
        sqlite3_bind_double(statement, index, std::stod(literal.text));
        break;
    case Literal::Kind::Text:
        sqlite3_bind_text(statement, index, literal.text.data(), int(literal.text.size()), SQLITE_TRANSIENT);
        break;
    }
}

// The INSERT the server ran for a create, replayed as the server runs it: the same statement text with
// placeholders, every value bound (copied, as the server binds), inside BEGIN IMMEDIATE … COMMIT, on a
// connection with the writer's settings; the table's triggers (the search index) and indexes fire as they do
// for the server.
class RawInsert
{
public:
    // Captures the server's INSERT for one create; error() tells why when that failed.
    explicit RawInsert(Fixture &f)
        : m_db(f.rawWriter)
    {
        // Each capture needs an id of its own: the benchmark library calls a benchmark more than once.
        static int captures = 0;
        m_prefix = "raw" + std::to_string(++captures) + "-";
        const std::string captureId = "capture-" + std::to_string(captures);
        const Json body{{"documentId", captureId}, {"data", fullJob(*f.collection, 7)}};
        std::string insert;
        for (const std::string &sql : f.statementsOf(bench::postRequest(f.documents, f.headers, dumpJson(body)))) {
            if (sql.rfind("INSERT", 0) == 0)
                insert = sql;
        }
        const std::size_t open = insert.find(" VALUES (");
        m_values = open == std::string::npos ? std::vector<Literal>() : literalsOf(insert, open + 8);
        if (m_values.empty() || m_values.front().text != captureId) {
            m_error = "the server's INSERT was not seen or not read";
            return;
        }
        std::string placeholders;
        for (std::size_t i = 0; i < m_values.size(); ++i)
            placeholders += i == 0 ? "?" : ", ?";
        const std::string sql = insert.substr(0, open + 9) + placeholders + ")";
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &m_statement, nullptr) != SQLITE_OK)
            m_error = sqlite3_errmsg(m_db);
    }
    ~RawInsert() { sqlite3_finalize(m_statement); }
    RawInsert(const RawInsert &) = delete;
    RawInsert &operator=(const RawInsert &) = delete;

    const std::string &error() const { return m_error; }

    // One create in its own transaction, under a new id; false (and error()) when a step failed.
    bool run()
    {
        m_values.front().text = m_prefix + std::to_string(m_count++);
        bool written = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        for (std::size_t i = 0; i < m_values.size(); ++i)
            bindLiteral(m_statement, int(i) + 1, m_values[i]);
        written = written && sqlite3_step(m_statement) == SQLITE_DONE;
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        written = written && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!written)
            m_error = sqlite3_errmsg(m_db);
        return written;
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    std::vector<Literal> m_values;
    std::string m_prefix;
    qint64 m_count = 0;
    std::string m_error;
};

void createJobRawSqlite(benchmark::State &state)
{
    RawInsert insert(fixture());
    if (!insert.error().empty())
        return state.SkipWithError(insert.error().c_str());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!insert.run()) {
            state.SkipWithError(insert.error().c_str());
            break;
        }
    }
    record("create_raw", double(state.iterations()) / seconds(start));
    state.counters["creates_per_s"] = double(state.iterations()) / seconds(start);
}

// The floor of a create over this stack: the minimal server answers each POST with a body of the size the server
// answers, alone (0: the exchange itself) or after the same raw transaction (1). No server can create faster
// than the latter here; raw ÷ (raw + the exchange alone) bounds create_vs_raw even for a transaction that cost
// no more inside a server than outside.
void createJobMinimalServer(benchmark::State &state)
{
    const bool transaction = state.range(0) != 0;
    Fixture &f = fixture();
    RawInsert insert(f);
    if (!insert.error().empty())
        return state.SkipWithError(insert.error().c_str());
    const Json body{{"documentId", "unique()"}, {"data", fullJob(*f.collection, 7)}};
    QByteArray answer;
    bench::runBeside(
        [&] {
            bench::HttpConnection(f.server.port())
                .exchange(bench::postRequest(f.documents, f.headers, dumpJson(body)), &answer);
        },
        spin);
    bool failed = false;
    bench::MinimalHttpServer minimal(answer, [&] { failed = (transaction && !insert.run()) || failed; });
    const quint16 port = minimal.listen();
    const double perSecond = sequentialRate(state, port, bench::postRequest("/doc", {}, dumpJson(body)));
    if (failed)
        return state.SkipWithError(insert.error().c_str());
    record(transaction ? "create_minimal" : "exchange_minimal", perSecond);
    state.counters["per_s"] = perSecond;
}

// Targets: get16/minimal16 >= 0.3, get16/get1 >= 3, page/raw <= 1.5, create/raw >= 0.7.
void ratios(benchmark::State &state)
{
    for (auto _ : state) { }
    state.counters["get16_vs_minimal16"] = median("get_16") / median("minimal_16");
    state.counters["get64_vs_minimal64"] = median("get_64") / median("minimal_64");
    state.counters["get16_vs_get1"] = median("get_16") / median("get_1");
    state.counters["page_vs_raw"] = median("page_server") / median("page_raw");
    state.counters["page_quickack_vs_raw"] = median("page_server_quickack") / median("page_raw");
    state.counters["create_vs_raw"] = median("create_server") / median("create_raw");
    // The most any server can reach for create_vs_raw over this stack, and how near the server comes to it.
    state.counters["create_floor_vs_raw"] = median("create_minimal") / median("create_raw");
    state.counters["create_vs_floor"] = median("create_server") / median("create_minimal");
    const double rawSeconds = 1 / median("create_raw");
    state.counters["create_bound_vs_raw"] = rawSeconds / (rawSeconds + 1 / median("exchange_minimal"));
}

} // namespace

// Fixed counts: every call records a figure, so none may be a short warm-up call.
BENCHMARK(searchPageRawSqlite)->Iterations(50)->Unit(benchmark::kMillisecond);
// 0: a plain client; 1: a client that acknowledges at once (the page without the server's Nagle wait).
BENCHMARK(searchPageServer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(getOneJob)->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(getMinimalServer)->Arg(1)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(createJobRawSqlite)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(createJobMinimalServer)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(createJobServer)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(ratios)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
