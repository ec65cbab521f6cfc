/*
 * Walks all cells and puts an apostrophe before strings whose first character could start a
 * formula.
 */
#include "features/jobs/blocs/spreadsheet_cells.h"

namespace corvalind {

namespace {

bool startsLikeFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    return first == u'=' || first == u'+' || first == u'-' || first == u'@';
}

} // namespace

CsvRows withoutFormulas(CsvRows rows)
{
    for (CsvRow &row : rows) {
        for (QVariant &cell : row) {
            // The test is on the stored type: a numeric -5 stays as it is, while the string "-5"
            // becomes "'-5".
            if (cell.typeId() != QMetaType::QString)
                continue;
            const QString text = cell.toString();
            if (startsLikeFormula(text))
                cell = QVariant(QStringLiteral("'") + text);
        }
    }
    return rows;
}

} // namespace corvalind
