#include "server/storage/sqlite.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <memory>

namespace corvalind::testing {
namespace {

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

    // Runs alone the insert of a job whose word registers a step that notes what another connection sees then.
    void insertAlone(const char *id, const char *word)
    {
        Statement insert = m_db->prepare("INSERT INTO jobs (id, word) VALUES (?, note_later(?))");
        insert.bindAll({QString::fromUtf8(id), QString::fromUtf8(word)});
        m_db->runAlone(insert);
    }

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

} // namespace
} // namespace corvalind::testing
