// The job list's search and contains on a shop of 100,000 jobs on both stores in one run: the server's SQLite file
// and a database of a throwaway PostgreSQL cluster (Debian's postgresql-15). The shops are written as a shop's backup
// is restored (packages of jobs, each run by the server's record-package function); each page is read from the store
// as a list request reads it, round by round on one store and the other. Prints the medians and the ratio
// PostgreSQL / SQLite of each case (target: at most 2), asked again unchanged and after a write, and what the search
// index costs PostgreSQL: its size and a create's time with and without it. CORVALIND_BENCH_SHOW_PLANS prints the
// plans PostgreSQL ran each case's statements by; CORVALIND_BENCH_JOBS overrides the job count for a quick look.
#include "core/utils/json.h"
#include "corvalind/backend_ids.h"
#include "job_documents.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "repositories/file_handling_repository/backup_package.h"
#include "server/query/query_compiler.h"
#include "server/server_app.h"
#include "server/storage/postgres/pg_document_store.h"
#include "support/await_task.h"
#include "support/bench_figures.h"
#include "support/made_once.h"
#include "support/postgres_cluster.h"
#include "support/test_server.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

const int kJobs = qEnvironmentVariableIsSet("CORVALIND_BENCH_JOBS")
    ? qEnvironmentVariableIntValue("CORVALIND_BENCH_JOBS")
    : 100'000;
constexpr int kRounds = 15;
constexpr int kCreates = 300;
constexpr int kWrittenAtOnce = 5'000;
// Jobs of one package of the restore: about 16 MB, well below what the server takes at once.
constexpr int kJobsPerPackage = 10'000;
constexpr const char *kJobsCollection = backend_ids::collection::kJobs;
constexpr const char *kAfterWrite = " after a write";

// What a user looks for: a device by the search method, and words typed into the job list's search box, which asks
// for them in any of its keys. The storage places are numbered "Fach #0" … "Fach #399": "#12" is in one job of 36.
struct Case
{
    const char *name;
    Json filter;
};

Json typedWord(const char *word)
{
    Json alternatives = Json::array();
    for (const char *key : bench::kJobListSearchKeys)
        alternatives.push_back(Json{{"method", "contains"}, {"attribute", key}, {"values", {word}}});
    return Json{{"method", "or"}, {"values", alternatives}};
}

const std::array kCases{
    Case{"search Pixel", Json{{"method", "search"}, {"attribute", "modell"}, {"values", {"Pixel"}}}},
    Case{"contains #12", typedWord("#12")},
    Case{"contains schmidt", typedWord("schmidt")},
    Case{"contains 12345", typedWord("12345")},
};

