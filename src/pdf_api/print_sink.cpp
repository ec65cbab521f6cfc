#include "pdf_api/print_sink.h"

#include "pdf_api/layout/paged_document.h"
#include "pdf_api/pdf_module.h"

namespace corvalind::pdf {

bool DialogPrintSink::print(const PagedDocument &document)
{
    const QList<QSizeF> sizes = document.pageSizes();
    // The pages are laid out in points; the printer draws them at that scale and rasterises nothing of ours.
    return requirePdfSystem().print(m_parent, sizes.isEmpty() ? QSizeF() : sizes.first(),
                                    [&document](QPagedPaintDevice &printer) { document.paint(printer); });
}

} // namespace corvalind::pdf
