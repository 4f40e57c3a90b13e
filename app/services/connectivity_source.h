#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

// Kinds of connection the platform reports; `none` is its "no connection" kind.
enum class ConnectionKind { none, wifi, ethernet, mobile, bluetooth, other };

// Where the connectivity service learns about network interfaces; tests pass a fake.
class ConnectivitySource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The kinds of the active connections now.
    virtual QCoro::Task<QList<ConnectionKind>> checkConnectivity() = 0;
    // False while the platform cannot tell (no backend, reachability unknown): its answers
    // then say nothing, and the service judges by the outcome of the server requests.
    virtual bool reportsConnectivity() const { return true; }

signals:
    void connectivityChanged(const QList<ConnectionKind> &kinds);
};

// The platform's answer through QNetworkInformation. Without a backend, or while its
// reachability is unknown, the platform cannot tell (reportsConnectivity() is false).
class NetworkInformationSource final : public ConnectivitySource
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkInformationSource)

public:
    explicit NetworkInformationSource(QObject *parent = nullptr);

    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override;
    bool reportsConnectivity() const override;

private:
    QList<ConnectionKind> current() const;
};
