// What another client waits while a backup of a shop of 100,000 jobs (filled through the import path, as a restore
// of a backup in parts) is made, beside the same requests on the idle server, on either store: the server program in
// a process of its own on its SQLite file, and on a database of a throwaway PostgreSQL cluster. The client's round is
// a read of the store document, a new job and that job read back (testing::ShopProcess::clientRound). Prints the
// median, the 95th percentile and the longest wait of both; the goal is a 95th percentile beside the backup of at
// most 50 ms. CORVALIND_BENCH_JOBS overrides the job count for a quick look.
#include "core/utils/package_parts.h"
#include "job_documents.h"
#include "server/schema/project_schema.h"
#include "store_bench_main.h"
#include "support/bench_figures.h"
#include "support/shop_process.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

using namespace corvalind;

namespace {

const int kJobs = qEnvironmentVariableIsSet("CORVALIND_BENCH_JOBS")
    ? qEnvironmentVariableIntValue("CORVALIND_BENCH_JOBS")
    : 100'000;
constexpr int kIdleRounds = 200;
// The parts of the filling restore: as large as a backup's.
constexpr qint64 kPartBytes = 32 * 1024 * 1024;

// The shop's jobs, full as a busy shop's, written by a restore of a backup in parts.
void fill(testing::ShopProcess &shop)
{
    const server::Collection &jobs = *server::ProjectSchema::bundled().collection(
        server::ProjectSchema::storeTemplateId, bench::kJobsCollection);
    Json parts = Json::array();
    PackagePartWriter writer([&](QByteArray part) { parts.push_back(shop.upload(part)); }, kPartBytes);
    writer.beginFamily("jobs");
    for (int i = 0; i < kJobs; ++i) {
        Json job = bench::fullJob(jobs, i);
        job["$id"] = "auftrag" + std::to_string(i);
        writer.add(job);
    }
    writer.finish();
    const std::string run = shop.startRun(
        {{"restoreBackup", true}, {"cvdIDs", parts}, {"runID", "bestand"}, {"overwrite", true}, {"deleteFile", true}});
    if (!shop.awaitCompleted(run))
        throw std::runtime_error("the shop could not be filled: " + shop.answerOf(run).dump());
}

struct Waits
{
    std::vector<double> ms;

    void report(benchmark::State &state, const std::string &name) const
    {
        state.counters[name + "_median_ms"] = bench::median(ms);
        state.counters[name + "_p95_ms"] = bench::percentile(ms, 0.95);
        state.counters[name + "_max_ms"] = bench::percentile(ms, 1);
    }
    void print(const char *name) const
    {
        std::printf("  %-18s %5zu requests, median %6.1f ms, p95 %6.1f ms, max %7.1f ms\n", name, ms.size(),
                    bench::median(ms), bench::percentile(ms, 0.95), bench::percentile(ms, 1));
    }
};

void othersBesideABackup(benchmark::State &state)
{
    const auto store = testing::Store(state.range(0));
    testing::ShopProcess shop(QStringLiteral(CORVALIND_SERVER_EXE), store);
    if (shop.session.isEmpty()) {
        state.SkipWithError("no PostgreSQL cluster can run here");
        return;
    }
    fill(shop);
    int asked = 0;
    const auto round = [&](Waits &waits) {
        for (const testing::ShopProcess::Answer &answer : shop.clientRound(QStringLiteral("neben%1").arg(++asked)))
            waits.ms.push_back(answer.ms);
    };
    for (auto _ : state) {
        Waits idle;
        for (int i = 0; i < kIdleRounds; ++i)
            round(idle);
        Waits beside;
        QElapsedTimer backingUp;
        backingUp.start();
        const std::string backup = shop.startRun({{"exportBackup", true}, {"keys", {"jobs"}}});
        while (!shop.finished(backup))
            round(beside);
        const double backupMs = double(backingUp.elapsed());
        if (!shop.answerOf(backup).contains("fileIDs"))
            state.SkipWithError("the backup failed");
        idle.report(state, "idle");
        beside.report(state, "beside");
        state.counters["backup_ms"] = backupMs;
        state.counters["load_average"] = bench::loadAverage();
        std::printf("\n%s, backup of %d jobs in %.0f ms (load %.1f):\n", testing::storeName(store).c_str(), kJobs,
                    backupMs, bench::loadAverage());
        idle.print("idle server");
        beside.print("beside the backup");
    }
}

} // namespace

BENCHMARK(othersBesideABackup)->Apply(bench::onBothStores);
