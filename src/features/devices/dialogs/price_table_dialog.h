#pragma once

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace corvalind {

enum class PriceTable { consumer, business };

// Asks which prices a device import holds: "B2C Preise" or "B2B Preise"; none when the dialog is closed.
QCoro::Task<std::optional<PriceTable>> showPriceTableDialog(QWidget *context);

} // namespace corvalind
