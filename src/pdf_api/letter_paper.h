#pragma once

#include "pdf_api/layout/paged_document.h"

#include <QByteArray>
#include <QImage>

namespace corvalind::pdf {

// Page 1 of a PDF rendered at five times its size in points (360 dots per inch) on white. Throws
// std::runtime_error with a German message when the bytes are no readable PDF.
QImage renderFirstPage(const QByteArray &pdf);

// The same page as PNG bytes, for the letter-paper previews of the settings.
QByteArray convertPdfToImages(const QByteArray &pdf);

// Draws the letter paper over the whole sheet, fitted with its proportions kept and centred. The one image is
// shared by every page of a document, so the PDF embeds it once.
PagePainter letterPaperPainter(const QImage &paper);

} // namespace corvalind::pdf
