/*
 * Draws each icon as a few strokes on a shared coordinate range, roughly 6 to 43 in both
 * directions. makeDataIcon hands strokedIcon a callback that draws the chosen shape. The shapes
 * set neither pen nor scale, so both must be in place on the painter they receive.
 */
#include "widgets/data_icons.h"
#include "widgets/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace corvalind {
namespace {

void drawTray(QPainter &p)
{
    p.drawPolyline(QPolygonF({QPointF(8, 30), QPointF(8, 40), QPointF(40, 40), QPointF(40, 30)}));
}

// y grows downwards. Up puts the tip at 7 and the barb ends at 16; down puts the tip at 32, above
// the tray's floor at 40, and the barb ends at 23.
void drawVerticalArrow(QPainter &p, bool up)
{
    const qreal tip = up ? 7 : 32;
    const qreal dir = up ? 1 : -1;
    p.drawLine(QPointF(24, 7), QPointF(24, 32));
    p.drawLine(QPointF(24, tip), QPointF(15, tip + dir * 9));
    p.drawLine(QPointF(24, tip), QPointF(33, tip + dir * 9));
}

void drawShape(QPainter &p, DataIcon kind)
{
    switch (kind) {
    case DataIcon::Upload:
        drawTray(p);
        drawVerticalArrow(p, true);
        break;
    case DataIcon::Download:
        drawTray(p);
        drawVerticalArrow(p, false);
        break;
    case DataIcon::Euro:
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock: 270
        // degrees from 45 leave the right-hand quarter open.
        p.drawArc(QRectF(12, 8, 30, 32), 45 * 16, 270 * 16);
        p.drawLine(QPointF(7, 21), QPointF(28, 21));
        p.drawLine(QPointF(7, 28), QPointF(26, 28));
        break;
    case DataIcon::Devices:
        p.drawRoundedRect(QRectF(6, 9, 28, 20), 2, 2);
        p.drawLine(QPointF(14, 36), QPointF(26, 36));
        p.drawRoundedRect(QRectF(32, 18, 11, 22), 2, 2);
        break;
    case DataIcon::City:
        p.drawRect(QRectF(8, 18, 14, 22));
        p.drawRect(QRectF(22, 8, 18, 32));
        p.drawLine(QPointF(28, 16), QPointF(34, 16));
        p.drawLine(QPointF(28, 24), QPointF(34, 24));
        p.drawLine(QPointF(13, 27), QPointF(17, 27));
        break;
    case DataIcon::Help: {
        p.drawEllipse(QPointF(24, 24), 18, 18);
        QPainterPath hook;
        hook.moveTo(18, 19);
        hook.cubicTo(18, 11, 31, 11, 30, 19);
        hook.cubicTo(30, 24, 24, 24, 24, 29);
        p.drawPath(hook);
        // A point takes its size from the pen, so the dot is as thick as the strokes.
        p.drawPoint(QPointF(24, 35));
        break;
    }
    }
}

} // namespace

QIcon makeDataIcon(DataIcon kind, const QColor &color)
{
    return strokedIcon(color, [kind](QPainter &painter) { drawShape(painter, kind); });
}

} // namespace corvalind
