#pragma once

#include <QColor>
#include <QIcon>

namespace corvalind {

// Line icons of the list pages and the dashboard, drawn in code like the basic set in icons.h.
enum class DataIcon {
    Upload, // export
    Download, // import
    Euro,
    Devices, // a device brand
    City, // a postcode
    Help, // an explanation behind a question mark
};

// The icon in the given colour; `color` invalid means the current text colour of the application palette.
QIcon makeDataIcon(DataIcon kind, const QColor &color = {});

} // namespace corvalind
