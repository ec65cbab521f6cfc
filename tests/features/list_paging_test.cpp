// How a list turns its pages: by offset while the backend reaches the page, by cursor next to the records shown
// beyond it, the last page from the list's end, and the page that stands in for one that did not.

#include "features/shell/blocs/record_list/list_paging.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

// Checks, in tables of cases and without a backend, the rules that turn a paging request into a
// page to read. pageTargetFor and pageTargetOf choose the target before a read, pageInstead judges
// the answer by its total and row count, and placeOfPage turns the target that was read into the
// place shown. A page holds 25 rows, and start offsets up to 5000 are read by offset; beyond that
// a page is found by cursor from the ids shown. With fromEnd set, an offset counts rows from the
// list's end, so 0 is the last page.
const QStringList kShownIds = {u"a"_s, u"b"_s, u"c"_s};

// The start is PageStart(offset) even where a real page would have been read by cursor, so a case
// that depends on how the page was read builds its ShownPage by hand. The three ids stay the same
// at every offset, which lets a cursor target be compared with one built from kShownIds.
ShownPage shownAt(int offset, int total, bool fromEnd = false, bool capped = false)
{
    return ShownPage{.offset = offset,
                     .total = total,
                     .paging = {.start = PageStart(offset), .fromEnd = fromEnd, .totalCapped = capped},
                     .ids = kShownIds};
}

PageTarget targetAt(int offset) { return {.start = PageStart(offset), .offset = offset}; }

PageTarget targetFromEnd(PageStart start, int offset)
{
    return {.start = std::move(start), .offset = offset, .fromEnd = true};
}

