#include "pdf_api/letter_paper.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>

#include <stdexcept>

namespace corvalind::pdf {

namespace {
constexpr double kPreviewScale = 5.0;
constexpr double kBackgroundScale = 3.0;
} // namespace

QImage renderFirstPage(const QByteArray &pdf, double scale)
{
    QByteArray copy = pdf;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() == QPdfDocument::Status::Error || document.pageCount() < 1)
        throw std::runtime_error("Das Briefpapier ist keine lesbare PDF-Datei.");
    const QSize pixels = (document.pagePointSize(0) * scale).toSize();
    const QImage rendered = document.render(0, pixels);
    if (rendered.isNull())
        throw std::runtime_error("Das Briefpapier konnte nicht gezeichnet werden.");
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

QImage letterPaperImage(const QByteArray &pdf) { return renderFirstPage(pdf, kBackgroundScale); }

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
