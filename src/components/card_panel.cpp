#include "components/card_panel.h"

#include "components/styles.h"

#include <QPainter>

namespace corvalind {

CardPanel::CardPanel(QWidget *parent, std::optional<QColor> darkColor)
    : QWidget(parent)
    , m_darkColor(std::move(darkColor))
{
    // Room for the shadow around the card.
    setContentsMargins(3, 3, 3, 4);
}

QColor CardPanel::background() const { return cardColor(m_darkColor); }

void CardPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCard(painter, QRectF(rect()).adjusted(2, 2, -2, -3), background());
}

} // namespace corvalind
