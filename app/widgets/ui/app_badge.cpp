/*
 * Paints a pill-shaped label in the colours its variant has in the current theme. sizeHint() and
 * paintEvent() rely on the same measures (8 px at the sides, a 12 px icon, a 4 px gap, the
 * labelMedium font), so they must be changed together.
 */
#include "app/widgets/ui/app_badge.h"

#include <QFontMetrics>
#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/widgets/common/rounded_box.h"

QString appBadgeVariantText(const AppBadgeVariant variant)
{
    // Indexed by the enum's value, so the order must follow its declaration: success is 2 and
    // gives "AppBadgeVariant.success".
    static const char *const names[] = {"outline", "secondary", "success", "warning",
                                        "destructive"};
    return QStringLiteral("AppBadgeVariant.") + QLatin1String(names[int(variant)]);
}

AppBadgeTone AppBadgeTone::of(const AppBadgeVariant variant, const AppColors &k)
{
    switch (variant) {
    case AppBadgeVariant::outline:
        return {Qt::transparent, k.foreground, k.border};
    case AppBadgeVariant::secondary:
        return {k.secondary, k.secondaryForeground, Qt::transparent};
    case AppBadgeVariant::success:
        return {k.successTint(), k.success, Qt::transparent};
    case AppBadgeVariant::warning:
        return {k.warningTint(), k.warning, Qt::transparent};
    case AppBadgeVariant::destructive:
        return {k.destructiveTint(), k.destructive, Qt::transparent};
    }
    // Reached only by a value outside the enumeration; the colours are then invalid.
    return {};
}

AppBadge::AppBadge(const QString &label, const AppBadgeVariant variant,
                   const std::optional<AppIconName> icon, QWidget *parent)
    : QWidget(parent), m_label(label), m_variant(variant), m_icon(icon)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
}

void AppBadge::setLabel(const QString &label)
{
    if (m_label == label)
        return;
    m_label = label;
    setAccessibleName(label);
    // A new label can change the width, so the layout must ask for sizeHint() again; setVariant()
    // changes colours only and just repaints.
    updateGeometry();
    update();
}

void AppBadge::setVariant(const AppBadgeVariant variant)
{
    if (m_variant == variant)
        return;
    m_variant = variant;
    update();
}

QSize AppBadge::sizeHint() const
{
    const QFontMetrics metrics(AppThemeContext::text(this).labelMedium.font());
    const int iconWidth = m_icon ? 12 + 4 : 0;
    // A text 30 px wide gives 46 px, or 62 with an icon.
    return QSize(8 + iconWidth + metrics.horizontalAdvance(m_label) + 8, 22);
}

void AppBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppBadgeTone tone = AppBadgeTone::of(m_variant, AppThemeContext::colors(this));
    // At a height of 22 the radius is 10.5, which rounds the ends into half circles.
    paintRoundedBox(painter, rect(),
                    RoundedBox{.fill = tone.background,
                               .border = tone.border,
                               .pen = RoundedBox::Pen::line,
                               .radius = (height() - 1) / 2.0});
    double x = 8;
    if (m_icon) {
        AppIcons::paint(painter, *m_icon, QRectF(x, (height() - 12) / 2.0, 12, 12),
                        tone.foreground);
        x += 16;
    }
    painter.setFont(AppThemeContext::text(this).labelMedium.font());
    painter.setPen(tone.foreground);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     m_label);
}
