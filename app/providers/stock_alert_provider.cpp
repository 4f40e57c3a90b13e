/*
 * Works out which stock alerts a list of products raises and keeps the ones the user has not read
 * yet. alertsFor turns one product into events, and an evaluation collects these per product;
 * apply replaces the whole state with such a result, while applyChanged swaps in the written
 * products alone. A read mark is an alert's key, saved in the preferences, and it is dropped once
 * an evaluation no longer raises that key, so the alert returns as unread if its condition does.
 * The per-product unread counts drive both the list and the total, which are rebuilt on demand
 * after markStale. The evaluations that begin by taking a ticket give up after a wait if a newer
 * one was taken meanwhile. The settings must be loaded before an evaluation is applied.
 */
#include "app/providers/stock_alert_provider.h"

#include <algorithm>

#include <QDebug>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include "app/models/product_schema.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/product_repository.h"
#include "platform/core/background_threads.h"
#include "platform/core/date_time.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"

using namespace Qt::StringLiterals;

namespace {

// A legacy threshold: absent or null is none; anything but a JSON number stops the migration.
std::optional<double> legacyThreshold(const Json &entry, const char *name)
{
    // Any JSON number passes, integers included, and comes back as a double; the exception for
    // anything else leaves through the migration and is logged by loadSettings.
    const auto it = entry.find(name);
    if (it == entry.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number())
        throw JsonTypeError(std::string("El umbral ") + name + " no es un número.");
    return it->get<double>();
}

// The key holds the product and the type but not the quantity, so a read low stock alert stays
// read while the stock moves from 4 to 3 under a threshold of 5.
StockAlertEvent stockLevelAlert(const Product &product, const double total,
                                const StockAlertType type)
{
    return StockAlertEvent{.key = product.uid + u':' + stockAlertTypeName(type),
                           .productName = product.name,
                           .quantity = total,
                           .type = type};
}

// A static, so the reference stays valid after the return; it stands in where a null product list
// was passed, which then evaluates as an empty catalogue.
const std::vector<Product> &noProducts()
{
    static const std::vector<Product> empty;
    return empty;
}

} // namespace

// These texts end the alert keys and so are part of the read marks saved in the preferences. If
// one changed, the marks saved under the old text would match no alert, and those alerts would
// show as unread again.
QString stockAlertTypeName(const StockAlertType type)
{
    switch (type) {
    case StockAlertType::lowStock:
        return u"lowStock"_s;
    case StockAlertType::belowMin:
        return u"belowMin"_s;
    case StockAlertType::reorderPoint:
        return u"reorderPoint"_s;
    case StockAlertType::aboveMax:
        return u"aboveMax"_s;
    case StockAlertType::expiry30Days:
        return u"expiry30Days"_s;
    case StockAlertType::expiry15Days:
        return u"expiry15Days"_s;
    case StockAlertType::expiry7Days:
        return u"expiry7Days"_s;
    case StockAlertType::expired:
        return u"expired"_s;
    }
    // Reached only by a value outside the enumeration, which gives a null string.
    return {};
}

// The low stock threshold has a value in each product, while the other three are optional and an
// empty one raises nothing.
StockAlertConfig StockAlertConfig::fromProduct(const Product &product)
{
    return StockAlertConfig{.lowStockThreshold = product.lowStockThreshold,
                            .minStock = product.detail->minStock,
                            .reorderPoint = product.detail->reorderPoint,
                            .maxStock = product.detail->maxStock};
}

StockAlertProvider::StockAlertProvider(Preferences &preferences, LocalStoreService &localStore,
                                       QObject *parent)
    : QObject(parent), m_preferences(preferences), m_localStore(localStore),
      m_db(localStore.store())
{
    loadSettings();
}

