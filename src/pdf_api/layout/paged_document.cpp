/*
 * Flows the blocks of each section onto pages and paints those pages to a PDF or a printer. Layout
 * is lazy: the queries and the painting call layOut, which does nothing until a section has been
 * added since the last run. It works in points with the origin at the sheet's corner, and painting
 * uses the stored rectangles unchanged, so the device must run at 72 dpi. A section over its page
 * limit throws during layout, before the device is touched.
 */
#include "pdf_api/layout/paged_document.h"

#include "core/logger.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <deque>

namespace corvalind::pdf {

namespace {
// Slack in points, so that rounding in summed block heights does not push a block that just fits
// to the next page.
constexpr double kTolerance = 0.01;

QPageLayout pageLayoutFor(const QSizeF &size)
{
    QPageLayout layout(QPageSize(size, QPageSize::Point, QString(), QPageSize::FuzzyMatch), QPageLayout::Portrait,
                       QMarginsF(), QPageLayout::Point);
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}
} // namespace

PageLimitExceeded::PageLimitExceeded(int maxPages)
    : std::runtime_error(QStringLiteral("Das Dokument wäre länger als %1 Seiten und wurde nicht erstellt.")
                             .arg(maxPages)
                             .toStdString())
{ }

void PagedDocument::addSection(Section section)
{
    m_sections.append(std::move(section));
    // Pages point into m_sections, and appending may move its elements, so the old pages must be
    // rebuilt before they are used again.
    m_laidOut = false;
}

void PagedDocument::layOut() const
{
    if (m_laidOut)
        return;
    m_pages.clear();
    for (const Section &section : m_sections)
        layOutSection(section);
    m_laidOut = true;
}

void PagedDocument::layOutSection(const Section &section) const
{
    const double top = section.margins.top();
    const double bottom = section.pageSize.height() - section.margins.bottom();
    const double left = section.margins.left();
    const double width = section.pageSize.width() - section.margins.left() - section.margins.right();
    const double pageHeight = bottom - top;

    int pagesOfSection = 0;
    double y = top;
    auto startPage = [&] {
        // Checked before the page is added: with maxPages 1 the first call passes and the second
        // throws.
        if (pagesOfSection == section.maxPages)
            throw PageLimitExceeded(section.maxPages);
        m_pages.append(Page{&section, {}});
        ++pagesOfSection;
        y = top;
    };
    startPage();

    std::deque<BlockPtr> queue(section.blocks.begin(), section.blocks.end());
    while (!queue.empty()) {
        BlockPtr block = queue.front();
        queue.pop_front();
        const double h = block->height(width);
        // With top 10 and bottom 90, a block of height 30 at y = 60 ends at 90 and stays; at y =
        // 61 it goes on to the cases below.
        if (y + h <= bottom + kTolerance) {
            m_pages.last().items.append(Placed{block, QRectF(left, y, width, h)});
            y += h;
            continue;
        }
        // The block keeps its full height here and the clip in paint cuts it; the blocks still
        // queued are dropped.
        if (section.cutOverflow) {
            qCWarning(lcConsole) << "Dokumentinhalt passt nicht auf die Seite und wurde abgeschnitten";
            m_pages.last().items.append(Placed{block, QRectF(left, y, width, h)});
            break;
        }
        const bool pageHasContent = y > top + kTolerance;
        if (h <= pageHeight + kTolerance && pageHasContent) {
            queue.push_front(block);
            startPage();
            continue;
        }
        // Only blocks taller than a page get this far. Their pieces go back in reverse, so the
        // first is at the front and can still use the rest of the current page.
        if (const QList<BlockPtr> parts = block->pieces(); !parts.isEmpty()) {
            for (auto it = parts.rbegin(); it != parts.rend(); ++it)
                queue.push_front(*it);
            continue;
        }
        // An unbreakable block is retried on a fresh page first; only when it is too tall there as
        // well is it shrunk or cut.
        if (pageHasContent) {
            queue.push_front(block);
            startPage();
            continue;
        }
        // The replacement is measured again from the top of the loop, so it must come back no
        // taller than pageHeight or the loop would not advance.
        if (const BlockPtr smaller = block->shrunkTo(width, pageHeight)) {
            queue.push_front(smaller);
            continue;
        }
        // Nothing left to break: the block keeps a page of its own and is cut at its bottom.
        qCWarning(lcConsole) << "Ein Dokumentblock ist höher als eine Seite und wurde abgeschnitten";
        m_pages.last().items.append(Placed{block, QRectF(left, y, width, pageHeight)});
        // Starting a page only when blocks remain avoids a blank last page and a needless
        // page-limit failure.
        if (!queue.empty())
            startPage();
    }
}

int PagedDocument::pageCount() const
{
    layOut();
    return int(m_pages.size());
}

QList<QSizeF> PagedDocument::pageSizes() const
{
    layOut();
    QList<QSizeF> sizes;
    for (const Page &page : m_pages)
        sizes.append(page.section->pageSize);
    return sizes;
}

void PagedDocument::paint(QPagedPaintDevice &device) const
{
    layOut();
    if (m_pages.isEmpty())
        return;
    // The layout has to be set before the painter begins, since that opens the first page; later
    // pages get theirs just before newPage.
    device.setPageLayout(pageLayoutFor(m_pages.first().section->pageSize));
    QPainter painter(&device);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (qsizetype i = 0; i < m_pages.size(); ++i) {
        const Page &page = m_pages[i];
        if (i > 0) {
            device.setPageLayout(pageLayoutFor(page.section->pageSize));
            device.newPage();
        }
        const QRectF sheet(QPointF(0, 0), page.section->pageSize);
        // Content never reaches into the margins at the head and foot of a page, where a letter paper has its own
        // lines: what a block that is cut brings there is left out.
        const QRectF content = sheet.adjusted(0, page.section->margins.top(), 0, -page.section->margins.bottom());
        if (page.section->background) {
            painter.save();
            page.section->background(painter, sheet);
            painter.restore();
        }
        for (const Placed &item : page.items) {
            painter.save();
            // The clip covers the full sheet width and trims only head and foot. The restore lifts
            // it, so the foreground can draw in the margins.
            painter.setClipRect(content);
            item.block->paint(painter, item.rect);
            painter.restore();
        }
        if (page.section->foreground) {
            painter.save();
            page.section->foreground(painter, sheet);
            painter.restore();
        }
    }
}

QByteArray PagedDocument::toPdf() const
{
    layOut(); // a page-limit failure leaves before anything is written
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Declared after the buffer, so the writer is destroyed first, while its target still
        // exists.
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Corvalind"));
        paint(writer);
    }
    return bytes;
}

} // namespace corvalind::pdf
