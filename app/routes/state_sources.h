#pragma once

#include <QPointer>

#include "app/widgets/navigation/sync_status_source.h"

class AppState;
class SyncServiceStatusSource;

// The sync indicator's source over the epoch's SyncService, which it creates on its first use:
// the synchronisation starts with the first view that shows its state.
class LazySyncStatusSource final : public SyncStatusSource
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LazySyncStatusSource)

public:
    explicit LazySyncStatusSource(AppState &state, QObject *parent = nullptr);

    bool online() const override;
    bool sincronizando() const override;
    std::optional<QString> mensaje() const override;
    bool sinSesionEnLinea() const override;
    std::optional<DateTime> ultimaSync() const override;
    PendingSalesStream *ventasPorSubir(QObject *parent) override;
    void sincronizarTodo() override;
    void logout() override;

private:
    SyncServiceStatusSource &inner() const;

    AppState &m_state;
    mutable SyncServiceStatusSource *m_inner = nullptr;
};
