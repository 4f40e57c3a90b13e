#include "app/screens/settings/sections/backup_section.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/screens/settings/sections/settings_section_card.h"
#include "app/services/app_log.h"
#include "app/services/connectivity_service.h"
#include "app/services/sync/sync_service.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"

BackupSection::BackupSection(AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = kitButton(QStringLiteral("Sincronizar ahora"), KitButtonVariant::filled);
    layout->addWidget(new SettingsSectionCard(
        QStringLiteral("Sincronización"),
        QStringLiteral("Tus datos viven en la nube de Velmora. Sincroniza para enviar los "
                       "cambios pendientes."),
        QStringLiteral("sync"), {m_button}, this));
    // Always enabled: a press while a run is going joins it and reports its result too.
    connect(m_button, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> run = _sync();
        Q_UNUSED(run)
    });
}

QCoro::Task<void> BackupSection::_sync()
{
    QPointer<BackupSection> self(this);
    QPointer<SyncService> sync(&m_state.sync());
    QPointer<ConnectivityService> connectivity(&m_state.connectivity());
    // Offline the engine runs nothing and keeps the last run's text: that is no success.
    if (!connectivity->isOnline()) {
        showAppSnack(this, kSinConexion, AppSnackKind::error);
        co_return;
    }
    showAppSnack(this, QStringLiteral("Sincronización iniciada..."), AppSnackKind::info);
    // The button says that the run is going until it ends.
    m_button->setText(QStringLiteral("Sincronizando…"));
    try {
        QCoro::Task<void> run = sync->sincronizarTodo();
        co_await std::move(run);
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
    if (!self)
        co_return;
    m_button->setText(QStringLiteral("Sincronizar ahora"));
    if (!sync)
        co_return;
    if (const std::optional<QString> &mensaje = sync->mensaje()) {
        showAppSnack(this, QStringLiteral("Error: ") + *mensaje, AppSnackKind::error);
        co_return;
    }
    // The device went offline before the run began: nothing was sent.
    if (!connectivity || !connectivity->isOnline()) {
        showAppSnack(this, kSinConexion, AppSnackKind::error);
        co_return;
    }
    showAppSnack(this, QStringLiteral("Sincronización completada exitosamente."),
                 AppSnackKind::success);
}
