/*
 * Draws a ring that either turns or shows a fixed share, depending on whether `m_value` is set.
 * The timer only advances `m_angle` and asks for a repaint; it runs while the widget is shown
 * without a value, and `setValue`, `showEvent` and `hideEvent` together keep it so.
 */
#include "app/widgets/ui/app_spinner.h"

#include <QPainter>

#include "app/theme/app_theme.h"

AppSpinner::AppSpinner(const int size, const double stroke, QWidget *parent,
                       QColor AppColors::*color)
    : QWidget(parent), m_stroke(stroke), m_color(color)
{
    setFixedSize(size, size);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 8 degrees every 16 ms makes a turn in 45 ticks, about 0.72 s.
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

void AppSpinner::setValue(const std::optional<double> value)
{
    m_value = value;
    if (m_value)
        m_timer.stop();
    else if (isVisible())
        m_timer.start();
    update();
}

void AppSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_value)
        m_timer.start();
}

void AppSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void AppSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &k = AppThemeContext::colors(this);
    // Half the pen falls outside the arc's box, so a stroke of 3 needs an inset of 2 to stay
    // unclipped.
    const double inset = m_stroke / 2 + 0.5;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPen pen(k.*m_color, m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    if (m_value) {
        // Angles are in sixteenths of a degree, from twelve o'clock and clockwise when negative:
        // 0.25 spans -1440.
        painter.drawArc(box, 90 * 16, -int(std::clamp(*m_value, 0.0, 1.0) * 360 * 16));
        return;
    }
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}
