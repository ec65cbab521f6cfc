/*
 * Checks the small shared pieces: price text and chip, colour and column arithmetic, icon buttons,
 * list tiles, data cells, the app bar and the card. Plain functions are run against tables of
 * inputs and results. Widgets are built from option structs, clicked through QTest and judged by
 * counters in their callbacks and by the colours, sizes and texts they report. The theme is shared
 * by the whole application, so tests that expect theme colours apply a scheme first. The card is
 * also rendered into images, to compare partial repaints with a full one.
 */
#include "components/card_panel.h"
#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_data_cell.h"
#include "components/custom_list_tile.h"
#include "components/price_box.h"
#include "components/styles.h"
#include "components/theme.h"
#include "widgets/icons.h"
#include "widgets/toggle_switch.h"

#include <QLabel>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

TEST(PriceText, TwoDecimalsDecimalCommaAndEuro)
{
    struct Case
    {
        double value;
        bool euro;
        QString text;
    };
    // The rows also fix what is easily lost: -3.456 is rounded to -3,46, a million gets no
    // thousands separator, and zero is still written with two decimals.
    const Case cases[] = {{0, true, u"0,00 €"_s},        {1234.5, true, u"1234,50 €"_s},
                          {1234.5, false, u"1234,50"_s}, {-3.456, true, u"-3,46 €"_s},
                          {12.5, true, u"12,50 €"_s},    {1000000, true, u"1000000,00 €"_s}};
    for (const Case &c : cases)
        EXPECT_EQ(priceText(c.value, c.euro), c.text) << c.value;
}

TEST(PriceBoxChip, ActiveOnlyWithAPriceAndEnabled)
{
    applyTheme(lightScheme({}));
    struct Case
    {
        double value;
        PriceBoxOptions options;
        bool active;
        QColor chip;
    };
    // The inactive chip's default is the light grey darkened by 5 percent: 238 * 0.95 = 226.1, so
    // 226 in each channel.
    const QColor muted = darkenColor(QColor::fromRgba(0xFFEEEEEE), 0.95);
    // A chip is active only if the price is not zero and the box is enabled; the third row has a
    // price and still stays muted. Colours given in the options are expected unchanged: the yellow
    // background is not darkened.
    const Case cases[] = {
        {0, {}, false, muted},
        {12.5, {}, true, QColor(0x4C, 0xAF, 0x50)},
        {12.5, {.enabled = false}, false, muted},
        {12.5, {.activeColor = QColor(Qt::blue)}, true, QColor(Qt::blue)},
        {0, {.backgroundColor = QColor(Qt::yellow)}, false, QColor(Qt::yellow)},
    };
    for (const Case &c : cases) {
        PriceBox box(c.value, c.options);
        EXPECT_EQ(box.isActive(), c.active) << c.value;
        EXPECT_EQ(box.chipColor(), c.chip) << c.value;
        EXPECT_EQ(box.textColor(), c.active ? QColor(Qt::white) : QColor(Qt::black));
        // Gives the box its proper size before the chip is measured; even a short text such as
        // "0,00 €" must leave it at least 100 wide.
        box.adjustSize();
        EXPECT_GE(box.chip()->width(), 100);
    }
    // The title is what brings a QLabel into the box, while text() returns the price alone, here
    // without the euro sign.
    PriceBox titled(1234.5, {.euro = false, .title = u"Summe"_s});
    EXPECT_EQ(titled.text(), u"1234,50"_s);
    EXPECT_NE(titled.findChild<QLabel *>(), nullptr);
}

TEST(DarkenColor, ScalesChannelsAndKeepsAlpha)
{
    // 255 * 0.95 = 242.25 gives 242, while the alpha of 77 is not scaled.
    EXPECT_EQ(darkenColor(QColor(255, 255, 255, 77), 0.95), QColor(242, 242, 242, 77));
    EXPECT_EQ(darkenColor(QColor(10, 30, 50), 0.95), QColor(10, 29, 48)); // 9.5 and 47.5 round away from zero
    EXPECT_EQ(darkenColor(QColor(200, 100, 0), 1.0), QColor(200, 100, 0));
}

TEST(GridColumns, OnePer530PixelsAtLeastOne)
{
    // Whole multiples of 530 count: 1060 gives 2, 1600 gives 3 with 10 pixels over, and 1000 still
    // gives 1. A width of 0 would give no column and is raised to 1.
    const std::pair<int, int> cases[] = {{0, 1}, {529, 1}, {1000, 1}, {1060, 2}, {1600, 3}};
    for (const auto &[width, columns] : cases)
        EXPECT_EQ(gridColumnsForWidth(width), columns) << width;
}

