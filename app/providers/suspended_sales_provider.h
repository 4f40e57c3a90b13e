#pragma once

#include <QObject>

class ConnectivityService;

// The held tickets of the active company. One per company epoch, given the connectivity
// service; loading, holding and synchronising them join it with the point of sale.
class SuspendedSalesProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SuspendedSalesProvider)

public:
    explicit SuspendedSalesProvider(ConnectivityService &connectivity, QObject *parent = nullptr);

signals:
    void changed();

private:
    ConnectivityService &m_connectivity;
};
