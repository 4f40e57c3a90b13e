/*
 * Turns an item's index and the elapsed time into its entrance progress.
 */
#include "app/widgets/ui/app_motion.h"

#include <algorithm>

#include "app/utils/app_transitions.h"

namespace AppMotion {

std::chrono::milliseconds staggerDelay(const int index)
{
    return std::chrono::milliseconds(kStaggerStepMs * std::clamp(index, 0, kStaggerMaxIndex));
}

double staggerValue(const int index, const double elapsedMs)
{
    if (AppTransitions::animationsDisabled())
        return 1.0;
    const double delay = double(staggerDelay(index).count());
    if (elapsedMs <= delay)
        return 0.0;
    // Index 2 waits 60 ms, so at 160 ms t is 100 / 200 = 0.5.
    const double t = std::min(1.0, (elapsedMs - delay) / kEnterMs);
    return AppTransitions::curve(t);
}

} // namespace AppMotion
