/*
 * Adapts the sync service and the connectivity service to the interface the sync indicator reads.
 * Getters forward through guarded pointers and fall back to a neutral value once a service is
 * gone, and the change signals of both services come out as one changed() signal. A run started
 * here goes on by itself, with nobody waiting for it.
 */
#include "app/widgets/navigation/sync_service_status_source.h"

#include "app/services/app_log.h"
#include "app/services/connectivity_service.h"
#include "app/services/sync/sync_service.h"
#include "app/services/sync/ventas_por_subir.h"

namespace {

// The guarded pointer is a by-value parameter, so the coroutine holds its own copy and does not
// depend on the adapter that started it.
QCoro::Task<void> sincronizarSinEsperar(QPointer<SyncService> sync)
{
    if (!sync)
        co_return;
    try {
        QCoro::Task<void> run = sync->sincronizarTodo();
        co_await std::move(run);
    } catch (const std::exception &error) {
        // The caller drops the task, so a standard exception that got past this point would reach
        // nobody.
        AppLog::noAtrapado(QString::fromUtf8(error.what()));
    }
}

} // namespace

SyncServiceStatusSource::SyncServiceStatusSource(SyncService &sync,
                                                 ConnectivityService &connectivity,
                                                 std::function<void()> logout, QObject *parent)
    : SyncStatusSource(parent), m_sync(&sync), m_connectivity(&connectivity),
      m_logout(std::move(logout))
{
    connect(&sync, &SyncService::changed, this, &SyncStatusSource::changed);
    connect(&connectivity, &ConnectivityService::changed, this, &SyncStatusSource::changed);
}

bool SyncServiceStatusSource::online() const
{
    return m_connectivity && m_connectivity->isOnline();
}

bool SyncServiceStatusSource::sincronizando() const
{
    return m_sync && m_sync->sincronizando();
}

std::optional<QString> SyncServiceStatusSource::mensaje() const
{
    return m_sync ? m_sync->mensaje() : std::nullopt;
}

bool SyncServiceStatusSource::sinSesionEnLinea() const
{
    return m_sync && m_sync->sinSesionEnLinea();
}

std::optional<DateTime> SyncServiceStatusSource::ultimaSync() const
{
    return m_sync ? m_sync->ultimaSync() : std::nullopt;
}

PendingSalesStream *SyncServiceStatusSource::ventasPorSubir(QObject *parent)
{
    // The stream is returned even without a service or when the counter throws, so the indicator
    // has an object to connect to; it then emits nothing.
    auto *stream = new PendingSalesStream(parent);
    if (!m_sync)
        return stream;
    try {
        VentasPorSubir *counter = m_sync->ventasPorSubir(stream);
        connect(counter, &VentasPorSubir::conteo, stream, &PendingSalesStream::conteo);
    } catch (const std::exception &error) {
        // No open database: the count stays at 0.
        AppLog::agregar(QStringLiteral("[Sync] ") + QString::fromUtf8(error.what()));
    }
    return stream;
}

void SyncServiceStatusSource::sincronizarTodo()
{
    sincronizarSinEsperar(m_sync);
}

void SyncServiceStatusSource::logout()
{
    // An empty callback makes logout a no-op.
    if (m_logout)
        m_logout();
}
