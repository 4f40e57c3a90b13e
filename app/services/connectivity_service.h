#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include "app/services/connectivity_source.h"

class Preferences;

enum class ConnectivityStatus { online, offline };

// "online" / "offline": the names stored under "last_connectivity_status".
QString connectivityStatusName(ConnectivityStatus status);
// "ConnectivityStatus." followed by the name.
QString connectivityStatusText(ConnectivityStatus status);

// Whether the device has an active network interface (never whether the server answers).
// Created per company epoch; starts online, may turn offline from the last stored status before
// the platform answers, and follows the platform from then on.
class ConnectivityService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectivityService)

public:
    static inline const QString kPrefKey = QStringLiteral("last_connectivity_status");

    // `source` null: the platform's (QNetworkInformation). The service takes ownership.
    explicit ConnectivityService(Preferences &preferences, ConnectivitySource *source = nullptr,
                                 QObject *parent = nullptr);

    ConnectivityStatus status() const { return m_status; }
    bool isOnline() const { return m_status == ConnectivityStatus::online; }

    // Stops listening to the platform; nothing changes or is notified afterwards.
    void dispose();

signals:
    void changed();

private:
    QCoro::Task<void> init();
    void updateFromResult(const QList<ConnectionKind> &kinds);

    Preferences &m_preferences;
    QPointer<ConnectivitySource> m_source;
    ConnectivityStatus m_status = ConnectivityStatus::online;
    bool m_disposed = false;
};
