#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QtPlugin>

#include <functional>

class QPagedPaintDevice;
class QWidget;

namespace corvalind::pdf {

// The PDF renderer and the printers, as the module that speaks to them (src/pdf_api/pdf_module/) hands them out.
// The module is opened at the first letter paper or print, so Qt PDF and Qt Print Support (and the libraries
// behind them) cost nothing at start. This header is the whole contract between the two sides: a plain abstract
// class and Qt types, nothing of our libraries, whose state would otherwise exist twice.

struct RenderedPage
{
    enum class Outcome { rendered, unreadable, notDrawn };
    Outcome outcome = Outcome::unreadable;
    // The page as the renderer leaves it: transparent where nothing is printed.
    QImage image;
};

class PdfSystem
{
public:
    virtual ~PdfSystem() = default;
    // The first page of `pdf` at `scale` pixels per point.
    virtual RenderedPage renderFirstPage(const QByteArray &pdf, double scale) = 0;
    // Asks for a printer in the system's dialog over `parent`, set to whole pages at 72 dots per inch (the pages
    // are laid out in points) and a first page of `firstPage` points, then hands it to `paint`. False when the
    // user cancelled.
    virtual bool print(QWidget *parent, const QSizeF &firstPage,
                       const std::function<void(QPagedPaintDevice &)> &paint) = 0;
};

} // namespace corvalind::pdf

#define CORVALIND_PDF_SYSTEM_IID "de.corvalind.PdfSystem/1.0"
Q_DECLARE_INTERFACE(corvalind::pdf::PdfSystem, CORVALIND_PDF_SYSTEM_IID)
