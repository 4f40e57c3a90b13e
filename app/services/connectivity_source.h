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

signals:
    void connectivityChanged(const QList<ConnectionKind> &kinds);
};

// The platform's answer through QNetworkInformation. Without a backend the platform cannot
// tell, which counts as a connection ("other"): the service never blocks sync on a guess.
class NetworkInformationSource final : public ConnectivitySource
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkInformationSource)

public:
    explicit NetworkInformationSource(QObject *parent = nullptr);

    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override;

private:
    QList<ConnectionKind> current() const;
};
