/*
 * Drives a sidebar and a bottom bar by mouse, by code and through the accessibility interface, and
 * watches the signals with which they report a choice. The bars have to be shown first, because
 * visibility and clicks are checked on live widgets. The rule behind most checks is that a user's
 * choice is reported with the entry's index, while a mark set from code moves the selection
 * silently. Both bars go through one shared sequence of steps, so they are held to the same
 * behaviour. A further test reads the toggle arrow's pixels to compare its colour with the text.
 */
#include "support/wait_until.h"
#include "widgets/bottom_navigation_bar.h"
#include "widgets/collapsible_sidebar.h"
#include "widgets/icons.h"
#include "widgets/nav_button.h"

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

const QStringList kSections{u"Dashboard"_s, u"Kunden"_s, u"Aufträge"_s};

TEST(CollapsibleSidebarTest, StartsCollapsedAndShowsHeaderAndLabelsOnlyExtended)
{
    CollapsibleSidebar sidebar;
    for (const QString &label : kSections)
        sidebar.addEntry(makeIcon(IconKind::Dashboard), label);
    auto *header = new QLabel(u"Werkstattnummer: 7"_s);
    sidebar.setHeader(header);
    // Only the height changes here; the width stays what the sidebar gave itself, since the
    // collapsed width is checked below.
    sidebar.resize(sidebar.width(), 600);
    sidebar.show();
    EXPECT_FALSE(sidebar.isExtended());
    EXPECT_EQ(sidebar.width(), CollapsibleSidebar::kCollapsedWidth);
    EXPECT_FALSE(header->isVisible());
    EXPECT_FALSE(sidebar.entry(0)->showsLabel());
    EXPECT_EQ(sidebar.selectedIndex(), 0);

    QSignalSpy extended(&sidebar, &CollapsibleSidebar::extendedChanged);
    // With false as the second argument the new width is there when the call returns, so it can be
    // checked directly. The later call without that argument animates, which is why the width has
    // to be waited for.
    sidebar.setExtended(true, false);
    EXPECT_EQ(sidebar.width(), CollapsibleSidebar::kExtendedWidth);
    EXPECT_TRUE(header->isVisible());
    EXPECT_TRUE(sidebar.entry(2)->showsLabel());
    EXPECT_EQ(extended.count(), 1);

    sidebar.setExtended(false);
    EXPECT_TRUE(corvalind::testing::waitUntil([&] { return sidebar.width() == CollapsibleSidebar::kCollapsedWidth; }))
        << "animated back";
}

TEST(CollapsibleSidebarTest, ClickActivatesAndHighlightsAnEntry)
{
    CollapsibleSidebar sidebar;
    for (const QString &label : kSections)
        sidebar.addEntry(makeIcon(IconKind::Person), label);
    sidebar.show();
    QSignalSpy activated(&sidebar, &CollapsibleSidebar::entryActivated);
    QTest::mouseClick(sidebar.entry(2), Qt::LeftButton);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.first().first().toInt(), 2);
    EXPECT_EQ(sidebar.selectedIndex(), 2);
    sidebar.setSelectedIndex(1);
    EXPECT_EQ(sidebar.selectedIndex(), 1);
    EXPECT_EQ(activated.count(), 1) << "highlighting from code is not a click";
    sidebar.setBadge(1, 3);
    EXPECT_EQ(sidebar.entry(1)->badge(), 3);
    EXPECT_EQ(sidebar.entryLabel(2), u"Aufträge"_s);
}

// The colour of the strokes in an icon's image: that of its most opaque pixel.
QColor strokeColour(const QIcon &icon)
{
    // Format_ARGB32 stores colours not multiplied by their alpha, so a partly transparent pixel at
    // the edge of a stroke still gives its plain colour.
    const QImage image = icon.pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32);
    QColor found(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The search starts at alpha 0, so a fully transparent image leaves the start value,
            // which ends up as opaque black. That matches neither colour tested below, so an arrow
            // that was not drawn fails the comparison.
            if (pixel.alpha() > found.alpha())
                found = pixel;
        }
    }
    // QColor compares alpha as well. A stroke whose strongest pixel has alpha 180 would otherwise
    // differ from the opaque text colour although red, green and blue agree.
    found.setAlpha(255);
    return found;
}

// The rail stands on the shop's colour with its text in white: the arrow that folds it takes that colour too,
// also when the colour is set after the rail was built, and in both positions.
TEST(CollapsibleSidebarTest, TheToggleArrowHasTheRailsTextColour)
{
    CollapsibleSidebar sidebar;
    sidebar.addEntry(makeIcon(IconKind::Person, Qt::white), u"Kunden"_s);
    sidebar.show();
    // The arrow is found by its type alone, so this relies on it being the first QToolButton that
    // findChild meets in the rail.
    auto *toggle = sidebar.findChild<QToolButton *>();
    ASSERT_NE(toggle, nullptr);
    for (const QColor &text : {QColor(Qt::white), QColor(200, 30, 30)}) {
        // name() gives the colour as hex text, so QColor(200, 30, 30) enters the style sheet as
        // #c81e1e. The second colour arrives when the first has already been applied, so an icon
        // drawn once and kept would fail.
        sidebar.setStyleSheet(u"QWidget { color: %1; }"_s.arg(text.name()));
        for (const bool extended : {true, false}) {
            sidebar.setExtended(extended, false);
            EXPECT_EQ(strokeColour(toggle->icon()), text) << text.name().toStdString() << " extended " << extended;
        }
    }
}

