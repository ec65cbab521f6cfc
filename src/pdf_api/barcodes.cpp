/*
 * Turns text into barcode modules with Zint and paints them as vector rectangles in layout blocks.
 * The block functions encode at once and move the modules into a paint callback, so an encoding
 * failure shows while the document is being built, not while it is painted. QR and Code 128 share
 * one encoder and one painter but differ on failure: QR throws, Code 128 gives an empty result and
 * its block becomes blank space.
 */
#include "pdf_api/barcodes.h"

#include <QPainter>
#include <QPainterPath>

#include <zint.h>

#include <memory>
#include <stdexcept>

namespace corvalind::pdf {

namespace {
struct SymbolDeleter
{
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};

// An option1 of 0 or less keeps Zint's default; error may be null when the caller does not need
// the reason.
std::optional<BarcodeModules> encode(int symbology, int option1, const QString &payload, QString *error)
{
    const std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        throw std::bad_alloc();
    symbol->symbology = symbology;
    // Zint reads the bytes as UTF-8 in this mode, which matches the toUtf8 conversion below.
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    if (option1 > 0)
        symbol->option_1 = option1;
    const QByteArray utf8 = payload.toUtf8();
    const int status = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char *>(utf8.constData()), int(utf8.size()), 0);
    // Zint's warnings rank below ZINT_ERROR, so a symbol that came with a warning is still used.
    if (status >= ZINT_ERROR || !symbol->vector) {
        if (error)
            *error = QString::fromLatin1(symbol->errtxt);
        return std::nullopt;
    }
    // The rectangles are copied because the vector belongs to the symbol and is freed with it on
    // return.
    BarcodeModules out;
    out.size = QSizeF(symbol->vector->width, symbol->vector->height);
    for (const zint_vector_rect *r = symbol->vector->rectangles; r; r = r->next)
        if (r->colour == -1 || r->colour == 7)
            out.modules.append(QRectF(r->x, r->y, r->width, r->height));
    return out;
}

void paintModules(QPainter &painter, const BarcodeModules &code, const QRectF &box)
{
    // An empty size would make the scale below divide by zero.
    if (code.size.isEmpty())
        return;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(box.topLeft());
    // The axes scale separately: a symbol 50 units wide and 25 high in a box of 100 x 100 is
    // stretched 2 times across and 4 times down.
    painter.scale(box.width() / code.size.width(), box.height() / code.size.height());
    // One path per symbol keeps the file small and leaves no hairline seams between neighbouring modules.
    QPainterPath path;
    for (const QRectF &module : code.modules)
        path.addRect(module);
    // With the default odd-even rule, an area covered by two rectangles would turn into a hole.
    path.setFillRule(Qt::WindingFill);
    painter.drawPath(path);
    painter.restore();
}
} // namespace

BarcodeModules encodeQr(const QString &payload, QrLevel level)
{
    QString error;
    // The enumerator values are passed on as option_1, so they must remain the numbers Zint
    // expects for the error correction level.
    std::optional<BarcodeModules> code = encode(BARCODE_QRCODE, int(level), payload, &error);
    if (!code)
        throw std::runtime_error((QStringLiteral("QR-Code konnte nicht erstellt werden: ") + error).toStdString());
    return *code;
}

std::optional<BarcodeModules> encodeCode128(const QString &payload)
{
    if (payload.isEmpty())
        return std::nullopt;
    return encode(BARCODE_CODE128, 0, payload, nullptr);
}

BlockPtr qrCode(const QString &payload, QrLevel level, double size, Qt::Alignment align)
{
    BarcodeModules code = encodeQr(payload, level);
    return sized(
        painted(size, size,
                [code = std::move(code)](QPainter &painter, const QRectF &box) { paintModules(painter, code, box); }),
        size, size, align);
}

BlockPtr code128(const QString &payload, double width, double height)
{
    std::optional<BarcodeModules> code = encodeCode128(payload);
    // The blank block has the same width and height as the barcode, so the layout around it does
    // not shift.
    if (!code)
        return sized(gap(height), width, height);
    return painted(width, height, [code = std::move(*code)](QPainter &painter, const QRectF &box) {
        paintModules(painter, code, box);
    });
}

} // namespace corvalind::pdf
