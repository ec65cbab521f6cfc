/*
 * Draws line icons with QPainter calls on a small square canvas instead of loading image files.
 * makeIcon wraps drawShape in a callback and passes it to strokedIcon, which prepares a
 * transparent pixmap, a pen and an empty brush, runs the callback and turns the result into a
 * QIcon. drawShape chooses the strokes for a kind and leaves mirrored, shared or rotated shapes to
 * the small helpers above it. The shape code sets no pen or brush of its own, so its look depends
 * on the painter state that strokedIcon sets up first.
 */
#include "widgets/icons.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace corvalind {
namespace {

// Side of the square canvas. Apart from drawCross, the shapes use literal coordinates laid out for
// 48 with the centre at (24, 24), so changing this value alone would leave them off-centre or cut
// off.
constexpr int kCanvas = 48;

// `dir` leads from the tip back along the shaft, so one formula gives both heads. Back has its tip
// at x 10 and barbs ending at 10 + 13 = 23; forward has its tip at 38 and barbs ending at 38 - 13
// = 25.
void drawArrow(QPainter &p, bool back)
{
    const qreal dir = back ? 1 : -1;
    const qreal tipX = back ? 10 : 38;
    p.drawLine(QPointF(10, 24), QPointF(38, 24));
    p.drawLine(QPointF(tipX, 24), QPointF(tipX + dir * 13, 11));
    p.drawLine(QPointF(tipX, 24), QPointF(tipX + dir * 13, 37));
}

// The two directions mirror each other about x 24: the open ends lie at 30 or 18 and the point at
// 16 or 32.
void drawChevron(QPainter &p, bool left)
{
    const qreal x1 = left ? 30 : 18;
    const qreal x2 = left ? 16 : 32;
    p.drawPolyline(QPolygonF({QPointF(x1, 10), QPointF(x2, 24), QPointF(x1, 38)}));
}

// `inset` is the distance of the cross's ends from the canvas edges, so a larger value gives a
// smaller cross. An inset of 11 spans 11 to 37, one of 17 spans 17 to 31.
void drawCross(QPainter &p, qreal inset)
{
    p.drawLine(QPointF(inset, inset), QPointF(kCanvas - inset, kCanvas - inset));
    p.drawLine(QPointF(kCanvas - inset, inset), QPointF(inset, kCanvas - inset));
}

// Lid, handle and can are common to both variants; `forever` puts a cross on the can where the
// plain one has two upright ribs.
void drawTrash(QPainter &p, bool forever)
{
    p.drawLine(QPointF(10, 12), QPointF(38, 12));
    p.drawLine(QPointF(19, 12), QPointF(19, 7));
    p.drawLine(QPointF(19, 7), QPointF(29, 7));
    p.drawLine(QPointF(29, 7), QPointF(29, 12));
    p.drawRoundedRect(QRectF(13, 12, 22, 29), 3, 3);
    if (forever) {
        p.drawLine(QPointF(19, 21), QPointF(29, 32));
        p.drawLine(QPointF(29, 21), QPointF(19, 32));
    } else {
        p.drawLine(QPointF(21, 18), QPointF(21, 35));
        p.drawLine(QPointF(27, 18), QPointF(27, 35));
    }
}

void drawGear(QPainter &p)
{
    p.drawEllipse(QPointF(24, 24), 6, 6);
    p.drawEllipse(QPointF(24, 24), 14, 14);
    for (int i = 0; i < 8; ++i) {
        // Each tooth is drawn upwards from the origin and turned into place, so the painter has to
        // return to the unrotated state before the next one; otherwise the translations and angles
        // would add up. For i = 2 the turn is 90 degrees and the tooth runs from (38, 24) to (44,
        // 24), starting on the outer circle.
        p.save();
        p.translate(24, 24);
        p.rotate(i * 45.0);
        p.drawLine(QPointF(0, -14), QPointF(0, -20));
        p.restore();
    }
}

void drawShape(QPainter &p, IconKind kind)
{
    // There is no default branch, so a compiler that checks enum switches can report a kind added
    // without a case. Such a kind would otherwise give a fully transparent icon.
    switch (kind) {
    case IconKind::Add:
        p.drawLine(QPointF(24, 9), QPointF(24, 39));
        p.drawLine(QPointF(9, 24), QPointF(39, 24));
        break;
    case IconKind::ArrowBack:
        drawArrow(p, true);
        break;
    case IconKind::ArrowForward:
        drawArrow(p, false);
        break;
    case IconKind::Camera:
        p.drawRoundedRect(QRectF(6, 14, 36, 26), 4, 4);
        // Both ends of the hump lie at y 14, the top edge of the body, so the open polyline looks
        // closed.
        p.drawPolyline(QPolygonF({QPointF(16, 14), QPointF(19, 8), QPointF(29, 8), QPointF(32, 14)}));
        p.drawEllipse(QPointF(24, 27), 7, 7);
        break;
    case IconKind::ChevronLeft:
        drawChevron(p, true);
        break;
    case IconKind::ChevronRight:
        drawChevron(p, false);
        break;
    case IconKind::Cancel:
        p.drawEllipse(QPointF(24, 24), 18, 18);
        // The cross reaches about 10 units from the centre, well inside the circle of radius 18.
        drawCross(p, 17);
        break;
    case IconKind::Check:
        p.drawPolyline(QPolygonF({QPointF(9, 25), QPointF(19, 35), QPointF(39, 13)}));
        break;
    case IconKind::CheckBox:
        p.drawRoundedRect(QRectF(7, 7, 34, 34), 4, 4);
        p.drawPolyline(QPolygonF({QPointF(14, 24), QPointF(21, 31), QPointF(34, 17)}));
        break;
    case IconKind::Close:
        drawCross(p, 11);
        break;
    case IconKind::Copy:
        // With no brush set, the second sheet does not cover the first, and both outlines stay
        // visible where they overlap.
        p.drawRoundedRect(QRectF(8, 6, 22, 28), 3, 3);
        p.drawRoundedRect(QRectF(18, 14, 22, 28), 3, 3);
        break;
    case IconKind::Dashboard:
        p.drawRect(QRectF(8, 8, 14, 18));
        p.drawRect(QRectF(26, 8, 14, 10));
        p.drawRect(QRectF(8, 30, 14, 10));
        p.drawRect(QRectF(26, 22, 14, 18));
        break;
    case IconKind::Dataset:
        for (int row = 0; row < 3; ++row)
            p.drawRoundedRect(QRectF(8, 8 + row * 12, 32, 8), 2, 2);
        break;
    case IconKind::Delete:
        drawTrash(p, false);
        break;
    case IconKind::DeleteForever:
        drawTrash(p, true);
        break;
    case IconKind::Edit:
        p.drawPolygon(QPolygonF({QPointF(10, 38), QPointF(12, 30), QPointF(32, 10), QPointF(38, 16), QPointF(18, 36)}));
        break;
    case IconKind::Error:
        p.drawEllipse(QPointF(24, 24), 19, 19);
        p.drawLine(QPointF(24, 13), QPointF(24, 28));
        // A point has no length; the pen's width and round cap turn it into the dot of the
        // exclamation mark.
        p.drawPoint(QPointF(24, 35));
        break;
    case IconKind::Folder:
        p.drawPolygon(QPolygonF(
            {QPointF(6, 12), QPointF(18, 12), QPointF(22, 17), QPointF(42, 17), QPointF(42, 38), QPointF(6, 38)}));
        break;
    case IconKind::Image:
        p.drawRoundedRect(QRectF(6, 9, 36, 30), 3, 3);
        p.drawPolyline(QPolygonF({QPointF(8, 35), QPointF(19, 23), QPointF(27, 31), QPointF(32, 26), QPointF(40, 34)}));
        p.drawEllipse(QPointF(32, 17), 3, 3);
        break;
    case IconKind::Menu:
        for (int row = 0; row < 3; ++row)
            p.drawLine(QPointF(9, 13 + row * 11), QPointF(39, 13 + row * 11));
        break;
    case IconKind::Person:
        p.drawEllipse(QPointF(24, 16), 8, 8);
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock, so this is
        // the upper half of the ellipse. Its rectangle reaches down to y 52, beyond the canvas,
        // but the drawn half ends at the middle, y 40.
        p.drawArc(QRectF(9, 28, 30, 24), 0, 180 * 16);
        break;
    case IconKind::Phone:
        p.drawRoundedRect(QRectF(14, 5, 20, 38), 4, 4);
        p.drawLine(QPointF(21, 37), QPointF(27, 37));
        break;
    case IconKind::Pin: {
        QPainterPath pin;
        pin.moveTo(24, 43);
        pin.cubicTo(QPointF(14, 30), QPointF(10, 24), QPointF(10, 18));
        // Unlike drawArc, arcTo takes whole degrees. It starts at 180 degrees, which is the point
        // (10, 18) where the first curve ended, so no joining line appears, and the negative sweep
        // goes over the top to (38, 18).
        pin.arcTo(QRectF(10, 4, 28, 28), 180, -180);
        pin.cubicTo(QPointF(38, 24), QPointF(34, 30), QPointF(24, 43));
        p.drawPath(pin);
        p.drawEllipse(QPointF(24, 18), 4.5, 4.5);
        break;
    }
    case IconKind::Receipt:
        p.drawPolygon(QPolygonF({QPointF(11, 6), QPointF(37, 6), QPointF(37, 42), QPointF(32, 38), QPointF(27, 42),
                                 QPointF(22, 38), QPointF(16, 42), QPointF(11, 38)}));
        p.drawLine(QPointF(17, 16), QPointF(31, 16));
        p.drawLine(QPointF(17, 24), QPointF(31, 24));
        break;
    case IconKind::Refresh:
        // Starts at 60 degrees and sweeps 300 anticlockwise to three o'clock, leaving a gap at the
        // upper right. The start lies near (31.5, 11), where the arrowhead below has its corner.
        p.drawArc(QRectF(9, 9, 30, 30), 60 * 16, 300 * 16);
        p.drawPolyline(QPolygonF({QPointF(31, 5), QPointF(32, 12), QPointF(25, 14)}));
        break;
    case IconKind::Remove:
        p.drawLine(QPointF(11, 24), QPointF(37, 24));
        break;
    case IconKind::Repeat:
        p.drawPolyline(QPolygonF({QPointF(10, 26), QPointF(10, 16), QPointF(36, 16)}));
        p.drawPolyline(QPolygonF({QPointF(31, 11), QPointF(36, 16), QPointF(31, 21)}));
        p.drawPolyline(QPolygonF({QPointF(38, 22), QPointF(38, 32), QPointF(12, 32)}));
        p.drawPolyline(QPolygonF({QPointF(17, 27), QPointF(12, 32), QPointF(17, 37)}));
        break;
    case IconKind::Save:
        p.drawPolygon(QPolygonF({QPointF(8, 8), QPointF(33, 8), QPointF(40, 15), QPointF(40, 40), QPointF(8, 40)}));
        p.drawRect(QRectF(15, 8, 16, 10));
        p.drawEllipse(QPointF(24, 30), 5, 5);
        break;
    case IconKind::Search:
        p.drawEllipse(QPointF(20, 20), 11, 11);
        // The handle begins at the rim of the lens: at 45 degrees a radius of 11 around (20, 20)
        // ends near 27.8.
        p.drawLine(QPointF(28, 28), QPointF(40, 40));
        break;
    case IconKind::Settings:
        drawGear(p);
        break;
    case IconKind::Upload:
        p.drawLine(QPointF(24, 32), QPointF(24, 8));
        p.drawPolyline(QPolygonF({QPointF(14, 18), QPointF(24, 8), QPointF(34, 18)}));
        p.drawPolyline(QPolygonF({QPointF(8, 30), QPointF(8, 40), QPointF(40, 40), QPointF(40, 30)}));
        break;
    }
}

} // namespace

// `draw` runs before this function returns, so it may capture local variables by reference. The
// colour is fixed into the pixmap here; an icon made earlier does not follow a later palette
// change.
QIcon strokedIcon(const QColor &color, const std::function<void(QPainter &)> &draw)
{
    const QColor ink = color.isValid() ? color : QApplication::palette().color(QPalette::WindowText);
    QPixmap pixmap(kCanvas, kCanvas);
    // A new pixmap has undefined contents, so it needs clearing before strokes are laid on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A width of 4 puts 2 units on either side of a line, so shapes need at least that much
    // distance from the canvas edge to avoid clipped strokes.
    painter.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    draw(painter);
    // Painting has to finish before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

QIcon makeIcon(IconKind kind, const QColor &color)
{
    return strokedIcon(color, [kind](QPainter &painter) { drawShape(painter, kind); });
}

} // namespace corvalind
