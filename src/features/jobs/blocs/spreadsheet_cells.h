#pragma once

#include "core/utils/file_output.h"

namespace corvalind {

// The rows with every text cell that a spreadsheet would run as a formula ("=", "+", "-" or "@" first) led by
// an apostrophe, so the export opens as text. Customer texts reach the export from the kiosk, unchecked.
// Cells that are numbers stay numbers.
CsvRows withoutFormulas(CsvRows rows);

} // namespace corvalind
