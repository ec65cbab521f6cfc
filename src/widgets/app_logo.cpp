/*
 * Paints the mark into transparent pixmaps, alone for an icon or with the name for a logo. Both
 * entry points share paintMark, which sizes everything from the square's width, so the mark keeps
 * its proportions at any size.
 */
#include "widgets/app_logo.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

void paintMark(QPainter &painter, const QRectF &square, const QColor &color)
{
    QLinearGradient gradient(square.topLeft(), square.bottomRight());
    gradient.setColorAt(0, color.lighter(125));
    gradient.setColorAt(1, color);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(square, square.width() * 0.22, square.width() * 0.22);
    // An open ring with a notch, like a ring spanner's jaw.
    const qreal inset = square.width() * 0.24;
    const QRectF ring = square.adjusted(inset, inset, -inset, -inset);
    QPen pen(Qt::white, square.width() * 0.13, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Angles are sixteenths of a degree, counter-clockwise from the right: the arc runs from 45 to
    // 315 degrees and leaves the right-hand quarter open.
    painter.drawArc(ring, 45 * 16, 270 * 16);
}

} // namespace

QPixmap appLogo(const QSize &size, const QColor &color, bool withName)
{
    const qreal ratio = 2.0;
    // Twice the pixels with a ratio of 2 stay sharp on dense screens, while the painting below
    // still uses the logical size.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(size.width(), size.height()) * 0.8;
    const bool name = withName && size.width() > size.height() * 2;
    QFont font;
    font.setBold(true);
    font.setPixelSize(int(side * 0.5));
    // The width includes the gap between mark and name, a quarter of the mark's side.
    qreal textWidth = name ? QFontMetricsF(font).horizontalAdvance(u"Corvalind"_s) + side * 0.25 : 0;
    if (name && side + textWidth > size.width()) {
        // The name shrinks until mark and name fit side by side.
        const qreal scale = (size.width() - side) / textWidth * 0.95;
        font.setPixelSize(std::max(1, int(font.pixelSize() * scale)));
        textWidth = QFontMetricsF(font).horizontalAdvance(u"Corvalind"_s) + side * 0.25;
    }
    // Centres mark and name as one block; without a name the text width is 0 and the mark sits in
    // the middle.
    const qreal left = (size.width() - side - textWidth) / 2;
    const QRectF square(left, (size.height() - side) / 2, side, side);
    paintMark(painter, square, color);
    if (name) {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(square.right() + side * 0.25, square.top(), textWidth, side),
                         Qt::AlignVCenter | Qt::AlignLeft, u"Corvalind"_s);
    }
    return pixmap;
}

QPixmap appIcon(int size, const QColor &color)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintMark(painter, QRectF(0, 0, size, size), color);
    return pixmap;
}

} // namespace corvalind
