/*
 * Turns the reachability and transport medium of QNetworkInformation into a one-element list of
 * ConnectionKind. The constructor and both queries go through the same backend check, and either
 * change signal makes the source read the whole state again instead of passing on the signal's own
 * value.
 */
#include "app/services/connectivity_source.h"

#include <QDebug>
#include <QNetworkInformation>

namespace {

// Loads the platform backend once per process; false when there is none.
bool backendLoaded()
{
    // The static keeps the first outcome, a failure included, so later sources neither retry the
    // load nor log again.
    static const bool loaded = [] {
        const bool ok =
            QNetworkInformation::instance() || QNetworkInformation::loadDefaultBackend();
        if (!ok)
            qDebug() << "[ConnectivityService] Sin información de red de la plataforma; se "
                        "sigue el resultado de las solicitudes al servidor.";
        return ok;
    }();
    return loaded;
}

} // namespace

NetworkInformationSource::NetworkInformationSource(QObject *parent) : ConnectivitySource(parent)
{
    if (!backendLoaded())
        return;
    QNetworkInformation *info = QNetworkInformation::instance();
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this] { emit connectivityChanged(current()); });
    connect(info, &QNetworkInformation::transportMediumChanged, this,
            [this] { emit connectivityChanged(current()); });
}

QCoro::Task<QList<ConnectionKind>> NetworkInformationSource::checkConnectivity()
{
    co_return current();
}

bool NetworkInformationSource::reportsConnectivity() const
{
    const QNetworkInformation *info = backendLoaded() ? QNetworkInformation::instance() : nullptr;
    return info && info->reachability() != QNetworkInformation::Reachability::Unknown;
}

QList<ConnectionKind> NetworkInformationSource::current() const
{
    const QNetworkInformation *info = backendLoaded() ? QNetworkInformation::instance() : nullptr;
    // Without a backend the answer is `other`, not `none`, so a platform that cannot tell is not
    // taken for a disconnected one.
    if (!info)
        return {ConnectionKind::other};
    // Tested before the medium: a disconnected device answers `none` whatever medium is reported.
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
        return {ConnectionKind::none};
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi:
        return {ConnectionKind::wifi};
    case QNetworkInformation::TransportMedium::Ethernet:
        return {ConnectionKind::ethernet};
    case QNetworkInformation::TransportMedium::Cellular:
        return {ConnectionKind::mobile};
    case QNetworkInformation::TransportMedium::Bluetooth:
        return {ConnectionKind::bluetooth};
    // An unnamed medium still counts as a connection and ends as `other`.
    case QNetworkInformation::TransportMedium::Unknown:
        break;
    }
    return {ConnectionKind::other};
}
