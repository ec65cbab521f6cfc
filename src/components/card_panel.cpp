#include "components/card_panel.h"

#include "components/styles.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace corvalind {

CardPanel::CardPanel(QWidget *parent, std::optional<QColor> darkColor)
    : QWidget(parent)
    , m_darkColor(std::move(darkColor))
{
    // Room for the shadow around the card.
    setContentsMargins(3, 3, 3, 4);
}

QColor CardPanel::background() const { return cardColor(m_darkColor); }

void CardPanel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRectF card = QRectF(rect()).adjusted(2, 2, -2, -3);
    // Most repaints are of a spot a child left inside the card, where the card is one flat colour. Filling that
    // spot is far cheaper than drawing the whole rounded card with its shadow again, which costs milliseconds on
    // a card as large as a list.
    const int corner = int(std::ceil(kCardRadius));
    const QRegion flat = event->region() & card.toAlignedRect().adjusted(corner, corner, -corner, -corner);
    for (const QRect &spot : flat)
        painter.fillRect(spot, background());
    const QRegion edge = event->region() - flat;
    if (edge.isEmpty())
        return;
    painter.setClipRegion(edge);
    paintCard(painter, card, background());
}

} // namespace corvalind
