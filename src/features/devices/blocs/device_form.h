#pragma once

#include "features/devices/blocs/add_device_bloc.h"

#include <QString>

#include <optional>

namespace corvalind {

// The texts of the device editor's form.
struct DeviceFormFields
{
    QString group{};
    QString manufacturer{};
    QString modell{};
    QString tags{}; // sub-groups, separated by commas
};

// The device the editor saves: the texts as typed, the sub-groups split at the commas and trimmed (empty
// pieces are left out when the document is written), the id of the state's device ("" for a new one) and
// the price entries of the loaded catalogue. While the catalogue is not loaded the device keeps the
// entries it has stored, so a save never wipes prices the page did not show.
Device deviceFromForm(const DeviceFormFields &fields, const AddDeviceState &state);

// A price field's text as a number: "," reads as "."; none for an empty text or one that is no number.
std::optional<double> parsePriceText(const QString &text);
// Two decimals and a decimal comma: 12,50.
QString formatPriceText(double value);

// The entries a copy source gives the faults of the editor, in the editor's order: the source's own entry
// where it has one, else private price 0 and enabled, keeping the business price the editor already has.
QList<FaultPrice> copiedPrices(const QList<FaultPrice> &current, const Device &source);

} // namespace corvalind
