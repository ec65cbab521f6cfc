#pragma once

#include "support/wait_until.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsItem>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QWidget>

#include <algorithm>

namespace corvalind::testing {

// Whether no animation under the object runs now.
inline bool noAnimationRuns(const QObject &object)
{
    const QList<QAbstractAnimation *> animations = object.findChildren<QAbstractAnimation *>();
    return std::none_of(animations.cbegin(), animations.cend(),
                        [](const QAbstractAnimation *a) { return a->state() == QAbstractAnimation::Running; });
}

// Whether the widget and the scenes it shows (a chart's items animate there) have ended their animations.
inline bool stillNow(const QWidget &widget)
{
    if (!noAnimationRuns(widget))
        return false;
    for (const QGraphicsView *view : widget.findChildren<QGraphicsView *>()) {
        if (!view->scene())
            continue;
        for (QGraphicsItem *item : view->scene()->items())
            if (const QGraphicsObject *object = item->toGraphicsObject(); object && !noAnimationRuns(*object))
                return false;
    }
    return true;
}

// Waits until the widget's window has handled what is posted to it (layouts, and the animations they start a turn
// later) and none of its animations runs: what a picture of it needs, however long a loaded machine takes.
inline bool atRest(const QWidget &widget)
{
    return waitUntil([&] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return stillNow(*widget.window());
    });
}

} // namespace corvalind::testing
