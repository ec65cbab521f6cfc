/*
 * Runs tile heights through a 620 wide layout with a spacing of 10 and compares columns, total
 * height and tile geometry. The expected columns serve twice, as the answer of columnsFor and as
 * the source of the x positions after setGeometry. A separate test covers a column count of zero,
 * which becomes one.
 */
#include "widgets/masonry_layout.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace corvalind;

namespace {

struct MasonryCase
{
    const char *name;
    int columns;
    std::vector<int> heights;
    std::vector<int> expectedColumns;
    int expectedHeight;
};

class Masonry : public ::testing::TestWithParam<MasonryCase>
{ };

TEST_P(Masonry, EachItemGoesToTheShortestColumn)
{
    const MasonryCase &c = GetParam();
    QWidget host;
    auto *layout = new MasonryLayout(&host);
    layout->setColumnCount(c.columns);
    layout->setSpacing(10);
    std::vector<QWidget *> tiles;
    for (int h : c.heights) {
        auto *tile = new QWidget(&host);
        tile->setFixedHeight(h);
        layout->addWidget(tile);
        tiles.push_back(tile);
    }
    const QList<int> columns = layout->columnsFor(620);
    EXPECT_EQ(std::vector<int>(columns.begin(), columns.end()), c.expectedColumns);
    EXPECT_EQ(layout->heightForWidth(620), c.expectedHeight);

    layout->setGeometry(QRect(0, 0, 620, 1000));
    // Integer division drops the remainder: three columns are (620 - 20) / 3 = 200 wide, four are
    // (620 - 30) / 4 = 147.
    const int columnWidth = (620 - 10 * (c.columns - 1)) / c.columns;
    for (size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i]->geometry().x(), c.expectedColumns[i] * (columnWidth + 10)) << i;
        EXPECT_EQ(tiles[i]->width(), columnWidth);
    }
}

// First row: 30 meets two columns of height 50 and takes the left one, giving 50 + 10 + 30 = 90;
// 80 then goes to column 2, giving 50 + 10 + 80 = 140, the total height.
INSTANTIATE_TEST_SUITE_P(Layouts, Masonry,
                         ::testing::Values(MasonryCase{"three columns", 3, {100, 50, 50, 30, 80}, {0, 1, 2, 1, 2}, 140},
                                           MasonryCase{"one column stacks", 1, {20, 30}, {0, 0}, 60},
                                           MasonryCase{"empty", 2, {}, {}, 0},
                                           MasonryCase{"fewer items than columns", 4, {40}, {0}, 40}));

TEST(MasonryColumns, AtLeastOne)
{
    MasonryLayout layout;
    layout.setColumnCount(0);
    EXPECT_EQ(layout.columnCount(), 1);
}

} // namespace
