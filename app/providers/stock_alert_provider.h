#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "app/models/product.h"

class LocalStoreService;
class Preferences;

namespace store {
class Database;
}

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

// "lowStock", "belowMin", …: the name that ends every alert key.
QString stockAlertTypeName(StockAlertType type);

// The stock thresholds of one product.
struct StockAlertConfig
{
    double lowStockThreshold = 5;
    std::optional<double> minStock{};
    std::optional<double> reorderPoint{};
    std::optional<double> maxStock{};

    static StockAlertConfig fromProduct(const Product &product);
};

// Calendar days from one day to expiry dates; each distinct expiry instant is converted to its
// calendar date once (lots of a catalogue share few dates).
class ExpiryCalendar final
{
public:
    explicit ExpiryCalendar(QDate today) : m_today(today) {}

    QDate today() const { return m_today; }
    // The expiry's year, month and day in its own zone.
    QDate dateOf(const DateTime &expiry);
    // Whole days from today to the expiry's date (negative when past); a daylight-saving
    // change between the two midnights moves neither.
    int daysTo(const DateTime &expiry) { return int(m_today.daysTo(dateOf(expiry))); }
    // The date at local midnight as ISO-8601 text with milliseconds: 2025-03-01T00:00:00.000.
    QString midnightText(const DateTime &expiry);

private:
    struct Entry
    {
        QDate date;
        QString text;
    };
    Entry &entryOf(const DateTime &expiry);

    QDate m_today;
    QHash<qint64, Entry> m_entries;
};

// One alert. Stock-level alerts carry the product's total; expiry alerts the lot's quantity,
// its label and the days left (negative once expired).
struct StockAlertEvent
{
    QString key;
    QString productName;
    double quantity = 0;
    std::optional<QString> lotCode{};
    std::optional<int> daysToExpiry{};
    StockAlertType type = StockAlertType::lowStock;

    bool operator==(const StockAlertEvent &) const = default;
};

// The one stock-alert state of the process: it outlives every company epoch and starts again on
// the new database after a company switch. An alert marked as read stays hidden while its
// condition holds and shows again once the condition has cleared and come back.
//
// Every product's alerts are kept between evaluations, so an evaluation told which products
// changed recomputes those only; the visible list is rebuilt when it is next read.
class StockAlertProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StockAlertProvider)

public:
    using ProductList = std::shared_ptr<const std::vector<Product>>;

    static inline const QString kAckKey = QStringLiteral("stock_alert_ack_v1");
    static inline const QString kLegacyConfigsKey = QStringLiteral("stock_alert_configs_v1");

    // Binds to the database open now and starts loadSettings().
    StockAlertProvider(Preferences &preferences, LocalStoreService &localStore,
                       QObject *parent = nullptr);

    // The alerts not marked as read, by product name (character codes).
    const std::vector<StockAlertEvent> &alerts() const;
    // Their number, without building the list: a large catalogue raises tens of thousands.
    int alertCount() const;
    // Keys marked as read, in the order they were marked.
    const QStringList &acknowledgedKeys() const { return m_ackOrder; }
    bool settingsLoaded() const { return m_settingsLoaded; }
    // Whether every product was evaluated today: an evaluation of some products builds on it.
    bool evaluatedToday() const;

    // Reads the marks and moves the thresholds kept outside the products into them. Never fails.
    QCoro::Task<void> loadSettings();
    // Computes every product's alerts. A later evaluation started while this one waited for
    // the settings wins: this one then changes nothing.
    QCoro::Task<void> evaluateProducts(ProductList products);
    QCoro::Task<void> evaluateProducts(std::vector<Product> products);
    // The same, computed on the worker for a large catalogue. `products` must not change until
    // the task ends: its holder waits for it before it edits the list.
    QCoro::Task<void> evaluateProductsElsewhere(ProductList products);
    // `changedProducts` are the only products of `products` that differ from the last evaluation;
    // only they are recomputed, and the products of `removedUids` lose their alerts. Without a
    // complete evaluation of today to build on, the whole list is evaluated.
    QCoro::Task<void> evaluateProducts(ProductList products, std::vector<Product> changedProducts,
                                       QStringList removedUids = {});
    // Evaluates every product as stored: those held in memory when their holder knows they
    // equal the store's, else read from the store; a store failure reaches the caller. Nothing
    // when the holder's read under way will evaluate the same.
    QCoro::Task<void> evaluateLatestProducts();
    // Recomputes only the products stored under these ids, read from the store now: what a
    // return or a cancellation wrote. Without a complete evaluation of today to build on (or
    // with `whole`, a write that did not name its records) it evaluates every product as
    // evaluateLatestProducts() does.
    QCoro::Task<void> evaluateWrittenProducts(std::vector<qint64> productIds, bool whole = false);
    // What a holder answers for its catalogue: the lists while they equal what the store holds,
    // else null; `evaluationComing` while it reads the whole store and evaluates every product
    // when that read ends, nothing having been written since it began.
    struct HeldProducts
    {
        ProductList current;
        bool evaluationComing = false;
    };
    // The catalogue held for `db` by `holder`, as `held` answers it. One holder at a time;
    // forget() by another changes nothing.
    void holdProducts(const QObject *holder, const store::Database *db,
                      std::function<HeldProducts()> held);
    void forgetHeldProducts(const QObject *holder);
    void markAlertAsRead(const QString &key);
    void markAllAsRead();
    // After a company switch: the database open now, no alerts, the new company's marks.
    QCoro::Task<void> reiniciar();

    // The rules, for one product on the calendar's day.
    static std::vector<StockAlertEvent> alertsFor(const Product &product, ExpiryCalendar &calendar);
    static std::vector<StockAlertEvent> alertsFor(const Product &product, QDate today);
    // Whole days from `today` to the expiry's calendar date (negative when past).
    static int daysToExpiry(const DateTime &expiry, QDate today);
    // The lot's code trimmed and in upper case; "LEGACY" when missing or blank.
    static QString lotLabel(const std::optional<QString> &lotCode);

