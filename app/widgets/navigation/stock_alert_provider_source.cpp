/*
 * Adapts a StockAlertProvider to the interface the bell and its panel use. Queries turn the
 * provider's events into BellAlert values, commands are passed on, and the provider's change
 * signal is sent on as the source's own. Once the provider is destroyed, queries give empty
 * results and commands do nothing.
 */
#include "app/widgets/navigation/stock_alert_provider_source.h"

#include "app/providers/stock_alert_provider.h"
#include "app/services/app_log.h"

namespace {

// The pointer is taken by value so that the coroutine has its own copy while it waits. Nobody
// awaits the returned task, so exceptions are logged here or they would go unnoticed.
QCoro::Task<void> evaluate(QPointer<StockAlertProvider> provider)
{
    if (!provider)
        co_return;
    try {
        QCoro::Task<void> run = provider->evaluateLatestProducts();
        co_await std::move(run);
    } catch (const std::exception &error) {
        AppLog::noAtrapado(QString::fromUtf8(error.what()));
    }
}

bool isLotKind(const StockAlertType type)
{
    switch (type) {
    case StockAlertType::expiry30Days:
    case StockAlertType::expiry15Days:
    case StockAlertType::expiry7Days:
    case StockAlertType::expired:
        return true;
    case StockAlertType::lowStock:
    case StockAlertType::belowMin:
    case StockAlertType::reorderPoint:
    case StockAlertType::aboveMax:
        break;
    }
    return false;
}

} // namespace

StockAlertProviderSource::StockAlertProviderSource(StockAlertProvider &provider, QObject *parent)
    : StockAlertSource(parent), m_provider(&provider)
{
    connect(&provider, &StockAlertProvider::changed, this, &StockAlertSource::changed);
}

int StockAlertProviderSource::alertCount() const
{
    return m_provider ? m_provider->alertCount() : 0;
}

QList<BellAlert> StockAlertProviderSource::alerts() const
{
    QList<BellAlert> result;
    if (!m_provider)
        return result;
    for (const StockAlertEvent &event : m_provider->alerts()) {
        BellAlert alert;
        alert.key = event.key;
        alert.productName = event.productName;
        alert.quantity = event.quantity;
        alert.lotCode = event.lotCode;
        // For stock level kinds the days stay unset, whatever the event holds.
        if (isLotKind(event.type))
            alert.daysToExpiry = event.daysToExpiry;
        // Converted by number: StockAlertType and BellAlert::Kind must give the same kind the same
        // value, so change both together.
        alert.kind = static_cast<BellAlert::Kind>(static_cast<int>(event.type));
        result.append(alert);
    }
    return result;
}

void StockAlertProviderSource::evaluateLatestProducts()
{
    evaluate(m_provider);
}

void StockAlertProviderSource::markAlertAsRead(const QString &key)
{
    if (m_provider)
        m_provider->markAlertAsRead(key);
}

void StockAlertProviderSource::markAllAsRead()
{
    if (m_provider)
        m_provider->markAllAsRead();
}
