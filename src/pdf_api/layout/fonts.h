#pragma once

#include "pdf_api/layout/block.h"

#include <QFont>

class QPaintDevice;

namespace corvalind::pdf {

// The faces bundled with the program, so a document is laid out the same on every machine: Open Sans as the
// documents' regular face and Liberation Sans wherever Helvetica is asked for (bold text, labels).
// Registered on first use; needs a QGuiApplication.
QFont fontFor(const TextStyle &style);

// A paint device of 72 dots per inch: text is measured on it so that one unit is one point, as on the pages.
QPaintDevice *pointDevice();

} // namespace corvalind::pdf