signals:
    void changed();

private:
    struct ProductAlerts
    {
        QString name;
        std::vector<StockAlertEvent> events; // every active alert, marked or not
    };
    using SortKey = std::pair<QString, QString>; // product name, product uid

    // Loads the settings first when they are not yet; answers whether evaluation `ticket` is
    // still the latest and this provider still there.
    QCoro::Task<bool> readyFor(quint64 ticket);
    void _migrateLegacyConfigsIfNeeded();
    void _persist();
    // Every product's alerts, as an evaluation keeps them. Reads nothing else, so any thread.
    struct Evaluation
    {
        QHash<QString, ProductAlerts> byProduct;
        QHash<QString, QString> keyOwner; // alert key -> product uid
        // The unread counts under the marks given, when counted with the evaluation.
        std::optional<std::map<SortKey, int>> visibleCount;
        QSet<QString> countedUnder;
    };
    static Evaluation evaluate(const std::vector<Product> &products, QDate today);
    // On the worker, the unread counts too: a large catalogue's take a while to sort.
    // Handed over by pointer: a future answers a copy of its result, and copying (then freeing)
    // the counts of a large catalogue's alerts would stall the event loop.
    static std::shared_ptr<Evaluation> evaluateHeld(ProductList products, QDate today,
                                                    QSet<QString> marks);
    static std::map<SortKey, int> visibleCounts(const QHash<QString, ProductAlerts> &byProduct,
                                                const QSet<QString> &marks);
    void applyAll(const std::vector<Product> &products, QDate today);
    void apply(Evaluation evaluation, QDate today);
    // Replaces one product's alerts; answers whether a mark was dropped.
    bool replaceProduct(const QString &uid, const QString &name,
                        std::vector<StockAlertEvent> events);
    // Replaces the alerts of these products and drops those of `removedUids`, on today's
    // complete evaluation; then drops the marks no alert owns and announces the change.
    void applyChanged(QDate day, const std::vector<Product> &changedProducts,
                      const QStringList &removedUids);
    void eraseAck(const QString &key);
    QDate today() const;

    Preferences &m_preferences;
    LocalStoreService &m_localStore;
    store::Database *m_db = nullptr;
    bool m_settingsLoaded = false;
    QStringList m_ackOrder;
    QSet<QString> m_ack;

    QHash<QString, ProductAlerts> m_byProduct; // products with at least one alert
    std::map<SortKey, int> m_visibleCount;     // products with at least one unread alert
    QHash<QString, QString> m_keyOwner;        // alert key -> product uid
    // Marks given to keys no alert had; an evaluation drops those still not raised.
    QSet<QString> m_orphanMarks;
    // The day of the last complete evaluation; none before one (or after a restart).
    std::optional<QDate> m_evaluatedOn;
    quint64 m_evaluationTicket = 0;

    const QObject *m_holder = nullptr;
    const store::Database *m_heldDb = nullptr;
    std::function<HeldProducts()> m_heldProducts;

    mutable std::vector<StockAlertEvent> m_alerts;
    mutable bool m_alertsStale = false;
    // The number of alerts, counted once after each change.
    mutable int m_count = 0;
    mutable bool m_countStale = false;
    void markStale()
    {
        m_alertsStale = true;
        m_countStale = true;
    }
};
