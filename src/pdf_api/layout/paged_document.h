#pragma once

#include "pdf_api/layout/block.h"

#include <QByteArray>
#include <QList>
#include <QMarginsF>
#include <QSizeF>

#include <functional>
#include <stdexcept>

class QPagedPaintDevice;
class QPainter;

namespace corvalind::pdf {

// A4 portrait as the PDF writer lays it out, and the label stock.
inline constexpr QSizeF kA4{595.28, 841.89};
inline constexpr QSizeF kLabel{144.0, 72.0};

using PagePainter = std::function<void(QPainter &, const QRectF &page)>;

// One run of pages with the same set-up; every section starts on a new page. Its blocks flow from page to page:
// a block that does not fit on the rest of a page moves to the next one, one taller than a whole page is broken
// into its pieces, and a single picture taller than a page is shrunk to fit.
struct Section
{
    QSizeF pageSize = kA4;
    QMarginsF margins;
    int maxPages = 1;
    // A one-page document keeps its single page and cuts what does not fit instead of failing.
    bool cutOverflow = false;
    PagePainter background; // under every page of the section, over the whole sheet
    PagePainter foreground; // over every page of the section
    QList<BlockPtr> blocks;
};

// The German failure when a section would need more pages than it may have; nothing has been written then.
class PageLimitExceeded : public std::runtime_error
{
public:
    explicit PageLimitExceeded(int maxPages);
};

class PagedDocument
{
public:
    void addSection(Section section);

    // Distributes the blocks over pages; throws PageLimitExceeded. Painting lays out on its own when needed.
    void layOut() const;
    int pageCount() const;
    QList<QSizeF> pageSizes() const;

    // Paints every page onto a device running at 72 dots per inch: a PDF writer or a printer.
    void paint(QPagedPaintDevice &device) const;
    // The whole document as the bytes of a PDF file.
    QByteArray toPdf() const;

private:
    struct Placed
    {
        BlockPtr block;
        QRectF rect;
    };
    struct Page
    {
        const Section *section = nullptr;
        QList<Placed> items;
    };
    void layOutSection(const Section &section) const;

    QList<Section> m_sections;
    mutable QList<Page> m_pages;
    mutable bool m_laidOut = false;
};

} // namespace corvalind::pdf
