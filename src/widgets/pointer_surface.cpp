/*
 * Turns left-button mouse events and touch events into the same three calls, in widget
 * coordinates, which subclasses implement. Mouse events come through their own handlers, touches
 * through event(), which hands other types to QWidget.
 */
#include "widgets/pointer_surface.h"

#include <QMouseEvent>
#include <QTouchEvent>

namespace corvalind {

PointerSurface::PointerSurface(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::StrongFocus);
}

void PointerSurface::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pointerPressed(event->position());
}

void PointerSurface::mouseMoveEvent(QMouseEvent *event)
{
    // A move event has no button that caused it, so the held buttons are asked instead.
    if (event->buttons() & Qt::LeftButton)
        pointerMoved(event->position());
}

void PointerSurface::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        pointerReleased(event->position());
}

bool PointerSurface::event(QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::TouchBegin && type != QEvent::TouchUpdate && type != QEvent::TouchEnd)
        return QWidget::event(event);
    // The first finger draws; the touch is taken so no mouse events are made from it.
    const auto *touch = static_cast<QTouchEvent *>(event);
    if (!touch->points().isEmpty()) {
        const QPointF point = touch->points().first().position();
        if (type == QEvent::TouchBegin)
            pointerPressed(point);
        else if (type == QEvent::TouchUpdate)
            pointerMoved(point);
        else
            pointerReleased(point);
    }
    // An accepted TouchBegin is what makes Qt deliver the updates and the end of that touch here.
    event->accept();
    return true;
}

} // namespace corvalind
