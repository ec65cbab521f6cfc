/*
 * Loads a PDF from memory with QtPdf and reports what can be read back from it. Page count, sizes,
 * text and codes each go through a LoadedPdf built for that one call, so no state is shared
 * between calls. For codes, the page is rendered, flattened onto white, turned to gray and handed
 * to zbar, whose pixel positions are then scaled back to points. The image count alone works on
 * the raw bytes without loading the document.
 */
#include "pdf_inspection.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPolygonF>
#include <QRegularExpression>

#include <zbar.h>

#include <memory>
#include <stdexcept>

namespace corvalind::testing {

namespace {
struct LoadedPdf
{
    QByteArray bytes;
    // Member order matters: the buffer points at bytes and the document reads from the buffer, so
    // destruction in reverse order ends each reader before its source.
    QBuffer buffer;
    QPdfDocument document;
    explicit LoadedPdf(const QByteArray &pdf)
        : bytes(pdf)
        , buffer(&bytes)
    {
        buffer.open(QIODevice::ReadOnly);
        document.load(&buffer);
        if (document.status() != QPdfDocument::Status::Ready)
            throw std::runtime_error("PDF could not be read back");
    }
};
} // namespace

int pdfPageCount(const QByteArray &pdf) { return LoadedPdf(pdf).document.pageCount(); }

QList<QSizeF> pdfPageSizes(const QByteArray &pdf)
{
    LoadedPdf loaded(pdf);
    QList<QSizeF> sizes;
    for (int i = 0; i < loaded.document.pageCount(); ++i)
        sizes.append(loaded.document.pagePointSize(i));
    return sizes;
}

QString pdfText(const QByteArray &pdf)
{
    LoadedPdf loaded(pdf);
    QString out;
    for (int i = 0; i < loaded.document.pageCount(); ++i) {
        out += QStringLiteral("--- Seite %1 ---\n").arg(i + 1);
        QString page = loaded.document.getAllText(i).text();
        // CRLF goes first; replacing lone CRs first would turn each CRLF into two line breaks.
        page.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        out += page.trimmed() + QLatin1Char('\n');
    }
    return out;
}

QList<DecodedCode> decodePage(const QByteArray &pdf, int page, double dotsPerInch)
{
    QList<DecodedCode> codes;
    for (const LocatedCode &located : locateCodes(pdf, page, dotsPerInch))
        codes.append(located.code);
    return codes;
}

QList<LocatedCode> locateCodes(const QByteArray &pdf, int page, double dotsPerInch)
{
    LoadedPdf loaded(pdf);
    // A point is 1/72 inch: at 300 dpi a page of 595 by 842 points becomes 2479 by 3508 pixels.
    const QSize pixels = (loaded.document.pagePointSize(page) * dotsPerInch / 72.0).toSize();
    QImage rendered = loaded.document.render(page, pixels);
    // Rendering leaves unpainted paper transparent, which would turn black in the gray image and
    // hide dark codes.
    QImage onWhite(rendered.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    {
        QPainter painter(&onWhite);
        painter.drawImage(0, 0, rendered);
    }
    const QImage gray = onWhite.convertToFormat(QImage::Format_Grayscale8);
    QByteArray packed;
    // QImage pads rows to four bytes while zbar expects them without gaps: a row of 2479 pixels
    // occupies 2480 bytes, of which 2479 are copied.
    for (int y = 0; y < gray.height(); ++y)
        packed.append(reinterpret_cast<const char *>(gray.constScanLine(y)), gray.width());

    std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)> scanner(
        zbar::zbar_image_scanner_create(), &zbar::zbar_image_scanner_destroy);
    // Our documents carry QR and Code 128 symbols only; the other decoders would read shapes of text as codes.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_CODE128, zbar::ZBAR_CFG_ENABLE, 1);
    std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> image(zbar::zbar_image_create(),
                                                                                   &zbar::zbar_image_destroy);
    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image.get(), unsigned(gray.width()), unsigned(gray.height()));
    // Without a cleanup handler zbar does not own the data; packed is declared before image and so
    // outlives it.
    zbar::zbar_image_set_data(image.get(), packed.constData(), unsigned(packed.size()), nullptr);
    zbar::zbar_scan_image(scanner.get(), image.get());
    const double pointsPerPixel = 72.0 / dotsPerInch;
    QList<LocatedCode> codes;
    for (const zbar::zbar_symbol_t *symbol = zbar::zbar_image_first_symbol(image.get()); symbol;
         symbol = zbar::zbar_symbol_next(symbol)) {
        // At 300 dpi the factor is 0.24, so pixel 500 lies at 120 points.
        QPolygonF corners;
        for (unsigned i = 0; i < zbar::zbar_symbol_get_loc_size(symbol); ++i)
            corners.append(QPointF(zbar::zbar_symbol_get_loc_x(symbol, i), zbar::zbar_symbol_get_loc_y(symbol, i)) *
                           pointsPerPixel);
        codes.append({{QString::fromLatin1(zbar::zbar_get_symbol_name(zbar::zbar_symbol_get_type(symbol))),
                       QString::fromUtf8(zbar::zbar_symbol_get_data(symbol))},
                      corners.boundingRect()});
    }
    return codes;
}

int embeddedImageCount(const QByteArray &pdf)
{
    // Latin-1 maps every byte to one character, so binary streams cannot upset the search. A soft
    // mask is an image object too and counts separately.
    return int(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Subtype\\s*/Image"))));
}

} // namespace corvalind::testing
