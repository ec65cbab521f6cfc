#include "server/storage/reader_pool.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace corvalind::testing {
namespace {

using namespace std::chrono_literals;

// How many works ran at once, and at most.
struct Overlap
{
    std::atomic<int> running = 0;
    std::atomic<int> most = 0;
};

// Runs on a worker: doubles the value, holding its thread for `hold` so that works of a burst overlap.
QCoro::Task<int> doubled(server::WorkerThreads *threads, int value, Overlap *overlap, std::chrono::microseconds hold)
{
    const int result = co_await threads->run([value, overlap, hold] {
        const int now = ++overlap->running;
        int seen = overlap->most.load();
        while (now > seen && !overlap->most.compare_exchange_weak(seen, now)) { }
        std::this_thread::sleep_for(hold);
        --overlap->running;
        if (value < 0)
            throw std::invalid_argument("negative");
        return 2 * value;
    });
    co_return result;
}

// The threads show nothing of going to sleep when out of work, and the test is about waking them from there: only a
// time lets them get there.
constexpr auto kFallAsleep = 5ms;

// Spins the event loop (where the awaiting coroutines resume) until every task finished or the time is up.
bool allFinish(const std::vector<QCoro::Task<int>> &tasks, std::chrono::milliseconds limit = 60s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto done = [&] {
        return std::all_of(tasks.begin(), tasks.end(), [](const QCoro::Task<int> &task) { return task.isReady(); });
    };
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

int resultOf(QCoro::Task<int> &task) { return task.operator co_await().await_resume(); }

// A burst handed over to sleeping threads is spread over them (one wakes the next), never over more than asked
// for, and every work comes back to its own coroutine with its own result.
TEST(WorkerThreads, ABurstRunsSideBySideOnAtMostTheGivenThreads)
{
    server::WorkerThreads threads(4);
    Overlap overlap;
    std::vector<QCoro::Task<int>> warmUp; // starts the threads, which then go to sleep
    for (int i = 0; i < 8; ++i)
        warmUp.push_back(doubled(&threads, i, &overlap, 1ms));
    ASSERT_TRUE(allFinish(warmUp));
    std::this_thread::sleep_for(kFallAsleep);
    overlap.most = 0;
    std::vector<QCoro::Task<int>> tasks;
    for (int i = 0; i < 200; ++i)
        tasks.push_back(doubled(&threads, i, &overlap, 500us));
    ASSERT_TRUE(allFinish(tasks));
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(resultOf(tasks[std::size_t(i)]), 2 * i);
    EXPECT_GE(overlap.most.load(), 2) << "the burst ran on one thread only";
    EXPECT_LE(overlap.most.load(), 4);
}

// Bursts of every size after the threads went to sleep, and single works handed over while others run: none
// is left waiting in the queue (a lost wake-up would leave it there for good).
TEST(WorkerThreads, NoWorkIsLeftWaitingAfterSleepsAndBursts)
{
    server::WorkerThreads threads(3);
    Overlap overlap;
    for (int burst = 1; burst <= 24; ++burst) {
        std::vector<QCoro::Task<int>> tasks;
        for (int i = 0; i < burst; ++i)
            tasks.push_back(doubled(&threads, i, &overlap, std::chrono::microseconds(burst % 3 == 0 ? 0 : 50 * i)));
        ASSERT_TRUE(allFinish(tasks)) << "burst of " << burst;
        for (int i = 0; i < burst; ++i)
            EXPECT_EQ(resultOf(tasks[std::size_t(i)]), 2 * i);
        std::this_thread::sleep_for(kFallAsleep);
    }
    EXPECT_LE(overlap.most.load(), 3);
}

// A work that throws hands its exception to its own coroutine; the works beside it and after it still run.
TEST(WorkerThreads, AFailingWorkFailsOnlyItsOwnAwait)
{
    server::WorkerThreads threads(2);
    Overlap overlap;
    std::vector<QCoro::Task<int>> tasks;
    for (int i = 0; i < 6; ++i)
        tasks.push_back(doubled(&threads, i == 3 ? -1 : i, &overlap, 100us));
    ASSERT_TRUE(allFinish(tasks));
    for (int i = 0; i < 6; ++i) {
        if (i == 3)
            EXPECT_THROW(resultOf(tasks[3]), std::invalid_argument);
        else
            EXPECT_EQ(resultOf(tasks[std::size_t(i)]), 2 * i);
    }
    std::vector<QCoro::Task<int>> after;
    after.push_back(doubled(&threads, 21, &overlap, 0us));
    ASSERT_TRUE(allFinish(after));
    EXPECT_EQ(resultOf(after[0]), 42);
}

// Where runFirstHere() ran the work, or the work's exception.
QCoro::Task<std::thread::id> placeOf(server::WorkerThreads *threads, bool fail = false)
{
    const std::thread::id place = co_await threads->runFirstHere([fail] {
        if (fail)
            throw std::invalid_argument("failed");
        return std::this_thread::get_id();
    });
    co_return place;
}

// Starts the works of each burst in one turn of a waiting event loop, one turn per burst, each once every work
// started before it is back: a work still out sends even the first work of the next turn to the threads, and a
// loaded machine may take longer than any fixed pause to bring it back.
std::vector<std::vector<QCoro::Task<std::thread::id>>> inTurns(server::WorkerThreads &threads,
                                                               const std::vector<std::vector<bool>> &bursts)
{
    std::vector<std::vector<QCoro::Task<std::thread::id>>> started(bursts.size());
    const auto allBack = [&] {
        for (const auto &burst : started)
            for (const auto &task : burst)
                if (!task.isReady())
                    return false;
        return true;
    };
    QEventLoop loop;
    std::size_t next = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!allBack())
            return;
        if (next == bursts.size()) {
            loop.quit();
            return;
        }
        for (const bool fail : bursts[next])
            started[next].push_back(placeOf(&threads, fail));
        ++next;
    });
    poll.start(2);
    QTimer::singleShot(60s, &loop, &QEventLoop::quit);
    loop.exec();
    return started;
}

