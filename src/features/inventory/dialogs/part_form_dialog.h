#pragma once

#include "features/inventory/dialogs/part_form.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind {

// The delivery entry's product form ("Produkt hinzufügen"): a new entry, or `entry` to change. Completes with
// the entry as typed, or none when the dialog was closed otherwise.
QCoro::Task<std::optional<PartFormResult>> showPartInfoDialog(QWidget *context, PartFormInputs inputs,
                                                              std::optional<PartFormResult> entry = std::nullopt);

// The editor of a stored product ("Produkt bearbeiten"), started from a copy of the product and of its devices,
// so a cancelled dialog changes nothing. Completes with the product as typed, or none.
QCoro::Task<std::optional<PartFormResult>> showEditPartDialog(QWidget *context, PartFormInputs inputs, Part part,
                                                              QList<Device> devices);

} // namespace corvalind
