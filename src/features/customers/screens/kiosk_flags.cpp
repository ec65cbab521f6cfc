/*
 * Paints the flags of the four form languages as pixmaps and gives each language's own name.
 * drawLanguageFlag clears a pixmap to transparent, then hands the painter and the full area to one
 * helper per flag. Every helper derives its measures from that area, so a flag scales with the
 * requested size, and later shapes cover earlier ones.
 */
#include "features/customers/screens/kiosk_flags.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Each band's second value is its share of the height, so the shares must add up to 1 to fill the
// area. At height 120, shares 0.25, 0.5 and 0.25 give bands of 30, 60 and 30.
void stripes(QPainter &painter, const QRectF &area, const QList<QPair<QColor, qreal>> &bands)
{
    qreal top = area.top();
    for (const auto &[colour, share] : bands) {
        const qreal height = area.height() * share;
        painter.fillRect(QRectF(area.left(), top, area.width(), height), colour);
        top += height;
    }
}

void unitedKingdom(QPainter &painter, const QRectF &area)
{
    const QColor blue(0x01, 0x21, 0x69), red(0xC8, 0x10, 0x2E);
    painter.fillRect(area, blue);
    const qreal w = area.width(), h = area.height();
    // Strokes and bars are multiples of a thirtieth of the height: at height 60 the unit is 2, so
    // the white cross is 20 wide and the red one on it 12.
    const qreal unit = h / 30.0;
    painter.save();
    // Thick diagonals stick out past the corners; the clip cuts them off. It is set before the
    // translation, while area is still in the painter's old coordinates.
    painter.setClipRect(area);
    painter.translate(area.topLeft());
    QPen white(Qt::white, unit * 6);
    painter.setPen(white);
    painter.drawLine(QPointF(0, 0), QPointF(w, h));
    painter.drawLine(QPointF(w, 0), QPointF(0, h));
    QPen diagonal(red, unit * 2);
    painter.setPen(diagonal);
    painter.drawLine(QPointF(0, 0), QPointF(w, h));
    painter.drawLine(QPointF(w, 0), QPointF(0, h));
    painter.setPen(Qt::NoPen);
    painter.fillRect(QRectF(w / 2 - unit * 5, 0, unit * 10, h), Qt::white);
    painter.fillRect(QRectF(0, h / 2 - unit * 5, w, unit * 10), Qt::white);
    painter.fillRect(QRectF(w / 2 - unit * 3, 0, unit * 6, h), red);
    painter.fillRect(QRectF(0, h / 2 - unit * 3, w, unit * 6), red);
    painter.restore();
}

void turkey(QPainter &painter, const QRectF &area)
{
    painter.fillRect(area, QColor(0xE3, 0x0A, 0x17));
    const qreal h = area.height();
    const QPointF centre(area.left() + area.width() * 0.36, area.center().y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, h * 0.25, h * 0.25);
    painter.setBrush(QColor(0xE3, 0x0A, 0x17));
    // The crescent is what this smaller red disc leaves of the white one. At height 60 the radii
    // are 15 and 12 and the shift is 3.75, so 6.75 of white stays on the left and none at the far
    // right.
    painter.drawEllipse(QPointF(centre.x() + h * 0.0625, centre.y()), h * 0.2, h * 0.2);
    // A five-pointed star beside the crescent.
    const QPointF star(centre.x() + h * 0.33, centre.y());
    const qreal outer = h * 0.125, inner = outer * 0.382;
    QPolygonF points;
    // Ten corners, 36 degrees apart, alternate between the outer and inner radius; the first lies
    // at angle 0, so one tip points right.
    for (int i = 0; i < 10; ++i) {
        const qreal angle = M_PI * i / 5.0;
        const qreal radius = i % 2 == 0 ? outer : inner;
        points << QPointF(star.x() + radius * std::cos(angle), star.y() + radius * std::sin(angle));
    }
    painter.setBrush(Qt::white);
    painter.drawPolygon(points);
}

} // namespace

QPixmap drawLanguageFlag(Language language, const QSize &size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(size));
    switch (language) {
    case Language::german:
        stripes(painter, area,
                {{Qt::black, 1 / 3.0}, {QColor(0xDD, 0x00, 0x00), 1 / 3.0}, {QColor(0xFF, 0xCE, 0x00), 1 / 3.0}});
        break;
    case Language::english:
        unitedKingdom(painter, area);
        break;
    case Language::spanish:
        stripes(painter, area,
                {{QColor(0xAA, 0x15, 0x1B), 0.25}, {QColor(0xF1, 0xBF, 0x00), 0.5}, {QColor(0xAA, 0x15, 0x1B), 0.25}});
        break;
    case Language::turkish:
        turkey(painter, area);
        break;
    }
    return pixmap;
}

QString languageName(Language language)
{
    switch (language) {
    case Language::german:
        return u"Deutsch"_s;
    case Language::english:
        return u"English"_s;
    case Language::spanish:
        return u"Español"_s;
    case Language::turkish:
        return u"Türkçe"_s;
    }
    // Reached only by a value outside the four languages; the result is then a null string.
    return {};
}

} // namespace corvalind
