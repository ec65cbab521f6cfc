#pragma once

#include "support/wait_until.h"
#include "widgets/notification_bar.h"

#include <QAbstractAnimation>

#include <algorithm>

namespace corvalind::testing {

// Waits until the bar has slid in and rests at the bottom of its window: the end of its slide, however long a loaded
// machine takes to get there.
inline bool slidIn(const NotificationBar &bar)
{
    return waitUntil([&] {
        const QList<QAbstractAnimation *> animations = bar.findChildren<QAbstractAnimation *>();
        const bool still = std::none_of(animations.cbegin(), animations.cend(), [](const QAbstractAnimation *a) {
            return a->state() == QAbstractAnimation::Running;
        });
        return still && bar.isShowing() &&
            bar.geometry().bottom() + 1 == bar.parentWidget()->height() - NotificationBar::kMargin;
    });
}

} // namespace corvalind::testing