// Rebuilds the list only when it is stale. The order comes from the map of unread counts, by
// product name and then uid, and within a product it is the order in which alertsFor raised the
// events.
const std::vector<StockAlertEvent> &StockAlertProvider::alerts() const
{
    if (!m_alertsStale)
        return m_alerts;
    m_alerts.clear();
    for (const auto &[sortKey, count] : m_visibleCount) {
        const auto it = m_byProduct.constFind(sortKey.second);
        if (it == m_byProduct.constEnd())
            continue;
        for (const StockAlertEvent &event : it->events) {
            // A product with an unread alert can have read ones as well: the count only says that
            // the product has something to show, so each event is still checked.
            if (!m_ack.contains(event.key))
                m_alerts.push_back(event);
        }
    }
    m_alertsStale = false;
    return m_alerts;
}

// Answers without building the list: a current list gives its size, otherwise the unread counts
// are added up once and kept until they go stale. Products with 2 and 1 unread alerts give 3.
int StockAlertProvider::alertCount() const
{
    if (!m_alertsStale)
        return int(m_alerts.size());
    if (m_countStale) {
        m_count = 0;
        for (const auto &[sortKey, unread] : m_visibleCount)
            m_count += unread;
        m_countStale = false;
    }
    return m_count;
}

QDate StockAlertProvider::today() const
{
    const DateTime now = DateTime::now();
    return QDate(now.year(), now.month(), now.day());
}

// Trims and upper-cases the code, so " a12 " and "A12" are one label; a missing or blank code
// becomes LEGACY. The label goes into the alert key, so two lots of a product that share it and
// their expiry date share one read mark too.
QString StockAlertProvider::lotLabel(const std::optional<QString> &lotCode)
{
    const QString label = lotCode.value_or(QString()).trimmed().toUpper();
    return label.isEmpty() ? u"LEGACY"_s : label;
}

ExpiryCalendar::Entry &ExpiryCalendar::entryOf(const DateTime &expiry)
{
    // Local and UTC values of one instant have different dates: the flag is part of the key.
    const qint64 key = expiry.microsecondsSinceEpoch() * 2 + (expiry.isUtc() ? 1 : 0);
    // The date and its text are made once per distinct expiry value, and lots with the same expiry
    // reuse them. An instant of 10 has the key 20 as a local value and 21 as a UTC one.
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        const QDate date(expiry.year(), expiry.month(), expiry.day());
        // Built from the date's own fields (the local midnight's text wherever midnight exists).
        it = m_entries.insert(
            key, Entry{date, QString::asprintf("%04d-%02d-%02dT00:00:00.000", date.year(),
                                               date.month(), date.day())});
    }
    return *it;
}

QDate ExpiryCalendar::dateOf(const DateTime &expiry)
{
    return entryOf(expiry).date;
}

QString ExpiryCalendar::midnightText(const DateTime &expiry)
{
    return entryOf(expiry).text;
}

// A calendar for a single answer; a pass over many lots should share one ExpiryCalendar, as
// evaluate and applyChanged do.
int StockAlertProvider::daysToExpiry(const DateTime &expiry, const QDate today)
{
    return ExpiryCalendar(today).daysTo(expiry);
}

std::vector<StockAlertEvent> StockAlertProvider::alertsFor(const Product &product,
                                                           const QDate today)
{
    ExpiryCalendar calendar(today);
    return alertsFor(product, calendar);
}

