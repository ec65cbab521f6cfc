#include "components/data_table_types.h"

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

int pagesFor(int count) { return (std::max(count, 0) + kTablePageSize - 1) / kTablePageSize; }

} // namespace

bool previousPageEnabled(const DataTablePage &page) { return page.offset >= kTablePageSize; }

bool nextPageEnabled(const DataTablePage &page) { return page.offset + kTablePageSize < page.totalDocumentCount; }

QString pageIndicatorText(const DataTablePage &page)
{
    return u"%1 / %2"_s.arg(pagesFor(page.offset) + 1).arg(pagesFor(page.totalDocumentCount));
}

QString countLineText(const DataTableOptions &options, const DataTablePage &page)
{
    const QString prefix = options.titlePrefix ? *options.titlePrefix + u' ' : QString();
    return u"%1%2 (%3)"_s.arg(prefix, options.plural).arg(page.totalDocumentCount);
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
    if (color && color->isValid() && color->alpha() > 0)
        return color;
    return std::nullopt;
}

} // namespace corvalind
