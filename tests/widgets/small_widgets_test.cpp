/*
 * Exercises four small widgets through what a user or caller can observe: synthetic clicks,
 * signals recorded by spies, and pixels grabbed from the rendered widget. Each test builds its own
 * widgets on the stack, so no state passes between tests. The click tests read state straight
 * after each event, while the busy indicator test waits for its window and then for its animation.
 * Qt needs a QApplication to exist before any of these widgets is constructed.
 */
#include "support/wait_until.h"
#include "widgets/busy_indicator.h"
#include "widgets/dotted_border.h"
#include "widgets/toggle_button_group.h"
#include "widgets/toggle_switch.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

TEST(ToggleSwitchTest, ClickFlipsAndReports)
{
    ToggleSwitch toggle;
    toggle.resize(toggle.sizeHint());
    QSignalSpy toggled(&toggle, &ToggleSwitch::toggled);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle.isChecked());
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_EQ(toggled.count(), 2);
    toggle.setChecked(true);
    // Read with no event processing after setChecked, so a knob that animated here would still be
    // short of 1.0.
    EXPECT_EQ(toggle.knobPosition(), 1.0) << "a change from code jumps to the end";
}

TEST(ToggleButtonGroupTest, ExclusiveKeepsOneAndMultiToggles)
{
    ToggleButtonGroup exclusive({u"Tag"_s, u"Woche"_s, u"Monat"_s}, true);
    QSignalSpy picked(&exclusive, &ToggleButtonGroup::optionToggled);
    // Option 0 starts selected so that the click on option 2 has to displace it, leaving {2}
    // rather than {0, 2}.
    exclusive.setSelected(0, true);
    EXPECT_EQ(picked.count(), 0) << "code changes are not reported";
    QTest::mouseClick(exclusive.button(2), Qt::LeftButton);
    EXPECT_EQ(exclusive.selectedIndexes(), QList<int>{2});
    QTest::mouseClick(exclusive.button(2), Qt::LeftButton);
    EXPECT_EQ(exclusive.selectedIndexes(), QList<int>{2}) << "the one selected stays on";
    // Stops the test on a wrong count, because at(0) below needs a recorded signal.
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(picked.at(0), (QVariantList{2, true}));

    ToggleButtonGroup multi({u"A"_s, u"B"_s}, false);
    QTest::mouseClick(multi.button(0), Qt::LeftButton);
    QTest::mouseClick(multi.button(1), Qt::LeftButton);
    EXPECT_EQ(multi.selectedIndexes(), (QList<int>{0, 1}));
    QTest::mouseClick(multi.button(0), Qt::LeftButton);
    EXPECT_EQ(multi.selectedIndexes(), QList<int>{1});
    // Code may clear an exclusive group completely, whereas the repeated click above could not.
    exclusive.setSelected(2, false);
    EXPECT_TRUE(exclusive.selectedIndexes().isEmpty());
}

TEST(DottedBorderTest, DrawsADashedFrameAroundItsContent)
{
    DottedBorder border(new QLabel(u"Bild hinzufügen"_s));
    border.setColor(Qt::red);
    border.setStrokeWidth(2);
    border.setRadius(0);
    border.resize(200, 100);
    const QImage image = border.grab().toImage();
    int red = 0;
    int other = 0;
    // Skips 10 pixels at either end to stay clear of the corners. Each of the 180 samples lands in
    // one counter, so both checks pass only with 41 to 139 red ones; a solid line would give 180
    // and 0.
    for (int x = 10; x < 190; ++x) {
        const QColor pixel = image.pixelColor(x, 1);
        (pixel.red() > 200 && pixel.green() < 80 ? red : other)++;
    }
    EXPECT_GT(red, 40) << "the frame is drawn";
    EXPECT_GT(other, 40) << "with gaps";
    EXPECT_NE(border.content(), nullptr);
}

} // namespace

namespace {

// Needs an exact match, so edge pixels blended with the background don't count, but a single fully
// covered pixel is enough.
bool paintsIn(QWidget &widget, const QColor &color)
{
    const QImage image = widget.grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == color)
                return true;
        }
    }
    return false;
}

// Both shapes draw in the highlight colour of their palette (the theme's primary colour) and turn only while
// they are on screen.
TEST(BusyIndicatorTest, DrawsInTheHighlightColourAndTurnsOnlyWhileShown)
{
    for (const auto shape : {corvalind::BusyIndicator::Shape::Circular, corvalind::BusyIndicator::Shape::Linear}) {
        // Two colours, so a shape with a fixed colour would fail for at least one of them.
        for (const QColor highlight : {QColor(0x40, 0x42, 0xE2), QColor(0xE7, 0x3A, 0x60)}) {
            corvalind::BusyIndicator indicator(shape);
            QPalette palette = indicator.palette();
            palette.setColor(QPalette::Highlight, highlight);
            indicator.setPalette(palette);
            EXPECT_FALSE(indicator.isRunning());
            indicator.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&indicator));
            EXPECT_TRUE(indicator.isRunning());
            // The arc grows from nothing as it turns: it shows once it has turned a little.
            EXPECT_TRUE(corvalind::testing::waitUntil([&] { return paintsIn(indicator, highlight); }))
                << highlight.name().toStdString();
            indicator.hide();
            // Checked without returning to the event loop, so hiding has to stop the animation at
            // once.
            EXPECT_FALSE(indicator.isRunning());
        }
    }
}

} // namespace
