/*
 * Declares the adapter through which the indicator reads both services without including either of
 * their headers.
 */
#pragma once

#include <functional>

#include <QPointer>

#include "app/widgets/navigation/sync_status_source.h"

class ConnectivityService;
class SyncService;

// The sync indicator's view of the state tree's SyncService and ConnectivityService.
class SyncServiceStatusSource final : public SyncStatusSource
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncServiceStatusSource)

public:
    SyncServiceStatusSource(SyncService &sync, ConnectivityService &connectivity,
                            std::function<void()> logout, QObject *parent = nullptr);

    bool online() const override;
    bool sincronizando() const override;
    std::optional<QString> mensaje() const override;
    bool sinSesionEnLinea() const override;
    std::optional<DateTime> ultimaSync() const override;
    PendingSalesStream *ventasPorSubir(QObject *parent) override;
    void sincronizarTodo() override;
    void logout() override;

private:
    // Both pointers turn null when their service is destroyed, so each use tests them first; the
    // adapter does not own the services.
    QPointer<SyncService> m_sync;
    QPointer<ConnectivityService> m_connectivity;
    // May be empty; logout() tests it before the call.
    std::function<void()> m_logout;
};
