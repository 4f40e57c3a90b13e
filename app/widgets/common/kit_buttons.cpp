#include "app/widgets/common/kit_buttons.h"

QPushButton *kitButton(const QString &text, const KitButtonVariant variant, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    switch (variant) {
    case KitButtonVariant::filled:
        break;
    case KitButtonVariant::outlined:
        button->setProperty("variant", QStringLiteral("outlined"));
        break;
    case KitButtonVariant::text:
        button->setProperty("variant", QStringLiteral("text"));
        break;
    case KitButtonVariant::destructive:
        button->setProperty("variant", QStringLiteral("destructive"));
        break;
    }
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QToolButton *kitIconButton(const AppIconName icon, const int iconSize, const QString &tooltip,
                           QColor AppColors::*color, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(AppIcons::icon(icon, color));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(iconSize + 20, iconSize + 20);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent;"
                                         " border-radius: 8px; }"));
    return button;
}
