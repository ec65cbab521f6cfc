/*
 * Holds the value operations of a fault: a copy with a changed count, the comparison, the rows for
 * a CSV export and the columns for a CSV import.
 */
#include "repositories/error_repository/models/error.h"

namespace corvalind {

Error Error::copyWith(const Changes &changes) const
{
    Error copy = *this;
    // An unset change keeps the present count, while a set 0 is taken over as 0.
    copy.timesUsed = changes.timesUsed.value_or(timesUsed);
    return copy;
}

bool Error::operator==(const Error &other) const
{
    return index == other.index && name == other.name && id == other.id && updatedAt == other.updatedAt &&
        createdAt == other.createdAt;
}

CsvRows Error::toCsvRows(const QList<Error> &faults)
{
    // The heading row comes first, so an empty list still gives one row. The cells below must keep
    // its order.
    CsvRows rows{CsvRow{QStringLiteral("fehler-Index"), QStringLiteral("fehler-Bezeichnung"),
                        QStringLiteral("fehler-Anzahl-Reparaturen"), QStringLiteral("fehler-ID")}};
    for (const Error &fault : faults)
        rows.append(CsvRow{fault.index, fault.name, fault.timesUsed, fault.id});
    return rows;
}

QList<CsvImportAttribute> Error::csvFields()
{
    using T = CsvImportAttributeType;
    return withPresetColumns({
        csvColumn("Index", "index", true, T::integer),
        csvColumn("Bezeichnung", "name", true, T::generic),
        csvColumn("Anzahl Reparaturen", "timesUsed", false, T::integerOptional),
        csvColumn("ID", "$id", false, T::genericOptional),
    });
}

} // namespace corvalind
