// A backup and a restore of a shop of 100,000 jobs (filled through the import path) by the application's repository
// against the in-process server, beside the references: SQLite's own backup of the store file (what `sqlite3
// .backup` does), a JSON dump of the same rows, and the store's plain insert of the same rows in one transaction.
// Prints the ratios; the restore's target is at most twice the plain insert. CORVALIND_BENCH_JOBS overrides the job
// count for a quick look.
#include "core/utils/json.h"
#include "corvalind/backend_ids.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "repositories/file_handling_repository/backup_file.h"
#include "server/query/query_compiler.h"
#include "server/server_app.h"
#include "server/storage/document_store.h"
#include "support/await_task.h"
#include "support/bench_figures.h"
#include "support/made_once.h"
#include "support/test_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

using namespace corvalind;

namespace {

// Read once at program start. A value that is not an integer counts as 0, as
// qEnvironmentVariableIntValue returns that on failure.
const int kJobs = qEnvironmentVariableIsSet("CORVALIND_BENCH_JOBS")
    ? qEnvironmentVariableIntValue("CORVALIND_BENCH_JOBS")
    : 100'000;
constexpr const char *kJobsCollection = backend_ids::collection::kJobs;

// Depends on nothing but i, so the import and the plain insert get the same rows. For i = 5:
// number 120006, iPhone 13, Apple, customer kunde5, not archived. Customers repeat after 60,000
// jobs, so jobs 0 and 60000 share one.
Json benchJob(int i)
{
    return Json{{"$id", "auftrag" + std::to_string(i)},
                {"number", std::to_string(120001 + i)},
                {"modell", "iPhone " + std::to_string(8 + i % 8)},
                {"manufacturer", i % 2 ? "Apple" : "Samsung"},
                {"customer", "Kunde " + std::to_string(i % 60000)},
                {"customerID", "kunde" + std::to_string(i % 60000)},
                {"status", "In Reparatur"},
                {"imei", std::to_string(350000000000000LL + i)},
                {"storage", "128 GB"},
                {"archived", i % 4 == 0}};
}

// The order of the members matters: backupPath is built from folder, and source calls scopeOf(),
// which uses server, so both have to be declared after what they need.
struct Shop
{
    testing::TestServer server;
    QTemporaryDir folder;
    QString backupPath = folder.filePath(QStringLiteral("backup.cvd"));
    std::shared_ptr<StoreScope> source = scopeOf(QStringLiteral("quelle"));

    // Makes a new shop on each call and returns its owner's scope. The name also forms the e-mail
    // address, which is why callers that need several shops number them.
    std::shared_ptr<StoreScope> scopeOf(const QString &name)
    {
        return server.ownerScope(
            server.createShop(name, name + QStringLiteral("@bench.example"), QStringLiteral("geheim-123")));
    }

    static AppwriteFileHandlingRepository repository(std::shared_ptr<StoreScope> scope)
    {
        using namespace std::chrono_literals;
        // 30,000 rounds at 20 ms come to 600 seconds, so a run over the full number of jobs has
        // time to finish.
        return AppwriteFileHandlingRepository(std::move(scope), {.interval = 20ms, .rounds = 30000, .firstPause = 5ms});
    }

