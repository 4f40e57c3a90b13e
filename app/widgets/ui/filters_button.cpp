/*
 * Draws a filter button that paints a count badge over the standard button. The count drives two
 * things that must stay in step: the right padding that reserves room and the circle painted
 * there.
 */
#include "app/widgets/ui/filters_button.h"

#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/widgets/common/app_icons.h"

FiltersButton::FiltersButton(std::function<void()> onPressed, const int count, QWidget *parent)
    : QPushButton(QStringLiteral("Filtros"), parent), m_count(count)
{
    setProperty("variant", QStringLiteral("outlined"));
    setIcon(AppIcons::icon(AppIconName::tune));
    setIconSize(QSize(18, 18));
    setFixedHeight(44);
    setCursor(Qt::PointingHandCursor);
    // The 40 px hold the badge's 12 px margin, its 20 px circle and an 8 px gap after the label.
    setStyleSheet(count > 0 ? QStringLiteral("QPushButton { padding-right: 40px; }") : QString());
    connect(this, &QPushButton::clicked, this, [onPressed] {
        if (onPressed)
            onPressed();
    });
}

void FiltersButton::setCount(const int count)
{
    if (m_count == count)
        return;
    m_count = count;
    setStyleSheet(count > 0 ? QStringLiteral("QPushButton { padding-right: 40px; }") : QString());
    // The padding changes the size hint, so the parent layout has to measure the button again.
    updateGeometry();
    update();
}

void FiltersButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    if (m_count <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &k = AppThemeContext::colors(this);
    // At a width of 140 the circle spans x 108 to 128.
    const QRectF badge(width() - 12 - 20, (height() - 20) / 2.0, 20, 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(k.primary);
    painter.drawEllipse(badge);
    painter.setPen(k.primaryForeground);
    painter.setFont(AppThemeContext::text(this).labelSmall.font());
    painter.drawText(badge, Qt::AlignCenter, badgeText());
}
