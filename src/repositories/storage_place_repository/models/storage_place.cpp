#include "repositories/storage_place_repository/models/storage_place.h"

#include "repositories/common/csv_header.h"

namespace corvalind {

namespace {
bool isUnset(const std::optional<QString> &value) { return !value || value->isEmpty(); }

// An optional property the import fills without a column of the file.
CsvImportAttribute computedColumn(const char *label, const char *key, CsvImportAttributeType type)
{
    CsvImportAttribute attribute = csvColumn(label, key, false, type);
    attribute.computed = true;
    return attribute;
}
} // namespace

bool StoragePlace::isFree() const { return isUnset(jobID) && isUnset(connectedJob); }

StoragePlace StoragePlace::copyWith() const
{
    StoragePlace copy = *this;
    copy.connectedJob.reset();
    copy.jobID.reset();
    return copy;
}

QList<CsvImportAttribute> StoragePlace::csvFields()
{
    using Type = CsvImportAttributeType;
    return withPresetColumns({
        csvColumn("Index", "index", true, Type::integer),
        csvColumn("Name", "name", true, Type::generic),
        // The job link is the booking's: a file (an old export) never frees a booked place nor books one.
        computedColumn("Auftragsnummer", "connectedJob", Type::keptFromStore),
        computedColumn("Auftrags-ID", "jobID", Type::keptFromStore),
        csvColumn("Erlaubte Gruppen", "allowedGroups", true, Type::kommaList),
        csvColumn("Filial-ID", "branchID", false, Type::genericOptional),
        csvColumn("ID", "$id", false, Type::genericOptional),
        // Derived from the groups on import, never read from a column of its own.
        computedColumn("Alle Gruppen erlauben", "allGroups", Type::allowAllGroups),
    });
}

CsvRows StoragePlace::toCsvRows(const QList<StoragePlace> &places)
{
    CsvRows rows = {csvHeader(QStringLiteral("lager"),
                              {QStringLiteral("Index"), QStringLiteral("Bezeichnung"), QStringLiteral("Auftrag"),
                               QStringLiteral("AuftragID"), QStringLiteral("verfuegbarFuer"),
                               QStringLiteral("filialeID"), QStringLiteral("ID")})};
    for (const StoragePlace &place : places)
        rows << CsvRow{place.index,
                       place.name,
                       place.connectedJob.value_or(QString()),
                       place.jobID.value_or(QString()),
                       place.allowedGroups.join(QLatin1Char(',')),
                       place.branchID.value_or(QString()),
                       place.id};
    return rows;
}

} // namespace corvalind
