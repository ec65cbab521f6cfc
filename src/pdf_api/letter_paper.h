#pragma once

#include "pdf_api/layout/paged_document.h"

#include <QByteArray>
#include <QImage>

namespace corvalind::pdf {

// Page 1 of a PDF rendered on white at `scale` pixels per point. Throws std::runtime_error with a German message
// when the bytes are no readable PDF.
QImage renderFirstPage(const QByteArray &pdf, double scale);

// Page 1 as PNG bytes at five times its size in points (360 dots per inch), for the letter-paper previews.
QByteArray convertPdfToImages(const QByteArray &pdf);

// The letter paper behind a document's pages, at three pixels per point (216 dots per inch): sharp on paper, and
// rendering and embedding it stays within the time a printed job sheet may take (five times would triple both).
// Rendered once per file (by its content) and kept for the documents after it.
QImage letterPaperImage(const QByteArray &pdf);

// Draws the letter paper over the whole sheet, fitted with its proportions kept and centred. The one image is
// shared by every page of a document, so the PDF embeds it once.
PagePainter letterPaperPainter(const QImage &paper);

} // namespace corvalind::pdf
