/*
 * Converts between the texts of the device editor and the device it saves, without touching
 * widgets or the bloc. The same conversion serves saving and the check for unsaved changes, so
 * both see the same device.
 */
#include "features/devices/blocs/device_form.h"
#include "core/utils/number_format.h"

#include <QDateTime>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace corvalind {

Device deviceFromForm(const DeviceFormFields &fields, const AddDeviceState &state)
{
    Device device;
    device.group = fields.group;
    device.manufacturer = fields.manufacturer;
    device.modell = fields.modell;
    // "S-Serie, Plus" becomes "S-Serie" and "Plus". An empty text still gives one empty piece.
    for (const QString &piece : fields.tags.split(u','))
        device.tags.append(piece.trimmed());
    // Asks whether the catalogue was read, not whether there are entries: a catalogue that was
    // read but is empty gives an empty price list, not the stored one.
    if (state.errors) {
        QList<ErrorPrice> prices;
        prices.reserve(state.errorPrices.size());
        for (const FaultPrice &entry : state.errorPrices)
            prices.append(entry.price);
        device.errorPrices = std::move(prices);
    } else if (state.device) {
        device.errorPrices = state.device->errorPrices;
    }
    device.id = state.device ? state.device->id : QString();
    device.updatedAt = QDateTime::currentDateTimeUtc();
    device.createdAt = device.updatedAt;
    return device;
}

std::optional<double> parsePriceText(const QString &text) { return readOptionalDecimal(text); }

// QString::number ignores the locale and writes a point, so the replacement works the same on
// every system.
QString formatPriceText(double value) { return QString::number(value, 'f', 2).replace(u'.', u','); }

QList<FaultPrice> copiedPrices(const QList<FaultPrice> &current, const Device &source)
{
    const QList<ErrorPrice> sourcePrices = source.errorPrices.value_or(QList<ErrorPrice>());
    QList<FaultPrice> copied;
    copied.reserve(current.size());
    // Runs over the editor's entries, so prices the source holds for other faults are dropped.
    for (const FaultPrice &entry : current) {
        const auto own = std::find_if(sourcePrices.begin(), sourcePrices.end(),
                                      [&](const ErrorPrice &price) { return price.error == entry.error.id; });
        if (own != sourcePrices.end())
            copied.append({entry.error, *own});
        else
            copied.append({entry.error,
                           ErrorPrice{.error = entry.error.id,
                                      .repairPrice = 0.0,
                                      .repairPriceB2B = entry.price.repairPriceB2B,
                                      .enabled = true}});
    }
    return copied;
}

} // namespace corvalind
