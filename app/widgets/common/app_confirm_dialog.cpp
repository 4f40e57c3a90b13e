/*
 * Lays out a yes-or-no question in one column: optional icon, title, a content block, then the
 * buttons at the right. The constructor does the work and reads the options once; afterwards only
 * the confirmable flag is still followed. Either button ends the dialog through the overlay passed
 * in, with finish(false) or finish(true), and showAppConfirmDialog turns that value into its bool.
 */
#include "app/widgets/common/app_confirm_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"
#include "app/widgets/common/app_flag.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/common/kit_label.h"

AppConfirmDialog::AppConfirmDialog(AppOverlay &overlay, const QString &title,
                                   const QString &message, const QString &confirmLabel,
                                   const AppConfirmOptions &options)
    : KitSurface(Look{}, nullptr)
{
    setObjectName(QStringLiteral("AppConfirmDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    // A warning shows an icon even when the caller names none, while info and danger show one only
    // on request. A caller's icon replaces the default glyph but keeps the colour of the style.
    if (options.icon || options.style == AppConfirmStyle::warning) {
        auto *icon =
            new KitIconView(options.icon.value_or(AppIconName::warning), 22,
                            options.style == AppConfirmStyle::warning ? &AppColors::warning
                                                                      : &AppColors::foreground,
                            this);
        m_icon = icon;
        column->addWidget(icon, 0, Qt::AlignLeft);
        column->addSpacing(16);
    }
    auto *titleLabel = new KitLabel(title, &AppTextTheme::titleLarge, nullptr, this);
    titleLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    column->addSpacing(16);

    auto *content = new QWidget(this);
    content->setMaximumWidth(420);
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    auto *messageLabel =
        new KitLabel(message, &AppTextTheme::bodyMedium, &AppColors::mutedForeground, content);
    messageLabel->setWordWrap(true);
    contentColumn->addWidget(messageLabel);
    // Adding the child to this layout makes content its parent, which is how the dialog comes to
    // own it.
    if (options.child) {
        contentColumn->addSpacing(16);
        contentColumn->addWidget(options.child);
    }
    if (!options.note.isEmpty()) {
        contentColumn->addSpacing(12);
        auto *note = new KitLabel(options.note, &AppTextTheme::bodySmall, nullptr, content);
        note->setWordWrap(true);
        contentColumn->addWidget(note);
    }
    column->addWidget(content);
    column->addSpacing(24);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    m_cancel = kitButton(options.cancelLabel, KitButtonVariant::outlined, this);
    m_confirm = kitButton(confirmLabel,
                          options.style == AppConfirmStyle::danger ? KitButtonVariant::destructive
                                                                   : KitButtonVariant::filled,
                          this);
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    column->addLayout(actions);

    // The overlay is also the context object of both connections, so they end with it and the
    // captured pointer is not used afterwards.
    AppOverlay *host = &overlay;
    connect(m_cancel, &QPushButton::clicked, host, [host] { host->finish(false); });
    connect(m_confirm, &QPushButton::clicked, host, [host] { host->finish(true); });
    // Enter confirms, unless confirming destroys something: that takes a deliberate press.
    if (options.style != AppConfirmStyle::danger)
        overlay.setDefaultButton(m_confirm);
    // The starting state is set by hand because AppFlag emits changed only when its value differs:
    // a flag that begins false would otherwise leave the button enabled.
    if (options.confirmable) {
        m_confirm->setEnabled(options.confirmable->value());
        connect(options.confirmable, &AppFlag::changed, m_confirm, &QPushButton::setEnabled);
    }
    setMinimumWidth(320);
    // The content's 420 plus the 24 margin on either side, 468 in all.
    setMaximumWidth(420 + 48);
}
