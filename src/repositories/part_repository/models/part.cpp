/*
 * Holds the product's own logic: stock status, changed copies and two CSV tables. The status
 * follows from stock and warning level alone, and withStock sets count and status together so that
 * they cannot drift apart. Both tables write the products in the order given and filter none out,
 * so choosing and sorting them is up to the caller.
 */
#include "repositories/part_repository/models/part.h"

#include "repositories/common/copy_with.h"
#include "repositories/common/csv_header.h"

namespace corvalind {

// With warnAt 1, a stock of 2 is available, 1 is a warning and 0 is not available. The comparison
// with warnAt comes first, so with a negative warnAt even a stock of 0 counts as available.
PartAvailabilityStatus availabilityFor(qint64 inStock, qint64 warnAt)
{
    if (warnAt < inStock)
        return PartAvailabilityStatus::available;
    if (inStock < 1)
        return PartAvailabilityStatus::notAvailable;
    return PartAvailabilityStatus::warning;
}

// Works on a copy, so the original stays as it is. In Changes an unset tax and a removed tax look
// the same, so a caller cannot ask for the rate to be cleared this way.
Part Part::copyWith(const Changes &changes) const
{
    Part copy = *this;
    takeChange(copy.availableCount, changes.availableCount);
    takeChange(copy.hidden, changes.hidden);
    takeChange(copy.id, changes.id);
    takeChange(copy.partNumber, changes.partNumber);
    takeChange(copy.partStatus, changes.partStatus);
    takeChange(copy.tax, changes.tax);
    return copy;
}

Part Part::withStock(qint64 inStock) const
{
    // Designated initialisers must follow the order in which Changes declares its fields, so
    // moving fields there can break this line.
    return copyWith({.availableCount = inStock, .partStatus = availabilityFor(inStock, warnAt)});
}

QString Part::toString() const { return partNumber + QStringLiteral("   ") + name; }

CsvRows Part::toCsvRows(const QList<Part> &parts)
{
    CsvRows rows{
        csvHeader(QStringLiteral("warenwirtschaft"),
                  {QStringLiteral("GeraeteIDs"), QStringLiteral("Produktbezeichnung"), QStringLiteral("Produktnummer"),
                   QStringLiteral("Farbe"), QStringLiteral("Lagerfach"), QStringLiteral("B2B_Preis"),
                   QStringLiteral("B2C_Preis"), QStringLiteral("Qualitaet"), QStringLiteral("warnung_bei"),
                   QStringLiteral("dienstleistung"), QStringLiteral("seriennummer_nutzen"),
                   QStringLiteral("menge_als_zeit"), QStringLiteral("steuersatz"), QStringLiteral("id")})};
    // The cells follow the fourteen header names by position. The B2B price is net and the B2C
    // price gross, as the field names say, and services are listed here although the piece table
    // leaves them out.
    for (const Part &part : parts) {
        // The rate in percent: the column is read by people, and an id means nothing to them.
        const QVariant taxCell = part.tax ? QVariant(part.tax->tax) : QVariant(QString());
        rows.append(CsvRow{part.devices.join(QStringLiteral(", ")), part.name, part.partNumber,
                           part.color.value_or(QString()), part.storage, part.priceNettoB2B, part.priceBruttoB2C,
                           part.quality, part.warnAt, csvYesNo(part.service), csvYesNo(part.useSerial),
                           csvYesNo(part.enableTime), taxCell, part.id});
    }
    return rows;
}

CsvRows Part::toInventoryCsvRows(const QList<Part> &parts)
{
    // This sheet has a plain heading row and does not go through csvHeader as the export table
    // does.
    CsvRows rows{CsvRow{QStringLiteral("Produktbezeichnung"), QStringLiteral("Produktnummer"),
                        QStringLiteral("Lagerfach"), QStringLiteral("Bestand"), QStringLiteral("Vorhanden")}};
    for (const Part &part : parts)
        rows.append(CsvRow{part.name, part.partNumber, part.storage, part.availableCount, QString()});
    return rows;
}

} // namespace corvalind
