#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>

namespace corvalind {

// The application's mark, drawn in code so every machine shows the same without image files: a rounded
// square in `color` with a white "C" and, when there is room, the name beside it.
QPixmap appLogo(const QSize &size, const QColor &color, bool withName = true);
// The square mark alone, for window icons.
QPixmap appIcon(int size, const QColor &color);

} // namespace corvalind
