// The job list's first page as the application asks for it, measured the way a user waits for it: this program is
// the load client, the real server runs in its own process and sleeps in exec() between requests, and the
// reference is the same page read on raw SQLite (the index walk, every column read), interleaved with the server
// round by round. Four pages: the open jobs (what the list shows first), the open jobs of one status (an equal
// filter, a fifth of the jobs), and the open jobs found by one word typed into the list's search, looked for in the
// keys the job list searches: a customer's name an eighth of the jobs hold, and a piece of a job's number that few
// hold (the raw walk reads most of the table for those: the search index is what the server has over it, and the
// page's own statements are its reference). Beside the time, the server's time and CPU per page (all its threads)
// against the time and CPU of the very statements it ran for that page (captured from a backend in this process,
// replayed on raw SQLite), and against a minimal server in a process of its own that runs those statements per
// request and answers the server's own page: the CPU a page costs on this stack at the least (floor_vs_sql), and
// what the server spends over that (cpu_vs_floor).
//
// CORVALIND_BENCH_LIST_SIZES: job counts, comma-separated (default 1000,10000: quick). For the figures at a
// chain's scale run it by hand with 10000,100000,1000000 (seeding a million jobs takes a few minutes).
// CORVALIND_BENCH_LIST_DATA: a folder that keeps the seeded shops between runs (one subfolder per job count),
// so a million jobs are seeded once; without it each run seeds into a temporary folder it deletes.

#include "job_documents.h"
#include "load_client.h"
#include "raw_sqlite.h"
#include "server/server_app.h"
#include "server/services/provisioning.h"
#include "statement_capture.h"
#include "support/bench_figures.h"
#include "support/server_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace corvalind;

namespace {

constexpr int kPagesPerRound = 20;

using Page = bench::JobListPage;
constexpr std::array kPages{Page::Open, Page::OneStatus, Page::SearchName, Page::SearchNumber};
constexpr std::size_t kPageCount = kPages.size();

const char *nameOf(Page page)
{
    switch (page) {
    case Page::Open:
        return "listPage/open";
    case Page::OneStatus:
        return "listPage/oneStatus";
    case Page::SearchName:
        return "listPage/searchName";
    case Page::SearchNumber:
        return "listPage/searchNumber";
    case Page::SearchDevice: // the chain bench's page, not among this one's
        break;
    }
    return "";
}

// The same filter on the raw table: the folded copies of the texts, as the server compares them.
QString rawFilter(Page page)
{
    if (page == Page::OneStatus)
        return QStringLiteral(" AND f_statusID = 's2'");
    if (!bench::isSearch(page))
        return {};
    QStringList alternatives;
    for (const char *key : bench::kJobListSearchKeys)
        alternatives.append(
            QStringLiteral("instr(f_%1, '%2') > 0").arg(QLatin1String(key), QLatin1String(bench::jobListWord(page))));
    return QStringLiteral(" AND (%1)").arg(alternatives.join(QStringLiteral(" OR ")));
}

std::vector<int> listSizes()
{
    const QString sizes = qEnvironmentVariable("CORVALIND_BENCH_LIST_SIZES", QStringLiteral("1000,10000"));
    std::vector<int> counts;
    for (const QString &size : sizes.split(u',', Qt::SkipEmptyParts))
        counts.push_back(size.trimmed().toInt());
    return counts;
}

using bench::loadAverage;
using bench::median;
using bench::secondsSince;

constexpr const char *kEmail = "bench@example.com";
constexpr const char *kPassword = "bench-pass";

QByteArray headersOf(const QByteArray &session)
{
    return QByteArray("X-Appwrite-Project: ") + bench::kProject + "\r\nX-Appwrite-Session: " + session + "\r\n";
}

// One shop's jobs in a data folder of its own, served by the server executable.
class SeededServer
{
public:
    explicit SeededServer(int jobs)
    {
        if (!m_folder.isValid())
            throw std::runtime_error("no temporary folder");
        const QString kept = qEnvironmentVariable("CORVALIND_BENCH_LIST_DATA");
        m_path = kept.isEmpty() ? m_folder.path() : kept + u'/' + QString::number(jobs);
        if (!reuse()) {
            QDir().mkpath(m_path);
            seed(jobs);
            remember();
        }
        const std::array<std::vector<std::string>, kPageCount> captured = capture();
        start();
        const QByteArray session = bench::sessionOf(m_port, bench::kProject, kEmail, kPassword);
        if (session.isEmpty())
            throw std::runtime_error("the sign-in failed");
        m_headers = headersOf(session);
        openRaw();
        for (const Page page : kPages)
            m_pageSql[std::size_t(page)] = bench::prepareAll(m_raw, captured[std::size_t(page)]);
        startMinimal(captured);
    }
    ~SeededServer()
    {
        for (const auto &statements : m_pageSql)
            for (sqlite3_stmt *statement : statements)
                sqlite3_finalize(statement);
        sqlite3_close(m_raw);
    }
    SeededServer(const SeededServer &) = delete;
    SeededServer &operator=(const SeededServer &) = delete;

