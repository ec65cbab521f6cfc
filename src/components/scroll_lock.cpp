/*
 * Blocks wheel scrolling with an event filter on the scroll area's viewport. The filter is
 * installed at the first block and stays afterwards; m_blocked alone decides whether it acts.
 */
#include "components/scroll_lock.h"

#include <QEvent>
#include <QScrollArea>

namespace corvalind {

ScrollLock::ScrollLock(QWidget *owner, QScrollArea *area)
    : QObject(owner)
    , m_owner(owner)
    , m_area(area)
{ }

void ScrollLock::setBlocked(bool blocked)
{
    m_blocked = blocked;
    if (blocked)
        watchViewport();
}

std::function<void(bool)> ScrollLock::follower()
{
    // The guarded pointer lets the field keep this callback after the lock is gone; it then does
    // nothing.
    return [self = QPointer<ScrollLock>(this)](bool over) {
        if (self)
            self->setBlocked(over);
    };
}

// Looked up when first needed: a dialog is often put into its scrolling frame after its fields were built.
void ScrollLock::watchViewport()
{
    QScrollArea *scroll = m_area;
    // The search begins at the owner itself and ends without a lock if no ancestor scrolls.
    for (QWidget *ancestor = m_owner; !scroll && ancestor; ancestor = ancestor->parentWidget())
        scroll = qobject_cast<QScrollArea *>(ancestor);
    if (!scroll || scroll->viewport() == m_viewport)
        return;
    // After a move to another scroll area the old viewport must be let go.
    if (m_viewport)
        m_viewport->removeEventFilter(this);
    m_viewport = scroll->viewport();
    m_viewport->installEventFilter(this);
}

bool ScrollLock::eventFilter(QObject *watched, QEvent *event)
{
    if (m_blocked && watched == m_viewport && event->type() == QEvent::Wheel)
        return true;
    return QObject::eventFilter(watched, event);
}

} // namespace corvalind
