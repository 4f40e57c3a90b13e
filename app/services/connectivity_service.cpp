#include "app/services/connectivity_service.h"

#include <algorithm>
#include <exception>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "app/services/api_service.h"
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
                                         ApiService *api, QObject *parent)
    : QObject(parent), m_preferences(preferences),
      m_source(source ? source : new NetworkInformationSource()), m_api(api),
      m_probeTimer(new QTimer(this))
{
    m_source->setParent(this);
    m_probeTimer->setInterval(kProbeInterval);
    connect(m_probeTimer, &QTimer::timeout, this, &ConnectivityService::tick);
    if (m_api) {
        connect(m_api, &ApiService::serverAnswered, this,
                [this] { fromRequests(ConnectivityStatus::online); });
        connect(m_api, &ApiService::serverUnreachable, this,
                [this] { fromRequests(ConnectivityStatus::offline); });
    }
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

ConnectivityService::~ConnectivityService()
{
    dropProbe();
}

void ConnectivityService::dropProbe()
{
    if (!m_probe)
        return;
    disconnect(m_probe, nullptr, this, nullptr);
    m_probe->abort();
    m_probe->deleteLater();
    m_probe = nullptr;
}

bool ConnectivityService::followsRequests() const
{
    return m_api && m_source && !m_source->reportsConnectivity();
}

void ConnectivityService::setProbeIntervals(const std::chrono::milliseconds interval,
                                            const std::chrono::milliseconds quiet)
{
    m_probeTimer->setInterval(interval);
    m_quiet = quiet;
}

void ConnectivityService::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    if (m_api)
        disconnect(m_api, nullptr, this, nullptr);
    m_probeTimer->stop();
    dropProbe();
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
    // A platform that cannot tell answers nothing worth taking: the server's answers decide,
    // asked by the service itself when the application has not asked for a while.
    if (followsRequests()) {
        if (!m_probeTimer->isActive()) {
            m_probeTimer->start();
            // Offline from the last run: ask now rather than at the first tick.
            if (m_status == ConnectivityStatus::offline)
                probe();
        }
        return;
    }
    m_probeTimer->stop();
    const bool connected = std::any_of(kinds.begin(), kinds.end(), [](const ConnectionKind kind) {
        return kind != ConnectionKind::none;
    });
    setStatus(connected ? ConnectivityStatus::online : ConnectivityStatus::offline);
}

void ConnectivityService::fromRequests(const ConnectivityStatus status)
{
    if (m_disposed || !followsRequests())
        return;
    m_lastOutcome.start();
    if (!m_probeTimer->isActive())
        m_probeTimer->start();
    setStatus(status);
}

void ConnectivityService::tick()
{
    // Offline: ask at every tick until the server answers. Online: only when no request has
    // said anything for a while (a server that went away is noticed without any screen asking).
    if (m_status == ConnectivityStatus::offline || !m_lastOutcome.isValid() ||
        m_lastOutcome.elapsed() >= m_quiet.count())
        probe();
}

void ConnectivityService::setStatus(const ConnectivityStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    m_preferences.setString(kPrefKey, connectivityStatusName(status));
    if (!m_disposed)
        emit changed();
}

void ConnectivityService::probe()
{
    if (m_disposed || !m_api || m_probe || !followsRequests())
        return;
    // Any HTTP answer means the server is reachable; the request carries no credentials.
    // A GET: some servers answer HEAD with a body, which would upset the shared connection.
    QNetworkRequest request(QUrl(m_api->baseUrl() + QLatin1Char('/')));
    request.setTransferTimeout(static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(kProbeTimeout).count()));
    QNetworkReply *reply = m_api->networkAccessManager()->get(request);
    m_probe = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            fromRequests(ConnectivityStatus::online);
        else if (ApiService::isUnreachable(reply->error()))
            fromRequests(ConnectivityStatus::offline);
    });
}
