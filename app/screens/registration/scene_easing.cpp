/*
 * Maps a time fraction to an animation value. The curves first limit their input to 0 to 1, so
 * callers may pass times before the start or after the end. The Bezier curves are built once, on
 * first use, and linear() turns elapsed time into the fraction that the others take.
 */
#include "app/screens/registration/scene_easing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QEasingCurve>
#include <QPointF>

#include "app/utils/app_transitions.h"

namespace {

QEasingCurve sceneBezier(const double x1, const double y1, const double x2, const double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1.0, 1.0));
    return curve;
}

double sceneClamp01(const double t)
{
    return std::clamp(t, 0.0, 1.0);
}

} // namespace

namespace SceneEasing {

double easeIn(const double t)
{
    static const QEasingCurve curve = sceneBezier(0.42, 0.0, 1.0, 1.0);
    return curve.valueForProgress(sceneClamp01(t));
}

double easeOut(const double t)
{
    static const QEasingCurve curve = sceneBezier(0.0, 0.0, 0.58, 1.0);
    return curve.valueForProgress(sceneClamp01(t));
}

double easeInOut(const double t)
{
    static const QEasingCurve curve = sceneBezier(0.42, 0.0, 0.58, 1.0);
    return curve.valueForProgress(sceneClamp01(t));
}

double easeOutBack(const double t)
{
    constexpr double c1 = 1.70158;
    constexpr double c3 = c1 + 1.0;
    const double x = sceneClamp01(t) - 1.0;
    // At t = 0, x is -1 and the sum is 1 - c3 + c1 = 0; at t = 1, x is 0 and it is exactly 1.
    return 1.0 + c3 * x * x * x + c1 * x * x;
}

double elasticOut(const double t)
{
    const double x = sceneClamp01(t);
    // The ends are returned exactly; at 1 the formula would give 1 + 2^-10, about 1.001.
    if (x <= 0.0 || x >= 1.0)
        return x;
    constexpr double period = 0.4;
    return std::pow(2.0, -10.0 * x) *
               std::sin((x - period / 4.0) * 2.0 * std::numbers::pi / period) +
           1.0;
}

double progress(const double t)
{
    return AppTransitions::curve(sceneClamp01(t));
}

double linear(const double elapsed, const double duration)
{
    // A duration of zero counts as finished and avoids the division.
    if (duration <= 0)
        return 1.0;
    return sceneClamp01(elapsed / duration);
}

double hash(const int k)
{
    const double x = std::sin(12.9898 * k) * 43758.5453;
    return x - std::floor(x);
}

} // namespace SceneEasing
