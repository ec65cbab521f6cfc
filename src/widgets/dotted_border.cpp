/*
 * Paints a dashed frame along the widget's edge and holds one content widget in a layout inside
 * it. The constructor creates the layout first, because setContent adds to it. The look setters
 * store their value and ask for a repaint; the content margin stays at 8 whatever the stroke.
 */
#include "widgets/dotted_border.h"

#include <QPainter>
#include <QVBoxLayout>

namespace corvalind {

DottedBorder::DottedBorder(QWidget *content, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    if (content)
        setContent(content);
}

void DottedBorder::setContent(QWidget *content)
{
    // The old content is deleted, not handed back; null leaves the frame empty.
    delete m_content;
    m_content = content;
    if (m_content)
        layout()->addWidget(m_content);
}

void DottedBorder::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void DottedBorder::setStrokeWidth(qreal width)
{
    m_stroke = width;
    update();
}

void DottedBorder::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void DottedBorder::setDashPattern(const QList<qreal> &pattern)
{
    m_pattern = pattern;
    update();
}

void DottedBorder::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Flat caps end each dash at its exact length; other caps would reach into the gaps.
    QPen pen(m_color, m_stroke, Qt::SolidLine, Qt::FlatCap);
    pen.setDashPattern(m_pattern);
    painter.setPen(pen);
    // The pen is centred on its path, so a stroke of 2 needs an inset of 1 to stay inside the
    // widget.
    const qreal inset = m_stroke / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_radius, m_radius);
}

} // namespace corvalind
