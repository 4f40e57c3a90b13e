#pragma once

#include <QWidget>

#include "app/services/web_admin.h"

class AppState;
class BackupSection;
class EasyModeSection;
class WebAdminSection;

// "Ajustes" ("/enterprise-settings"): this device's settings in three cards: a manual
// synchronisation, the easy mode with the currency, and the links to the web administration.
class EnterpriseSettingsScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnterpriseSettingsScreen)

public:
    // `opener` empty: the desktop's browser opens the web pages.
    explicit EnterpriseSettingsScreen(AppState &state, UrlOpener opener = {},
                                      QWidget *parent = nullptr);

    BackupSection *backup() const { return m_backup; }
    EasyModeSection *easyMode() const { return m_easyMode; }
    WebAdminSection *web() const { return m_web; }

private:
    BackupSection *m_backup = nullptr;
    EasyModeSection *m_easyMode = nullptr;
    WebAdminSection *m_web = nullptr;
};
