/*
 * Settles the offset and the search a page request runs with when the request or the shown list
 * leaves them open, and builds the German failure texts; nothing here keeps state.
 */
#include "features/shell/blocs/record_list/record_list_state.h"

#include "repositories/common/record_page.h"

using namespace Qt::StringLiterals;

namespace corvalind {

int resolveListOffset(std::optional<int> requested, std::optional<int> total)
{
    const int offset = requested.value_or(0);
    if (offset < 0)
        return 0;
    // With pages of 25, offset 75 against a total of 60 gives 50.
    if (offset > total.value_or(0) && offset >= kPageSize)
        return offset - kPageSize;
    return offset;
}

QString resolveListQuery(const std::optional<QString> &requested, const std::optional<QString> &shown)
{
    if (requested)
        return *requested;
    return shown.value_or(QString());
}

namespace record_list_texts {

QString loadFailed(const QString &plural) { return u"Die %1 konnten nicht geladen werden."_s.arg(plural); }

QString exportFailed(const QString &detail) { return u"CSV Datei konnte nicht erstellt werden ("_s + detail + u")"_s; }

} // namespace record_list_texts

} // namespace corvalind