// Depends only on the product and the calendar's day, not on read marks. Several stock levels can
// be raised at once: a total of 3 with a low stock threshold of 5, a minimum of 4 and a reorder
// point of 3 gives lowStock, belowMin and reorderPoint.
std::vector<StockAlertEvent> StockAlertProvider::alertsFor(const Product &product,
                                                           ExpiryCalendar &calendar)
{
    std::vector<StockAlertEvent> events;
    // A service has no stock to run low.
    if (product.isService())
        return events;
    const double total = product.totalStock();
    const StockAlertConfig config = StockAlertConfig::fromProduct(product);
    // NaN never compares true, so a threshold or stock that is not a number raises nothing.
    if (total <= config.lowStockThreshold)
        events.push_back(stockLevelAlert(product, total, StockAlertType::lowStock));
    // The minimum and maximum are strict while the low stock threshold and the reorder point
    // include the value itself: a total of 4 is not below a minimum of 4, but it does reach a
    // reorder point of 4.
    if (config.minStock && total < *config.minStock)
        events.push_back(stockLevelAlert(product, total, StockAlertType::belowMin));
    if (config.reorderPoint && total <= *config.reorderPoint)
        events.push_back(stockLevelAlert(product, total, StockAlertType::reorderPoint));
    if (config.maxStock && total > *config.maxStock)
        events.push_back(stockLevelAlert(product, total, StockAlertType::aboveMax));

    if (!product.trackLots || !product.trackExpiry)
        return events;
    for (const ProductLot &lot : product.lots) {
        // Written as a negated comparison so that a quantity that is NaN is skipped along with
        // zero and negative ones.
        if (!(lot.quantity > 0) || !lot.expirationDate)
            continue;
        const DateTime &expiry = *lot.expirationDate;
        const int days = calendar.daysTo(expiry);
        StockAlertType type;
        // The narrowest band wins and a lot raises at most one alert: -1 day is expired, 0 to 7 is
        // expiry7Days, 8 to 15 is expiry15Days, 16 to 30 is expiry30Days, and 31 or more raises
        // nothing.
        if (days < 0)
            type = StockAlertType::expired;
        else if (days <= 7)
            type = StockAlertType::expiry7Days;
        else if (days <= 15)
            type = StockAlertType::expiry15Days;
        else if (days <= 30)
            type = StockAlertType::expiry30Days;
        else
            continue;
        const QString label = lotLabel(lot.lotCode);
        const QString date = calendar.midnightText(expiry);
        // The type is part of the key, so a lot that passes from 8 days to 7 raises a new, unread
        // alert even if the earlier one was read.
        events.push_back(StockAlertEvent{.key = product.uid + u':' + label + u':' + date + u':' +
                                                stockAlertTypeName(type),
                                         .productName = product.name,
                                         .quantity = lot.quantity,
                                         .lotCode = label,
                                         .daysToExpiry = days,
                                         .type = type});
    }
    return events;
}

