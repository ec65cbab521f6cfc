#include "server/http/api_error.h"
#include "server/services/store_retry.h"
#include "server/storage/sqlite.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <thread>

namespace corvalind::testing {
namespace {

using server::ApiError;
using server::SqliteDatabase;
using server::SqliteError;
using server::Statement;

// A store file whose jobs feed two tables through a trigger, as the document tables feed their search index: every
// job is logged, then its word noted once. A job whose word was noted before fails after the trigger's first write.
// The statement may call note_later(x), which registers a step after the commit and gives x back.
class SqliteWriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        const QString file = m_folder.filePath(QStringLiteral("store.sqlite"));
        m_db = std::make_unique<SqliteDatabase>(file);
        m_db->exec("CREATE TABLE jobs (id TEXT NOT NULL UNIQUE, word TEXT)");
        m_db->exec("CREATE TABLE log (id TEXT)");
        m_db->exec("CREATE TABLE words (word TEXT UNIQUE)");
        m_db->exec("CREATE TRIGGER jobs_noted AFTER INSERT ON jobs BEGIN INSERT INTO log VALUES (new.id); "
                   "INSERT INTO words VALUES (new.word); END");
        m_reader = std::make_unique<SqliteDatabase>(file, SqliteDatabase::Mode::Reader);
        sqlite3_create_function_v2(m_db->handle(), "note_later", 1, SQLITE_UTF8, this, &SqliteWriteTest::noteLater,
                                   nullptr, nullptr, nullptr);
    }

public:
    SqliteDatabase &db() { return *m_db; }

    // Runs alone the insert of a job whose word registers a step that notes what another connection sees then.
    void insertAlone(const char *id, const char *word)
    {
        Statement insert = m_db->prepare("INSERT INTO jobs (id, word) VALUES (?, note_later(?))");
        insert.bindAll({QString::fromUtf8(id), QString::fromUtf8(word)});
        m_db->runAlone(insert);
    }

protected:
    qint64 countOf(const char *table) const
    {
        auto count = m_reader->prepare(std::string("SELECT count(*) FROM ") + table);
        count.step();
        return count.integer(0);
    }

    QTemporaryDir m_folder;
    std::unique_ptr<SqliteDatabase> m_db;
    std::unique_ptr<SqliteDatabase> m_reader;
    std::vector<std::string> m_steps; // per step: its word and the jobs another connection saw when it ran

private:
    static void noteLater(sqlite3_context *context, int, sqlite3_value **arguments)
    {
        auto *self = static_cast<SqliteWriteTest *>(sqlite3_user_data(context));
        const std::string word = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
        self->m_db->afterCommit(
            [self, word] { self->m_steps.push_back(word + " sees " + std::to_string(self->countOf("jobs"))); });
        sqlite3_result_value(context, arguments[0]);
    }
};

TEST_F(SqliteWriteTest, AStatementRunAloneCommitsOnceAndItsStepsFollowTheCommit)
{
    const quint64 commits = m_db->commits();
    insertAlone("a", "rot");
    EXPECT_EQ(m_db->commits(), commits + 1);
    EXPECT_FALSE(m_db->inTransaction());
    // The step registered while the statement ran waited for its commit: another connection saw the job.
    EXPECT_EQ(m_steps, std::vector<std::string>{"rot sees 1"});
    EXPECT_EQ(countOf("log"), 1);
    EXPECT_EQ(countOf("words"), 1);
}

TEST_F(SqliteWriteTest, AStatementRunAloneThatFailsLeavesNothingOfItsTriggersOrSteps)
{
    insertAlone("a", "rot");
    const quint64 commits = m_db->commits();
    m_steps.clear();
    // The word fails in the trigger's second write, after its first and after the job's row.
    try {
        insertAlone("b", "rot");
        ADD_FAILURE() << "a noted word was noted again";
    } catch (const SqliteError &error) {
        EXPECT_TRUE(error.isUniqueViolation()) << error.what();
    }
    // A taken id fails before the trigger.
    EXPECT_THROW(insertAlone("a", "blau"), SqliteError);
    EXPECT_EQ(countOf("jobs"), 1);
    EXPECT_EQ(countOf("log"), 1);
    EXPECT_EQ(countOf("words"), 1);
    EXPECT_TRUE(m_steps.empty());
    EXPECT_EQ(m_db->commits(), commits);
    EXPECT_FALSE(m_db->inTransaction());

    // Nothing is left open or queued for the next write.
    insertAlone("c", "gelb");
    EXPECT_EQ(m_steps, std::vector<std::string>{"gelb sees 2"});
    EXPECT_EQ(countOf("log"), 2);
}

