#include "components/custom_data_cell.h"

#include "components/styles.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace corvalind {

CustomDataCell::CustomDataCell(QWidget *child, CustomDataCellOptions options, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_options(std::move(options))
{
    auto *layout = new QHBoxLayout(this);
    const int inset = m_options.padding + (m_options.borderColor ? kBorderWidth : 0);
    layout->setContentsMargins(inset, inset, inset, inset);
    // Left-aligned at its natural width, unless the child asks for the whole width (a row with a trailing
    // icon) or wraps its text: a wrapping child held to its natural width breaks into more lines than the height
    // the row was given for the cell's width, and its text runs over the cell's edge.
    const bool fills = (child->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) || child->hasHeightForWidth();
    layout->addWidget(child, 1, fills ? Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    setMinimumHeight(kMinHeight);
    if (m_options.onTap)
        setCursor(Qt::PointingHandCursor);
    setSizePolicy(m_options.flex > 0 ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QColor CustomDataCell::backgroundColor() const { return m_options.backgroundColor.value_or(containerColor()); }

void CustomDataCell::addToRow(QBoxLayout *row) { row->addWidget(this, std::max(0, m_options.flex)); }

void CustomDataCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(backgroundColor());
    if (m_options.borderColor) {
        painter.setPen(QPen(*m_options.borderColor, kBorderWidth));
        const qreal half = kBorderWidth / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kRadius, kRadius);
    } else {
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(rect(), kRadius, kRadius);
    }
}

void CustomDataCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        if (m_options.onTap)
            m_options.onTap();
        Q_EMIT tapped();
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace corvalind
