/*
 * Paints a filled rounded rectangle; the setters only store a value and schedule a repaint, and
 * paintEvent resolves the colour.
 */
#include "components/rounded_panel.h"

#include "components/styles.h"

#include <QPainter>

namespace corvalind {

RoundedPanel::RoundedPanel(qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{ }

void RoundedPanel::setFillColor(std::optional<QColor> color)
{
    // Passing no colour returns the panel to the container colour.
    m_fill = std::move(color);
    update();
}

QColor RoundedPanel::fillColor() const { return m_fill.value_or(containerColor()); }

void RoundedPanel::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a pen there is no outline, only the fill.
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawRoundedRect(rect(), m_radius, m_radius);
}

} // namespace corvalind
