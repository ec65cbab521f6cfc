/*
 * Draws the stock pages' symbols with QPainter on a 48 × 48 grid and keeps each finished icon for
 * later calls. A request goes from inventoryIcon to remembered, which looks for the kind and
 * colour and, on a miss, has strokedIcon run drawShape; that picks the function with the strokes.
 * Shared icons take the same way through rememberedIcon, with makeIcon as the drawing step. The
 * shape functions set no pen or colour, so they rely on the painter they are handed.
 */
#include "features/inventory/screens/inventory_icons.h"

#include "widgets/icons.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <utility>

namespace corvalind {
namespace {

void drawEye(QPainter &p, bool crossed)
{
    // A quadratic curve reaches only half way to its control point: with ends at y 24 and control
    // points at 4 and 44, the lids peak at y 14 and 34, which leaves room for the iris of radius
    // 6.
    QPainterPath lid;
    lid.moveTo(5, 24);
    lid.quadTo(24, 4, 43, 24);
    lid.quadTo(24, 44, 5, 24);
    p.drawPath(lid);
    p.drawEllipse(QPointF(24, 24), 6, 6);
    if (crossed)
        p.drawLine(QPointF(9, 39), QPointF(39, 9));
}

void drawWarning(QPainter &p)
{
    p.drawPolygon(QPolygonF({QPointF(24, 6), QPointF(43, 40), QPointF(5, 40)}));
    p.drawLine(QPointF(24, 18), QPointF(24, 29));
    p.drawPoint(QPointF(24, 35));
}

void drawArchive(QPainter &p)
{
    p.drawRect(QRectF(7, 9, 34, 9));
    p.drawRect(QRectF(10, 18, 28, 22));
    p.drawLine(QPointF(19, 26), QPointF(29, 26));
}

void drawService(QPainter &p)
{
    p.drawRoundedRect(QRectF(6, 16, 36, 24), 3, 3);
    p.drawRect(QRectF(17, 9, 14, 7));
    p.drawLine(QPointF(6, 26), QPointF(42, 26));
}

void drawStockTaking(QPainter &p)
{
    p.drawRoundedRect(QRectF(10, 8, 28, 34), 3, 3);
    for (int y : {18, 26, 34})
        p.drawLine(QPointF(16, y), QPointF(32, y));
}

void drawLabel(QPainter &p)
{
    p.drawPolygon(QPolygonF({QPointF(6, 12), QPointF(32, 12), QPointF(43, 24), QPointF(32, 36), QPointF(6, 36)}));
    p.drawEllipse(QPointF(30, 24), 2, 2);
}

void drawDownload(QPainter &p)
{
    p.drawLine(QPointF(24, 6), QPointF(24, 30));
    p.drawPolyline(QPolygonF({QPointF(14, 20), QPointF(24, 30), QPointF(34, 20)}));
    p.drawLine(QPointF(9, 40), QPointF(39, 40));
}

void drawSend(QPainter &p)
{
    p.drawPolygon(QPolygonF({QPointF(6, 8), QPointF(43, 24), QPointF(6, 40), QPointF(12, 24)}));
    p.drawLine(QPointF(12, 24), QPointF(30, 24));
}

void drawCalendar(QPainter &p)
{
    p.drawRoundedRect(QRectF(7, 10, 34, 31), 3, 3);
    p.drawLine(QPointF(7, 19), QPointF(41, 19));
    p.drawLine(QPointF(16, 6), QPointF(16, 13));
    p.drawLine(QPointF(32, 6), QPointF(32, 13));
}

void drawShape(QPainter &p, InventoryIcon kind)
{
    // There is no default case: a new kind without a case here would give an empty icon.
    switch (kind) {
    case InventoryIcon::warning:
        return drawWarning(p);
    case InventoryIcon::eye:
        return drawEye(p, false);
    case InventoryIcon::eyeOff:
        return drawEye(p, true);
    case InventoryIcon::archive:
        return drawArchive(p);
    case InventoryIcon::service:
        return drawService(p);
    case InventoryIcon::stockTaking:
        return drawStockTaking(p);
    case InventoryIcon::label:
        return drawLabel(p);
    case InventoryIcon::download:
        return drawDownload(p);
    case InventoryIcon::send:
        return drawSend(p);
    case InventoryIcon::calendar:
        return drawCalendar(p);
    }
}

// The icon of the kind in the colour, drawn by `draw` the first time it is asked for. The text colour is
// resolved before the look-up, so a change of theme draws the icons of the new colour.
template <typename Kind, typename Draw>
QIcon remembered(Kind kind, const QColor &color, Draw draw)
{
    // Each instantiation of the template has its own hash, so an InventoryIcon and an IconKind
    // with the same number never share an entry. Entries stay until the program ends.
    static QHash<std::pair<int, QRgb>, QIcon> icons;
    const QColor ink = color.isValid() ? color : QApplication::palette().color(QPalette::WindowText);
    // The key includes the alpha value, so one colour at two opacities makes two icons.
    const std::pair<int, QRgb> key{int(kind), ink.rgba()};
    if (const auto found = icons.constFind(key); found != icons.constEnd())
        return *found;
    return *icons.insert(key, draw(kind, ink));
}

} // namespace

QIcon inventoryIcon(InventoryIcon kind, const QColor &color)
{
    return remembered(kind, color, [](InventoryIcon shape, const QColor &ink) {
        return strokedIcon(ink, [shape](QPainter &painter) { drawShape(painter, shape); });
    });
}

QIcon rememberedIcon(IconKind kind, const QColor &color)
{
    return remembered(kind, color, [](IconKind shape, const QColor &ink) { return makeIcon(shape, ink); });
}

} // namespace corvalind
