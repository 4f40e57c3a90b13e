#pragma once

#include <QObject>

class ConnectivityService;

// The quotes of the active company. One per company epoch, given the connectivity service;
// loading and synchronising them join it with the quotes module.
class QuoteProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuoteProvider)

public:
    explicit QuoteProvider(ConnectivityService &connectivity, QObject *parent = nullptr);

signals:
    void changed();

private:
    ConnectivityService &m_connectivity;
};
