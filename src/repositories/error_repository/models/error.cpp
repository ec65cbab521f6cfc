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

} // namespace corvalind

namespace corvalind {

QList<CsvImportAttribute> Error::csvFields()
{
    using Type = CsvImportAttributeType;
    return withPresetColumns({
        {.label = QStringLiteral("Index"), .key = QStringLiteral("index"), .required = true, .type = Type::integer},
        {.label = QStringLiteral("Bezeichnung"), .key = QStringLiteral("name"), .required = true, .type = Type::generic},
        {.label = QStringLiteral("Anzahl Reparaturen"),
         .key = QStringLiteral("timesUsed"),
         .required = false,
         .type = Type::integer},
        {.label = QStringLiteral("ID"), .key = QStringLiteral("$id"), .required = false, .type = Type::genericOptional},
    });
}

CsvRows Error::toCsvRows(const QList<Error> &errors)
{
    CsvRows rows = {csvHeader(QStringLiteral("fehler"), {QStringLiteral("Index"), QStringLiteral("Bezeichnung"),
                                                         QStringLiteral("Anzahl-Reparaturen"), QStringLiteral("ID")})};
    for (const Error &error : errors)
        rows << CsvRow{error.index, error.name, error.timesUsed, error.id};
    return rows;
}

} // namespace corvalind
