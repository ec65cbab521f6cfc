/*
 * Paints the line icons of the invoice pages in code, in the colour the caller passes.
 * invoiceIcon() sets up a transparent pixmap and a coloured pen, drawShape() adds the strokes for
 * the chosen kind, and the pixmap comes back as a QIcon. Nothing is cached, so a repeated call
 * paints again.
 */
#include "features/invoices/screens/invoice_icons.h"

#include <QPainter>
#include <QPixmap>

namespace corvalind {
namespace {

// The coordinates in drawShape() are pixels on this square and do not scale with it: at 96 the
// icons would fill only the top left quarter.
constexpr int kCanvas = 48;

void drawShape(QPainter &p, InvoiceIcon kind)
{
    switch (kind) {
    case InvoiceIcon::Cancelled:
        p.drawLine(QPointF(13, 13), QPointF(35, 35));
        p.drawLine(QPointF(35, 13), QPointF(13, 35));
        break;
    case InvoiceIcon::Open:
        p.drawEllipse(QRectF(8, 8, 32, 32));
        p.drawLine(QPointF(24, 14), QPointF(24, 24));
        p.drawLine(QPointF(24, 24), QPointF(31, 29));
        break;
    case InvoiceIcon::Paid:
        p.drawPolyline(QPolygonF({QPointF(11, 25), QPointF(20, 34), QPointF(37, 14)}));
        break;
    case InvoiceIcon::Business:
        p.drawRect(QRectF(10, 10, 18, 30));
        p.drawRect(QRectF(28, 20, 10, 20));
        for (const qreal y : {16.0, 24.0, 32.0})
            p.drawLine(QPointF(15, y), QPointF(23, y));
        break;
    case InvoiceIcon::Person:
        p.drawEllipse(QRectF(17, 8, 14, 14));
        // Qt counts arc angles in sixteenths of a degree from three o'clock, so this is the upper
        // half of the ellipse, from y 26 to 39.
        p.drawArc(QRectF(10, 26, 28, 26), 0, 180 * 16);
        break;
    case InvoiceIcon::Edit:
        p.drawPolygon(QPolygonF({QPointF(12, 36), QPointF(14, 28), QPointF(31, 11), QPointF(37, 17), QPointF(20, 34)}));
        break;
    case InvoiceIcon::Print:
        p.drawRect(QRectF(8, 20, 32, 14));
        p.drawRect(QRectF(15, 10, 18, 10));
        p.drawRect(QRectF(15, 30, 18, 10));
        break;
    }
}

} // namespace

QIcon invoiceIcon(InvoiceIcon kind, const QColor &color)
{
    QPixmap pixmap(kCanvas, kCanvas);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    drawShape(painter, kind);
    painter.end();
    return QIcon(pixmap);
}

} // namespace corvalind
