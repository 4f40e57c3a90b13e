/*
 * Scales a window's placement from 96 DPI units to a monitor's pixels: at 144 DPI, 101 becomes
 * 151.
 */
#include "host/window_metrics.h"

WindowRect scaleWindowRect(const int x, const int y, const int width, const int height,
                           const double dpi)
{
    const double scale = dpi / 96.0;
    return WindowRect{static_cast<int>(x * scale), static_cast<int>(y * scale),
                      static_cast<int>(width * scale), static_cast<int>(height * scale)};
}
