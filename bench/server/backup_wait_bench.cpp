// What another client waits while a backup of a shop of 100,000 jobs (filled through the import path, as a restore
// of a backup in parts) is made, beside the same requests on the idle server, on either store: the server program in
// a process of its own on its SQLite file, and on a database of a throwaway PostgreSQL cluster. The client's round is
// a read of the store document, a new job and that job read back (testing::ShopProcess::clientRound). Prints the
// median, the 95th percentile and the longest wait of both; the goal is a 95th percentile beside the backup of at
// most 50 ms. Then what another shop's client waits (a new job of its own and that job read back) while the shop
// is restored from such a backup, beside the same on the idle server; the goal is a 95th percentile and a longest
// wait within a second of the idle ones. CORVALIND_BENCH_JOBS overrides the job count for a quick look.
#include "core/utils/package_parts.h"
#include "job_documents.h"
#include "server/schema/project_schema.h"
#include "store_bench_main.h"
#include "support/bench_figures.h"
#include "support/shop_process.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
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

// Starts a restore (an overwrite) of the shop's jobs, full as a busy shop's, from a backup in parts; the
// execution's id.
std::string startRestore(testing::ShopProcess &shop, const char *runId)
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
    return shop.startRun(
        {{"restoreBackup", true}, {"cvdIDs", parts}, {"runID", runId}, {"overwrite", true}, {"deleteFile", true}});
}

void fill(testing::ShopProcess &shop)
{
    const std::string run = startRestore(shop, "bestand");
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

// A client's rounds on the idle server, then beside a run of the shop's record-package function (`body`) until it
// ends, answering with `answerKey`: both reported, with the run's time under `what`.
void measureBeside(benchmark::State &state, testing::ShopProcess &shop, const std::function<void(Waits &)> &round,
                   const std::function<std::string()> &startRun, const std::string &what, const char *answerKey)
{
    for (auto _ : state) {
        Waits idle;
        for (int i = 0; i < kIdleRounds; ++i)
            round(idle);
        const std::string run = startRun();
        QElapsedTimer running;
        running.start();
        Waits beside;
        while (!shop.finished(run))
            round(beside);
        const double runMs = double(running.elapsed());
        if (!shop.answerOf(run).contains(answerKey))
            state.SkipWithError(("the " + what + " failed").c_str());
        idle.report(state, "idle");
        beside.report(state, "beside");
        state.counters[what + "_ms"] = runMs;
        state.counters["load_average"] = bench::loadAverage();
        std::printf("\n%s, %s of %d jobs in %.0f ms (load %.1f):\n",
                    testing::storeName(testing::Store(state.range(0))).c_str(), what.c_str(), kJobs, runMs,
                    bench::loadAverage());
        idle.print("idle server");
        beside.print(("beside the " + what).c_str());
    }
}

// The server with the filled shop on the benchmark's store; none where no PostgreSQL cluster can run.
std::unique_ptr<testing::ShopProcess> filledShop(benchmark::State &state)
{
    auto shop = std::make_unique<testing::ShopProcess>(QStringLiteral(CORVALIND_SERVER_EXE),
                                                       testing::Store(state.range(0)));
    if (shop->session.isEmpty()) {
        state.SkipWithError("no PostgreSQL cluster can run here");
        return nullptr;
    }
    fill(*shop);
    return shop;
}

void othersBesideABackup(benchmark::State &state)
{
    const std::unique_ptr<testing::ShopProcess> shop = filledShop(state);
    if (!shop)
        return;
    int asked = 0;
    const auto round = [&](Waits &waits) {
        for (const testing::ShopProcess::Answer &answer : shop->clientRound(QStringLiteral("neben%1").arg(++asked)))
            waits.ms.push_back(answer.ms);
    };
    measureBeside(
        state, *shop, round,
        [&] {
            return shop->startRun({{"exportBackup", true}, {"keys", {"jobs"}}});
        },
        "backup", "fileIDs");
}

// Another shop's client: a new job of its own and that job read back, each answer's wait.
class OtherShop
{
public:
    explicit OtherShop(testing::ShopProcess &server)
        : m_server(server)
        , m_shop(server.createShop(QStringLiteral("Nebenan"), QStringLiteral("nebenan@example.com")))
        , m_jobs(QStringLiteral("/databases/%1/collections/%2/documents")
                     .arg(m_shop.databaseId, QLatin1String(bench::kJobsCollection)))
    {
        m_session = m_shop.signIn(server.http);
        if (m_session.isEmpty())
            throw std::runtime_error("the other shop's owner could not sign in");
    }

    void round(Waits &waits)
    {
        const QString id = QStringLiteral("nebenan%1").arg(++m_asked);
        timed(waits, "POST", m_jobs, Json{{"documentId", id.toStdString()}, {"data", {{"modell", "nebenan"}}}});
        timed(waits, "GET", m_jobs + u'/' + id, nullptr);
    }

private:
    void timed(Waits &waits, const char *method, const QString &path, const Json &body)
    {
        QElapsedTimer answering;
        answering.start();
        const int status = m_server.http.call(method, path, m_session, body).status;
        waits.ms.push_back(double(answering.nsecsElapsed()) / 1e6);
        if (status != 200 && status != 201)
            throw std::runtime_error("the other shop was refused: " + std::to_string(status));
    }

    testing::ShopProcess &m_server;
    testing::ShopProcess::Shop m_shop;
    QString m_session;
    QString m_jobs;
    int m_asked = 0;
};

// Another shop's client beside a restore of the shop.
void othersBesideARestore(benchmark::State &state)
{
    const std::unique_ptr<testing::ShopProcess> shop = filledShop(state);
    if (!shop)
        return;
    OtherShop other(*shop);
    measureBeside(
        state, *shop, [&](Waits &waits) { other.round(waits); }, [&] { return startRestore(*shop, "wieder"); },
        "restore", "written");
}

} // namespace

BENCHMARK(othersBesideARestore)->Apply(bench::onBothStores);
BENCHMARK(othersBesideABackup)->Apply(bench::onBothStores);
