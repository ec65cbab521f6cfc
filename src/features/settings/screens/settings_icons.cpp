/*
 * Draws the settings icons as simple line shapes, with coordinates laid out as on a 48 by 48 grid
 * centred on (24, 24). makeSettingsIcon hands strokedIcon a colour and a function that draws the
 * chosen kind. That function enters drawSecond, which passes kinds it does not know to drawFirst;
 * a kind unknown to both leaves the icon empty. The small helpers above them hold shapes and line
 * groups that the cases use.
 */
#include "features/settings/screens/settings_icons.h"

#include "widgets/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace corvalind {
namespace {

using P = QPointF;

void drawPerson(QPainter &p)
{
    // The two numbers after the centre are radii, so the head spans 17 to 31 across and ends at y
    // 23, four units above the shoulders.
    p.drawEllipse(P(24, 16), 7, 7);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. 180 *
    // 16 is the upper half of the ellipse, running from (38, 39) over (24, 27) to (10, 39); the
    // lower half of the rectangle stays empty.
    p.drawArc(QRectF(10, 27, 28, 24), 0, 180 * 16);
}

// A polygon closes itself, so the left edge needs no repeated first point. The step from (30, 6)
// to (38, 14) is the cut corner.
void drawDocumentShape(QPainter &p) { p.drawPolygon(QPolygonF({P(12, 6), P(30, 6), P(38, 14), P(38, 42), P(12, 42)})); }

// Draws one horizontal line per entry of `ys`, all between the same two x values.
void drawLines(QPainter &p, std::initializer_list<qreal> ys, qreal from, qreal to)
{
    for (qreal y : ys)
        p.drawLine(P(from, y), P(to, y));
}

// Second stage of the lookup, reached through the default case of drawSecond. A kind handled there
// never arrives here.
void drawFirst(QPainter &p, SettingsIcon kind)
{
    switch (kind) {
    case SettingsIcon::Store:
        p.drawRect(QRectF(9, 20, 30, 20));
        p.drawPolyline(QPolygonF({P(6, 20), P(11, 8), P(37, 8), P(42, 20)}));
        // The door ends at 28 + 12 = 40, the same height as the bottom of the wall at 20 + 20.
        p.drawRect(QRectF(20, 28, 8, 12));
        break;
    case SettingsIcon::Mail:
        p.drawRect(QRectF(6, 12, 36, 24));
        p.drawPolyline(QPolygonF({P(6, 12), P(24, 26), P(42, 12)}));
        break;
    case SettingsIcon::Document:
        drawDocumentShape(p);
        drawLines(p, {20, 27, 34}, 17, 33);
        break;
    case SettingsIcon::Palette:
        p.drawEllipse(P(24, 24), 17, 17);
        p.drawEllipse(P(17, 19), 2, 2);
        p.drawEllipse(P(25, 14), 2, 2);
        p.drawEllipse(P(32, 20), 2, 2);
        break;
    case SettingsIcon::Numbers:
        p.drawRoundedRect(QRectF(6, 10, 36, 28), 4, 4);
        p.drawLine(P(16, 17), P(16, 31));
        p.drawPolyline(QPolygonF({P(22, 19), P(26, 16), P(30, 19), P(22, 31), P(31, 31)}));
        break;
    case SettingsIcon::Money:
        p.drawRect(QRectF(5, 14, 38, 20));
        p.drawEllipse(P(24, 24), 5, 5);
        break;
    case SettingsIcon::Receipt:
        // A polyline does not close itself, so the first point is repeated at the end. The bottom
        // edge swings between y 42 and 38 to form the torn paper.
        p.drawPolyline(
            QPolygonF({P(12, 42), P(12, 6), P(36, 6), P(36, 42), P(30, 38), P(24, 42), P(18, 38), P(12, 42)}));
        drawLines(p, {15, 22, 29}, 17, 31);
        break;
    case SettingsIcon::Repeat:
        // Starts at 30 degrees and runs 300, which leaves a gap of 60 degrees on the right. The
        // arrowhead below sits near the arc's start at about (37, 16.5).
        p.drawArc(QRectF(9, 9, 30, 30), 30 * 16, 300 * 16);
        p.drawPolyline(QPolygonF({P(33, 6), P(37, 13), P(29, 15)}));
        break;
    case SettingsIcon::Quote:
        p.drawRect(QRectF(9, 12, 11, 11));
        p.drawLine(P(20, 23), P(14, 36));
        p.drawRect(QRectF(28, 12, 11, 11));
        p.drawLine(P(39, 23), P(33, 36));
        break;
    case SettingsIcon::Checklist:
        p.drawRect(QRectF(8, 8, 32, 32));
        p.drawPolyline(QPolygonF({P(14, 24), P(21, 31), P(34, 17)}));
        break;
    case SettingsIcon::TextFields:
        // Two letters T, a large one with its bar at y 10 and a small one at y 22; both stems end
        // at y 40.
        drawLines(p, {10}, 8, 30);
        p.drawLine(P(19, 10), P(19, 40));
        drawLines(p, {22}, 28, 42);
        p.drawLine(P(35, 22), P(35, 40));
        break;
    case SettingsIcon::Percent:
        p.drawEllipse(P(14, 14), 5, 5);
        p.drawEllipse(P(34, 34), 5, 5);
        p.drawLine(P(36, 10), P(12, 38));
        break;
    case SettingsIcon::Scanner:
        p.drawPolyline(QPolygonF({P(6, 16), P(6, 6), P(16, 6)}));
        p.drawPolyline(QPolygonF({P(32, 6), P(42, 6), P(42, 16)}));
        p.drawPolyline(QPolygonF({P(6, 32), P(6, 42), P(16, 42)}));
        p.drawPolyline(QPolygonF({P(32, 42), P(42, 42), P(42, 32)}));
        drawLines(p, {24}, 10, 38);
        break;
    case SettingsIcon::BarChart:
        p.drawLine(P(12, 40), P(12, 24));
        p.drawLine(P(24, 40), P(24, 10));
        p.drawLine(P(36, 40), P(36, 18));
        break;
    // Leaves the painter untouched, so a new SettingsIcon value shows as an empty icon until one
    // of the two switches draws it. Because of the default cases the compiler will not point it
    // out.
    default:
        break;
    }
}

// First stage of the lookup. If a kind had a case in both switches, the one here would win.
void drawSecond(QPainter &p, SettingsIcon kind)
{
    switch (kind) {
    case SettingsIcon::Move:
        p.drawLine(P(6, 24), P(40, 24));
        p.drawPolyline(QPolygonF({P(31, 15), P(40, 24), P(31, 33)}));
        break;
    case SettingsIcon::Settings:
        p.drawEllipse(P(24, 24), 7, 7);
        p.drawEllipse(P(24, 24), 16, 16);
        break;
    case SettingsIcon::Location: {
        QPainterPath pin;
        pin.moveTo(24, 43);
        // The two curves mirror each other around x 24. The curve does not reach its control
        // points: with controls at x 10 it gets to 13.5 at its widest, near y 19, which is where
        // the inner circle is centred.
        pin.cubicTo(10, 28, 10, 6, 24, 6);
        pin.cubicTo(38, 6, 38, 28, 24, 43);
        p.drawPath(pin);
        p.drawEllipse(P(24, 19), 5, 5);
        break;
    }
    case SettingsIcon::Person:
        drawPerson(p);
        break;
    case SettingsIcon::PersonAdd:
        drawPerson(p);
        p.drawLine(P(36, 8), P(36, 20));
        p.drawLine(P(30, 14), P(42, 14));
        break;
    case SettingsIcon::Phone:
    case SettingsIcon::Smartphone:
        p.drawRoundedRect(QRectF(14, 5, 20, 38), 3, 3);
        p.drawLine(P(21, 37), P(27, 37));
        break;
    case SettingsIcon::Backup:
        // The half ellipse ends at (6, 25) and (42, 25), and the next line joins these ends into a
        // closed dome.
        p.drawArc(QRectF(6, 12, 36, 26), 0, 180 * 16);
        p.drawLine(P(6, 25), P(42, 25));
        p.drawLine(P(24, 40), P(24, 18));
        p.drawPolyline(QPolygonF({P(17, 25), P(24, 18), P(31, 25)}));
        break;
    case SettingsIcon::Devices:
    case SettingsIcon::Television:
        p.drawRoundedRect(QRectF(5, 9, 38, 24), 2, 2);
        p.drawLine(P(16, 39), P(32, 39));
        break;
    case SettingsIcon::Rule:
        p.drawPolyline(QPolygonF({P(6, 16), P(11, 21), P(19, 11)}));
        drawLines(p, {16, 32}, 24, 42);
        p.drawLine(P(7, 28), P(17, 36));
        p.drawLine(P(17, 28), P(7, 36));
        break;
    case SettingsIcon::Storage:
        p.drawRect(QRectF(6, 8, 36, 10));
        p.drawRect(QRectF(6, 19, 36, 10));
        p.drawRect(QRectF(6, 30, 36, 10));
        break;
    case SettingsIcon::Inbox:
        p.drawRect(QRectF(7, 7, 34, 34));
        p.drawPolyline(QPolygonF({P(7, 28), P(17, 28), P(20, 33), P(28, 33), P(31, 28), P(41, 28)}));
        break;
    case SettingsIcon::BrokenImage:
        // The upper part of the frame stops at y 24 on the left and 20 on the right, the lower
        // part starts 8 units further down on each side. The zigzag joins the ends of the upper
        // part, so the gap reads as a tear.
        p.drawPolyline(QPolygonF({P(7, 24), P(7, 7), P(41, 7), P(41, 20)}));
        p.drawPolyline(QPolygonF({P(41, 28), P(41, 41), P(7, 41), P(7, 32)}));
        p.drawPolyline(QPolygonF({P(7, 24), P(16, 30), P(24, 22), P(32, 28), P(41, 20)}));
        break;
    case SettingsIcon::Error:
        p.drawEllipse(P(24, 24), 17, 17);
        p.drawLine(P(24, 14), P(24, 27));
        // A point is as large as the pen is wide, so the dot follows the stroke width.
        p.drawPoint(P(24, 33));
        break;
    case SettingsIcon::Support:
        p.drawEllipse(P(24, 24), 17, 17);
        p.drawEllipse(P(24, 24), 7, 7);
        break;
    case SettingsIcon::Connect:
        p.drawEllipse(P(13, 24), 6, 6);
        p.drawEllipse(P(35, 24), 6, 6);
        // Runs from rim to rim: 13 + 6 = 19 and 35 - 6 = 29, so the line does not enter the
        // circles.
        p.drawLine(P(19, 24), P(29, 24));
        break;
    case SettingsIcon::Eye:
    case SettingsIcon::EyeOff: {
        QPainterPath eye;
        eye.moveTo(5, 24);
        // A quadratic curve gets halfway to its control point, so the lids reach y 15 and y 33 and
        // leave 3 units around the iris of radius 6.
        eye.quadTo(24, 6, 43, 24);
        eye.quadTo(24, 42, 5, 24);
        p.drawPath(eye);
        p.drawEllipse(P(24, 24), 6, 6);
        // The slash is drawn last and passes through the centre of the iris at (24, 24).
        if (kind == SettingsIcon::EyeOff)
            p.drawLine(P(9, 40), P(39, 8));
        break;
    }
    case SettingsIcon::Gesture: {
        QPainterPath wave;
        wave.moveTo(6, 30);
        wave.cubicTo(14, 10, 20, 42, 28, 22);
        wave.cubicTo(32, 14, 38, 30, 42, 24);
        p.drawPath(wave);
        break;
    }
    default:
        drawFirst(p, kind);
        break;
    }
}

} // namespace

QIcon makeSettingsIcon(SettingsIcon kind, const QColor &color)
{
    // Captures `kind` by value, so the drawing function does not depend on this call's parameter
    // still existing.
    return strokedIcon(color, [kind](QPainter &painter) { drawSecond(painter, kind); });
}

} // namespace corvalind
