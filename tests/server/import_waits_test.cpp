#include "paced_client.h"
#include "shop_process_test.h"

#include "support/shop_process.h"
#include "support/wait_until.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corvalind::testing {
namespace {

using std::chrono::milliseconds;

// The CSV import's rows: enough for the run to take seconds on either store. server_import_wait_bench writes
// 1,000,000, which takes over a minute.
constexpr int kRows = 200'000;
// How often the other client asks, and the bounds of its waits.
constexpr milliseconds kPace{100};
constexpr milliseconds kP95Bound{1000};
constexpr milliseconds kMaxBound{2000};
// Ends a wait for a run that would never end.
constexpr int kRunBoundMs = 240'000;

class ImportWaitsTest : public ShopProcessTest
{ };

// Another client that checks the server's health and reads a short list every 100 ms is answered within a second
// (95 in 100) and never waits two, from the upload of a large CSV import to the end of its run.
TEST_P(ImportWaitsTest, AnotherClientIsAnsweredThroughALargeImport)
{
    ASSERT_FALSE(m_server.session.isEmpty());
    const QByteArray package = conditionsPackage(kRows);
    PacedClient watcher(m_server.port(), watchingRound(m_server), kPace);
    ASSERT_TRUE(waitUntil([&] { return watcher.rounds() > 0; }));
    QElapsedTimer importing;
    importing.start();
    const std::string run = m_server.startCsvImport(package, QStringLiteral("gross"));
    ASSERT_FALSE(run.empty()) << "the upload or the run was refused";
    ASSERT_TRUE(waitUntil([&] { return m_server.finished(run); }, kRunBoundMs));
    ASSERT_EQ(m_server.status(run), "completed") << m_server.answerOf(run).dump();
    const qint64 importMs = importing.elapsed();
    watcher.stop();
    EXPECT_EQ(m_server.answerOf(run), (Json{{"written", {{"conditions", kRows}}}}));

    const std::vector<milliseconds> waits = watcher.waits();
    EXPECT_EQ(watcher.failed(), 0) << "requests not answered within " << PacedClient::kGiveUp.count() << " ms";
    const milliseconds p95 = percentile(waits, 95);
    const milliseconds slowest = *std::max_element(waits.begin(), waits.end());
    EXPECT_LT(p95.count(), kP95Bound.count());
    EXPECT_LT(slowest.count(), kMaxBound.count());
    // Fewer rounds than the import's time allows are waits too.
    EXPECT_GE(watcher.rounds(), importMs / kPace.count() / 2) << "the client was kept from asking";
    EXPECT_GE(watcher.rounds(), 20) << "the import ended before it could be watched";
    RecordProperty("import_ms", int(importMs));
    RecordProperty("requests_beside", int(waits.size()));
    RecordProperty("median_ms", int(percentile(waits, 50).count()));
    RecordProperty("p95_ms", int(p95.count()));
    RecordProperty("max_ms", int(slowest.count()));
}

INSTANTIATE_TEST_SUITE_P(BothStores, ImportWaitsTest, ::testing::Values(Store::sqlite, Store::postgresql),
                         storeParamName);

} // namespace
} // namespace corvalind::testing
