/*
 * Derives the paging state and the German captions of a list table from its page and options. The
 * functions keep no state. Paging has two readings: normally the offset counts records before the
 * page, but for a page read from the end it counts those behind it, which swaps the tests for
 * previous and next.
 */
#include "components/data_table_types.h"

#include "core/utils/number_format.h"

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

// Rounds up: 50 records give 2 pages, 51 give 3; zero or a negative count gives 0.
int pagesFor(int count) { return (std::max(count, 0) + kTablePageSize - 1) / kTablePageSize; }

} // namespace

// A page read from the end is the list's first when it is short; a full one may have more before it.
bool previousPageEnabled(const DataTablePage &page)
{
    if (page.fromEnd)
        return page.rowCount >= kTablePageSize;
    return page.offset >= kTablePageSize;
}

// Past the counted total only a full page tells that more may follow.
bool nextPageEnabled(const DataTablePage &page)
{
    if (page.fromEnd)
        return page.offset > 0;
    // With a total of 51, offset 25 still has a next page (50 < 51); with a total of 50 it has
    // none.
    if (page.offset + kTablePageSize < page.totalDocumentCount)
        return true;
    return page.totalCapped && page.rowCount >= kTablePageSize;
}

bool lastPageEnabled(const DataTablePage &page) { return nextPageEnabled(page); }

QString pageIndicatorText(const DataTablePage &page)
{
    if (page.fromEnd) {
        // Offset 0 is page 1 from the end and reads as the last page; offset 50 gives 3.
        const int fromEnd = pagesFor(page.offset) + 1;
        return fromEnd == 1 ? u"letzte Seite"_s : u"%1. Seite von hinten"_s.arg(formatCount(fromEnd));
    }
    const QString current = formatCount(pagesFor(page.offset) + 1);
    const QString pages = formatCount(pagesFor(page.totalDocumentCount));
    return page.totalCapped ? u"%1 / mehr als %2"_s.arg(current, pages) : u"%1 / %2"_s.arg(current, pages);
}

QString countLineText(const DataTableOptions &options, const DataTablePage &page)
{
    const QString prefix = options.titlePrefix ? *options.titlePrefix + u' ' : QString();
    const QString count = formatCount(page.totalDocumentCount);
    // The three texts are filled in by one arg() call, so a percent sign inside a prefix or plural
    // is not taken for a placeholder.
    return u"%1%2 (%3)"_s.arg(prefix, options.plural, page.totalCapped ? u"mehr als "_s + count : count);
}

QString searchHintText(const DataTableOptions &options)
{
    return u"Suche nach %1 %2"_s.arg(options.article.value_or(u"einem"_s), options.singular);
}

QString addButtonText(const DataTableOptions &options)
{
    return options.addLabel.value_or(options.singular) + u" anlegen"_s;
}

std::optional<QColor> visibleColor(const std::optional<QColor> &color)
{
    // An invalid colour is dropped as well, so callers get either a colour that shows or nothing.
    if (color && color->isValid() && color->alpha() > 0)
        return color;
    return std::nullopt;
}

} // namespace corvalind
