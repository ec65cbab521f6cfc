/*
 * Works out which page a list reads for a turn or an offset, and where that page lies once read.
 * Before the read, pageTargetOf builds a PageTarget from the shown page; afterwards pageInstead
 * may replace it and placeOfPage settles the offset to show. No state is kept between calls. An
 * offset means nothing without its fromEnd flag, which says from which end it counts, so the two
 * have to travel together.
 */
#include "features/shell/blocs/record_list/list_paging.h"

#include "features/shell/blocs/record_list/record_list_state.h"

namespace corvalind {

namespace {

PageTarget firstPage() { return PageTarget{}; }

PageTarget pageAt(int offset) { return PageTarget{.start = PageStart(offset), .offset = offset}; }

PageTarget endPage() { return PageTarget{.start = PageStart::atEnd(), .offset = 0, .fromEnd = true}; }

PageTarget lastPage(const ShownPage &shown)
{
    const int offset = lastPageOffset(shown.total);
    if (!shown.paging.totalCapped && offset <= kDeepestOffset)
        return pageAt(offset);
    return endPage();
}

// The page shown, read again: a cursor turn needs the shown records, and a page that is still loading shows none.
PageTarget samePage(const ShownPage &shown)
{
    return {.start = shown.paging.start, .offset = shown.offset, .fromEnd = shown.paging.fromEnd};
}

PageTarget nextPage(const ShownPage &shown)
{
    if (shown.paging.fromEnd) {
        // The offset counts the records after the page, so going forward lowers it. With pages of
        // 50, 100 becomes 50, and 50 becomes 0, which is the end page.
        const int fromEnd = shown.offset - kPageSize;
        if (fromEnd <= 0)
            return endPage();
        if (shown.ids.isEmpty())
            return samePage(shown);
        return {.start = PageStart::after(shown.ids), .offset = fromEnd, .fromEnd = true};
    }
    const int offset = shown.offset + kPageSize;
    if (offset <= kDeepestOffset)
        return pageAt(offset);
    if (shown.ids.isEmpty())
        return samePage(shown);
    return {.start = PageStart::after(shown.ids), .offset = offset};
}

PageTarget previousPage(const ShownPage &shown)
{
    if (shown.paging.fromEnd) {
        if (shown.ids.isEmpty())
            return samePage(shown);
        // Going back raises the count of records after the page. The list's start is not known
        // here; pageInstead notices it by a short page.
        return {.start = PageStart::before(shown.ids), .offset = shown.offset + kPageSize, .fromEnd = true};
    }
    const int offset = shown.offset - kPageSize;
    if (offset <= 0)
        return firstPage();
    if (offset <= kDeepestOffset)
        return pageAt(offset);
    if (shown.ids.isEmpty())
        return samePage(shown);
    return {.start = PageStart::before(shown.ids), .offset = offset};
}

} // namespace

int lastPageOffset(qint64 total)
{
    if (total <= 0)
        return 0;
    // Subtracting one keeps a full last page from being skipped: with pages of 50, a total of 100
    // gives 50 and 101 gives 100.
    return int((total - 1) / kPageSize) * kPageSize;
}

PageTarget pageTargetFor(PageTurn turn, const ShownPage &shown)
{
    switch (turn) {
    case PageTurn::first:
        return firstPage();
    case PageTurn::previous:
        return previousPage(shown);
    case PageTurn::next:
        return nextPage(shown);
    case PageTurn::last:
        return lastPage(shown);
    case PageTurn::again:
        break;
    }
    return samePage(shown);
}

PageTarget pageTargetOf(std::optional<PageTurn> turn, std::optional<int> offset, const ShownPage &shown)
{
    if (turn)
        return pageTargetFor(*turn, shown);
    // Read as asked: the total shown may be stale (or none yet), and a page past the end gives way to the last one
    // once read (pageInstead).
    return pageAt(std::clamp(offset.value_or(0), 0, kDeepestOffset));
}

std::optional<PageTarget> pageInstead(const PageTarget &target, qint64 total, int rows)
{
    switch (target.start.from) {
    case PageStart::From::offset:
        if (rows > 0 || target.offset == 0)
            return std::nullopt;
        // With pages of 50, an empty read at 150 and a total of 120 leads to offset 100.
        if (total <= kCountedTotal)
            return pageAt(lastPageOffset(total));
        return endPage();
    case PageStart::From::after:
        if (rows > 0)
            return std::nullopt;
        return endPage();
    case PageStart::From::before:
        if (rows >= kPageSize)
            return std::nullopt;
        return firstPage();
    case PageStart::From::end:
        // The end page stands even when empty, as there is no later page to fall back to.
        break;
    }
    return std::nullopt;
}

bool pageShowsMoreThanCounted(const PageTarget &target, int rows)
{
    // An offset counted from the end says nothing about the distance from the start, so such a
    // page proves nothing.
    return !target.fromEnd && target.offset + rows > kCountedTotal;
}

PagePlace placeOfPage(const PageTarget &target, qint64 total, int rows, bool totalCapped)
{
    PagePlace place{.offset = target.offset,
                    .paging = {.start = target.start, .fromEnd = target.fromEnd, .totalCapped = totalCapped}};
    if (target.fromEnd && !totalCapped) {
        // With an exact total of 120, an end page of 50 rows and offset 0 lies at 70. The lower
        // bound of 0 covers a total smaller than the two counts together.
        place.offset = int(std::max<qint64>(0, total - target.offset - rows));
        place.paging.fromEnd = false;
    }
    return place;
}

} // namespace corvalind