    Shop()
    {
        // The whole package is built in memory and then moved into the upload, which avoids a
        // second copy of all the jobs.
        Json package{{"jobs", Json::array()}};
        for (int i = 0; i < kJobs; ++i)
            package["jobs"].push_back(benchJob(i));
        testing::await(repository(source).uploadCvd(std::move(package), false));
    }
};

// The benchmarks share this one filled shop, and the backup file in its folder is passed from the
// backup to the restore.
Shop &shop() { return bench::madeOnce<Shop>(); }

// Lists all categories, each with a flag, and sets it for the jobs alone. The match is on the
// literal name, so renaming that category would leave nothing selected.
BackupSelection jobsOnly()
{
    BackupSelection selection;
    for (const BackupCategory &category : backupCategories())
        selection.append({category.name, category.name == u"Aufträge"});
    return selection;
}

// Times `run` with what `prepare` made for it, which is not timed (a fresh shop, for one).
template <typename Prepare, typename Run>
void timed(benchmark::State &state, const char *name, Prepare prepare, Run run)
{
    for (auto _ : state) {
        // Made before the clock starts and destroyed after it has been read, so neither end of its
        // life counts.
        auto prepared = prepare();
        const auto start = std::chrono::steady_clock::now();
        run(prepared);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The library takes seconds and these benchmarks use manual time, so 1500 ms is passed as
        // 1.5. The record keeps milliseconds, under the name printRatios() looks up.
        state.SetIterationTime(ms / 1000.0);
        bench::record(name, ms);
    }
}

// Stands in where there is nothing to prepare; it returns an int because timed() stores the result
// in a variable and passes it on.
int nothing() { return 0; }

void backupOfTheShop(benchmark::State &state)
{
    Shop &s = shop();
    timed(state, "backup", nothing, [&](int) {
        // The writer needs the number of parts in its contents, which is known only when the first
        // part arrives, so it is created then. Writing the file is part of the measured time.
        std::optional<BackupFileWriter> file;
        testing::await(Shop::repository(s.source).generateCvdFile(
            jobsOnly(), Store(), [&](FileHandlingRepository::BackupPart part) {
                if (!file)
                    file.emplace(s.backupPath, BackupContents{part.count, {QStringLiteral("jobs")}});
                file->add(part.package);
            }));
        file->commit();
    });
}

void restoreIntoAnEmptyShop(benchmark::State &state)
{
    Shop &s = shop();
    int round = 0;
    // A new shop for each repetition (leer1, leer2 and so on), so no restore meets the rows of the
    // one before.
    const auto emptyShop = [&] { return s.scopeOf(QStringLiteral("leer%1").arg(++round)); };
    timed(state, "restore", emptyShop, [&](const std::shared_ptr<StoreScope> &empty) {
        // Reads the file backupOfTheShop() wrote, so that benchmark has to run first. The parts
        // are pulled one by one through the callback, which puts reading them inside the measured
        // time.
        BackupFileReader file(s.backupPath);
        testing::await(Shop::repository(empty).restoreBackup([&] { return file.nextPart(); }, nullptr));
    });
}

void sqliteBackupOfTheStoreFile(benchmark::State &state)
{
    Shop &s = shop();
    const std::string target = s.folder.filePath(QStringLiteral("copy.sqlite")).toStdString();
    timed(state, "sqlite backup", nothing, [&](int) {
        sqlite3 *copy = nullptr;
        sqlite3_open(target.c_str(), &copy);
        // The destination comes first, the source second. The source is the server's own open
        // connection, so no second one is opened on the store file.
        sqlite3_backup *backup = sqlite3_backup_init(copy, "main", s.server.backend().database().handle(), "main");
        // A page count of -1 copies all the remaining pages in a single step.
        sqlite3_backup_step(backup, -1);
        // The backup object has to be finished before its destination connection is closed.
        sqlite3_backup_finish(backup);
        sqlite3_close(copy);
    });
}

// The same rows as the server reads them, written to a file as one JSON list.
void jsonDumpOfTheRows(benchmark::State &state)
{
    Shop &s = shop();
    server::DocumentStore &store = s.server.backend().documents();
    const auto database = store.database(s.source->databaseId().toStdString());
    const server::Collection &jobs = *store.collection(*database, kJobsCollection);
    timed(state, "json dump", nothing, [&](int) {
        std::vector<Json> rows;
        // Pages as large as the server's own whole reads.
        server::CompiledQuery all = server::compileQueries(jobs, {});
        all.limit = 1000;
        store.forEach(*database, jobs, all,
                      [&rows](Json &row) {
                          rows.push_back(std::move(row));
                          return true;
                      },
                      {});
        // QSaveFile writes to a temporary file and puts it in place of the target on commit, so a
        // repetition replaces the dump of the last one.
        QSaveFile file(s.folder.filePath(QStringLiteral("dump.json")));
        file.open(QIODevice::WriteOnly);
        file.write(dumpJson(Json(std::move(rows))));
        file.commit();
    });
}

// The same rows written by the store itself in one transaction: no package, no upload, no run.
void plainInsertOfTheRows(benchmark::State &state)
{
    Shop &s = shop();
    server::DocumentStore &store = s.server.backend().documents();
    // Built once, outside the measured time, so the figure leaves out making the rows.
    std::vector<Json> data;
    for (int i = 0; i < kJobs; ++i) {
        Json job = benchJob(i);
        // The id is passed beside the data in NewDocument, so it is taken out of the body.
        job.erase("$id");
        data.push_back(std::move(job));
    }
    int round = 0;
    const auto emptyShop = [&] { return s.scopeOf(QStringLiteral("roh%1").arg(++round)); };
    timed(state, "plain insert", emptyShop, [&](const std::shared_ptr<StoreScope> &empty) {
        const auto database = store.database(empty->databaseId().toStdString());
        const server::Collection &jobs = *store.collection(*database, kJobsCollection);
        std::vector<server::NewDocument> documents;
        documents.reserve(data.size());
        // The documents only point into data, which therefore must not be resized or released
        // before createMany() returns. The ids follow the same pattern as in benchJob().
        for (int i = 0; i < kJobs; ++i)
            documents.push_back({QStringLiteral("auftrag%1").arg(i), &data[std::size_t(i)]});
        store.createMany(*database, jobs, documents, Json::array());
    });
}

void printRatios(benchmark::State &state)
{
    for (auto _ : state) { }
    // The names must be spelled exactly as they were given to timed(), since they are the keys of
    // the recorded times.
    const auto median = [](const char *name) { return bench::median(bench::repetitions()[name]); };
    std::printf("\nbackup of %d jobs: %.0f ms; sqlite backup %.0f ms; json dump %.0f ms\n", kJobs, median("backup"),
                median("sqlite backup"), median("json dump"));
    std::printf("backup / sqlite backup = %.2f, backup / json dump = %.2f\n",
                median("backup") / median("sqlite backup"), median("backup") / median("json dump"));
    std::printf("restore %.0f ms; plain insert %.0f ms; restore / plain insert = %.2f (target <= 2)\n",
                median("restore"), median("plain insert"), median("restore") / median("plain insert"));
}

// The order of registration is the order of running: the backup leaves the file the restore reads,
// and printRatios comes last because it needs all the times. With one iteration each, more samples
// for the medians come from repetitions.
BENCHMARK(backupOfTheShop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(restoreIntoAnEmptyShop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(sqliteBackupOfTheStoreFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(jsonDumpOfTheRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(plainInsertOfTheRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(printRatios)->Iterations(1);

} // namespace