// The first work of a turn of the event loop runs at once on the loop's thread, the ones behind it in the same
// turn on the worker threads; the next turn starts over. A failure reaches its own await either way.
TEST(WorkerThreads, TheFirstWorkOfATurnRunsHereAndTheOnesBehindItOnTheThreads)
{
    server::WorkerThreads threads(3);
    const std::thread::id here = std::this_thread::get_id();
    auto turns = inTurns(threads, {{false, false, false, false}, {false}, {true, true}, {false, false}});
    ASSERT_EQ(turns.size(), 4u);
    for (auto &burst : turns)
        for (const auto &task : burst)
            ASSERT_TRUE(task.isReady());

    const auto placeIn = [&](std::size_t turn, std::size_t work) {
        return turns[turn][work].operator co_await().await_resume();
    };
    for (const std::size_t turn : {0u, 1u, 3u})
        EXPECT_EQ(placeIn(turn, 0), here) << "turn " << turn;
    for (const auto &[turn, work] : std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {0, 2}, {0, 3}, {3, 1}})
        EXPECT_NE(placeIn(turn, work), here) << "turn " << turn << ", work " << work;
    EXPECT_THROW(placeIn(2, 0), std::invalid_argument);
    EXPECT_THROW(placeIn(2, 1), std::invalid_argument);
}

// While a handed-over work is still out, even the first work of a turn goes to the threads; once it is back, the
// first runs here again.
TEST(WorkerThreads, WhileHandedOverWorkIsOutTheFirstOfATurnGoesToTheThreadsToo)
{
    server::WorkerThreads threads(2);
    Overlap overlap;
    std::vector<QCoro::Task<int>> slow;
    slow.push_back(doubled(&threads, 1, &overlap, 2s));
    auto during = inTurns(threads, {{false}});
    ASSERT_FALSE(slow[0].isReady()) << "the slow work ended before the turn: nothing was tested";
    ASSERT_TRUE(allFinish(slow));
    auto after = inTurns(threads, {{false}});
    ASSERT_TRUE(during[0][0].isReady() && after[0][0].isReady());
    EXPECT_NE(during[0][0].operator co_await().await_resume(), std::this_thread::get_id());
    EXPECT_EQ(after[0][0].operator co_await().await_resume(), std::this_thread::get_id());
}

