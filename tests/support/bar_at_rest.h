#pragma once

#include "support/at_rest.h"
#include "widgets/notification_bar.h"

namespace corvalind::testing {

// Waits until the bar has slid in and rests at the bottom of its window: the end of its slide, however long a loaded
// machine takes to get there.
inline bool slidIn(const NotificationBar &bar)
{
    return waitUntil([&] {
        return noAnimationRuns(bar) && bar.isShowing() &&
            bar.geometry().bottom() + 1 == bar.parentWidget()->height() - NotificationBar::kMargin;
    });
}

} // namespace corvalind::testing