TEST_F(SqliteWriteTest, AStatementRunInsideATransactionIsPartOfIt)
{
    const quint64 commits = m_db->commits();
    m_db->transaction([&] {
        insertAlone("a", "rot");
        // A statement that fails inside the transaction is undone alone, its trigger's first write with it.
        Statement again = m_db->prepare("INSERT INTO jobs (id, word) VALUES ('b', 'rot')");
        EXPECT_THROW(m_db->runAlone(again), SqliteError);
        insertAlone("c", "gelb");
        EXPECT_TRUE(m_steps.empty()) << "ran before the commit";
    });
    EXPECT_EQ(m_db->commits(), commits + 1);
    EXPECT_EQ(m_steps, (std::vector<std::string>{"rot sees 2", "gelb sees 2"}));
    EXPECT_EQ(countOf("log"), 2);

    // Rolled back with the transaction it ran in.
    m_steps.clear();
    EXPECT_THROW(m_db->transaction([&] {
        insertAlone("d", "grün");
        throw std::runtime_error("abgebrochen");
    }),
                 std::runtime_error);
    EXPECT_EQ(countOf("jobs"), 2);
    EXPECT_EQ(countOf("log"), 2);
    EXPECT_TRUE(m_steps.empty());
}

// Whether a task started with std::async ends within `limit`. Not future::wait_for(limit): libstdc++ hands the
// kernel an absolute deadline on the steady clock, which a run at a chosen hour (scripts/test-under-load --at, whose
// libfaketime moves that clock with the wall clock) puts hours away, so a wait meant to time out never returned.
bool endsWithin(std::future<void> &task, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (task.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A transaction of the connection beside the writer, as the bulk writer runs it on its thread: it writes a job of
// the id given and stays open until released. One held for long marks its turn so from its start, or once asked to
// (`markLater`) while the writer already waits.
class BesideTransaction
{
public:
    enum class Hold { ordinary, longFromStart, longLater };

    BesideTransaction(SqliteDatabase &first, Hold hold, const char *id)
        : m_beside(SqliteDatabase::beside(first))
    {
        m_thread = std::thread([this, hold, id] {
            m_beside->transaction([&] {
                Statement insert = m_beside->prepare("INSERT INTO jobs VALUES (?, ?)");
                insert.bindAll({QString::fromUtf8(id), QString::fromUtf8(id)});
                insert.run();
                if (hold == Hold::longFromStart)
                    m_beside->holdTurnLong();
                m_open.count_down();
                if (hold == Hold::longLater) {
                    m_mark.wait();
                    m_beside->holdTurnLong();
                }
                m_release.wait();
            });
        });
        m_open.wait();
    }
    ~BesideTransaction() { release(); }
    BesideTransaction(const BesideTransaction &) = delete;
    BesideTransaction &operator=(const BesideTransaction &) = delete;

    void markLater()
    {
        if (!m_marked.exchange(true))
            m_mark.count_down();
    }
    // Returns once it committed.
    void release()
    {
        if (!m_thread.joinable())
            return;
        markLater(); // a holder to be marked later waits for it before its release
        m_release.count_down();
        m_thread.join();
    }

private:
    std::unique_ptr<SqliteDatabase> m_beside;
    std::latch m_open{1};
    std::latch m_mark{1};
    std::atomic<bool> m_marked{false};
    std::latch m_release{1};
    std::thread m_thread;
};

// The writer's two ways to write: a transaction, and one statement run alone.
struct FirstWrite
{
    const char *name;
    std::function<void(SqliteWriteTest &test, const char *id)> write;

    friend void PrintTo(const FirstWrite &write, std::ostream *out) { *out << write.name; }
};

class TurnHeldLongTest
    : public SqliteWriteTest
    , public ::testing::WithParamInterface<FirstWrite>
{
protected:
    void write(const char *id) { GetParam().write(*this, id); }

    qint64 jobsNamed(const char *id) const
    {
        auto count = m_reader->prepare("SELECT count(*) FROM jobs WHERE id = ?");
        count.bind(1, QString::fromUtf8(id));
        count.step();
        return count.integer(0);
    }

    // The write is refused with the store's 503 and leaves nothing behind.
    void expectRefused(const char *id)
    {
        try {
            write(id);
            ADD_FAILURE() << "written while the turn was held for long";
        } catch (const ApiError &error) {
            EXPECT_EQ(error.code(), 503);
            EXPECT_EQ(error.message(), ApiError::storeBusy().message());
        }
        EXPECT_FALSE(m_db->inTransaction());
        EXPECT_EQ(jobsNamed(id), 0);
    }

    // Refused well before the holder ends; a write that waits for it instead is let through by ending it.
    void expectRefusedAtOnce(const char *id, BesideTransaction &holder)
    {
        std::future<void> refusing = std::async(std::launch::async, [&] { expectRefused(id); });
        if (!endsWithin(refusing, std::chrono::milliseconds(500))) {
            ADD_FAILURE() << "waited for the holder";
            holder.release();
        }
        refusing.get();
    }
};

TEST_P(TurnHeldLongTest, TheWriterIsRefusedAtOnceAndWritesOnceTheHolderEnds)
{
    BesideTransaction holder(*m_db, BesideTransaction::Hold::longFromStart, "lang");
    expectRefusedAtOnce("erster", holder);
    expectRefusedAtOnce("erster", holder); // a refusal leaves the turn as it was
    holder.release();
    EXPECT_EQ(jobsNamed("lang"), 1);
    write("erster");
    EXPECT_EQ(jobsNamed("erster"), 1);
    // The mark went with the long transaction: an ordinary one after it is waited for again.
    BesideTransaction ordinary(*m_db, BesideTransaction::Hold::ordinary, "kurz");
    std::future<void> waiting = std::async(std::launch::async, [&] { write("zweiter"); });
    EXPECT_FALSE(endsWithin(waiting, std::chrono::milliseconds(300)));
    ordinary.release();
    waiting.get();
    EXPECT_EQ(jobsNamed("kurz"), 1);
    EXPECT_EQ(jobsNamed("zweiter"), 1);
}

TEST_P(TurnHeldLongTest, AWriterWaitingWhenTheTurnComesToBeHeldLongIsRefusedThen)
{
    BesideTransaction holder(*m_db, BesideTransaction::Hold::longLater, "lang");
    std::future<void> waiting = std::async(std::launch::async, [&] { expectRefused("erster"); });
    EXPECT_FALSE(endsWithin(waiting, std::chrono::milliseconds(200))) << "refused behind an ordinary transaction";
    holder.markLater();
    EXPECT_TRUE(endsWithin(waiting, std::chrono::milliseconds(500))) << "still waiting once the turn was held for long";
    holder.release();
    waiting.get();
    write("erster");
    EXPECT_EQ(jobsNamed("erster"), 1);
}

// Whether the task ended in an ApiError (QCoro's waitFor() would wait on for ever).
QCoro::Task<bool> thrown(QCoro::Task<bool> task)
{
    try {
        co_await std::move(task);
    } catch (const ApiError &) {
        co_return true;
    }
    co_return false;
}

// A write the server must keep (a run's outcome, the parts a run leaves) waits for a turn held for long without
// holding the event loop up, goes in once the turn is free, and stops once its owner is gone. Any other failure is
// the caller's.
TEST_P(TurnHeldLongTest, AWriteKeptForLaterGoesInOnceTheTurnIsFreeAndStopsWithItsOwner)
{
    {
        BesideTransaction holder(*m_db, BesideTransaction::Hold::longFromStart, "lang");
        QObject owner;
        int tries = 0;
        QCoro::Task<bool> keeping = server::writeWhenStoreTakes(
            [&] {
                ++tries;
                write("spaeter");
            },
            &owner);
        bool loopRan = false;
        QTimer::singleShot(300, [&] {
            loopRan = true;
            holder.release();
        });
        EXPECT_TRUE(QCoro::waitFor(std::move(keeping)));
        EXPECT_TRUE(loopRan);
        EXPECT_GE(tries, 2);
        EXPECT_EQ(jobsNamed("spaeter"), 1);
    }
    BesideTransaction holder(*m_db, BesideTransaction::Hold::longFromStart, "lang2");
    auto owner = std::make_unique<QObject>();
    QCoro::Task<bool> stopping = server::writeWhenStoreTakes([&] { write("nie"); }, owner.get());
    QTimer::singleShot(150, [&] { owner.reset(); });
    EXPECT_FALSE(QCoro::waitFor(std::move(stopping)));
    holder.release();
    EXPECT_EQ(jobsNamed("nie"), 0);

    QObject alive;
    QCoro::Task<bool> refused = server::writeWhenStoreTakes(
        [] { throw ApiError(400, QStringLiteral("document_invalid_structure"), QStringLiteral("falsch")); }, &alive);
    EXPECT_TRUE(QCoro::waitFor(thrown(std::move(refused))));
}

INSTANTIATE_TEST_SUITE_P(
    Writes, TurnHeldLongTest,
    ::testing::Values(FirstWrite{"Transaction",
                                 [](SqliteWriteTest &test, const char *id) {
                                     test.db().transaction([&] {
                                         Statement insert = test.db().prepare("INSERT INTO jobs VALUES (?, ?)");
                                         insert.bindAll({QString::fromUtf8(id), QString::fromUtf8(id)});
                                         insert.run();
                                     });
                                 }},
                      FirstWrite{"Alone", [](SqliteWriteTest &test, const char *id) { test.insertAlone(id, id); }}),
    [](const ::testing::TestParamInfo<FirstWrite> &write) { return std::string(write.param.name); });

} // namespace
} // namespace corvalind::testing