// Without a loop that waits, turns never end: everything after the first work goes to the threads rather than
// hold up a caller that only polls.
TEST(WorkerThreads, WorkOfALoopThatNeverWaitsGoesToTheThreads)
{
    server::WorkerThreads threads(2);
    std::vector<QCoro::Task<std::thread::id>> tasks;
    for (int i = 0; i < 3; ++i) {
        tasks.push_back(placeOf(&threads));
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!tasks.back().isReady() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        ASSERT_TRUE(tasks.back().isReady());
    }
    for (std::size_t i = 1; i < tasks.size(); ++i)
        EXPECT_NE(tasks[i].operator co_await().await_resume(), std::this_thread::get_id()) << i;
}

// Where runFirstHereWithin() read, what it read, and whether it read on a reader of the pool in a read
// transaction that knows the writer's commits.
struct BoundedRead
{
    std::thread::id place;
    qint64 value = 0;
    bool onReader = false;
    bool pastBudget = false; // as the await tells it
};

QCoro::Task<BoundedRead> boundedRead(server::ReaderPool *pool, std::string sql)
{
    // Named: GCC 12 destroys a lambda made inside the awaited expression twice.
    bool pastBudget = false;
    auto reading = pool->runFirstHereWithin(
        [sql] {
            server::SqliteDatabase *reader = server::ReaderPool::current();
            if (!reader)
                return BoundedRead{std::this_thread::get_id(), 0, false};
            auto statement = reader->prepare(sql);
            if (!statement.step())
                throw std::invalid_argument("no row");
            return BoundedRead{std::this_thread::get_id(), statement.integer(0),
                               reader->inTransaction() && server::ReaderPool::commitsBefore().has_value()};
        },
        &pastBudget);
    BoundedRead read = co_await reading;
    read.pastBudget = pastBudget;
    co_return read;
}

// Starts the read alone in a turn of a waiting event loop and turns the loop until it is back.
QCoro::Task<BoundedRead> readInATurn(server::ReaderPool &pool, const std::string &sql)
{
    std::optional<QCoro::Task<BoundedRead>> task;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!task)
            task.emplace(boundedRead(&pool, sql));
        else if (task->isReady())
            loop.quit();
    });
    poll.start(2);
    QTimer::singleShot(60s, &loop, &QEventLoop::quit);
    loop.exec();
    return std::move(*task);
}

// A read the budget covers runs on the event loop's thread, on a reader of its own in a read transaction as on a
// thread; one that runs past the budget is stopped and read whole on a thread, and its await says so; a failure
// reaches its await.
TEST(ReaderPool, TheFirstReadOfATurnRunsHereWithinItsBudgetAndPastItOnAThread)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    server::SqliteDatabase writer(folder.filePath(QStringLiteral("store.sqlite")));
    writer.exec("CREATE TABLE jobs (number INTEGER)");
    writer.transaction([&] { writer.exec("INSERT INTO jobs VALUES (7)"); });
    server::ReaderPool pool(writer.filePath(), 2, &writer);
    const std::thread::id here = std::this_thread::get_id();
    const std::string counting = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
                                 "SELECT count(*) FROM n";
    const struct
    {
        std::string sql;
        bool readHere;
        qint64 value;
    } cases[] = {
        {"SELECT number FROM jobs", true, 7},
        {counting, false, 1000000},
        {"SELECT count(*) FROM jobs", true, 1}, // the budget holds again for the next read
    };
    for (const auto &read : cases) {
        QCoro::Task<BoundedRead> task = readInATurn(pool, read.sql);
        ASSERT_TRUE(task.isReady()) << read.sql;
        const BoundedRead result = task.operator co_await().await_resume();
        EXPECT_EQ(result.place == here, read.readHere) << read.sql;
        EXPECT_EQ(result.pastBudget, !read.readHere) << read.sql;
        EXPECT_EQ(result.value, read.value) << read.sql;
        EXPECT_TRUE(result.onReader) << read.sql;
    }
    QCoro::Task<BoundedRead> failing = readInATurn(pool, "SELECT number FROM jobs WHERE number < 0");
    ASSERT_TRUE(failing.isReady());
    EXPECT_THROW(failing.operator co_await().await_resume(), std::invalid_argument);
}

} // namespace
} // namespace corvalind::testing
