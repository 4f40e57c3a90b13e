/*
 * Builds a fixed column of spinner, title and optional message once, in the constructor, and keeps
 * the texts for the getters.
 */
#include "app/widgets/ui/app_page_loader.h"

#include <QVBoxLayout>

#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_spinner.h"

AppPageLoader::AppPageLoader(const QString &title, const QString &message, const bool compact,
                             QWidget *parent)
    : QWidget(parent), m_title(title), m_message(compact ? QString() : message)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(new AppSpinner(24, 2.5, this), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto *titleLabel = new KitLabel(title, &AppTextTheme::titleSmall, nullptr, this);
    titleLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(titleLabel);
    // The compact form leaves out the gap as well as the label, so the title ends the column.
    if (!compact) {
        column->addSpacing(4);
        auto *messageLabel = new KitLabel(message, &AppTextTheme::bodySmall, nullptr, this);
        messageLabel->setAlignment(Qt::AlignCenter);
        column->addWidget(messageLabel);
    }
    // Equal stretches above and below share the spare height and hold the column in the middle.
    outer->addStretch();
    outer->addLayout(column);
    outer->addStretch();
}
