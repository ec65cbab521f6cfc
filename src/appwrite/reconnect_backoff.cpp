#include "appwrite/reconnect_backoff.h"

#include <algorithm>

namespace corvalind::appwrite {

std::chrono::milliseconds ReconnectBackoff::delay(int attempt, bool serverFull, double spread) const
{
    std::chrono::milliseconds step = std::min(serverFull ? firstWhenFull : first, cap);
    // Doubled at most until the cap is reached: a long outage's count of attempts never overflows the step.
    for (int doubled = 1; doubled < attempt && step < cap; ++doubled)
        step = std::min(step * 2, cap);
    const double part = std::clamp(spread, 0.0, 1.0);
    return step / 2 +
        std::chrono::milliseconds(std::chrono::milliseconds::rep(double((step - step / 2).count()) * part));
}

} // namespace corvalind::appwrite
