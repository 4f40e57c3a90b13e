#pragma once

#include <chrono>

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include "app/services/connectivity_source.h"

class ApiService;
class Preferences;
class QNetworkReply;
class QTimer;

enum class ConnectivityStatus { online, offline };

// "online" / "offline": the names stored under "last_connectivity_status".
QString connectivityStatusName(ConnectivityStatus status);
// "ConnectivityStatus." followed by the name.
QString connectivityStatusText(ConnectivityStatus status);

// Whether the device has an active network interface (never whether the server answers).
// Created per company epoch; starts online, may turn offline from the last stored status before
// the platform answers, and follows the platform from then on.
//
// Where the platform cannot tell (no network backend on the machine), it follows the API
// client's own requests instead: one that could not reach the server means offline until one
// is answered. The service asks the server itself every kProbeInterval while offline, and
// while online when no request has been answered or refused for kQuietProbe.
class ConnectivityService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectivityService)

public:
    static inline const QString kPrefKey = QStringLiteral("last_connectivity_status");
    static constexpr std::chrono::seconds kProbeInterval{15};
    static constexpr std::chrono::seconds kProbeTimeout{10};
    static constexpr std::chrono::seconds kQuietProbe{60};

    // `source` null: the platform's (QNetworkInformation). The service takes ownership.
    // `api` null: nothing to follow when the platform cannot tell (the status stays as it is).
    explicit ConnectivityService(Preferences &preferences, ConnectivitySource *source = nullptr,
                                 ApiService *api = nullptr, QObject *parent = nullptr);
    ~ConnectivityService() override;

    ConnectivityStatus status() const { return m_status; }
    bool isOnline() const { return m_status == ConnectivityStatus::online; }
    // True while the status comes from the server requests rather than the platform.
    bool followsRequests() const;

    // Stops listening to the platform; nothing changes or is notified afterwards.
    void dispose();

    // For tests: the interval between two looks at the server (asked at each one while
    // offline by the requests) and the quiet time after which it is asked while online.
    void setProbeIntervals(std::chrono::milliseconds interval, std::chrono::milliseconds quiet);

signals:
    void changed();

private:
    QCoro::Task<void> init();
    void updateFromResult(const QList<ConnectionKind> &kinds);
    void fromRequests(ConnectivityStatus status);
    void setStatus(ConnectivityStatus status);
    void tick();
    void probe();
    void dropProbe();

    Preferences &m_preferences;
    QPointer<ConnectivitySource> m_source;
    QPointer<ApiService> m_api;
    QTimer *m_probeTimer = nullptr;
    QPointer<QNetworkReply> m_probe;
    QElapsedTimer m_lastOutcome;
    std::chrono::milliseconds m_quiet = kQuietProbe;
    ConnectivityStatus m_status = ConnectivityStatus::online;
    bool m_disposed = false;
};
