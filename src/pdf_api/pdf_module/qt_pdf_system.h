#pragma once

#include "pdf_api/pdf_system.h"

#include <QObject>

namespace corvalind::pdf {

// Letter paper through Qt PDF, printing through Qt Print Support.
class QtPdfSystem
    : public QObject
    , public PdfSystem
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVALIND_PDF_SYSTEM_IID)
    Q_INTERFACES(corvalind::pdf::PdfSystem)
public:
    RenderedPage renderFirstPage(const QByteArray &pdf, double scale) override;
    bool print(QWidget *parent, const QSizeF &firstPage,
               const std::function<void(QPagedPaintDevice &)> &paint) override;
};

} // namespace corvalind::pdf
