/*
 * Draws a tappable row with icon, title, subtitle and chevron. The constructor fills the layout
 * with child widgets and decides once, from whether an action was given, if the tile is enabled.
 * paintEvent() draws only the background, the border and the count badge; the children paint
 * themselves. A click runs the stored action.
 */
#include "app/widgets/pos/quick_action_tile.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/widgets/pos/pos_icons.h"
#include "app/widgets/pos/pos_text.h"

QuickActionTile::QuickActionTile(const QString &glyph, const QString &title,
                                 const QString &subtitle, std::function<void()> onTap,
                                 const int badgeCount, QWidget *parent)
    : QAbstractButton(parent), m_badge(badgeCount)
{
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    // Hovering repaints the tile, which paintEvent() needs because it picks the background from
    // underMouse().
    setAttribute(Qt::WA_Hover);
    setEnabled(bool(onTap));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(14);
    m_icon = new PosIconView(glyph, 24, &AppColors::foreground, this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new PosText(&AppTextTheme::titleSmall, &AppColors::foreground);
    m_title->setWeight(600);
    m_title->setText(title);
    texts->addWidget(m_title);
    m_subtitle = new PosText(&AppTextTheme::bodySmall, &AppColors::mutedForeground);
    m_subtitle->setText(subtitle);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    row->addWidget(
        new PosIconView(QStringLiteral("chevron_right"), 20, &AppColors::mutedForeground, this), 0,
        Qt::AlignVCenter);
    // The painter's opacity in paintEvent() does not reach child widgets, so the icon and title
    // are greyed here. This happens once: enabling the tile later would not bring their colours
    // back.
    if (!isEnabled()) {
        m_icon->setColor(&AppColors::mutedForeground);
        m_title->setColor(&AppColors::mutedForeground);
    }
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

QString QuickActionTile::title() const
{
    return m_title->text();
}

QString QuickActionTile::subtitle() const
{
    return m_subtitle->text();
}

QSize QuickActionTile::sizeHint() const
{
    // A fixed hint, independent of the layout and of how long the texts are.
    return QSize(280, 64);
}

void QuickActionTile::paintEvent(QPaintEvent *)
{
    const AppColors &colors = AppThemeContext::colors(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);
    painter.setPen(QPen(colors.border, 1));
    // Pressed wins over hovered, and hovering has no effect on a disabled tile.
    painter.setBrush(isDown()                      ? colors.accent
                     : underMouse() && isEnabled() ? AppColors::withOpacity(colors.accent, 0.6)
                                                   : colors.card);
    // The half-pixel inset centres the 1 pixel border on whole pixels and keeps it inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    if (m_badge <= 0)
        return;
    // The count over the icon's top right corner.
    const QString text = QString::number(m_badge);
    QFont font = AppThemeContext::text(this).labelSmall.withWeight(700).font();
    const QFontMetricsF metrics(font);
    const double h = metrics.height() + 2;
    // Never narrower than high, so a single digit gets a circle and longer numbers a pill. With h
    // = 16, a text 6 wide gives 16, and one 20 wide gives 28.
    const double w = qMax(h, metrics.horizontalAdvance(text) + 8);
    // The icon is a direct child of the tile, so its geometry is already in the coordinates
    // painted here. The badge is centred on the icon's top right corner.
    const QRectF icon = QRectF(m_icon->geometry());
    const QRectF box(icon.right() - w / 2, icon.top() - h / 2, w, h);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.destructive);
    painter.drawRoundedRect(box, h / 2, h / 2);
    painter.setFont(font);
    painter.setPen(colors.destructiveForeground);
    painter.drawText(box, Qt::AlignCenter, text);
}
