#include "pdf_api/print_sink.h"

#include "pdf_api/layout/paged_document.h"

#include <QPrintDialog>
#include <QPrinter>

namespace corvalind::pdf {

bool DialogPrintSink::print(const PagedDocument &document)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    // The pages are laid out in points; the printer draws them at that scale and rasterises nothing of ours.
    printer.setResolution(72);
    const QList<QSizeF> sizes = document.pageSizes();
    if (!sizes.isEmpty())
        printer.setPageSize(QPageSize(sizes.first(), QPageSize::Point, QString(), QPageSize::FuzzyMatch));
    QPrintDialog dialog(&printer, m_parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    document.paint(printer);
    return true;
}

} // namespace corvalind::pdf
