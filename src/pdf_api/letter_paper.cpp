#include "pdf_api/letter_paper.h"

#include "pdf_api/pdf_module.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QPainter>

#include <deque>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace corvalind::pdf {

namespace {
constexpr double kPreviewScale = 5.0;
constexpr double kBackgroundScale = 3.0;
// A shop has one letter paper, a few with branches; more than this are rendered again when they come back.
constexpr std::size_t kCachedPapers = 4;

// The rendered papers by the digest of their PDF, newest first. Documents may be made on several threads.
struct PaperCache
{
    std::mutex lock;
    std::deque<std::pair<QByteArray, QImage>> papers;
};

PaperCache &paperCache()
{
    static PaperCache cache;
    return cache;
}
} // namespace

QImage renderFirstPage(const QByteArray &pdf, double scale)
{
    const RenderedPage page = requirePdfSystem().renderFirstPage(pdf, scale);
    if (page.outcome == RenderedPage::Outcome::unreadable)
        throw std::runtime_error("Das Briefpapier ist keine lesbare PDF-Datei.");
    if (page.outcome != RenderedPage::Outcome::rendered)
        throw std::runtime_error("Das Briefpapier konnte nicht gezeichnet werden.");
    const QImage &rendered = page.image;
    // The renderer leaves the page transparent; the paper is white.
    QImage paper(rendered.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, rendered);
    return paper;
}

QByteArray convertPdfToImages(const QByteArray &pdf)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    renderFirstPage(pdf, kPreviewScale).save(&buffer, "PNG");
    return png;
}

// Rendering the PDF takes about as long as the rest of a document: every document of the same file shares one.
QImage letterPaperImage(const QByteArray &pdf)
{
    const QByteArray digest = QCryptographicHash::hash(pdf, QCryptographicHash::Sha256);
    PaperCache &cache = paperCache();
    {
        const std::lock_guard guard(cache.lock);
        for (const auto &[key, paper] : cache.papers) {
            if (key == digest)
                return paper;
        }
    }
    // Rendered outside the lock: another thread's paper need not wait for this one (a rare double render of the
    // same file only costs time).
    const QImage paper = renderFirstPage(pdf, kBackgroundScale);
    const std::lock_guard guard(cache.lock);
    cache.papers.emplace_front(digest, paper);
    if (cache.papers.size() > kCachedPapers)
        cache.papers.pop_back();
    return paper;
}

PagePainter letterPaperPainter(const QImage &paper)
{
    return [paper](QPainter &painter, const QRectF &sheet) {
        const QSizeF fitted = QSizeF(paper.size()).scaled(sheet.size(), Qt::KeepAspectRatio);
        const QRectF target(sheet.left() + (sheet.width() - fitted.width()) / 2.0,
                            sheet.top() + (sheet.height() - fitted.height()) / 2.0, fitted.width(), fitted.height());
        painter.drawImage(target, paper);
    };
}

} // namespace corvalind::pdf