    quint16 port() const { return m_port; }
    qint64 processId() const { return m_process->processId(); }
    quint16 minimalPort() const { return m_minimal->port(); }
    qint64 minimalProcessId() const { return m_minimal->processId(); }
    // The page from the minimal server: the same statements and the same answer.
    static QByteArray minimalRequest(Page page)
    {
        return bench::getRequest("/page/" + QByteArray::number(int(page)), {});
    }
    std::size_t pageStatements(Page page) const { return m_pageSql[std::size_t(page)].size(); }
    // The statements the server ran for the page, replayed on the raw connection in one read transaction as the
    // server runs them.
    void replayPage(Page page) const
    {
        sqlite3_exec(m_raw, "BEGIN", nullptr, nullptr, nullptr);
        bench::replay(m_pageSql[std::size_t(page)]);
        sqlite3_exec(m_raw, "COMMIT", nullptr, nullptr, nullptr);
    }
    QByteArray request(Page page) const { return pageRequest(page, m_headers); }
    QByteArray pageRequest(Page page, const QByteArray &headers) const
    {
        return bench::getRequest(m_documents + bench::jobListQuery(page), headers);
    }
    // The same page on raw SQLite: the rows in page order through the index, every column read.
    sqlite3_stmt *rawPage(Page page) const
    {
        const QString sql = QStringLiteral("SELECT * FROM \"%1\" WHERE (v_archived = 0 OR v_archived IS NULL)%2 "
                                           "ORDER BY f_number DESC, seq ASC LIMIT 25")
                                .arg(m_table, rawFilter(page));
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_raw, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_raw));
        return statement;
    }

    QByteArray getRequest(const std::string &id) const
    {
        return bench::getRequest(m_documents + '/' + QByteArray::fromStdString(id), m_headers);
    }
    // The same document on raw SQLite by its id, every column read.
    sqlite3_stmt *rawGet(const std::string &id) const
    {
        const QString sql = QStringLiteral("SELECT * FROM \"%1\" WHERE id = ?").arg(m_table);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_raw, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_raw));
        sqlite3_bind_text(statement, 1, id.c_str(), int(id.size()), SQLITE_TRANSIENT);
        return statement;
    }