// The job list's first page of open jobs, newest number first, with the case's filter.
QStringList pageQueries(const Json &filter)
{
    const Json open{{"method", "or"},
                    {"values",
                     {Json{{"method", "equal"}, {"attribute", "archived"}, {"values", {false}}},
                      Json{{"method", "isNull"}, {"attribute", "archived"}}}}};
    QStringList queries;
    for (const Json &query : {Json{{"method", "limit"}, {"values", {25}}}, Json{{"method", "offset"}, {"values", {0}}},
                              Json{{"method", "orderDesc"}, {"attribute", "number"}}, open, filter})
        queries.append(QString::fromUtf8(dumpJson(query)));
    return queries;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A shop of kJobs jobs on a server of its own, written through the import path.
struct Shop
{
    explicit Shop(testing::TestStore store)
        : server(store)
        , shop(server.createShop(QStringLiteral("Suche"), QStringLiteral("suche@bench.example"),
                                 QStringLiteral("geheim-123")))
        , database(*server.backend().storage().database(shop.databaseId.toStdString()))
        , jobs(*server.backend().storage().collection(database, kJobsCollection))
    {
        using namespace std::chrono_literals;
        AppwriteFileHandlingRepository import(server.ownerScope(shop),
                                              {.interval = 20ms, .rounds = 30000, .firstPause = 5ms});
        int written = 0;
        testing::await(import.restoreBackup(
            [&]() -> std::optional<BackupPackage> {
                if (written == kJobs)
                    return std::nullopt;
                Json records = Json::array();
                for (const int end = std::min(kJobs, written + kJobsPerPackage); written < end; ++written)
                    records.push_back(job(written));
                return BackupPackage::of(Json{{"jobs", std::move(records)}});
            },
            {}));
    }

    Json job(int i) const
    {
        Json job = bench::fullJob(jobs, i);
        job["$id"] = "auftrag" + std::to_string(i);
        job["storage"] = "Fach #" + std::to_string(i % 400);
        return job;
    }

    server::DocumentStorage &storage() { return server.backend().storage(); }
    // A write to a key no case looks at.
    void touch(int round)
    {
        storage().update(database, jobs, QStringLiteral("auftrag%1").arg(round % kJobs),
                         Json{{"internalNotes", "Runde " + std::to_string(round)}}, std::nullopt);
    }
    // The page's documents as the list request answers them, and how long the store took for it.
    std::pair<QByteArray, double> page(const Json &filter)
    {
        const auto start = std::chrono::steady_clock::now();
        QByteArray text = storage().listText(database, jobs, server::compileQueries(jobs, pageQueries(filter)));
        return {std::move(text), millisecondsSince(start)};
    }

    testing::TestServer server;
    testing::TestShop shop;
    server::DatabaseInfo database;
    const server::Collection &jobs;
};

// Both shops; the PostgreSQL database analysed as its autovacuum does soon after a large write, so the planner knows
// the table.
struct Stores
{
    Shop sqlite{testing::TestStore::Embedded};
    Shop postgres{testing::TestStore::Postgres};

    Stores() { static_cast<server::PgDocumentStore &>(postgres.storage()).connection().exec("VACUUM ANALYZE"); }
};

Stores &stores() { return bench::madeOnce<Stores>(); }

// The total and the ids of a page's documents in their order: what both stores must answer alike (the shops' ids
// and the times their documents were written differ).
std::string listed(const QByteArray &page)
{
    const Json answer = *tryParseJson(page);
    std::string ids = std::to_string(answer["total"].get<qint64>());
    for (const Json &document : answer["documents"])
        ids += ' ' + document["$id"].get<std::string>();
    return ids;
}

// Each case's page from one store and the other in turn, so both meet the same load of the machine; both must list
// the same documents. Asked again unchanged, the SQLite store answers the total from the count it kept; after a
// write (to a key no case looks at) it counts again, as for a word not searched before.
void pagesOnBothStores(benchmark::State &state)
{
    Stores &both = stores();
    int written = 0;
    for (auto _ : state) {
        for (const bool afterWrite : {false, true}) {
            for (const Case &searched : kCases) {
                const std::string name = std::string(searched.name) + (afterWrite ? kAfterWrite : "");
                for (int round = 0; round < kRounds; ++round) {
                    if (afterWrite) {
                        ++written;
                        both.sqlite.touch(written);
                        both.postgres.touch(written);
                    }
                    const auto [sqliteText, sqliteMs] = both.sqlite.page(searched.filter);
                    const auto [postgresText, postgresMs] = both.postgres.page(searched.filter);
                    if (listed(sqliteText) != listed(postgresText))
                        state.SkipWithError((name + ": the stores answer differently").c_str());
                    bench::record("sqlite " + name, sqliteMs);
                    bench::record("postgres " + name, postgresMs);
                }
            }
        }
    }
}

// What the search index costs PostgreSQL: a create's time with it and without it (dropped for the second half), and
// its size beside the table's.
void searchIndexCost(benchmark::State &state)
{
    Shop &postgres = stores().postgres;
    server::PgDatabase &connection = static_cast<server::PgDocumentStore &>(postgres.storage()).connection();
    const QString table = connection
                              .query("SELECT table_name FROM collection_tables WHERE database_id = $1 AND "
                                     "collection_id = $2",
                                     {postgres.shop.databaseId, QString::fromLatin1(kJobsCollection)})
                              .text(0, 0);
    const auto bytes = [&](const QString &relation) {
        return double(connection.query("SELECT pg_relation_size($1::regclass)", {relation}).integer(0, 0));
    };
    for (auto _ : state) {
        std::printf("\nsearch index %.1f MB beside the table's %.1f MB\n", bytes(table + u"_search"_s) / 1048576.0,
                    bytes(table) / 1048576.0);
        for (const bool indexed : {true, false}) {
            if (!indexed)
                connection.exec(u"DROP INDEX %1"_s.arg(table + u"_search"_s).toStdString());
            // New jobs of each pass: one by one, then many in one write.
            const int first = kJobs + (indexed ? 0 : kCreates + kWrittenAtOnce);
            for (int i = first; i < first + kCreates; ++i) {
                Json job = postgres.job(i);
                job.erase("$id");
                const auto start = std::chrono::steady_clock::now();
                postgres.storage().create(postgres.database, postgres.jobs, QStringLiteral("auftrag%1").arg(i), job,
                                          Json::array());
                bench::record(indexed ? "create indexed" : "create unindexed", millisecondsSince(start));
            }
            std::vector<Json> data;
            std::vector<server::NewDocument> documents;
            for (int i = first + kCreates; i < first + kCreates + kWrittenAtOnce; ++i) {
                data.push_back(postgres.job(i));
                data.back().erase("$id");
            }
            for (int i = 0; i < kWrittenAtOnce; ++i)
                documents.push_back({QStringLiteral("auftrag%1").arg(first + kCreates + i), &data[std::size_t(i)]});
            const auto start = std::chrono::steady_clock::now();
            postgres.storage().createMany(postgres.database, postgres.jobs, documents, Json::array());
            bench::record(indexed ? "many indexed" : "many unindexed", millisecondsSince(start));
        }
    }
}

// With CORVALIND_BENCH_SHOW_PLANS, the plans PostgreSQL ran each case's statements by, from the cluster's log.
void printPlans(benchmark::State &state)
{
    for (auto _ : state) { }
    if (!qEnvironmentVariableIsSet("CORVALIND_BENCH_SHOW_PLANS"))
        return;
    Stores &both = stores();
    server::PgDatabase &connection = static_cast<server::PgDocumentStore &>(both.postgres.storage()).connection();
    connection.exec("LOAD 'auto_explain'");
    connection.exec("SET auto_explain.log_min_duration = 0");
    connection.exec("SET auto_explain.log_analyze = on");
    connection.exec("SET auto_explain.log_buffers = on");
    const QString log = testing::PostgresCluster::shared(nullptr)->logFile();
    for (const Case &searched : kCases) {
        const qint64 before = QFile(log).size();
        both.postgres.page(searched.filter);
        QFile file(log);
        file.open(QIODevice::ReadOnly);
        file.seek(before);
        std::printf("\n== %s\n%s", searched.name, file.readAll().constData());
    }
    connection.exec("SET auto_explain.log_min_duration = -1");
}

void printRatios(benchmark::State &state)
{
    for (auto _ : state) { }
    std::printf("\n%d jobs, median of %d rounds (ms)\n%-32s %9s %10s %7s\n", kJobs, kRounds, "case", "SQLite",
                "PostgreSQL", "ratio");
    for (const bool afterWrite : {false, true}) {
        for (const Case &searched : kCases) {
            const std::string name = std::string(searched.name) + (afterWrite ? kAfterWrite : "");
            const double sqliteMs = bench::median("sqlite " + name);
            const double postgresMs = bench::median("postgres " + name);
            std::printf("%-32s %9.2f %10.2f %7.2f%s\n", name.c_str(), sqliteMs, postgresMs, postgresMs / sqliteMs,
                        postgresMs / sqliteMs <= 2 ? "" : "  (target <= 2)");
        }
    }
    std::printf("create on PostgreSQL: %.2f ms with the search index, %.2f ms without (median of %d)\n",
                bench::median("create indexed"), bench::median("create unindexed"), kCreates);
    std::printf("%d jobs in one write on PostgreSQL: %.0f ms with the search index, %.0f ms without\n", kWrittenAtOnce,
                bench::median("many indexed"), bench::median("many unindexed"));
}

BENCHMARK(pagesOnBothStores)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(printPlans)->Iterations(1);
BENCHMARK(searchIndexCost)->Iterations(1);
BENCHMARK(printRatios)->Iterations(1);

} // namespace
