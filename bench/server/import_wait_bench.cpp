// What another client waits while a CSV import of 1,000,000 conditions (about 35 MB, the application's upload as its
// CSV import makes it) is uploaded and written, beside the same client on the idle server, on either store: the
// server program in a process of its own on its SQLite file, and on a database of a throwaway PostgreSQL cluster.
// The client checks the server's health and reads the first page of the imported collection every 100 ms, on a
// kept-alive connection (testing::PacedClient). Prints the median, the 95th percentile and the longest wait of
// both; the goal beside the import is a 95th percentile under 1 s and no wait of 2 s. server_import_waits_tests
// checks the same with fewer rows. CORVALIND_BENCH_ROWS overrides the row count for a quick look.
#include "client_waits.h"
#include "server/paced_client.h"
#include "store_bench_main.h"
#include "support/bench_figures.h"
#include "support/shop_process.h"
#include "support/wait_until.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace corvalind;

namespace {

const int kRows = qEnvironmentVariableIsSet("CORVALIND_BENCH_ROWS")
    ? qEnvironmentVariableIntValue("CORVALIND_BENCH_ROWS")
    : 1'000'000;
constexpr std::chrono::milliseconds kPace{100};
constexpr int kIdleRounds = 50;
// Ends a run that would never end.
constexpr int kImportBoundMs = 30 * 60 * 1000;

// The client's waits and its requests not answered in time.
bench::ClientWaits waitsOf(const testing::PacedClient &client) { return {95, client.waits(), client.failed()}; }

void othersBesideALargeImport(benchmark::State &state)
{
    const auto store = testing::Store(state.range(0));
    testing::ShopProcess shop(QStringLiteral(CORVALIND_SERVER_EXE), store);
    if (shop.session.isEmpty()) {
        state.SkipWithError("no PostgreSQL cluster can run here");
        return;
    }
    const QByteArray package = testing::conditionsPackage(kRows);
    int imports = 0;
    for (auto _ : state) {
        testing::PacedClient idleClient(shop.port(), testing::watchingRound(shop), kPace);
        testing::waitUntil([&] { return idleClient.rounds() >= kIdleRounds; }, kImportBoundMs);
        idleClient.stop();
        const bench::ClientWaits idle = waitsOf(idleClient);

        testing::PacedClient besideClient(shop.port(), testing::watchingRound(shop), kPace);
        QElapsedTimer importing;
        importing.start();
        const std::string run = shop.startCsvImport(package, QStringLiteral("gross%1").arg(++imports));
        const bool completed = !run.empty() && testing::waitUntil([&] { return shop.finished(run); }, kImportBoundMs) &&
            shop.status(run) == "completed";
        const double importMs = double(importing.elapsed());
        besideClient.stop();
        const bench::ClientWaits beside = waitsOf(besideClient);
        if (!completed) {
            state.SkipWithError(("the import failed: " + shop.answerOf(run).dump()).c_str());
            return;
        }
        idle.report(state, "idle");
        beside.report(state, "beside");
        state.counters["import_ms"] = importMs;
        state.counters["load_average"] = bench::loadAverage();
        std::printf("\n%s, CSV import of %d rows (%.1f MB) uploaded and written in %.0f ms (load %.1f):\n",
                    testing::storeName(store).c_str(), kRows, double(package.size()) / 1e6, importMs,
                    bench::loadAverage());
        idle.print("idle server");
        beside.print("beside the import");
    }
}

} // namespace

BENCHMARK(othersBesideALargeImport)->Apply(bench::onBothStores);
