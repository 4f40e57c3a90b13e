/*
 * Shows the number of stock alerts on a bell and swings it for a while when there are some. The
 * bell finds its StockAlertSource through the parents, and the source's change signal leads to a
 * repaint and, if needed, a new swing. The animation writes the angle that painting reads, and a
 * single-shot timer ends the swing. A click opens a sheet with the alert panel on the same source.
 */
#include "app/widgets/navigation/notification_bell.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/theme/app_theme.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/navigation/notification_panel.h"
#include "app/widgets/navigation/stock_alert_source.h"

NotificationBell::NotificationBell(QWidget *parent)
    : QToolButton(parent), m_shake(new QVariantAnimation(this))
{
    setFixedSize(40, 40);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Notificaciones"));
    setAccessibleName(QStringLiteral("Notificaciones"));
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_shake->setDuration(kShakeMs);
    // Radians: 0.05 is about 2.9 degrees to either side, turned into degrees when painting.
    m_shake->setStartValue(-0.05);
    m_shake->setEndValue(0.05);
    m_shake->setEasingCurve(QEasingCurve::InOutCubic);
    m_shake->setLoopCount(-1);
    connect(m_shake, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toDouble();
        update();
    });
    connect(m_shake, &QVariantAnimation::currentLoopChanged, this, [this](const int loop) {
        // Forward and back: every other loop runs backwards.
        m_shake->setDirection(loop % 2 ? QAbstractAnimation::Backward
                                       : QAbstractAnimation::Forward);
    });
    m_stop.setSingleShot(true);
    m_stop.setInterval(kShakeForMs);
    // Paused, not stopped, so that the next swing goes on from the angle where this one ended.
    connect(&m_stop, &QTimer::timeout, this, [this] { m_shake->pause(); });
    connect(this, &QToolButton::clicked, this, &NotificationBell::showPanel);
    attach();
}

void NotificationBell::showEvent(QShowEvent *event)
{
    QToolButton::showEvent(event);
    attach();
    if (m_source && !m_evaluated) {
        // Set before the deferred call, so hiding and showing the bell again does not ask for
        // another evaluation.
        m_evaluated = true;
        // After the first frame, if the bell is still shown.
        QTimer::singleShot(0, this, [this] {
            if (m_source && isVisible())
                m_source->evaluateLatestProducts();
        });
    }
}

// Called from the constructor and again on show, since the source may not be reachable before the
// bell has its place in the window. Once a source is held the call does nothing, so the change
// signal is connected once per source. If the source is destroyed, m_source turns null and the
// next show looks for another.
void NotificationBell::attach()
{
    if (m_source)
        return;
    m_source = StockAlertSource::of(this);
    if (!m_source)
        return;
    connect(m_source, &StockAlertSource::changed, this, &NotificationBell::follow);
    follow();
}

int NotificationBell::alertCount() const
{
    return m_source ? m_source->alertCount() : 0;
}

bool NotificationBell::shaking() const
{
    return m_shake->state() == QAbstractAnimation::Running;
}

void NotificationBell::follow()
{
    // Reduced motion: the bell stands still.
    if (alertCount() > 0 && !shaking() && !AppTransitions::animationsDisabled()) {
        // start() would begin again at the first angle and make a paused bell jump.
        if (m_shake->state() == QAbstractAnimation::Paused)
            m_shake->resume();
        else
            m_shake->start();
        // Runs along with the swing: changes that arrive while the bell is moving do not prolong
        // it.
        m_stop.start();
    }
    // Repaints even without a swing, as the count may have changed or dropped to zero.
    update();
}

void NotificationBell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &k = AppThemeContext::colors(this);
    const int count = alertCount();
    if (count > 0) {
        // Turns about the centre of the button, (20, 20), instead of its top left corner. The
        // count below is drawn with the same rotation.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(m_angle * 180.0 / M_PI);
        painter.translate(-width() / 2.0, -height() / 2.0);
    }
    AppIcons::paint(painter, count > 0 ? AppIconName::bellActive : AppIconName::bell,
                    QRectF(10, 10, 20, 20), k.foreground);
    if (count == 0)
        return;
    painter.setFont(AppThemeContext::text(this).labelSmall.withWeight(600).font());
    painter.setPen(k.destructive);
    painter.drawText(QRect(0, 6, width() - 2, 14), Qt::AlignRight | Qt::AlignTop,
                     QString::number(count));
}

void NotificationBell::showPanel()
{
    QPointer<StockAlertSource> source = m_source;
    auto *overlay = new AppOverlay(this, AppOverlay::Placement::bottomSheet, 250);
    auto *panel = new NotificationPanel(source, *overlay);
    overlay->setPanel(panel);
    // Nothing here waits for the sheet to close or uses its result.
    QCoro::Task<QVariant> opened = overlay->open();
    Q_UNUSED(opened)
}
