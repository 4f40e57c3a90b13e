#include "app/services/connectivity_service.h"

#include <algorithm>
#include <exception>

#include <QTimer>

#include "app/services/app_log.h"
#include "platform/preferences/preferences.h"

QString connectivityStatusName(const ConnectivityStatus status)
{
    return status == ConnectivityStatus::online ? QStringLiteral("online")
                                                : QStringLiteral("offline");
}

QString connectivityStatusText(const ConnectivityStatus status)
{
    return QStringLiteral("ConnectivityStatus.") + connectivityStatusName(status);
}

ConnectivityService::ConnectivityService(Preferences &preferences, ConnectivitySource *source,
                                         QObject *parent)
    : QObject(parent), m_preferences(preferences),
      m_source(source ? source : new NetworkInformationSource())
{
    m_source->setParent(this);
    // Started from the event loop, so that whoever created the service can listen first.
    QTimer::singleShot(0, this, [this] {
        [](QPointer<ConnectivityService> self) -> QCoro::Task<void> {
            try {
                co_await self->init();
            } catch (const std::exception &e) {
                AppLog::noAtrapado(QString::fromUtf8(e.what()));
            }
        }(this);
    });
}

void ConnectivityService::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
}

QCoro::Task<void> ConnectivityService::init()
{
    const QPointer<ConnectivityService> self(this);
    if (m_disposed)
        co_return;
    if (m_preferences.getString(kPrefKey) == QStringLiteral("offline")) {
        if (m_status != ConnectivityStatus::offline) {
            m_status = ConnectivityStatus::offline;
            emit changed();
        }
    }

    if (m_disposed || !m_source)
        co_return;
    const QList<ConnectionKind> kinds = co_await m_source->checkConnectivity();
    if (!self || m_disposed || !m_source)
        co_return;
    updateFromResult(kinds);

    if (m_disposed)
        co_return;
    connect(m_source, &ConnectivitySource::connectivityChanged, this,
            &ConnectivityService::updateFromResult);
}

void ConnectivityService::updateFromResult(const QList<ConnectionKind> &kinds)
{
    if (m_disposed)
        return;
    const bool connected = std::any_of(kinds.begin(), kinds.end(), [](const ConnectionKind kind) {
        return kind != ConnectionKind::none;
    });
    const ConnectivityStatus next =
        connected ? ConnectivityStatus::online : ConnectivityStatus::offline;
    if (next == m_status)
        return;
    m_status = next;
    m_preferences.setString(kPrefKey, connectivityStatusName(next));
    if (!m_disposed)
        emit changed();
}
