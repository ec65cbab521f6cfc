/*
 * Holds the text forms of a device, the table for the price export, the columns offered for the
 * import and the step logic of the group scan. Export and import share the layout of one column
 * per fault, placed after the fixed device columns. None of it touches the database; callers pass
 * in the devices and faults.
 */
#include "repositories/device_repository/models/device.h"

#include "core/utils/number_format.h"

namespace corvalind {

QString Device::toString() const { return group + QStringLiteral("   ") + manufacturer + u' ' + modell; }

QString Device::tagsAsCommaList() const { return tags.join(QStringLiteral(", ")); }

namespace {

// The first entry for the fault decides. An enabled entry with only a private price of 49.9 gives
// that price for B2C and a formatted 0 for B2B, with no fallback from one to the other.
QString priceCell(const Device &device, const Error &fault, bool b2c)
{
    if (device.errorPrices) {
        for (const ErrorPrice &price : *device.errorPrices) {
            if (price.error != fault.id)
                continue;
            // An empty cell marks a fault that is switched off, as opposed to "0,00" for one
            // without an entry.
            if (!price.enabled)
                return {};
            return formatDecimal((b2c ? price.repairPrice : price.repairPriceB2B).value_or(0.0));
        }
    }
    return QStringLiteral("0,00");
}

// Both import variants use the same columns; only the price kind attached to the fault column
// differs, and none stands for the private prices.
QList<CsvImportAttribute> importColumns(std::optional<CsvSecondaryImportAttribute> priceKind)
{
    using T = CsvImportAttributeType;
    CsvImportAttribute prices = csvColumn("Erster Fehler", "errorPrices", false, T::errorPrice);
    prices.hint = QStringLiteral("Legen Sie eine Spalte für jeden in Corvalind verfügbaren Fehler an und geben Sie den "
                                 "Preis für die Reparatur dieses Fehler ein.\nWählen Sie dann hier die erste dieser "
                                 "Spalten aus");
    prices.secondaryAttribute = priceKind;
    return withPresetColumns({
        csvColumn("Gruppe", "group", true, T::generic),
        csvColumn("Hersteller", "manufacturer", true, T::generic),
        csvColumn("Modell", "modell", true, T::generic),
        csvColumn("Untergruppen", "tags", false, T::kommaList),
        csvColumn("ID", "$id", false, T::genericOptional),
        prices,
    });
}

} // namespace

// Header and rows walk the faults in the same order, which keeps each price under its fault. Two
// faults give 5 + 2 = 7 cells per row, and without devices only the header remains.
CsvRows Device::toCsvRows(const QList<Device> &devices, const QList<Error> &faults, bool b2c)
{
    CsvRow header{QStringLiteral("gerät-Gruppe"), QStringLiteral("gerät-Hersteller"), QStringLiteral("gerät-Modell"),
                  QStringLiteral("gerät-Untergruppen"), QStringLiteral("gerät-ID")};
    for (const Error &fault : faults)
        header.append(fault.name);
    CsvRows rows{header};
    for (const Device &device : devices) {
        CsvRow row{device.group, device.manufacturer, device.modell, device.tagsAsCommaList(), device.id};
        for (const Error &fault : faults)
            row.append(priceCell(device, fault, b2c));
        rows.append(row);
    }
    return rows;
}

QList<CsvImportAttribute> Device::csvFields() { return importColumns(std::nullopt); }

QList<CsvImportAttribute> Device::csvFieldsB2B() { return importColumns(CsvSecondaryImportAttribute::b2b); }

// Returns a copy of the first match, so changing it does not affect the list.
std::optional<Device> deviceWithId(const QList<Device> &devices, const QString &id)
{
    for (const Device &device : devices)
        if (device.id == id)
            return device;
    return std::nullopt;
}

// The values follow the field order of DeviceGroupRequest. An empty list of found groups marks the
// first request, the only one sorted by model.
DeviceGroupRequest nextDeviceGroupRequest(const QStringList &found, const std::optional<QString> &query)
{
    return {query, found.isEmpty(), found};
}

} // namespace corvalind
