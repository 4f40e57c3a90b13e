/*
 * Supplies the easing of page transitions in both directions and holds a process-wide flag, false
 * at start, that turns animations off.
 */
#include "app/utils/app_transitions.h"

#include <QEasingCurve>
#include <QPointF>

namespace {

bool g_animationsDisabled = false;

} // namespace

namespace AppTransitions {

double curve(const double t)
{
    static const QEasingCurve easing = [] {
        QEasingCurve e(QEasingCurve::BezierSpline);
        e.addCubicBezierSegment(QPointF(0.16, 1.0), QPointF(0.3, 1.0), QPointF(1.0, 1.0));
        return e;
    }();
    return easing.valueForProgress(t);
}

double flippedCurve(const double t)
{
    // The ends stay fixed: t = 0 gives 1 - curve(1) = 0, and t = 1 gives 1 - curve(0) = 1.
    return 1.0 - curve(1.0 - t);
}

bool animationsDisabled()
{
    return g_animationsDisabled;
}

void setAnimationsDisabled(const bool disabled)
{
    g_animationsDisabled = disabled;
}

} // namespace AppTransitions
