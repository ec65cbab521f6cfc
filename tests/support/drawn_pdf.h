#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <functional>

namespace corvalind::testing {

// A one-page A4 PDF without margins, at 72 dots per inch (one unit is one point), with what `draw` paints: the
// letter papers and other documents a shop would upload.
inline QByteArray drawnA4Pdf(const std::function<void(QPainter &)> &draw)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    draw(painter);
    painter.end();
    return bytes;
}

} // namespace corvalind::testing