TEST(ContainerIconButtonTest, DisabledIsGreyAndIgnoresPresses)
{
    applyTheme(lightScheme({}));
    for (const bool enabled : {true, false}) {
        // Declared before the button, whose callback keeps a reference to it.
        int pressed = 0;
        ContainerIconButton button(
            {.onPressed = [&] { ++pressed; }, .enabled = enabled, .label = u"Kunde"_s, .saveSuffix = true});
        // The button is never shown or put in a layout, so it gets its size here; mouseClick()
        // then hits its centre.
        button.resize(button.sizeHint());
        int signalled = 0;
        QObject::connect(&button, &ContainerIconButton::activated, [&] { ++signalled; });
        QTest::mouseClick(&button, Qt::LeftButton);
        // The callback and the signal are two separate ways to learn of a press. Both must fire
        // once when enabled and not at all when disabled.
        EXPECT_EQ(pressed, enabled ? 1 : 0);
        EXPECT_EQ(signalled, enabled ? 1 : 0);
        EXPECT_EQ(button.backgroundColor(), enabled ? QColor::fromRgba(0xFF4042E2) : QColor(0x9E, 0x9E, 0x9E));
        EXPECT_EQ(button.shownText(), u"Kunde speichern"_s);
    }
}

TEST(ContainerIconButtonTest, NoGapAfterAnIconWithoutText)
{
    const QIcon icon = makeIcon(IconKind::Add);
    ContainerIconButton iconOnly({.label = QString(), .icon = icon, .horizontalPadding = 10});
    ContainerIconButton withText({.label = u"A"_s, .icon = icon, .lightText = true, .horizontalPadding = 10});
    ContainerIconButton textOnly({.label = u"A"_s, .lightText = true, .horizontalPadding = 10});
    // 20 for the icon and 10 of padding on either side make 40. A gap kept for the absent text
    // would show up here.
    EXPECT_EQ(iconOnly.sizeHint().width(), 20 + 2 * 10);
    // Subtracting the button without an icon cancels the text width, which depends on the font,
    // and the padding. What remains is the icon's 20 and the gap of 15. Both buttons need the same
    // label and lightText for this.
    EXPECT_EQ(withText.sizeHint().width() - textOnly.sizeHint().width(), 20 + 15);
    ContainerIconButton saveIcon({.label = u"B"_s, .showSaveIcon = true});
    EXPECT_TRUE(saveIcon.hasLeadingIcon());
}

// With an offset of 1, row 0 stands for the value 1. So the selected value 1 marks row 0, and a
// click on row 2 reports 3.
TEST(CustomListTileListTest, RowsStandForValuesFromTheOffset)
{
    int chosen = -1;
    CustomListTileList list({.options = {u"Eins"_s, u"Zwei"_s, u"Drei"_s},
                             .selectedIndex = 1,
                             .onSelect = [&](int value) { chosen = value; },
                             .heading = u"Anzahl"_s,
                             .indexOffset = 1});
    list.resize(400, 300);
    list.show();
    EXPECT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.markedRow(), 0);
    // The mark is looked up by its object name, so renaming that label in the list breaks both
    // checks.
    EXPECT_NE(list.row(0)->findChild<QLabel *>(u"checkMark"_s), nullptr);
    EXPECT_EQ(list.row(1)->findChild<QLabel *>(u"checkMark"_s), nullptr);
    QTest::mouseClick(list.row(2), Qt::LeftButton);
    EXPECT_EQ(chosen, 3);
}

