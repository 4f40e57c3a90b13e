/*
 * Follows press and release on a child through an event filter and animates the layout margins
 * around it. eventFilter() reduces the events to setPressed(), which runs the animation, and each
 * animated value reaches applyScale().
 */
#include "app/widgets/ui/app_press_scale.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/utils/app_transitions.h"

AppPressScale::AppPressScale(QWidget *child, const double scale, QWidget *parent)
    : QWidget(parent), m_child(child), m_scale(scale), m_animation(new QVariantAnimation(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    child->installEventFilter(this);
    // A press goes to the innermost widget first, so the descendants are watched too; those added
    // after construction are not.
    for (QObject *inner : child->findChildren<QWidget *>())
        inner->installEventFilter(this);
    m_animation->setDuration(100);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyScale(value.toDouble()); });
}

bool AppPressScale::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        setPressed(true);
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::Leave:
        setPressed(false);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void AppPressScale::setPressed(const bool pressed)
{
    // One press can pass through several watched widgets; the repeats must not restart the
    // animation.
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    const double target = pressed && !AppTransitions::animationsDisabled() ? m_scale : 1.0;
    m_animation->stop();
    if (AppTransitions::animationsDisabled()) {
        applyScale(target);
        return;
    }
    // Starting from the current scale lets a release in mid-shrink turn back without a jump.
    m_animation->setStartValue(m_current);
    m_animation->setEndValue(target);
    m_animation->start();
}

void AppPressScale::applyScale(const double scale)
{
    m_current = scale;
    // Half the lost size goes to each side: 200 px wide at 0.96 gives 4 px left and right.
    const int dx = int(std::lround(width() * (1 - scale) / 2));
    const int dy = int(std::lround(height() * (1 - scale) / 2));
    layout()->setContentsMargins(dx, dy, dx, dy);
}
