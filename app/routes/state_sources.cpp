/*
 * Answers the sync indicator by forwarding each call to one SyncServiceStatusSource. That object,
 * and the request for the SyncService under it, wait for the first call that goes through inner().
 */
#include "app/routes/state_sources.h"

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/services/connectivity_service.h"
#include "app/services/sync/sync_service.h"
#include "app/widgets/navigation/sync_service_status_source.h"

LazySyncStatusSource::LazySyncStatusSource(AppState &state, QObject *parent)
    : SyncStatusSource(parent), m_state(state)
{}

SyncServiceStatusSource &LazySyncStatusSource::inner() const
{
    // The first call may be a const query, hence the mutable pointer and the const_cast: the new
    // source needs a non-const parent, which also deletes it.
    if (!m_inner) {
        AppState &state = m_state;
        SyncService &sync = state.sync();
        auto *self = const_cast<LazySyncStatusSource *>(this);
        m_inner = new SyncServiceStatusSource(
            sync, state.connectivity(), [&state] { state.auth().logout(); }, self);
        // Listeners connect to this object, before or after the inner source exists, and get its
        // changes through this relay.
        connect(m_inner, &SyncStatusSource::changed, self, &SyncStatusSource::changed);
    }
    return *m_inner;
}

bool LazySyncStatusSource::online() const
{
    return inner().online();
}

bool LazySyncStatusSource::sincronizando() const
{
    return inner().sincronizando();
}

std::optional<QString> LazySyncStatusSource::mensaje() const
{
    return inner().mensaje();
}

bool LazySyncStatusSource::sinSesionEnLinea() const
{
    return inner().sinSesionEnLinea();
}

std::optional<DateTime> LazySyncStatusSource::ultimaSync() const
{
    return inner().ultimaSync();
}

PendingSalesStream *LazySyncStatusSource::ventasPorSubir(QObject *parent)
{
    return inner().ventasPorSubir(parent);
}

void LazySyncStatusSource::sincronizarTodo()
{
    inner().sincronizarTodo();
}

void LazySyncStatusSource::logout()
{
    inner().logout();
}