TEST(ListPaging, ATurnAsksForThePageByOffsetWhileTheBackendReachesItAndByCursorBeyond)
{
    struct Case
    {
        const char *name;
        PageTurn turn;
        ShownPage shown;
        PageTarget target;
    };
    // Stepping on from 4975 gives 5000, still read by offset; from 5000 it gives 5025, so the read
    // goes after the shown ids. Stepping back from 10 gives -15, which becomes 0. From the end the
    // directions swap: previous raises the offset from 25 to 50 and next lowers it from 25 to 0.
    // The last page of 60 rows starts at 50, but a capped total does not tell where the list ends,
    // so that page is read from the end.
    const Case cases[] = {
        {"the first page", PageTurn::first, shownAt(5100, 5000, false, true), targetAt(0)},
        {"next, short of the deepest offset", PageTurn::next, shownAt(4950, 5000, false, true), targetAt(4975)},
        {"next, to the deepest offset", PageTurn::next, shownAt(4975, 5000, false, true), targetAt(5000)},
        {"next, past it",
         PageTurn::next,
         shownAt(5000, 5000, false, true),
         {.start = PageStart::after(kShownIds), .offset = 5025}},
        {"previous, back to the deepest offset", PageTurn::previous, shownAt(5025, 5000, false, true), targetAt(5000)},
        {"previous, still past it",
         PageTurn::previous,
         shownAt(5050, 5000, false, true),
         {.start = PageStart::before(kShownIds), .offset = 5025}},
        {"previous from the second page", PageTurn::previous, shownAt(25, 60), targetAt(0)},
        {"previous from an offset inside the first page", PageTurn::previous, shownAt(10, 60), targetAt(0)},
        {"the last page of a counted list", PageTurn::last, shownAt(0, 60), targetAt(50)},
        {"the last page of a list longer than counted", PageTurn::last, shownAt(0, 5000, false, true),
         targetFromEnd(PageStart::atEnd(), 0)},
        {"the last page of an exact count past the deepest offset", PageTurn::last, shownAt(0, 60000),
         targetFromEnd(PageStart::atEnd(), 0)},
        {"previous from the end", PageTurn::previous, shownAt(25, 5000, true, true),
         targetFromEnd(PageStart::before(kShownIds), 50)},
        {"next towards the end", PageTurn::next, shownAt(50, 5000, true, true),
         targetFromEnd(PageStart::after(kShownIds), 25)},
        {"next onto the last page", PageTurn::next, shownAt(25, 5000, true, true),
         targetFromEnd(PageStart::atEnd(), 0)},
        {"again, where it was read",
         PageTurn::again,
         {.offset = 5025, .total = 5000, .paging = {.start = PageStart::after(kShownIds), .totalCapped = true}},
         {.start = PageStart::after(kShownIds), .offset = 5025}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pageTargetFor(c.turn, c.shown), c.target) << c.name;
}

// The total shown does not move an offset asked for: a fresh list shows none yet, and a page past the end gives
// way to the last one once read.
TEST(ListPaging, AnOffsetAskedForIsReadAtItWithinTheBackendsReach)
{
    // No offset and -5 both become 0, and 9000 is cut to kDeepestOffset. 75 of 60 rows stays 75,
    // because only the answer can show that the page is empty.
    const std::tuple<std::optional<int>, int, int> cases[] = {
        {std::nullopt, 60, 0}, {25, 60, 25}, {-5, 60, 0}, {75, 60, 75}, {25, 0, 25}, {9000, 60000, kDeepestOffset}};
    for (const auto &[asked, total, offset] : cases)
        EXPECT_EQ(pageTargetOf(std::nullopt, asked, shownAt(0, total)), targetAt(offset)) << asked.value_or(-1);
    EXPECT_EQ(pageTargetOf(PageTurn::next, 25, shownAt(0, 60)), targetAt(25)) << "a turn counts before the offset";
}

TEST(ListPaging, APageThatDoesNotStandGivesWayToTheOneThatDoes)
{
    struct Case
    {
        const char *name;
        PageTarget read;
        qint64 total;
        int rows;
        std::optional<PageTarget> instead;
    };
    // No value means the page read is shown. An empty page at 75 of 60 rows gives way to 50, while
    // an empty first page must stand, as there is no other page to fall back on. Going backwards,
    // 10 rows instead of 25 mean that the list's start was reached, so the first page is read to
    // show a full one.
    const Case cases[] = {
        {"a full page stands", targetAt(25), 60, 25, std::nullopt},
        {"the empty first page stands", targetAt(0), 0, 0, std::nullopt},
        {"an offset past the end: the last page", targetAt(75), 60, 0, targetAt(50)},
        {"past the end of a long list: its end", targetAt(5000), 5000, 0, targetAt(4975)},
        {"after the list's end: its last page",
         {.start = PageStart::after(kShownIds), .offset = 5025},
         5000,
         0,
         targetFromEnd(PageStart::atEnd(), 0)},
        {"a short page after the shown ones stands",
         {.start = PageStart::after(kShownIds), .offset = 5025},
         5000,
         3,
         std::nullopt},
        {"backwards past the list's start: the first page", targetFromEnd(PageStart::before(kShownIds), 75), 5000, 10,
         targetAt(0)},
        {"a full page backwards stands", targetFromEnd(PageStart::before(kShownIds), 75), 5000, 25, std::nullopt},
        {"an empty list from its end stands", targetFromEnd(PageStart::atEnd(), 0), 0, 0, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pageInstead(c.read, c.total, c.rows), c.instead) << c.name;
}

TEST(ListPaging, APageFromTheEndOfACountedListTakesItsPlaceFromTheStart)
{
    // The exact total allows the offset to be turned round: 60000 rows less 25 behind the page and
    // 25 on it give 59950 from the start. With the capped total below, that sum would be wrong, so
    // the offset stays counted from the end.
    const PagePlace counted = placeOfPage(targetFromEnd(PageStart::atEnd(), 25), 60000, 25, false);
    EXPECT_EQ(counted.offset, 60000 - 25 - 25);
    EXPECT_FALSE(counted.paging.fromEnd);
    EXPECT_EQ(counted.paging.start, PageStart::atEnd()) << "read again as it was read";

    const PagePlace longer = placeOfPage(targetFromEnd(PageStart::before(kShownIds), 25), 5000, 25, true);
    EXPECT_EQ(longer.offset, 25);
    EXPECT_TRUE(longer.paging.fromEnd);
    EXPECT_TRUE(longer.paging.totalCapped);

    // One row at offset 5000 is the 5001st and so lies beyond the count, whereas 25 rows from 4975
    // end exactly at 5000. An offset from the end says nothing about the count.
    EXPECT_TRUE(pageShowsMoreThanCounted(targetAt(5000), 1));
    EXPECT_FALSE(pageShowsMoreThanCounted(targetAt(4975), 25));
    EXPECT_FALSE(pageShowsMoreThanCounted(targetFromEnd(PageStart::atEnd(), 0), 25));
}

TEST(ListPaging, LastPageOffsetOfTotals)
{
    // A full page must not open another: 25 rows still end on offset 0, and the 26th starts the
    // page at 25. An empty list gives 0, not a negative offset.
    const std::pair<qint64, int> cases[] = {{0, 0}, {1, 0}, {25, 0}, {26, 25}, {5000, 4975}, {60000, 59975}};
    for (const auto &[total, offset] : cases)
        EXPECT_EQ(lastPageOffset(total), offset) << total;
}

} // namespace
