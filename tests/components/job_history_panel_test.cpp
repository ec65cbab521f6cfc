/*
 * Drives the job history panel the way its owner does: render() hands it the open state, the
 * offset, the total count and the rows of the current page, and user actions come back through
 * callbacks. The panel does not fetch or turn pages itself, so a click changes nothing on screen
 * until the owner renders again. The tests check the page arithmetic, what is present while
 * folded, and the values passed to the callbacks.
 */
#include "components/container_icon_button.h"
#include "components/job_history_panel.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

// The panel under test together with a record of what it asked its owner to do.
struct Panel
{
    // The callbacks hold this object's address, so a Panel must stay where it was built and not be
    // copied or moved.
    Panel()
        : panel({.toggle = [this] { ++toggles; },
                 .turn = [this](int delta) { turns.append(delta); },
                 .firstPage = [this] { ++firstPages; },
                 .open = [this](const QString &id) { opened.append(id); }})
    {
        panel.resize(700, 400);
        panel.show();
    }

    void click(const char *name) const
    {
        auto *button = panel.findChild<QWidget *>(QString::fromLatin1(name));
        // A fatal check leaves just this helper; the calling test goes on and fails at its own
        // expectations.
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    int toggles = 0;
    int firstPages = 0;
    QList<int> turns;
    QStringList opened;
    // Declared last, so the counters its callbacks write to are built before it and destroyed
    // after it.
    JobHistoryPanel panel;
};

// Entry i gets number 1000 + i, id "job" + i and day i + 1 of May, so the count must not exceed 31
// or the dates become invalid.
QList<JobHistoryEntry> jobs(int count)
{
    QList<JobHistoryEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.append({.row = {.createdAt = QDateTime(QDate(2026, 5, i + 1), QTime(10, 0)),
                                .number = QString::number(1000 + i),
                                .modell = u"Pumpe"_s,
                                .imei = u"SN-"_s + QString::number(i)},
                        .jobId = u"job"_s + QString::number(i)});
    return entries;
}

} // namespace

TEST(JobHistoryPanelTest, PageIndicatorCountsPagesOfTwentyFive)
{
    struct Case
    {
        int offset;
        int count;
        QString shown;
    };
    // Both numbers round up: offset 10 of 60 entries lies past the first page's start and counts
    // as page 2, and 60 / 25 gives 3 pages. An empty history shows page 1 of 0.
    const QList<Case> cases = {{0, 0, u"1 / 0"_s},   {0, 1, u"1 / 1"_s},   {0, 25, u"1 / 1"_s}, {0, 26, u"1 / 2"_s},
                               {25, 26, u"2 / 2"_s}, {50, 51, u"3 / 3"_s}, {10, 60, u"2 / 3"_s}};
    Panel p;
    for (const Case &c : cases) {
        // The row list is left empty, which shows that the indicator follows from offset and count
        // alone.
        p.panel.render(true, c.offset, c.count, {});
        EXPECT_EQ(p.panel.pageIndicator()->shownText(), c.shown) << c.offset << " of " << c.count;
    }
}

TEST(JobHistoryPanelTest, RowsAndPagerStandOnlyWhileOpen)
{
    Panel p;
    // Three entries are handed over even though the panel is shut; they must not become rows.
    p.panel.render(false, 0, 3, jobs(3));
    EXPECT_EQ(p.panel.header()->text(), u"Historie: ▴"_s);
    EXPECT_EQ(p.panel.rowCount(), 0);
    EXPECT_FALSE(p.panel.pageIndicator()->isVisible());

    p.panel.render(true, 0, 3, jobs(3));
    EXPECT_EQ(p.panel.header()->text(), u"Historie: ▾"_s);
    EXPECT_EQ(p.panel.rowCount(), 3);
    EXPECT_TRUE(p.panel.pageIndicator()->isVisible());

    // A new page replaces the rows rather than adding to them; folding shut removes them.
    p.panel.render(true, 25, 27, jobs(2));
    EXPECT_EQ(p.panel.rowCount(), 2);
    p.panel.render(false, 25, 27, jobs(2));
    EXPECT_EQ(p.panel.rowCount(), 0);
}

TEST(JobHistoryPanelTest, HeaderPagerAndRowsCallTheOwner)
{
    Panel p;
    p.panel.render(true, 0, 30, jobs(2));
    QTest::mouseClick(p.panel.header(), Qt::LeftButton);
    EXPECT_EQ(p.toggles, 1);
    p.click("historyForward");
    p.click("historyBack");
    // The callback gets a step in entries, not a page number. The panel still stands at offset 0,
    // as nothing rendered it again, and Back reports -25 all the same; keeping the offset in range
    // is up to the owner.
    EXPECT_EQ(p.turns, (QList<int>{25, -25}));
    QTest::mouseClick(p.panel.pageIndicator(), Qt::LeftButton, {}, p.panel.pageIndicator()->rect().center());
    EXPECT_EQ(p.firstPages, 1);

    const QList<QPushButton *> shows = p.panel.findChildren<QPushButton *>();
    // Two rows give two push buttons, so header and pager must not be QPushButtons or this count
    // changes.
    ASSERT_EQ(shows.size(), 2);
    for (QPushButton *show : shows)
        show->click();
    QStringList opened = p.opened;
    // Sorted because the order in which the buttons are found is not what is being tested.
    opened.sort();
    EXPECT_EQ(opened, (QStringList{u"job0"_s, u"job1"_s}));
}
