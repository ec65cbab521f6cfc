#include "server/storage/sqlite.h"
#include "server/storage/wal_checkpointer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

using server::SqliteDatabase;
using server::WalCheckpointer;

// A store file whose writer copies its log back on the checkpointer's thread, with a table of rows a page each.
class WalCheckpointerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        open();
        m_db->exec("CREATE TABLE rows (id INTEGER PRIMARY KEY, body BLOB)");
        auto size = m_db->prepare("PRAGMA page_size");
        size.step();
        m_pageSize = size.integer(0);
    }

    void open()
    {
        m_db = std::make_unique<SqliteDatabase>(m_folder.filePath(QStringLiteral("store.sqlite")));
        m_db->checkpointAside();
    }

    // Each in a transaction of its own, as the server's creates are.
    void writeRows(int count)
    {
        const QByteArray body(int(m_pageSize) * 3 / 4, 'x');
        for (int i = 0; i < count; ++i)
            m_db->transaction([&] { m_db->prepare("INSERT INTO rows (body) VALUES (?)").bind(1, body).run(); });
        m_written += count;
    }

    // How many frames the log file has room for: its length never shrinks while the store is open.
    qint64 logFrames() const
    {
        const qint64 bytes = QFileInfo(m_folder.filePath(QStringLiteral("store.sqlite-wal"))).size();
        return bytes <= 32 ? 0 : (bytes - 32) / (m_pageSize + 24);
    }

    qint64 storeBytes() const { return QFileInfo(m_folder.filePath(QStringLiteral("store.sqlite"))).size(); }

    QTemporaryDir m_folder;
    std::unique_ptr<SqliteDatabase> m_db;
    qint64 m_pageSize = 0;
    qint64 m_written = 0;
};

TEST_F(WalCheckpointerTest, CopiesTheLogBackWithoutTheWritersHelp)
{
    const qint64 before = storeBytes();
    while (logFrames() <= WalCheckpointer::thresholdFrames())
        writeRows(50);
    ASSERT_LT(logFrames(), WalCheckpointer::inlineFrames()) << "the writer would have copied it itself";

    // Nothing is written any more: only the checkpointer's thread can move the rows into the store file. A row's
    // transaction logs its page, the page above it and the file's first page.
    const qint64 rowsBytes = (WalCheckpointer::thresholdFrames() / 4) * m_pageSize;
    QDeadlineTimer deadline(10000);
    while (storeBytes() < before + rowsBytes && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_GE(storeBytes(), before + rowsBytes);
}

// Writes one after the other leave the log no pause in which a copy could catch up with it, so it never starts
// over by itself: the writer has to copy what is left. Every row is there after the store is opened again.
TEST_F(WalCheckpointerTest, KeepsTheLogBoundedUnderWritesThatNeverPause)
{
    // About three frames a row: without a bound the log would end up twelve times inlineFrames(). The margin above
    // inlineFrames() is for a busy machine, where the copying thread may be held up mid-copy while the writer goes
    // on (seen to pass four times at a load of 20).
    const qint64 rounds = 4 * WalCheckpointer::inlineFrames() / 100;
    for (qint64 i = 0; i < rounds; ++i)
        writeRows(100);
    EXPECT_LE(logFrames(), 6 * WalCheckpointer::inlineFrames());

    m_db.reset();
    open();
    auto count = m_db->prepare("SELECT COUNT(*) FROM rows");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.integer(0), m_written);
    auto check = m_db->prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.text(0), QStringLiteral("ok"));
}

} // namespace
} // namespace corvalind::testing
