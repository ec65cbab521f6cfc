#include "repositories/error_repository/models/error.h"

namespace corvalind {

Error Error::copyWith(const Changes &changes) const
{
    Error copy = *this;
    copy.timesUsed = changes.timesUsed.value_or(timesUsed);
    return copy;
}

bool Error::operator==(const Error &other) const
{
    return index == other.index && name == other.name && id == other.id && updatedAt == other.updatedAt
           && createdAt == other.createdAt;
}

CsvRows Error::toCsvRows(const QList<Error> &faults)
{
    CsvRows rows{CsvRow{QStringLiteral("fehler-Index"), QStringLiteral("fehler-Bezeichnung"),
                        QStringLiteral("fehler-Anzahl-Reparaturen"), QStringLiteral("fehler-ID")}};
    for (const Error &fault : faults)
        rows.append(CsvRow{fault.index, fault.name, fault.timesUsed, fault.id});
    return rows;
}

QList<CsvImportAttribute> Error::csvFields()
{
    using T = CsvImportAttributeType;
    const auto column = [](const char *label, const char *key, bool required, T type) {
        return CsvImportAttribute{QString::fromUtf8(label), std::nullopt, QString::fromUtf8(key), required, type,
                                  std::nullopt, std::nullopt, false};
    };
    return withPresetColumns({
        column("Index", "index", true, T::integer),
        column("Bezeichnung", "name", true, T::generic),
        column("Anzahl Reparaturen", "timesUsed", false, T::integerOptional),
        column("ID", "$id", false, T::genericOptional),
    });
}

} // namespace corvalind
