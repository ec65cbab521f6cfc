/*
 * Checks the form of new document ids, 13 hex digits of time in microseconds and 7 random ones,
 * and that no id repeats within one millisecond, on one thread or two. Each test holds the clock
 * at kNow, so passing time can't be what keeps the ids apart.
 */
#include "core/utils/clock.h"
#include "core/utils/document_id.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace corvalind {
namespace {

const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1765800000123, QTimeZone::utc());

// The set drops duplicates, so a size below count means that an id was repeated.
std::set<QString> idsMade(int count)
{
    std::set<QString> ids;
    for (int i = 0; i < count; ++i)
        ids.insert(newDocumentId());
    return ids;
}

TEST(DocumentIdTest, ThirteenDigitsOfTheTimeThenSevenRandomOnes)
{
    ScopedClock clock(kNow);
    for (int i = 0; i < 1000; ++i) {
        const QString id = newDocumentId();
        ASSERT_EQ(id.size(), 20) << id.toStdString();
        ASSERT_EQ(id, id.toLower());
        bool hex = false;
        const qint64 micros = id.left(13).toLongLong(&hex, 16);
        ASSERT_TRUE(hex) << id.toStdString();
        // From 1765800000123000 up to but not including 1765800000124000: the last three decimal
        // digits are free within the millisecond.
        ASSERT_GE(micros, kNow.toMSecsSinceEpoch() * 1000) << id.toStdString();
        ASSERT_LT(micros, (kNow.toMSecsSinceEpoch() + 1) * 1000) << id.toStdString();
        id.right(7).toUInt(&hex, 16);
        ASSERT_TRUE(hex) << id.toStdString();
    }
}

TEST(DocumentIdTest, IdsMadeInTheSameMillisecondDiffer)
{
    ScopedClock clock(kNow);
    EXPECT_EQ(idsMade(10000).size(), 10000u);
}

// Two million ids of one millisecond would share one by chance almost surely (38 random bits): the process
// itself must keep them apart.
TEST(DocumentIdTest, ManyIdsOfOneMillisecondNeverRepeat)
{
    ScopedClock clock(kNow);
    std::vector<QString> ids;
    ids.reserve(2'000'000);
    for (std::size_t i = 0; i < ids.capacity(); ++i)
        ids.push_back(newDocumentId());
    std::sort(ids.begin(), ids.end());
    const auto repeated = std::adjacent_find(ids.begin(), ids.end());
    // The message dereferences repeated, but is evaluated only when the comparison fails, when it
    // isn't the end.
    EXPECT_EQ(repeated, ids.end()) << repeated->toStdString();
}

TEST(DocumentIdTest, ThreadsDoNotRepeatEachOthersIds)
{
    ScopedClock clock(kNow);
    std::set<QString> other;
    QThread *thread = QThread::create([&other] { other = idsMade(2000); });
    thread->start();
    // Runs beside the other thread; other is read only after wait().
    const std::set<QString> own = idsMade(2000);
    thread->wait();
    delete thread;
    std::set<QString> both = own;
    both.insert(other.begin(), other.end());
    EXPECT_EQ(both.size(), own.size() + other.size());
}

} // namespace
} // namespace corvalind
