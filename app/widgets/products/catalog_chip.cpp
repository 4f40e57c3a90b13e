/*
 * Paints the whole chip from the theme instead of the platform style. sizeHint() and paintEvent()
 * rely on the same measures, 12 pixels before the content and 22 for a leading icon, so they must
 * change together.
 */
#include "app/widgets/products/catalog_chip.h"

#include <QPainter>

#include "app/theme/app_theme.h"

CatalogChip::CatalogChip(const QString &label, const Kind kind,
                         const std::optional<AppIconName> icon, QWidget *parent)
    : QPushButton(label, parent), m_kind(kind), m_icon(icon)
{
    setCheckable(kind == Kind::filter);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);
    // Checking a filter chip can add the check mark's 22 pixels, so the layout has to ask for the
    // size again.
    connect(this, &QPushButton::toggled, this, [this] { updateGeometry(); });
}

QSize CatalogChip::sizeHint() const
{
    const QFontMetrics metrics(AppThemeContext::text(this).labelLarge.font());
    const bool leading = m_icon || (m_kind == Kind::filter && isChecked());
    // A label 50 pixels wide gives a chip of 74 pixels, or 96 with a leading icon.
    return QSize(12 + (leading ? 22 : 0) + metrics.horizontalAdvance(text()) + 12, 32);
}

void CatalogChip::paintEvent(QPaintEvent *)
{
    const AppColors &k = AppThemeContext::colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isCheckable() && isChecked();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = selected ? k.accent : Qt::transparent;
    // Hovering or pressing tints an unselected chip at 60 percent; a selected one keeps the full
    // accent.
    if (isDown() || underMouse())
        fill = AppColors::withOpacity(k.accent, selected ? 1.0 : 0.6);
    painter.setPen(QPen(selected ? k.foreground : k.border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 8, 8);
    QColor ink = isEnabled() ? k.foreground : AppColors::withOpacity(k.foreground, 0.5);
    double x = 12;
    // While selected, the check mark takes the place of the chip's own icon, so the two never need
    // room together.
    const std::optional<AppIconName> leading =
        selected ? std::optional<AppIconName>(AppIconName::check) : m_icon;
    if (leading) {
        AppIcons::paint(painter, *leading, QRectF(x, (height() - 16) / 2.0, 16, 16), ink);
        x += 22;
    }
    painter.setFont(AppThemeContext::text(this).labelLarge.font());
    painter.setPen(ink);
    // The text area ends 8 pixels before the edge, not 12: a 74-pixel chip gives its 50-pixel
    // label 54, which leaves some slack for rounding.
    painter.drawText(QRectF(x, 0, width() - x - 8, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}