private:
    // What a run needs to know of a kept folder's shop, written beside its data.
    QString notePath() const { return m_path + QStringLiteral("/bench-shop.json"); }
    bool reuse()
    {
        QFile note(notePath());
        if (!note.open(QIODevice::ReadOnly))
            return false;
        const Json known = parseJson(note.readAll());
        m_table = jsonString(known, "table");
        m_documents = jsonString(known, "documents").toUtf8();
        return !m_table.isEmpty();
    }
    void remember() const
    {
        QFile note(notePath());
        if (note.open(QIODevice::WriteOnly))
            note.write(dumpJson(Json{{"table", m_table.toStdString()}, {"documents", m_documents.toStdString()}}));
    }

    void seed(int jobs)
    {
        server::CorvalindServer backend(m_path);
        const server::ShopInfo shop = backend.provisioning().createShop(
            QStringLiteral("Bench"), QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
        auto &store = backend.documents();
        const auto database = *store.database(shop.databaseId.toStdString());
        const server::Collection &collection = *store.collection(database, bench::kJobsCollection);
        backend.database().transaction([&] {
            for (int i = 0; i < jobs; ++i) {
                const Json job = bench::jobListJob(collection, i);
                store.create(database, collection, server::DocumentStore::uniqueId(), job, Json::array());
            }
        });
        auto name = backend.database().prepare(
            "SELECT table_name FROM collection_tables WHERE database_id = ? AND collection_id = ?");
        name.bindAll({shop.databaseId, QLatin1String(bench::kJobsCollection)});
        name.step();
        m_table = name.text(0);
        m_documents = "/v1/databases/" + shop.databaseId.toUtf8() + "/collections/" + bench::kJobsCollection +
            "/documents";
    }

    // What a backend in this process runs for each page once its caches are warm (the second of two pages), before
    // the server program takes the store over.
    std::array<std::vector<std::string>, kPageCount> capture() const
    {
        server::CorvalindServer backend(m_path);
        const quint16 port = backend.listen();
        QByteArray session;
        bench::besideTheBackend([&] { session = bench::sessionOf(port, bench::kProject, kEmail, kPassword); });
        if (session.isEmpty())
            throw std::runtime_error("the sign-in to capture failed");
        const QByteArray headers = headersOf(session);
        std::array<std::vector<std::string>, kPageCount> captured;
        for (const Page page : kPages) {
            bench::statementsOf(port, pageRequest(page, headers), m_table.toStdString());
            captured[std::size_t(page)] = bench::statementsOf(port, pageRequest(page, headers), m_table.toStdString());
        }
        return captured;
    }

    void start()
    {
        m_process = std::make_unique<testing::ServerProcess>(
            QStringLiteral(CORVALIND_SERVER_EXE),
            QStringList{QStringLiteral("--data"), m_path, QStringLiteral("--port"), QStringLiteral("0")},
            QProcess::ForwardedErrorChannel);
        m_port = m_process->port();
    }

    // The minimal server runs each page's statements and answers what the server answered for it.
    void startMinimal(const std::array<std::vector<std::string>, kPageCount> &captured)
    {
        bench::HttpConnection connection(m_port);
        Json pages = Json::array();
        for (const Page page : kPages) {
            QByteArray answer;
            if (connection.exchange(request(page), &answer) != 200)
                throw std::runtime_error("the server does not answer the page");
            pages.push_back(Json{{"statements", captured[std::size_t(page)]}, {"answer", answer.toStdString()}});
        }
        const QString pagesFile = m_folder.filePath(QStringLiteral("minimal-pages.json"));
        bench::writeFile(pagesFile, dumpJson(pages));
        m_minimal = std::make_unique<testing::ServerProcess>(
            QStringLiteral(CORVALIND_MINIMAL_SERVER_EXE),
            QStringList{QStringLiteral("--list"), m_path + QStringLiteral("/corvalind.sqlite"), pagesFile},
            QProcess::ForwardedErrorChannel);
    }

    void openRaw()
    {
        const QByteArray file = (m_path + QStringLiteral("/corvalind.sqlite")).toUtf8();
        if (sqlite3_open_v2(file.constData(), &m_raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_raw));
        for (const char *setting : server::SqliteDatabase::settings(server::SqliteDatabase::Mode::Reader))
            sqlite3_exec(m_raw, setting, nullptr, nullptr, nullptr);
    }

    QTemporaryDir m_folder;
    QString m_path; // the data folder: the temporary one or a kept one
    std::unique_ptr<testing::ServerProcess> m_process;
    std::unique_ptr<testing::ServerProcess> m_minimal;
    quint16 m_port = 0;
    QString m_table;
    QByteArray m_documents;
    QByteArray m_headers;
    sqlite3 *m_raw = nullptr;
    std::array<std::vector<sqlite3_stmt *>, kPageCount> m_pageSql;
};

SeededServer &serverOf(int jobs)
{
    static std::map<int, std::unique_ptr<SeededServer>> servers;
    auto &server = servers[jobs];
    if (!server)
        server = std::make_unique<SeededServer>(jobs);
    return *server;
}

// The server of the benchmark's job count (its first argument); none, and the benchmark skipped, when it failed.
SeededServer *seeded(benchmark::State &state)
{
    try {
        return &serverOf(int(state.range(0)));
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
        return nullptr;
    }
}

// Steps the statement through and reads every column of every row, as the server reads what it answers with.
void readAll(sqlite3_stmt *statement)
{
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            sqlite3_column_text(statement, column);
    }
    sqlite3_reset(statement);
}

// Each round: `perRound` raw reads, as many requests, as many replays of the server's statements and as many pages
// from the minimal server when given; the median per read of each, and the server's CPU per request (all its
// threads) beside the replay's time and CPU and the minimal server's CPU per page.
struct Interleaved
{
    double rawMs = 0;
    double serverMs = 0;
    double serverCpuMs = 0;
    double sqlMs = 0;
    double sqlCpuMs = 0;
    double floorMs = 0;
    double floorCpuMs = 0;
};

// The same page from the minimal server.
struct Floor
{
    bench::HttpConnection &connection;
    QByteArray request;
    qint64 processId = 0;
};

// Milliseconds per exchange of `perRound` exchanges, and the server process's CPU milliseconds per exchange.
void exchangeRound(bench::HttpConnection &connection, const QByteArray &request, qint64 processId, int perRound,
                   std::vector<double> &ms, std::vector<double> &cpuMs)
{
    const double cpuBefore = bench::processCpuSeconds(processId);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < perRound; ++i)
        connection.exchange(request);
    ms.push_back(1000 * secondsSince(start) / perRound);
    cpuMs.push_back(1000 * (bench::processCpuSeconds(processId) - cpuBefore) / perRound);
}

