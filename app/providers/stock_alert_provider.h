#pragma once

#include <set>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class LocalStoreService;
class Preferences;

enum class StockAlertType {
    lowStock,
    belowMin,
    reorderPoint,
    aboveMax,
    expiry30Days,
    expiry15Days,
    expiry7Days,
    expired,
};

struct StockAlertEvent
{
    QString key;
    QString productName;
    double quantity = 0;
    QString lotCode;
    int daysToExpiry = 0;
    StockAlertType type = StockAlertType::lowStock;
};

// The one stock-alert state of the process: it outlives every company epoch and starts again
// on the new database after a company switch. This holds the list and the read marks; the
// evaluation rules join it with the stock module.
class StockAlertProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StockAlertProvider)

public:
    static inline const QString kAckKey = QStringLiteral("stock_alert_ack_v1");

    // Reads the acknowledged alerts.
    StockAlertProvider(Preferences &preferences, LocalStoreService &localStore,
                       QObject *parent = nullptr);

    const std::vector<StockAlertEvent> &alerts() const { return m_alerts; }
    bool loaded() const { return m_loaded; }
    const std::set<QString> &readKeys() const { return m_readKeys; }

    QCoro::Task<void> evaluateLatestProducts();
    void markAlertAsRead(const QString &key);
    void markAllAsRead();
    // After a company switch: no alerts, not loaded, settings read again.
    QCoro::Task<void> reiniciar();
    // The alert settings read again (after the company settings changed on the server).
    void loadSettings();

signals:
    void changed();

private:
    void readSettings();
    void storeReadKeys();

    Preferences &m_preferences;
    LocalStoreService &m_localStore;
    std::vector<StockAlertEvent> m_alerts;
    std::set<QString> m_readKeys;
    bool m_loaded = false;
};
