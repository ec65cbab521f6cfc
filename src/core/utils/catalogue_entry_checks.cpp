/*
 * Judges typed catalogue texts by their characters and range; an empty text passes both functions.
 */
#include "core/utils/catalogue_entry_checks.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace corvalind {

std::optional<QString> catalogueIndexProblem(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt; // the field's own check says it must not be empty
    for (const QChar c : text) {
        // Compares with ASCII digits, so signs, blanks and digits of other scripts fail.
        if (c < u'0' || c > u'9')
            return u"Der Index darf nur aus Ziffern bestehen"_s;
    }
    bool whole = false;
    // Digits alone can still overflow: 9223372036854775807 passes, 9223372036854775808 does not.
    text.toLongLong(&whole);
    if (!whole)
        return u"Der Index darf höchstens %1 sein"_s.arg(std::numeric_limits<qint64>::max());
    return std::nullopt;
}

std::optional<QString> catalogueNameProblem(const QString &text)
{
    if (!text.isEmpty() && text.trimmed().isEmpty())
        return u"Bezeichnung kann nicht leer sein"_s;
    return std::nullopt;
}

} // namespace corvalind