TEST(CustomListTileTest, TapAnywhereOnTheTileAndSwitchRowsAreSlimmer)
{
    int taps = 0;
    CustomListTile withSwitch(
        {.icon = makeIcon(IconKind::Settings), .title = u"Dunkelmodus"_s, .trailing = new ToggleSwitch, .onTap = [&] {
             ++taps;
         }});
    CustomListTile withButton(
        {.icon = makeIcon(IconKind::Settings), .title = u"Drucker"_s, .trailing = new QLabel(u"x"_s)});
    // The point (5, 5) lies within the tile's margins, away from the switch, so the tap reaches
    // the tile itself.
    QTest::mouseClick(withSwitch.tile(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(taps, 1);
    // A switch as the trailing widget lowers the top margin to 7; another widget, here a label,
    // leaves it at 15.
    EXPECT_EQ(withSwitch.tile()->layout()->contentsMargins().top(), 7);
    EXPECT_EQ(withButton.tile()->layout()->contentsMargins().top(), 15);
}

TEST(CustomDataCellTest, TapFlexAndDefaults)
{
    applyTheme(lightScheme({}));
    int taps = 0;
    // Only flex and the tap are set, so the minimum height and the background checked below are
    // the cell's defaults.
    CustomDataCell cell(new QLabel(u"Max"_s), {.flex = 2, .onTap = [&] { ++taps; }});
    cell.resize(200, 60);
    QTest::mouseClick(&cell, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(cell.flex(), 2);
    EXPECT_GE(cell.minimumHeight(), 50);
    EXPECT_EQ(cell.backgroundColor(), QColor::fromRgba(0xFFEEEEEE));
}

TEST(CustomAppBarTest, FixedHeightTitleAndBackButton)
{
    int back = 0;
    CustomAppBar bar(u"Kunde bearbeiten"_s);
    // Connected before the click, so that the single press is counted.
    QObject::connect(&bar, &CustomAppBar::backPressed, [&] { ++back; });
    bar.setShowBackButton(true);
    bar.show();
    EXPECT_EQ(bar.height(), 56);
    EXPECT_EQ(bar.title(), u"Kunde bearbeiten"_s);
    QTest::mouseClick(reinterpret_cast<QWidget *>(bar.backButton()), Qt::LeftButton);
    EXPECT_EQ(back, 1);
}

} // namespace

namespace {

// Both panels exist before any scheme is applied here, so their colours have to follow later theme
// changes. The colour passed to the constructor counts in the dark theme only; in the light one
// both cards are white.
TEST(CardPanelTest, WhiteInLightThemeAndTheDarkColourInDarkTheme)
{
    CardPanel plain;
    CardPanel tinted(nullptr, QColor(0x21, 0x21, 0x21));
    applyTheme(lightScheme({}));
    EXPECT_EQ(plain.background(), QColor(Qt::white));
    EXPECT_EQ(tinted.background(), QColor(Qt::white));
    applyTheme(darkScheme({}));
    EXPECT_EQ(plain.background(), QColor::fromRgba(0xFF303030));
    EXPECT_EQ(tinted.background(), QColor(0x21, 0x21, 0x21));
    // Leaves the light theme behind for whichever test runs next.
    applyTheme(lightScheme({}));
}

// A partial repaint must give the same pixels as a full one, or seams would appear where only part
// of a card is redrawn.
TEST(CardPanelTest, RepaintingASpotDrawsWhatTheWholeCardHasThere)
{
    for (const bool dark : {false, true}) {
        applyTheme(schemeFor({}, dark));
        CardPanel card;
        card.resize(300, 200);
        QImage whole(card.size(), QImage::Format_ARGB32_Premultiplied);
        // Both images start out transparent, so pixels the card leaves untouched or only partly
        // covers, as in its shadow, can be compared exactly.
        whole.fill(Qt::transparent);
        card.render(&whole);
        // Inside the flat middle, across the left edge with its shadow, over a rounded corner, and two spots
        // at once, one inside and one on the bottom edge.
        const QList<QRegion> spots{QRegion(100, 80, 40, 20), QRegion(0, 60, 30, 40), QRegion(280, 0, 20, 20),
                                   QRegion(120, 50, 10, 10) + QRegion(50, 185, 60, 15)};
        // The comparison walks the rectangles of the region, not its bounding box. The double spot
        // has a large area between its two parts that is not asked for and so not compared.
        for (const QRegion &spot : spots) {
            QImage part(card.size(), QImage::Format_ARGB32_Premultiplied);
            part.fill(Qt::transparent);
            // render() puts the region's top left corner at the given offset. Passing that same
            // corner keeps every pixel at its own coordinates, so both images can be read at the
            // same x and y.
            card.render(&part, spot.boundingRect().topLeft(), spot);
            for (const QRect &rect : spot)
                for (int y = rect.top(); y <= rect.bottom(); ++y)
                    for (int x = rect.left(); x <= rect.right(); ++x)
                        ASSERT_EQ(part.pixel(x, y), whole.pixel(x, y))
                            << "dark " << dark << " at " << x << "," << y << " of spot " << spot.boundingRect().x();
        }
    }
    applyTheme(lightScheme({}));
}

} // namespace
