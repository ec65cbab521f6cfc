/*
 * Describes conditions as CSV, both the columns an import offers and the rows an export writes.
 * The import keys are the document keys that ConditionEntity uses, so the two have to change
 * together.
 */
#include "repositories/condition_repository/models/condition.h"
#include "repositories/common/csv_header.h"

namespace corvalind {

QList<CsvImportAttribute> Condition::csvFields()
{
    using Type = CsvImportAttributeType;
    return withPresetColumns({
        {.label = QStringLiteral("Index"), .key = QStringLiteral("index"), .required = true, .type = Type::integer},
        {.label = QStringLiteral("Bezeichnung"),
         .key = QStringLiteral("name"),
         .required = true,
         .type = Type::generic},
        {.label = QStringLiteral("ID"), .key = QStringLiteral("$id"), .required = false, .type = Type::genericOptional},
    });
}

CsvRows Condition::toCsvRows(const QList<Condition> &conditions)
{
    // The header is in place before the loop, so an empty list still gives one row.
    CsvRows rows = {csvHeader(QStringLiteral("zustand"),
                              {QStringLiteral("Index"), QStringLiteral("Bezeichnung"), QStringLiteral("ID")})};
    for (const Condition &condition : conditions)
        rows << CsvRow{condition.index, condition.name, condition.id};
    return rows;
}

} // namespace corvalind
