/*
 * Lays out and paints an inline message box whose look follows a single variant. The constructor
 * picks the icon and the text colours through two small mappings, and paintEvent() takes fill and
 * border from the theme at each repaint. The variant has no setter, so labels and background
 * cannot drift apart.
 */
#include "app/widgets/ui/app_alert.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"

namespace {

// Answers which member of AppColors to read, not a colour, so no theme is needed yet. Outline and
// secondary share the plain foreground.
QColor AppColors::*toneColor(const AppBadgeVariant variant)
{
    switch (variant) {
    case AppBadgeVariant::success:
        return &AppColors::success;
    case AppBadgeVariant::warning:
        return &AppColors::warning;
    case AppBadgeVariant::destructive:
        return &AppColors::destructive;
    case AppBadgeVariant::outline:
    case AppBadgeVariant::secondary:
        break;
    }
    return &AppColors::foreground;
}

AppIconName toneIcon(const AppBadgeVariant variant)
{
    switch (variant) {
    case AppBadgeVariant::success:
        return AppIconName::checkCircle;
    case AppBadgeVariant::warning:
        return AppIconName::warning;
    case AppBadgeVariant::destructive:
        return AppIconName::error;
    case AppBadgeVariant::outline:
    case AppBadgeVariant::secondary:
        break;
    }
    return AppIconName::info;
}

} // namespace

AppAlert::AppAlert(const QString &title, const QString &message, const AppBadgeVariant variant,
                   QWidget *action, QWidget *parent)
    : QFrame(parent), m_variant(variant)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(0);
    auto *icon = new KitIconView(toneIcon(variant), 18, toneColor(variant), this);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addSpacing(12);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    m_title = new KitLabel(title, &AppTextTheme::labelLarge, toneColor(variant), this);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    // Without a message no label is made and m_message stays null, which message() allows for;
    // users of messageLabel() must do so too.
    if (!message.isEmpty()) {
        column->addSpacing(2);
        // In the outline tone the message is muted while the title keeps the foreground colour; in
        // the others both match.
        m_message = new KitLabel(message, &AppTextTheme::bodySmall,
                                 variant == AppBadgeVariant::outline ? &AppColors::mutedForeground
                                                                     : toneColor(variant),
                                 this);
        m_message->setWordWrap(true);
        m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(m_message);
    }
    // The stretch gives the texts all spare width, which pushes the action to the right edge.
    row->addLayout(column, 1);
    if (action) {
        row->addSpacing(8);
        // Adding it to this layout makes the alert its parent, and so its owner.
        row->addWidget(action, 0, Qt::AlignTop);
    }
}

QString AppAlert::title() const
{
    return m_title->text();
}

QString AppAlert::message() const
{
    return m_message ? m_message->text() : QString();
}

void AppAlert::paintEvent(QPaintEvent *)
{
    const AppColors &k = AppThemeContext::colors(this);
    QColor fill = k.card;
    QColor border = Qt::transparent;
    switch (m_variant) {
    case AppBadgeVariant::success:
        fill = k.successTint();
        break;
    case AppBadgeVariant::warning:
        fill = k.warningTint();
        break;
    case AppBadgeVariant::destructive:
        fill = k.destructiveTint();
        break;
    case AppBadgeVariant::outline:
        border = k.border;
        break;
    case AppBadgeVariant::secondary:
        break;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps it inside: at 100 px wide
    // the path runs from 0.5 to 99.5 and the line covers 0 to 100.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}
