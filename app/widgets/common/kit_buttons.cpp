#include "app/widgets/common/kit_buttons.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

// The look's button: an icon keeps a clear gap from its text (the style's own gap is 4 pixels,
// which the rounded buttons' icons all but touch).
class KitButton final : public QPushButton
{
public:
    using QPushButton::QPushButton;

    QSize sizeHint() const override
    {
        QSize size = QPushButton::sizeHint();
        if (!icon().isNull() && !text().isEmpty())
            size.rwidth() += fontMetrics().horizontalAdvance(kGap);
        return size;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        if (!option.icon.isNull() && !option.text.isEmpty())
            option.text.prepend(kGap);
        painter.drawControl(QStyle::CE_PushButton, option);
    }

private:
    static inline const QString kGap = QStringLiteral("\u2002");
};

} // namespace

QPushButton *kitButton(const QString &text, const KitButtonVariant variant, QWidget *parent)
{
    auto *button = new KitButton(text, parent);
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
    // A click leaves the keyboard where it was (the field being typed in); Tab still reaches it.
    button->setFocusPolicy(Qt::TabFocus);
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
    // Tab reaches it (a click does not focus it): the focus shows as a ring of the look's
    // highlight, which its own sheet would otherwise hide.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent;"
                                         " border-radius: 8px; }"
                                         "QToolButton:focus { border: 2px solid"
                                         " palette(highlight); }"));
    return button;
}
