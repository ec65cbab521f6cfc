#include "components/tappable_card.h"

#include "components/styles.h"
#include "components/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace corvalind {

TappableCard::TappableCard(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void TappableCard::setChosen(bool chosen)
{
    QAccessible::State changed;
    changed.checkable = !m_checkable;
    changed.checked = m_chosen != chosen;
    m_checkable = true;
    m_chosen = chosen;
    update();
    if (changed.checkable || changed.checked)
        announceStateChange(this, changed);
}

QAccessible::Role TappableCard::accessibleRole() const
{
    return m_checkable ? QAccessible::CheckBox : QAccessible::Button;
}

QAccessible::State TappableCard::accessibleState() const
{
    QAccessible::State state;
    state.checkable = m_checkable;
    state.checked = m_checkable && m_chosen;
    return state;
}

void TappableCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCard(painter, QRectF(rect()).adjusted(1, 1, -1, -2), containerColor());
    if (hasFocus() || m_chosen) {
        painter.setPen(QPen(currentScheme().primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -3), kCardRadius, kCardRadius);
    }
}

void TappableCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onTap();
}

void TappableCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        m_onTap();
    else
        QWidget::keyPressEvent(event);
}

} // namespace corvalind
