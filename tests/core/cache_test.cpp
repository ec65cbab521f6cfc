/*
 * Exercises the application's cache together with the preferences behind it. loadCache fills the
 * shared cache() from the stored preferences or from defaults, and saveCache writes it back. The
 * fixture empties the cache around each of its tests. Most of these tests change one side, load or
 * save, and then read the cache, the preferences and the log text to see what arrived. The last
 * test stands apart and checks when a CacheWrap expires, using a clock it sets by hand.
 */
#include "core/cache.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/utils/app_paths.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace corvalind;

namespace {

class CacheTest : public ::testing::Test
{
protected:
    // The members are built before this body runs and destroyed after the destructor's body, so
    // paths is in place during both clearings.
    CacheTest() { cache().clearForTests(); }
    ~CacheTest() override { cache().clearForTests(); }

    QString logText()
    {
        // Flushed first, so that lines the logger still holds are in the file when it is read. A
        // file that cannot be opened gives an empty string.
        logger().flush();
        QFile file(Logger::filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    ScopedAppPaths paths;
};

TEST_F(CacheTest, LoadOnANewDeviceGivesDefaults)
{
    cache().set(cache_keys::keypadNumber, 7); // replaced, not kept
    loadCache();
    EXPECT_EQ(cache().get<int>(cache_keys::keypadNumber), 1);
    // get returns an optional, so comparing with false also proves that the entry is there: an
    // absent one would not be equal.
    EXPECT_EQ(cache().get<bool>(cache_keys::darkMode), false);
    EXPECT_EQ(cache().get<bool>(cache_keys::showWorkerStatistics), true);
    EXPECT_EQ(cache().get<bool>(cache_keys::showPredictedRevenue), true);
    EXPECT_EQ(cache().get<QString>(cache_keys::lastVersionNumber), QString());
    EXPECT_EQ(cache().get<QStringList>(cache_keys::selectedStatus), QStringList());
    EXPECT_EQ(cache().get<bool>(cache_keys::sortDate), false);
}

TEST_F(CacheTest, SaveThenLoadRoundTripsAndStoresDarkModeInverted)
{
    loadCache();
    cache().set(cache_keys::keypadNumber, 3);
    cache().set(cache_keys::darkMode, true);
    cache().set(cache_keys::showWorkerStatistics, false);
    cache().set(cache_keys::lastVersionNumber, QStringLiteral("2.9.2"));
    cache().set(cache_keys::sortDate, true);
    // An empty list, one entry, and an entry with a comma inside. If the list were stored by
    // simply joining it with commas, "a, b" would come back as two entries.
    for (const QStringList &statuses : {QStringList{}, QStringList{QStringLiteral("s1")},
                                        QStringList{QStringLiteral("s1"), QStringLiteral("a, b")}}) {
        cache().set(cache_keys::selectedStatus, statuses);
        saveCache();
        // Dark mode true is stored as light false. The fallback passed here is the opposite of the
        // expected value, so a missing key would fail; the signature check does the same with 1
        // against 3.
        EXPECT_EQ(Preferences::boolValue(QStringLiteral("corvalindLight"), true), false);
        EXPECT_EQ(Preferences::intValue(QStringLiteral("corvalindSignature"), 1), 3);

        // A change in memory is undone by loading what was stored.
        cache().set(cache_keys::darkMode, false);
        cache().set(cache_keys::selectedStatus, QStringList{QStringLiteral("changed")});
        loadCache();
        EXPECT_EQ(cache().get<bool>(cache_keys::darkMode), true);
        EXPECT_EQ(cache().get<int>(cache_keys::keypadNumber), 3);
        EXPECT_EQ(cache().get<bool>(cache_keys::showWorkerStatistics), false);
        // Not set in this test, so this is the default from the first load after a trip through
        // the store.
        EXPECT_EQ(cache().get<bool>(cache_keys::showPredictedRevenue), true);
        EXPECT_EQ(cache().get<QString>(cache_keys::lastVersionNumber), QStringLiteral("2.9.2"));
        EXPECT_EQ(cache().get<QStringList>(cache_keys::selectedStatus), statuses);
        EXPECT_EQ(cache().get<bool>(cache_keys::sortDate), true);
    }
    EXPECT_TRUE(logText().contains(QStringLiteral(" [INFO] saved cache\n")));
}

TEST_F(CacheTest, MistypedPreferenceFallsBackToDefaultAndIsLogged)
{
    // Raw values go in past the typed side of the cache, which is how a text can stand where a
    // number belongs.
    Preferences::setRawValue(QStringLiteral("corvalindSignature"), QStringLiteral("zwei"));
    Preferences::setRawValue(QStringLiteral("corvalindLight"), 5);
    Preferences::setRawValue(QStringLiteral("sortDate"), QStringLiteral("vielleicht"));
    Preferences::setRawValue(QStringLiteral("corvalindShowUserStat"), false); // well-typed: kept
    loadCache();
    EXPECT_EQ(cache().get<int>(cache_keys::keypadNumber), 1);
    // The light setting falls back to true, and dark mode, being its inverse, to false.
    EXPECT_EQ(cache().get<bool>(cache_keys::darkMode), false);
    EXPECT_EQ(cache().get<bool>(cache_keys::sortDate), false);
    // The default is true, so false shows that the bad values do not keep a good one from being
    // loaded.
    EXPECT_EQ(cache().get<bool>(cache_keys::showWorkerStatistics), false);
    const QString log = logText();
    for (const char *key : {"corvalindSignature", "corvalindLight", "sortDate"})
        EXPECT_TRUE(log.contains(QStringLiteral("[WARNING] Einstellung \"") + QString::fromLatin1(key))) << key;
    EXPECT_FALSE(log.contains(QStringLiteral("corvalindShowUserStat")));
}

TEST_F(CacheTest, HandEditedPreferencesFileIsReadLeniently)
{
    QFile file(AppPaths::preferencesFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Everything in this file is text, so 12 and false must be converted, and "s1, s2" must be
    // split and lose its space. The key for worker statistics is left out.
    file.write("[General]\n"
               "corvalindSignature=12\n"
               "corvalindLight=ja\n"
               "corvalindShowIncomeStat=false\n"
               "lastVersionNumber=2.9.1\n"
               "selectedStatus=s1, s2\n"
               "sortDate=\n");
    // Closing writes out the buffered text; loadCache might otherwise read an empty file.
    file.close();
    loadCache();
    EXPECT_EQ(cache().get<int>(cache_keys::keypadNumber), 12);
    EXPECT_EQ(cache().get<bool>(cache_keys::darkMode), false); // "ja" is no bool: light theme by default
    EXPECT_EQ(cache().get<bool>(cache_keys::showPredictedRevenue), false);
    EXPECT_EQ(cache().get<QString>(cache_keys::lastVersionNumber), QStringLiteral("2.9.1"));
    EXPECT_EQ(cache().get<QStringList>(cache_keys::selectedStatus),
              (QStringList{QStringLiteral("s1"), QStringLiteral("s2")}));
    EXPECT_EQ(cache().get<bool>(cache_keys::sortDate), false);
    EXPECT_TRUE(logText().contains(QStringLiteral("Einstellung \"corvalindLight\"")));
}

// saveCache writes entry by entry and throws std::invalid_argument at the first one it cannot use,
// without undoing the earlier ones. Here the number 4 and the dark mode stay stored, while the
// sort setting behind the bad entry is not reached.
TEST_F(CacheTest, SaveStopsAtTheFirstAbsentOrMistypedEntry)
{
    loadCache();
    cache().set(cache_keys::keypadNumber, 4);
    cache().set(cache_keys::darkMode, true);
    cache().set(cache_keys::showWorkerStatistics, QStringLiteral("ja")); // wrong type
    // A valid value, so its absence from the store below comes from the stop and not from the
    // entry itself.
    cache().set(cache_keys::sortDate, true);
    EXPECT_THROW(saveCache(), std::invalid_argument);
    EXPECT_EQ(Preferences::intValue(QStringLiteral("corvalindSignature"), 1), 4);
    EXPECT_EQ(Preferences::boolValue(QStringLiteral("corvalindLight"), true), false);
    EXPECT_FALSE(Preferences::contains(QStringLiteral("sortDate")));
    EXPECT_FALSE(logText().contains(QStringLiteral("saved cache")));

    // An entry set to nothing counts as absent, and saving refuses it just as it refuses a wrong
    // type.
    cache().setNothing(cache_keys::showWorkerStatistics);
    EXPECT_FALSE(cache().contains(cache_keys::showWorkerStatistics));
    EXPECT_THROW(saveCache(), std::invalid_argument);
}

TEST_F(CacheTest, EntriesSetToNothingAreAbsentAndSignInKeysGo)
{
    cache().set(cache_keys::status, QVariant());
    EXPECT_FALSE(cache().contains(cache_keys::status));
    EXPECT_FALSE(cache().get<QString>(cache_keys::status).has_value());
    // Each key is filled first, so its absence afterwards is the work of remove.
    for (const QString &key : cache_keys::removedAtSignIn)
        cache().set(key, QStringLiteral("x"));
    // Not among the keys removed at sign-in, so it has to survive.
    cache().set(cache_keys::emailTemplates, QStringLiteral("kept"));
    cache().remove(cache_keys::removedAtSignIn);
    for (const QString &key : cache_keys::removedAtSignIn)
        EXPECT_FALSE(cache().contains(key)) << key.toStdString();
    EXPECT_EQ(cache().get<QString>(cache_keys::emailTemplates), QStringLiteral("kept"));
    EXPECT_FALSE(cache().get<int>(cache_keys::emailTemplates).has_value()); // another type is not handed out
}

TEST(CacheWrapTest, Hours24ExpiresTheNextDayAtTheSameTime)
{
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    // The clock must be set before the wrap is made, since the expiry is reckoned from the current
    // time: 10:00 on 1 May plus 24 hours.
    ScopedClock clock(QDateTime(QDate(2024, 5, 1), QTime(10, 0), berlin), berlin);
    const CacheWrap<QString> wrap(CacheDuration::hours24, QStringLiteral("statistics-2024"));
    EXPECT_EQ(wrap.expiresAt, QDateTime(QDate(2024, 5, 2), QTime(10, 0), berlin));
    EXPECT_EQ(wrap.value, QStringLiteral("statistics-2024"));

    // The limit itself still counts as fresh: 10:00:00.000 passes, one millisecond later does not.
    const std::pair<QDateTime, bool> moments[] = {
        {QDateTime(QDate(2024, 5, 2), QTime(9, 59, 59), berlin), true},
        {QDateTime(QDate(2024, 5, 2), QTime(10, 0), berlin), true}, // not after the expiry yet
        {QDateTime(QDate(2024, 5, 2), QTime(10, 0, 0, 1), berlin), false},
    };
    for (const auto &[moment, fresh] : moments) {
        Clock::setFixedNow(moment);
        EXPECT_EQ(wrap.isFresh(), fresh) << moment.toString(Qt::ISODateWithMs).toStdString();
    }

    // The loop left the clock at 2 May, so it goes back to 1 May, 10:00; five minutes then end at
    // 10:05 that day.
    Clock::setFixedNow(QDateTime(QDate(2024, 5, 1), QTime(10, 0), berlin));
    const CacheWrap<int> status(CacheDuration::minutes5, 1);
    EXPECT_EQ(status.expiresAt, QDateTime(QDate(2024, 5, 1), QTime(10, 5), berlin));
    // A wrap survives the trip through the cache.
    cache().put(QStringLiteral("statistics_2024_id"), wrap);
    // Stored under a literal key and fetched through statisticsId(2024), so this also checks that
    // the function builds "statistics_2024_id".
    const auto back = cache().get<CacheWrap<QString>>(cache_keys::statisticsId(2024));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->expiresAt, wrap.expiresAt);
    // This test does not use the fixture that clears the shared cache, so it takes its own entry
    // out again.
    cache().remove(cache_keys::statisticsId(2024));
}

} // namespace
