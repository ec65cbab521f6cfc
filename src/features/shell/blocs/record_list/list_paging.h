#pragma once

// How every list turns its pages. The backend reads a page by its offset only within its first 5,000 records and
// stops counting there; a list of a larger shop is turned by cursor beyond that: the next page starts right after
// the last record shown, the previous one right before the first, and the last page is the first page of the
// list's order turned round. A list state holds its place as `offset`, `totalDocumentCount` and `paging`.

#include "bloc/bloc_support.h"
#include "core/utils/page_turn.h"
#include "repositories/common/failures.h"
#include "repositories/common/record_page.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace corvalind {

// Where the page a list shows lies, beyond its offset.
struct ListPaging
{
    // How the page shown was read; reading it again (a change elsewhere) asks the same.
    PageStart start{};
    // The offset counts the records after the page, not those before it: the page was reached from the list's
    // end, and the list is longer than the backend counts, so its place from the start is unknown.
    bool fromEnd = false;
    // The backend stopped counting at the total: the list holds more records.
    bool totalCapped = false;

    bool operator==(const ListPaging &) const = default;
};

// What a list shows of its place: the page's offset, the total, the paging and the ids of its records in list
// order.
struct ShownPage
{
    int offset = 0;
    int total = 0;
    ListPaging paging{};
    QStringList ids{};
};

// A page to read: where it starts, and where it lies once read.
struct PageTarget
{
    PageStart start{};
    int offset = 0;
    bool fromEnd = false;

    bool operator==(const PageTarget &) const = default;
};

// The first offset of the last page of `total` records (0 for none).
int lastPageOffset(qint64 total);

// The page a turn asks for from the page shown. A cursor turn from a page that shows no records (it is still
// loading) reads the page shown again.
PageTarget pageTargetFor(PageTurn turn, const ShownPage &shown);

// The page of a load: its turn; without one the page at its offset (none: the first page; never below it, no
// further than the deepest offset).
PageTarget pageTargetOf(std::optional<PageTurn> turn, std::optional<int> offset, const ShownPage &shown);

// The page to read instead of the one read at `target`: an empty page that is not the first lies past the list's
// end (the last page instead); a page read backwards that came back short reached the list's start (the first
// page, so the pages after it follow on). None when the page stands.
std::optional<PageTarget> pageInstead(const PageTarget &target, qint64 total, int rows);

// Whether the page read at `target` with this many records already shows that the list is longer than the
// backend counts.
bool pageShowsMoreThanCounted(const PageTarget &target, int rows);

// The place of a page read at `target`: a page placed from the end takes its place from the start when the total
// is exact.
struct PagePlace
{
    int offset = 0;
    ListPaging paging{};
};
PagePlace placeOfPage(const PageTarget &target, qint64 total, int rows, bool totalCapped);

// A page as the list shows it: its records in list order, the total and its place.
template <typename Record>
struct ListedPage
{
    QList<Record> records{};
    int total = 0;
    int offset = 0;
    ListPaging paging{};
    // The total stands at the backend's count limit and the page alone does not show whether the list holds
    // more: pagingPastCount asks once the page is shown.
    bool countOpen = false;
};

// Reads one page of a list, its search and filters held by the reader.
template <typename Record>
using PageReader = std::function<QCoro::Task<RecordPage<Record>>(PageStart start)>;

// Reads the page at `target`. When every record the page was to start next to has gone, the first page; a page
// that does not stand gives way to pageInstead. A total at the backend's count limit leaves open whether the list
// holds more (countOpen), except for a page placed from the end, whose place depends on it: that one is checked
// here with the page at the deepest offset.
template <typename Record>
QCoro::Task<ListedPage<Record>> readListPage(PageTarget target, PageReader<Record> read)
{
    std::optional<RecordPage<Record>> page;
    try {
        page = co_await read(target.start);
    } catch (const NotFoundError &) {
        if (!target.start.isCursor())
            throw;
    }
    if (!page) {
        target = PageTarget{};
        page = co_await read(target.start);
    }
    if (const std::optional<PageTarget> instead = pageInstead(target, page->first, int(page->second.size()))) {
        target = *instead;
        RecordPage<Record> again = co_await read(target.start);
        page = std::move(again);
    }
    const int rows = int(page->second.size());
    bool capped = page->first == kCountedTotal && pageShowsMoreThanCounted(target, rows);
    const bool countOpen = page->first == kCountedTotal && !capped;
    if (countOpen && target.fromEnd) {
        const PageStart deepestStart(kDeepestOffset);
        const RecordPage<Record> deepest = co_await read(deepestStart);
        capped = !deepest.second.isEmpty();
    }
    const PagePlace place = placeOfPage(target, page->first, rows, capped);
    co_return ListedPage<Record>{std::move(page->second), int(page->first), place.offset, place.paging,
                                 countOpen && !target.fromEnd};
}

// The paging of a page shown with its count open, once the page at the deepest offset tells that the list holds
// more than the backend counts; none when it does not, when the count was not open, or when that page could not
// be read (the list then says the count it has). Asked after the page is shown, so that the rows of a search do
// not wait for a read deep into the list.
template <typename Record>
QCoro::Task<std::optional<ListPaging>> pagingPastCount(ListPaging shown, bool countOpen, PageReader<Record> read)
{
    if (!countOpen)
        co_return std::nullopt;
    try {
        const PageStart deepestStart(kDeepestOffset);
        const RecordPage<Record> deepest = co_await read(deepestStart);
        if (deepest.second.isEmpty())
            co_return std::nullopt;
    } catch (...) {
        logCaughtFailure(QStringLiteral("Ob die Liste mehr Einträge hat als gezählt, blieb offen: "));
        co_return std::nullopt;
    }
    shown.totalCapped = true;
    co_return shown;
}

namespace detail {

template <typename T>
int intOr(const std::optional<T> &value, int fallback)
{
    return value ? int(*value) : fallback;
}

template <typename T>
int intOr(const T &value, int)
{
    return int(value);
}

template <typename Records>
QStringList idsOf(const Records &records)
{
    QStringList ids;
    for (const auto &record : records)
        ids << record.id;
    return ids;
}

template <typename Records>
QStringList idsOf(const std::optional<Records> &records)
{
    return records ? idsOf(*records) : QStringList();
}

} // namespace detail

// What a list state shows of its place, read by the names every list state shares.
template <typename State>
ShownPage shownPageOf(const State &state)
{
    return ShownPage{.offset = detail::intOr(state.offset, 0),
                     .total = detail::intOr(state.totalDocumentCount, 0),
                     .paging = state.paging,
                     .ids = detail::idsOf(state.data)};
}

} // namespace corvalind
