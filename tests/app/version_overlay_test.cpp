#include "core/utils/clock.h"
#include "core/utils/version_compare.h"
#include "features/home/screens/version_history.h"
#include "features/home/screens/version_overlay.h"

#include <QSet>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

TEST(VersionHistory, RunsFromTheFirstReleaseToTheRunningVersionWithUniqueNumbers)
{
    const QList<Version> &history = versionInfos();
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(history.constFirst().versionNumber, u"1.0.0"_s);
    EXPECT_EQ(history.constLast().versionNumber, u"2.9.2"_s);
    QSet<QString> seen;
    for (qsizetype i = 0; i < history.size(); ++i) {
        const Version &version = history.at(i);
        EXPECT_FALSE(seen.contains(version.versionNumber)) << version.versionNumber.toStdString();
        seen.insert(version.versionNumber);
        EXPECT_FALSE(version.notes.isEmpty()) << version.versionNumber.toStdString();
        if (i > 0) { // release order: every entry is newer than the one before
            EXPECT_EQ(compareVersions(history.at(i - 1).versionNumber, version.versionNumber), -1)
                << version.versionNumber.toStdString();
        }
    }
}

TEST(VersionHistory, OnlyTheTwoChecklistAndMailNotesAreHighlighted)
{
    QStringList highlighted;
    for (const Version &version : versionInfos()) {
        for (const VersionInfo &note : version.notes) {
            if (note.highlighted)
                highlighted << version.versionNumber + u' ' + note.title;
        }
    }
    EXPECT_EQ(highlighted, (QStringList{u"1.2.2 Eigene Checkliste:"_s, u"1.2.2 Eigene Mailtexte:"_s}));
}

TEST(VersionHistory, FixedFaultsUpTo280UseTheFaultSymbolInCyanAndNothingElseDoes)
{
    for (const Version &version : versionInfos()) {
        for (const VersionInfo &note : version.notes) {
            const bool fault = note.symbol == NoteSymbol::bugReport;
            if (fault) {
                EXPECT_EQ(note.color, QColor::fromRgba(0xFF00BCD4)) << version.versionNumber.toStdString();
            }
            if (compareVersions(version.versionNumber, u"2.8.0"_s) <= 0) {
                EXPECT_EQ(fault, note.description.contains(u"behoben"_s))
                    << version.versionNumber.toStdString() << " " << note.title.toStdString();
            }
        }
    }
}

class OverlayTest : public ::testing::Test
{
protected:
    QWidget host;
    void SetUp() override { host.resize(1000, 800); }
};

TEST_F(OverlayTest, OpensOnTheNewestVersionAndPagesBothWays)
{
    VersionOverlayView overlay(false, {}, &host);
    EXPECT_EQ(overlay.titleText(), u"Version: 2.9.2"_s);
    EXPECT_EQ(overlay.subtitleText(), u"Was ist neu?"_s);
    EXPECT_FALSE(overlay.canGoForward());
    overlay.forwardButton()->click();
    EXPECT_EQ(overlay.currentShownVersion(), u"2.9.2"_s) << "the forward arrow is inert on the newest entry";

    overlay.backButton()->click();
    EXPECT_EQ(overlay.titleText(), u"Version: 2.9.1"_s);
    EXPECT_EQ(overlay.subtitleText(), u"Was war neu?"_s);
    EXPECT_TRUE(overlay.canGoBack());
    EXPECT_TRUE(overlay.canGoForward());
    EXPECT_EQ(overlay.noteTitles(), QStringList{u"Überweisung als Zahlungsmethode:"_s});
}

TEST_F(OverlayTest, TheBackArrowIsInertOnTheOldestVersion)
{
    VersionOverlayView overlay(false, {}, &host);
    while (overlay.canGoBack())
        overlay.showOlder();
    EXPECT_EQ(overlay.currentShownVersion(), u"1.0.0"_s);
    overlay.backButton()->click();
    EXPECT_EQ(overlay.currentShownVersion(), u"1.0.0"_s);
}

TEST_F(OverlayTest, TheMigrationWarningShowsOnlyOnItsVersions)
{
    VersionOverlayView overlay(false, {}, &host);
    while (overlay.currentShownVersion() != u"2.0.6"_s)
        overlay.showOlder();
    EXPECT_TRUE(overlay.warningText().isEmpty());
    overlay.showOlder();
    EXPECT_EQ(overlay.currentShownVersion(), u"2.0.5"_s);
    EXPECT_TRUE(overlay.warningText().endsWith(u"auf eine Version 2.x.x"_s));
    while (overlay.currentShownVersion() != u"2.0.0"_s)
        overlay.showOlder();
    EXPECT_TRUE(overlay.warningText().endsWith(u"auf die Version 2.x.x"_s));
    overlay.showOlder();
    EXPECT_EQ(overlay.currentShownVersion(), u"1.8.5"_s);
    EXPECT_TRUE(overlay.warningText().isEmpty());
}

TEST_F(OverlayTest, GreyIconsGreyEverySymbolButKeepTheBadges)
{
    for (const bool grey : {false, true}) {
        VersionOverlayView overlay(grey, {}, &host);
        while (overlay.currentShownVersion() != u"1.2.2"_s)
            overlay.showOlder();
        const QList<QColor> colors = overlay.noteSymbolColors();
        ASSERT_GE(colors.size(), 2);
        EXPECT_EQ(colors.at(0) == QColor(0x9E, 0x9E, 0x9E), grey);
        EXPECT_EQ(colors.at(1) == QColor(0x9E, 0x9E, 0x9E), grey);
        EXPECT_TRUE(overlay.noteBadges().at(0));
        EXPECT_TRUE(overlay.noteBadges().at(1));
    }
}

TEST_F(OverlayTest, TheCloseControlRemovesTheOverlay)
{
    int closes = 0;
    VersionOverlayView overlay(
        false, [&closes] { ++closes; }, &host);
    overlay.closeButton()->click();
    EXPECT_EQ(closes, 1);
}

TEST_F(OverlayTest, FiveQuickTapsOnTheTitleAskForTheGame)
{
    const QDateTime start(QDate(2026, 3, 1), QTime(10, 0));
    ScopedClock clock(start);
    VersionOverlayView overlay(false, {}, &host);
    QSignalSpy game(&overlay, &VersionOverlayView::snakeRequested);
    auto tapAt = [&](qint64 ms) {
        Clock::setFixedNow(start.addMSecs(ms));
        overlay.tapTitle();
    };
    // Four quick taps, a pause of a second, one tap: the series starts again.
    for (qint64 ms : {100, 500, 900, 1300})
        tapAt(ms);
    tapAt(2300);
    EXPECT_EQ(overlay.versionTapCount(), 1);
    EXPECT_EQ(game.count(), 0);
    for (qint64 ms : {2400, 2500, 2600, 2700})
        tapAt(ms);
    EXPECT_EQ(game.count(), 1);
}

} // namespace
