#pragma once

#include <QColor>
#include <QIcon>

namespace corvalind {

// The stock pages' own symbols, drawn like the shared icons (48 × 48, round 4-point strokes).
enum class InventoryIcon { warning, eye, eyeOff, archive, service, stockTaking, label, download, send, calendar };

// The symbol in the colour; an invalid colour means the palette's text colour.
QIcon inventoryIcon(InventoryIcon kind, const QColor &color = {});

} // namespace corvalind
