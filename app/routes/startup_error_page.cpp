/*
 * Shows a fixed title over the failure's message, in the theme of the moment, centred vertically
 * between two equal stretches.
 */
#include "app/routes/startup_error_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/theme/app_theme.h"

StartupErrorPage::StartupErrorPage(const QString &message, QWidget *parent)
    : QWidget(parent), m_message(message)
{
    const AppTheme &theme = AppTheme::current();
    // A child widget doesn't paint its own background by default; with this the theme's palette
    // fills it.
    setAutoFillBackground(true);
    setPalette(theme.palette());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->addStretch();
    auto *title = new QLabel(kTitle, this);
    title->setStyleSheet(theme.text().headlineSmall.css());
    title->setAlignment(Qt::AlignCenter);
    auto *text = new QLabel(message, this);
    text->setStyleSheet(theme.text().bodyMedium.withColor(theme.colors().destructive).css());
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    // The user can select the message and copy it.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addWidget(text);
    layout->addStretch();
}
