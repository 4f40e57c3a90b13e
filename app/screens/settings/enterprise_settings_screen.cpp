/*
 * Stacks three settings cards in a scrolling column at most 560 wide and places it as the body of
 * a scaffold that fills the widget. The constructor does the whole assembly; afterwards each
 * section handles its own presses and updates, and the screen only keeps pointers so that callers
 * can reach them.
 */
#include "app/screens/settings/enterprise_settings_screen.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/screens/settings/sections/backup_section.h"
#include "app/screens/settings/sections/easy_mode_section.h"
#include "app/screens/settings/sections/web_admin_section.h"
#include "app/screens/settings/settings_page_body.h"
#include "app/widgets/ui/app_scaffold.h"

EnterpriseSettingsScreen::EnterpriseSettingsScreen(AppState &state, UrlOpener opener,
                                                   QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("EnterpriseSettingsScreen"));
    auto *body = new SettingsPageBody(560);
    m_backup = new BackupSection(state);
    m_easyMode = new EasyModeSection(state.enterprise());
    // The opener came in by value and is not used again here, so it is moved on to the section.
    m_web = new WebAdminSection(std::move(opener));
    body->addWidget(m_backup);
    body->addWidget(m_easyMode);
    body->addWidget(m_web);

    AppScaffold::Inputs inputs;
    inputs.title = QStringLiteral("Ajustes");
    inputs.subtitle = QStringLiteral("Ajustes de este dispositivo.");
    inputs.body = body;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(inputs));
}
