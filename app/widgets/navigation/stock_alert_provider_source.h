/*
 * Declares the source that serves the bell from a provider it does not own.
 */
#pragma once

#include <QPointer>

#include "app/widgets/navigation/stock_alert_source.h"

class StockAlertProvider;

// The bell's view of the process-wide StockAlertProvider.
class StockAlertProviderSource final : public StockAlertSource
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StockAlertProviderSource)

public:
    explicit StockAlertProviderSource(StockAlertProvider &provider, QObject *parent = nullptr);

    QList<BellAlert> alerts() const override;
    int alertCount() const override;
    void evaluateLatestProducts() override;
    void markAlertAsRead(const QString &key) override;
    void markAllAsRead() override;

private:
    // Turns null when the provider is destroyed, so each use has to check it first.
    QPointer<StockAlertProvider> m_provider;
};