Interleaved interleave(benchmark::State &state, sqlite3_stmt *raw, const SeededServer &server,
                       bench::HttpConnection &connection, const QByteArray &request, int perRound,
                       const std::function<void()> &replay = {}, const std::optional<Floor> &floor = {})
{
    std::vector<double> rawMs;
    std::vector<double> serverMs;
    std::vector<double> serverCpuMs;
    std::vector<double> sqlMs;
    std::vector<double> sqlCpuMs;
    std::vector<double> floorMs;
    std::vector<double> floorCpuMs;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < perRound; ++i)
            readAll(raw);
        rawMs.push_back(1000 * secondsSince(start) / perRound);
        exchangeRound(connection, request, server.processId(), perRound, serverMs, serverCpuMs);
        if (floor)
            exchangeRound(floor->connection, floor->request, floor->processId, perRound, floorMs, floorCpuMs);
        if (!replay)
            continue;
        const double replayBefore = bench::threadCpuSeconds();
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < perRound; ++i)
            replay();
        sqlMs.push_back(1000 * secondsSince(start) / perRound);
        sqlCpuMs.push_back(1000 * (bench::threadCpuSeconds() - replayBefore) / perRound);
    }
    sqlite3_finalize(raw);
    return {median(rawMs),    median(serverMs), median(serverCpuMs), median(sqlMs),
            median(sqlCpuMs), median(floorMs),  median(floorCpuMs)};
}

// One job by its id at one connection against its SELECT on raw SQLite.
void getOne(benchmark::State &state)
{
    SeededServer *server = seeded(state);
    if (!server)
        return;
    bench::HttpConnection connection(server->port());
    QByteArray body;
    if (connection.exchange(server->request(Page::Open), &body) != 200)
        return state.SkipWithError("the page failed");
    const std::string id = parseJson(body)["documents"][0]["$id"].get<std::string>();
    const Interleaved figures = interleave(state, server->rawGet(id), *server, connection, server->getRequest(id), 200);
    state.counters["server_us"] = 1000 * figures.serverMs;
    state.counters["server_cpu_us"] = 1000 * figures.serverCpuMs;
    state.counters["raw_us"] = 1000 * figures.rawMs;
    state.counters["server_vs_raw"] = figures.serverMs / figures.rawMs;
    state.counters["load_average"] = loadAverage();
}

// Each iteration is one round: a batch of pages on raw SQLite, then the same number from the server.
void listPage(benchmark::State &state)
{
    const Page page = kPages.at(std::size_t(state.range(1)));
    SeededServer *server = seeded(state);
    if (!server)
        return;
    const QByteArray request = server->request(page);
    bench::HttpConnection connection(server->port());
    QByteArray body;
    if (connection.exchange(request, &body) != 200)
        return state.SkipWithError(("the page failed: " + body.left(300)).constData());
    state.counters["total"] = double(parseJson(body)["total"].get<qint64>());
    bench::HttpConnection minimal(server->minimalPort());
    const QByteArray minimalRequest = SeededServer::minimalRequest(page);
    QByteArray minimalBody;
    if (minimal.exchange(minimalRequest, &minimalBody) != 200 || minimalBody != body)
        return state.SkipWithError("the minimal server does not answer the server's page");
    const Interleaved figures = interleave(
        state, server->rawPage(page), *server, connection, request, kPagesPerRound, [&] { server->replayPage(page); },
        Floor{minimal, minimalRequest, server->minimalProcessId()});
    state.counters["server_ms"] = figures.serverMs;
    state.counters["raw_ms"] = figures.rawMs;
    state.counters["server_vs_raw"] = figures.serverMs / figures.rawMs;
    // The server's time and CPU per page against the time and CPU of the statements it ran for it.
    state.counters["sql_ms"] = figures.sqlMs;
    state.counters["server_vs_sql"] = figures.serverMs / figures.sqlMs;
    state.counters["server_cpu_ms"] = figures.serverCpuMs;
    state.counters["sql_cpu_ms"] = figures.sqlCpuMs;
    state.counters["cpu_vs_sql"] = figures.serverCpuMs / figures.sqlCpuMs;
    // The minimal server's CPU for the same statements and answer: what this stack costs at the least.
    state.counters["floor_cpu_ms"] = figures.floorCpuMs;
    state.counters["floor_vs_sql"] = figures.floorCpuMs / figures.sqlCpuMs;
    state.counters["cpu_vs_floor"] = figures.serverCpuMs / figures.floorCpuMs;
    state.counters["statements"] = double(server->pageStatements(page));
    state.counters["load_average"] = loadAverage();
}

void registerSizes()
{
    for (const int jobs : listSizes()) {
        for (const Page page : kPages)
            benchmark::RegisterBenchmark(nameOf(page), listPage)
                ->Args({jobs, int(page)})
                ->Iterations(15)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("getOne", getOne)->Arg(jobs)->Iterations(15)->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerSizes();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
