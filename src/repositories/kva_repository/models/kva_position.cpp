/*
 * Copies a position with a new selection and converts between a position and its editor texts,
 * leaving the reading and writing of decimals to the number helpers.
 */
#include "repositories/kva_repository/models/kva_position.h"

#include "core/utils/number_format.h"

#include <QList>

namespace corvalind {

KvaPosition KvaPosition::copyWith(const Changes &changes) const
{
    KvaPosition copy = *this;
    // An unset change keeps the present selection.
    copy.s = changes.selected.value_or(s);
    return copy;
}

KvaPosition KvaPosition::fromEditorTexts(const QString &description, const QString &price, const QString &secondPrice)
{
    return {description, readDecimal(price), readOptionalDecimal(secondPrice), false};
}

QString KvaPosition::editorText(double price) { return formatDecimal(price); }

} // namespace corvalind
