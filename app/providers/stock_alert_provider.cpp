#include "app/providers/stock_alert_provider.h"

#include <algorithm>

#include "app/repositories/local_store_service.h"
#include "platform/preferences/preferences.h"

StockAlertProvider::StockAlertProvider(Preferences &preferences, LocalStoreService &localStore,
                                       QObject *parent)
    : QObject(parent), m_preferences(preferences), m_localStore(localStore)
{
    readSettings();
}

void StockAlertProvider::readSettings()
{
    m_readKeys.clear();
    const QStringList stored = m_preferences.getStringList(kAckKey).value_or(QStringList());
    for (const QString &key : stored)
        m_readKeys.insert(key);
}

void StockAlertProvider::loadSettings()
{
    readSettings();
    emit changed();
}

void StockAlertProvider::storeReadKeys()
{
    QStringList keys;
    for (const QString &key : m_readKeys)
        keys.append(key);
    m_preferences.setStringList(kAckKey, keys);
}

QCoro::Task<void> StockAlertProvider::evaluateLatestProducts()
{
    // The thresholds and expiry rules arrive with the stock module; until then the list only
    // drops what was marked as read.
    std::erase_if(m_alerts,
                  [this](const StockAlertEvent &alert) { return m_readKeys.contains(alert.key); });
    m_loaded = m_localStore.store() != nullptr;
    storeReadKeys();
    emit changed();
    co_return;
}

void StockAlertProvider::markAlertAsRead(const QString &key)
{
    if (key.isEmpty() || m_readKeys.contains(key))
        return;
    m_readKeys.insert(key);
    std::erase_if(m_alerts, [&key](const StockAlertEvent &alert) { return alert.key == key; });
    storeReadKeys();
    emit changed();
}

void StockAlertProvider::markAllAsRead()
{
    if (m_alerts.empty())
        return;
    for (const StockAlertEvent &alert : m_alerts)
        m_readKeys.insert(alert.key);
    m_alerts.clear();
    storeReadKeys();
    emit changed();
}

QCoro::Task<void> StockAlertProvider::reiniciar()
{
    m_alerts.clear();
    m_loaded = false;
    readSettings();
    emit changed();
    co_return;
}
