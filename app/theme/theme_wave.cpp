/*
 * Reveals a change of look through a circle that grows from the control that asked for it. The
 * nearest enclosing wave takes a picture of its child, covers the child with it, runs the change
 * underneath and then widens a hole in the picture until nothing of it is left. When a wave cannot
 * be shown the change simply runs at once, so callers need no second path. The snapshot, origin
 * and radius are shared with the overlay, which reads them on each paint.
 */
#include "app/theme/theme_wave.h"

#include <algorithm>
#include <cmath>

#include <QCoro/QCoroSignal>
#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVariantAnimation>

#include "app/utils/app_transitions.h"

// Paints the snapshot of the old look everywhere outside the growing circle.
class ThemeWave::Overlay final : public QWidget
{
public:
    explicit Overlay(ThemeWave *wave) : QWidget(wave), m_wave(wave)
    {
        // Clicks pass through to the child, so the interface stays usable during the wave.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_wave->m_snapshot.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath outside;
        // With odd-even filling the circle's area inside the rectangle is covered twice and drops
        // out, leaving the part outside the circle. At radius 0 the old look covers everything.
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(rect());
        const double r = m_wave->m_radius;
        outside.addEllipse(m_wave->m_origin, r, r);
        painter.setClipPath(outside);
        // Drawing into the whole rectangle fits the picture to the overlay if the window is
        // resized meanwhile.
        painter.drawPixmap(rect(), m_wave->m_snapshot);
    }

private:
    ThemeWave *m_wave;
};

ThemeWave::ThemeWave(QWidget *parent) : QWidget(parent), m_overlay(new Overlay(this)) {}

ThemeWave::~ThemeWave() = default;

void ThemeWave::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    m_child = child;
    if (child) {
        // setParent hides the widget and puts it on top of its siblings, which is why it is shown
        // again and the overlay raised afterwards.
        child->setParent(this);
        child->setGeometry(rect());
        child->show();
    }
    m_overlay->raise();
}

void ThemeWave::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
    m_overlay->setGeometry(rect());
}

bool ThemeWave::waveRunning() const
{
    return m_controller && m_controller->state() == QAbstractAnimation::Running;
}

double ThemeWave::curve(const double t)
{
    static const QEasingCurve easing = [] {
        QEasingCurve e(QEasingCurve::BezierSpline);
        // A fast start with a long slow finish; the spline has to end at (1, 1) to be complete.
        e.addCubicBezierSegment(QPointF(0.22, 0.61), QPointF(0.36, 1.0), QPointF(1.0, 1.0));
        return e;
    }();
    return easing.valueForProgress(t);
}

// The change runs once on each path, and before the first suspension, because a QCoro task starts
// running when it is called. The function is taken by value so that the coroutine owns it.
QCoro::Task<void> ThemeWave::cambiar(QWidget *control, std::function<void()> change)
{
    ThemeWave *wave = nullptr;
    for (QWidget *w = control; w; w = w->parentWidget()) {
        if (auto *found = qobject_cast<ThemeWave *>(w)) {
            wave = found;
            break;
        }
    }
    if (!wave || !control || !control->isVisible() || AppTransitions::animationsDisabled()) {
        change();
        co_return;
    }
    // The half pixel moves from the corner of the middle pixel to its centre: in a control 41
    // wide, 20 becomes 20.5.
    const QPointF origin =
        QPointF(control->mapTo(wave, control->rect().center())) + QPointF(0.5, 0.5);
    QCoro::Task<void> run = wave->ondear(origin, std::move(change));
    co_await run;
}

QCoro::Task<void> ThemeWave::ondear(const QPointF origin, std::function<void()> change)
{
    // During a running wave the new change happens beneath the old picture, and the circle already
    // growing reveals it.
    if (waveRunning() || !m_child) {
        change();
        co_return;
    }
    // Must come before change(), while the child still has the old look.
    const QPixmap snapshot = m_child->grab();
    if (snapshot.isNull()) {
        change();
        co_return;
    }
    const double w = width();
    const double h = height();
    const auto distance = [&origin](const double x, const double y) {
        return std::hypot(x - origin.x(), y - origin.y());
    };
    // The distance to the farthest corner is the smallest radius that clears the whole area: from
    // (100, 100) in 800 by 600 it is hypot(700, 500), about 860.
    m_finalRadius = std::max({distance(0, 0), distance(w, 0), distance(0, h), distance(w, h)});
    m_snapshot = snapshot;
    m_origin = origin;
    m_radius = 0;
    m_overlay->setGeometry(rect());
    m_overlay->raise();
    m_overlay->show();
    m_overlay->update();

    // The picture already covers the child, so the new look shows only through the circle.
    change();

    // Made once and reused, so the connection is not repeated; it reads the final radius from the
    // member, which each wave sets anew.
    if (!m_controller) {
        m_controller = new QVariantAnimation(this);
        m_controller->setDuration(kDurationMs);
        m_controller->setStartValue(0.0);
        m_controller->setEndValue(1.0);
        connect(m_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_radius = m_finalRadius * curve(v.toDouble());
            m_overlay->update();
        });
    }
    // The wave may be destroyed while the coroutine waits, so its members are touched again only
    // if this pointer is still set.
    QPointer<ThemeWave> self(this);
    m_controller->start();
    co_await qCoro(m_controller, &QAbstractAnimation::finished);
    if (!self)
        co_return;
    dropSnapshot();
}

void ThemeWave::dropSnapshot()
{
    // Frees a picture as large as the child, and the null pixmap makes the overlay paint nothing.
    m_snapshot = QPixmap();
    m_overlay->hide();
    m_radius = 0;
}
