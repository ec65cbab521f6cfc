#pragma once

#include "pdf_api/layout/block.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace corvalind::pdf {

// The dark modules of an encoded symbol in its own coordinates, painted as vectors and stretched into a box.
struct BarcodeModules
{
    QSizeF size;
    QList<QRectF> modules;
};

enum class QrLevel { L = 1, H = 4 }; // H on the A4 documents, L on the labels

// Throws std::runtime_error when the payload cannot be encoded (our payloads always can).
BarcodeModules encodeQr(const QString &payload, QrLevel level);
// Nothing when Code 128 cannot encode the text (empty, or characters outside its set): the caller leaves it out.
std::optional<BarcodeModules> encodeCode128(const QString &payload);

// A black QR code of size x size points, placed by the given alignment in its width.
BlockPtr qrCode(const QString &payload, QrLevel level, double size, Qt::Alignment align = Qt::AlignLeft);
// A black Code 128 of width x height points without text; an empty box of that height when it cannot be encoded.
BlockPtr code128(const QString &payload, double width, double height);

} // namespace corvalind::pdf
