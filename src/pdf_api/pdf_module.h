#pragma once

#include "pdf_api/pdf_system.h"

namespace corvalind::pdf {

// The application's PDF module (pdf_api/pdf_system.h), opened at its first use. Throws with a German sentence, the
// causes in the log, when no folder holds one that opens.
PdfSystem &requirePdfSystem();

} // namespace corvalind::pdf
