/*
 * Runs the optional callback on a left-button release, then gives QLabel the event.
 */
#include "widgets/clickable_label.h"

#include <QMouseEvent>

namespace corvalind {

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && onClick)
        onClick();
    QLabel::mouseReleaseEvent(event);
}

} // namespace corvalind
