#pragma once

#include "widgets/icons.h"

#include <QColor>
#include <QIcon>

namespace corvalind {

// The stock pages' own symbols, drawn like the shared icons (48 × 48, round 4-point strokes).
enum class InventoryIcon { warning, eye, eyeOff, archive, service, stockTaking, label, download, send, calendar };

// The symbol in the colour; an invalid colour means the palette's text colour. Each symbol and colour is drawn
// once and handed out again: the list asks for its symbols at every keystroke, and a picture drawn anew also
// looked changed to the table, which then repainted every symbol cell of the page.
QIcon inventoryIcon(InventoryIcon kind, const QColor &color = {});
// A shared icon, drawn once per kind and colour like the symbols above.
QIcon rememberedIcon(IconKind kind, const QColor &color = {});

} // namespace corvalind