TEST(BottomNavigationBarTest, TabsReportTheirPosition)
{
    BottomNavigationBar bar;
    for (const QString &label : kSections)
        bar.addTab(makeIcon(IconKind::Receipt), label);
    bar.resize(400, 60);
    bar.show();
    EXPECT_EQ(bar.currentIndex(), 0);
    QSignalSpy activated(&bar, &BottomNavigationBar::tabActivated);
    QTest::mouseClick(bar.tab(1), Qt::LeftButton);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.first().first().toInt(), 1);
    EXPECT_EQ(bar.currentIndex(), 1);
}

// What a screen reader sends to activate an entry: the entry's first own action on the accessibility bus, which
// for a checkable entry is "Toggle" and checks it without a click.
void activateAccessibly(QWidget *entry)
{
    QAccessibleActionInterface *actions = QAccessible::queryAccessibleInterface(entry)->actionInterface();
    // A failed ASSERT returns from this helper only; the calling step goes on to its own checks.
    // It also requires the helper to return void.
    ASSERT_NE(actions, nullptr);
    const QStringList names = actions->actionNames();
    ASSERT_FALSE(names.isEmpty());
    actions->doAction(names.first());
}

// Each way to an entry, in turn on one bar: how many choices the bar reports after it, and the current entry.
void expectChoicesOnce(NavButton *(*entryOf)(QWidget *, int), QWidget *bar, QSignalSpy &chosen,
                       const std::function<void(int)> &markCurrent)
{
    struct Step
    {
        const char *what;
        std::function<void()> act;
        qsizetype choices; // reported so far
        int current;
    };
    // The steps build on each other and need a bar with three entries, entry 0 current and an
    // empty spy. A click on the current entry is reported again (2 to 3), but the screen reader's
    // action on the current entry is not (it stays at 1).
    const Step steps[] = {
        {"the screen reader's action on another entry", [&] { activateAccessibly(entryOf(bar, 2)); }, 1, 2},
        {"the screen reader's action on the current entry", [&] { activateAccessibly(entryOf(bar, 2)); }, 1, 2},
        {"a click on another entry", [&] { QTest::mouseClick(entryOf(bar, 1), Qt::LeftButton); }, 2, 1},
        {"a click on the current entry", [&] { QTest::mouseClick(entryOf(bar, 1), Qt::LeftButton); }, 3, 1},
        {"marked current from code", [&] { markCurrent(0); }, 3, 0},
        {"the screen reader's action after a mark from code", [&] { activateAccessibly(entryOf(bar, 1)); }, 4, 1},
    };
    qsizetype before = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(chosen.count(), step.choices);
        EXPECT_TRUE(entryOf(bar, step.current)->isChecked());
        // The signal's argument is compared only when a new one came. After the mark from code the
        // last signal still carries 1 from the click before, while the current entry is 0, so an
        // unconditional check would fail there.
        if (chosen.count() > before) {
            EXPECT_EQ(chosen.last().first().toInt(), step.current) << "the choice names the entry chosen";
        }
        before = chosen.count();
    }
}

TEST(NavigationEntriesTest, AScreenReadersActionChoosesAnEntryOnceAsAClickDoes)
{
    CollapsibleSidebar sidebar;
    BottomNavigationBar bottom;
    for (const QString &label : kSections) {
        sidebar.addEntry(makeIcon(IconKind::Person), label);
        bottom.addTab(makeIcon(IconKind::Person), label);
    }
    sidebar.show();
    bottom.resize(400, 60);
    bottom.show();
    {
        SCOPED_TRACE("sidebar");
        QSignalSpy chosen(&sidebar, &CollapsibleSidebar::entryActivated);
        // The accessor captures nothing and so converts to the plain function pointer the helper
        // takes. The cast back holds because the same call passes the matching bar. The marking
        // lambda captures the bar, hence std::function for that one.
        expectChoicesOnce([](QWidget *bar, int index) { return static_cast<CollapsibleSidebar *>(bar)->entry(index); },
                          &sidebar, chosen, [&](int index) { sidebar.setSelectedIndex(index); });
    }
    {
        SCOPED_TRACE("bottom bar");
        QSignalSpy chosen(&bottom, &BottomNavigationBar::tabActivated);
        expectChoicesOnce([](QWidget *bar, int index) { return static_cast<BottomNavigationBar *>(bar)->tab(index); },
                          &bottom, chosen, [&](int index) { bottom.setCurrentIndex(index); });
    }
}

} // namespace
