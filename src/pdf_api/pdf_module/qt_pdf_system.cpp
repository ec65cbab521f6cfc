/*
 * Renders the first page of a PDF with Qt PDF and sends painted pages to a printer picked in Qt's
 * print dialog. Failed rendering is reported through the outcome, a cancelled dialog through
 * false.
 */
#include "pdf_api/pdf_module/qt_pdf_system.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>

namespace corvalind::pdf {

RenderedPage QtPdfSystem::renderFirstPage(const QByteArray &pdf, double scale)
{
    QByteArray copy = pdf;
    // Declared before the document, which reads from it while rendering, so it is destroyed after
    // it.
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() == QPdfDocument::Status::Error || document.pageCount() < 1)
        return {};
    // A page of 600 x 800 points at scale 3 becomes 1800 x 2400 pixels.
    const QSize pixels = (document.pagePointSize(0) * scale).toSize();
    QImage rendered = document.render(0, pixels);
    if (rendered.isNull())
        return {.outcome = RenderedPage::Outcome::notDrawn, .image = {}};
    return {.outcome = RenderedPage::Outcome::rendered, .image = std::move(rendered)};
}

bool QtPdfSystem::print(QWidget *parent, const QSizeF &firstPage, const std::function<void(QPagedPaintDevice &)> &paint)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setResolution(72);
    // An empty size leaves the printer's own page size in place.
    if (!firstPage.isEmpty())
        printer.setPageSize(QPageSize(firstPage, QPageSize::Point, QString(), QPageSize::FuzzyMatch));
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    paint(printer);
    return true;
}

} // namespace corvalind::pdf