// Nothing here suspends, so the whole load runs within the call. The marks and the migration are
// tried separately: a failure in one is logged, does not stop the other, and still leaves the
// settings counted as loaded.
QCoro::Task<void> StockAlertProvider::loadSettings()
{
    try {
        m_ackOrder.clear();
        m_ack.clear();
        for (const QString &key : m_preferences.getStringList(kAckKey).value_or(QStringList())) {
            // The set answers lookups and the list keeps the order in which marks were given. Both
            // must hold the same keys, so a repeated key in the saved list is taken once.
            if (!m_ack.contains(key)) {
                m_ack.insert(key);
                m_ackOrder.append(key);
            }
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "[StockAlerts] No se pudieron leer las alertas leídas:" << e.what();
    }
    try {
        _migrateLegacyConfigsIfNeeded();
    } catch (const std::exception &e) {
        qWarning().noquote() << "[StockAlerts] Migración de umbrales pendiente:" << e.what();
    }
    m_settingsLoaded = true;
    // The marks may be others now: what is shown follows them, and the next evaluation is a
    // complete one (the marks of alerts no longer raised are dropped there).
    m_evaluatedOn.reset();
    m_visibleCount = visibleCounts(m_byProduct, m_ack);
    markStale();
    emit changed();
    co_return;
}

// Moves thresholds once saved as a JSON object, keyed by product uid, into the products
// themselves. Without a store it returns early and keeps the saved text for a later load.
void StockAlertProvider::_migrateLegacyConfigsIfNeeded()
{
    const QString text = m_preferences.getString(kLegacyConfigsKey).value_or(QString());
    if (text.isEmpty() || !m_db)
        return;
    const Json decoded = json::parse(text);
    if (!decoded.is_object())
        throw JsonTypeError("Los umbrales guardados no son un objeto JSON.");
    LocalProductRepository repository(*m_db);
    for (const auto &[uid, entry] : decoded.items()) {
        const std::optional<Product> product =
            repository.getProductByUid(QString::fromStdString(uid));
        // A uid the store does not hold is passed over, and its thresholds go with the key when
        // the loop ends.
        if (!product)
            continue;
        if (!entry.is_object())
            throw JsonTypeError("Un umbral guardado no es un objeto JSON.");
        Product migrated = *product;
        // A missing low stock threshold becomes 5 and replaces the product's own, whereas the
        // other three leave the product's value alone when they are missing.
        migrated.lowStockThreshold = legacyThreshold(entry, "lowStockThreshold").value_or(5);
        if (const auto value = legacyThreshold(entry, "minStock"))
            migrated.detail.edit().minStock = value;
        if (const auto value = legacyThreshold(entry, "reorderPoint"))
            migrated.detail.edit().reorderPoint = value;
        if (const auto value = legacyThreshold(entry, "maxStock"))
            migrated.detail.edit().maxStock = value;
        repository.saveProduct(migrated);
    }
    // Removed last: an exception in the loop leaves the key in place, so the next loadSettings
    // goes through all the entries again.
    m_preferences.remove(kLegacyConfigsKey);
}

void StockAlertProvider::_persist()
{
    // An unchanged list writes nothing; a failed write stays in memory for the next one.
    if (!m_preferences.setStringList(kAckKey, m_ackOrder))
        qWarning().noquote() << "[StockAlerts] No se pudieron guardar las alertas leídas";
}

QCoro::Task<void> StockAlertProvider::evaluateProducts(std::vector<Product> products)
{
    return evaluateProducts(std::make_shared<const std::vector<Product>>(std::move(products)));
}

// Answers whether the evaluation holding this ticket may go on. With the settings loaded it says
// yes at once; otherwise it loads them, and the changed() emitted there can start a newer
// evaluation or end with this object gone.
QCoro::Task<bool> StockAlertProvider::readyFor(const quint64 ticket)
{
    if (m_settingsLoaded)
        co_return true;
    QPointer<StockAlertProvider> self(this);
    QCoro::Task<void> load = loadSettings();
    co_await load;
    // The pointer is tested first, because the ticket is a member and cannot be read once the
    // object is destroyed.
    co_return !self.isNull() && ticket == m_evaluationTicket;
}

QCoro::Task<void> StockAlertProvider::evaluateProducts(ProductList products)
{
    const quint64 ticket = ++m_evaluationTicket;
    QCoro::Task<bool> ready = readyFor(ticket);
    if (!co_await ready)
        co_return;
    applyAll(products ? *products : noProducts(), today());
}

// Evaluates on a background thread and applies the result back here. The worker gets the shared
// list, the day and a copy of the marks, so it reads no member while the user goes on marking
// alerts.
QCoro::Task<void> StockAlertProvider::evaluateProductsElsewhere(ProductList products)
{
    QPointer<StockAlertProvider> self(this);
    const quint64 ticket = ++m_evaluationTicket;
    QCoro::Task<bool> ready = readyFor(ticket);
    if (!co_await ready)
        co_return;
    const QDate day = today();
    QFuture<std::shared_ptr<Evaluation>> computing =
        background_threads::run(&StockAlertProvider::evaluateHeld, std::move(products), day, m_ack);
    const std::shared_ptr<Evaluation> evaluation = co_await computing;
    // While the worker ran, the object may have been destroyed or a newer evaluation or a reset
    // may have taken the ticket; in these cases the result is dropped.
    if (!self || ticket != m_evaluationTicket)
        co_return;
    apply(std::move(*evaluation), day);
}

// Takes the full list as well as the changes, because the changes alone are enough only on top of
// a complete evaluation made today.
QCoro::Task<void> StockAlertProvider::evaluateProducts(ProductList products,
                                                       std::vector<Product> changedProducts,
                                                       QStringList removedUids)
{
    const quint64 ticket = ++m_evaluationTicket;
    QCoro::Task<bool> ready = readyFor(ticket);
    if (!co_await ready)
        co_return;
    const QDate day = today();
    // A new day moves the expiry of products nobody wrote: a lot 8 days away yesterday is 7 away
    // today. That calls for the whole list.
    if (!m_evaluatedOn || *m_evaluatedOn != day) {
        applyAll(products ? *products : noProducts(), day);
        co_return;
    }
    applyChanged(day, changedProducts, removedUids);
}

// Requires a complete evaluation of the same day, since products not named here keep the alerts
// they have. The marks are saved once at the end, and only if some were dropped.
void StockAlertProvider::applyChanged(const QDate day, const std::vector<Product> &changedProducts,
                                      const QStringList &removedUids)
{
    bool marksDropped = false;
    ExpiryCalendar calendar(day);
    for (const Product &product : changedProducts)
        marksDropped |= replaceProduct(product.uid, product.name, alertsFor(product, calendar));
    // An empty list of events makes replaceProduct just take the product's alerts and their marks
    // away.
    for (const QString &uid : removedUids)
        marksDropped |= replaceProduct(uid, QString(), {});
    // Marks given to keys that no alert had at the time. By now the changed products have been
    // evaluated, so a key still without an owner loses its mark; one that has just been raised
    // keeps it.
    for (const QString &key : std::as_const(m_orphanMarks)) {
        if (!m_keyOwner.contains(key)) {
            eraseAck(key);
            marksDropped = true;
        }
    }
    m_orphanMarks.clear();
    if (marksDropped)
        _persist();
    emit changed();
}

// Picks the source of a complete evaluation: none if the holder says one is coming, its list if
// that is current, otherwise the store. With no store the list is empty, which clears the alerts.
QCoro::Task<void> StockAlertProvider::evaluateLatestProducts()
{
    // The catalogue on screen, when it is current, instead of a second read of every product.
    HeldProducts held =
        m_heldProducts && m_db && m_heldDb == m_db ? m_heldProducts() : HeldProducts{};
    if (held.evaluationComing)
        co_return;
    if (held.current) {
        QCoro::Task<void> run = evaluateProducts(std::move(held.current));
        co_await run;
        co_return;
    }
    std::vector<Product> products;
    if (m_db)
        products = LocalProductRepository(*m_db).getProducts();
    QCoro::Task<void> run = evaluateProducts(std::move(products));
    co_await run;
}

bool StockAlertProvider::evaluatedToday() const
{
    return m_settingsLoaded && m_evaluatedOn && *m_evaluatedOn == today();
}

QCoro::Task<void> StockAlertProvider::evaluateWrittenProducts(const std::vector<qint64> productIds,
                                                              const bool whole)
{
    // Another evaluation under way keeps its ticket: this one waits for nothing.
    if (whole || !evaluatedToday() || !m_db) {
        QCoro::Task<void> run = evaluateLatestProducts();
        co_await run;
        co_return;
    }
    auto stored = m_db->collection<Product>();
    std::vector<Product> fresh;
    fresh.reserve(productIds.size());
    for (const qint64 id : productIds) {
        // A return or a cancellation never removes a product: an id no longer stored is skipped.
        if (std::optional<Product> product = stored.get(id))
            fresh.push_back(std::move(*product));
    }
    applyChanged(today(), fresh, {});
}

// There is one holder at a time and a later call replaces the earlier one. The holder's address is
// only compared, never used to reach the object.
void StockAlertProvider::holdProducts(const QObject *holder, const store::Database *db,
                                      std::function<HeldProducts()> held)
{
    m_holder = holder;
    m_heldDb = db;
    m_heldProducts = std::move(held);
}

void StockAlertProvider::forgetHeldProducts(const QObject *holder)
{
    // An earlier holder that says goodbye after another has taken its place must not wipe the
    // newer registration.
    if (m_holder != holder)
        return;
    m_holder = nullptr;
    m_heldDb = nullptr;
    m_heldProducts = nullptr;
}

// Products that raise nothing get no entry, a rule replaceProduct keeps too.
StockAlertProvider::Evaluation StockAlertProvider::evaluate(const std::vector<Product> &products,
                                                            const QDate today)
{
    Evaluation out;
    ExpiryCalendar calendar(today);
    for (const Product &product : products) {
        std::vector<StockAlertEvent> events = alertsFor(product, calendar);
        if (events.empty())
            continue;
        // The owners are recorded before the events are moved into the product's entry, which
        // leaves this vector without them.
        for (const StockAlertEvent &event : events)
            out.keyOwner.insert(event.key, product.uid);
        out.byProduct.insert(product.uid, ProductAlerts{product.name, std::move(events)});
    }
    return out;
}

// The job run on the background thread. Its parameters are values, so the list stays alive for as
// long as the job needs it.
std::shared_ptr<StockAlertProvider::Evaluation>
StockAlertProvider::evaluateHeld(const ProductList products, const QDate today,
                                 const QSet<QString> marks)
{
    // The alerts' texts and maps, made at once rather than a page of the arena at a time.
    if (products)
        background_threads::reserveHeap(products->size() * 32);
    auto evaluation =
        std::make_shared<Evaluation>(evaluate(products ? *products : noProducts(), today));
    evaluation->visibleCount = visibleCounts(evaluation->byProduct, marks);
    // Kept beside the counts so that apply can tell whether they still match the marks in force
    // when the result arrives.
    evaluation->countedUnder = marks;
    return evaluation;
}

// A product whose alerts are all read has no entry. The uid in the sort key keeps two products of
// the same name apart.
std::map<StockAlertProvider::SortKey, int>
StockAlertProvider::visibleCounts(const QHash<QString, ProductAlerts> &byProduct,
                                  const QSet<QString> &marks)
{
    std::map<SortKey, int> counts;
    for (auto it = byProduct.cbegin(); it != byProduct.cend(); ++it) {
        int unread = 0;
        for (const StockAlertEvent &event : it->events)
            unread += marks.contains(event.key) ? 0 : 1;
        if (unread > 0)
            counts[{it->name, it.key()}] = unread;
    }
    return counts;
}

void StockAlertProvider::applyAll(const std::vector<Product> &products, const QDate today)
{
    apply(evaluate(products, today), today);
}

void StockAlertProvider::apply(Evaluation evaluation, const QDate today)
{
    QHash<QString, ProductAlerts> &byProduct = evaluation.byProduct;
    QHash<QString, QString> &keyOwner = evaluation.keyOwner;
    // Taken before the marks are filtered below: the worker's counts were made under the
    // unfiltered set and can only be compared with that one.
    const QSet<QString> marksBefore = m_ack;

    // Marks of alerts that are no longer raised go, so the same condition shows again later.
    QStringList kept;
    for (const QString &key : std::as_const(m_ackOrder)) {
        if (keyOwner.contains(key))
            kept.append(key);
    }
    m_ackOrder = kept;
    m_ack = QSet<QString>(kept.cbegin(), kept.cend());

    // The marks just dropped belong to no alert: counts made under the marks as they were
    // still hold, unless a mark was given or taken while they were made.
    if (evaluation.visibleCount && evaluation.countedUnder == marksBefore)
        m_visibleCount = std::move(*evaluation.visibleCount);
    else
        m_visibleCount = visibleCounts(byProduct, m_ack);
    // Moved only now, because the recount above may still have needed the map.
    m_byProduct = std::move(byProduct);
    m_keyOwner = std::move(keyOwner);
    // The filter above already went over all the marks, including those without an alert.
    m_orphanMarks.clear();
    m_evaluatedOn = today;
    markStale();
    _persist();
    emit changed();
}

// Swaps one product's alerts for the given ones and answers whether a read mark was dropped,
// leaving the saving to the caller so that many products cost one write.
bool StockAlertProvider::replaceProduct(const QString &uid, const QString &name,
                                        std::vector<StockAlertEvent> events)
{
    QSet<QString> newKeys;
    for (const StockAlertEvent &event : events)
        newKeys.insert(event.key);
    bool marksDropped = false;
    if (const auto old = m_byProduct.constFind(uid); old != m_byProduct.constEnd()) {
        // The count is filed under the name the product had at its last evaluation. Erasing by the
        // new name would leave the old entry behind after a rename.
        m_visibleCount.erase({old->name, uid});
        for (const StockAlertEvent &event : old->events) {
            // An alert raised both before and now keeps its owner and its mark, so writing a
            // product again does not turn a read alert unread.
            if (newKeys.contains(event.key))
                continue;
            m_keyOwner.remove(event.key);
            if (m_ack.contains(event.key)) {
                eraseAck(event.key);
                marksDropped = true;
            }
        }
        m_byProduct.erase(old);
    }
    markStale();
    if (events.empty())
        return marksDropped;
    int unread = 0;
    for (const StockAlertEvent &event : events) {
        m_keyOwner.insert(event.key, uid);
        unread += m_ack.contains(event.key) ? 0 : 1;
    }
    // An entry exists only for a count above zero, as in visibleCounts.
    if (unread > 0)
        m_visibleCount[{name, uid}] = unread;
    m_byProduct.insert(uid, ProductAlerts{name, std::move(events)});
    return marksDropped;
}

void StockAlertProvider::eraseAck(const QString &key)
{
    if (m_ack.remove(key))
        m_ackOrder.removeOne(key);
}

// Adjusts the unread count of the one product concerned instead of counting them all again. An
// empty key or one already marked changes nothing and emits nothing.
void StockAlertProvider::markAlertAsRead(const QString &key)
{
    if (key.isEmpty() || m_ack.contains(key))
        return;
    m_ack.insert(key);
    m_ackOrder.append(key);
    const auto owner = m_keyOwner.constFind(key);
    if (owner == m_keyOwner.constEnd()) {
        // No alert has this key now; the mark is kept until the next evaluation applied decides on
        // it.
        m_orphanMarks.insert(key);
    } else {
        const auto product = m_byProduct.constFind(*owner);
        const auto visible = product == m_byProduct.constEnd()
                                 ? m_visibleCount.end()
                                 : m_visibleCount.find({product->name, *owner});
        if (visible != m_visibleCount.end()) {
            // Two lots with the same label, date and type share a key, so one mark can take more
            // than one event off the count: 3 unread with two of them under this key leaves 1.
            for (const StockAlertEvent &event : product->events)
                visible->second -= event.key == key ? 1 : 0;
            if (visible->second <= 0)
                m_visibleCount.erase(visible);
        }
    }
    markStale();
    _persist();
    emit changed();
}

void StockAlertProvider::markAllAsRead()
{
    // The call also brings m_alerts up to date, and the loop below relies on that.
    if (alerts().empty())
        return;
    for (const StockAlertEvent &event : m_alerts) {
        // The list can hold the same key twice, and the order list must not.
        if (!m_ack.contains(event.key)) {
            m_ack.insert(event.key);
            m_ackOrder.append(event.key);
        }
    }
    // The list held the unread alerts of all the products counted here, so nothing unread remains.
    m_visibleCount.clear();
    markStale();
    _persist();
    emit changed();
}

// Starts over on the store the service has open now: the alerts are dropped without touching the
// saved marks, which are then read again. It evaluates nothing, so the alerts stay empty until the
// next evaluation.
QCoro::Task<void> StockAlertProvider::reiniciar()
{
    QPointer<StockAlertProvider> self(this);
    m_db = m_localStore.store();
    m_byProduct.clear();
    m_visibleCount.clear();
    m_keyOwner.clear();
    m_orphanMarks.clear();
    m_evaluatedOn.reset();
    markStale();
    m_settingsLoaded = false;
    // Makes evaluations still waiting on a load or on the worker give up, so products of the
    // earlier store do not land in the emptied state.
    ++m_evaluationTicket;
    emit changed();
    QCoro::Task<void> load = loadSettings();
    co_await load;
}
