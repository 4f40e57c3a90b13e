#include "app/providers/sales_provider.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <utility>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include "app/models/product_schema.h"
#include "app/models/sale_refund.h"
#include "app/models/sale_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/sale_repository.h"
#include "app/services/api_path.h"
#include "app/services/api_service.h"
#include "platform/core/json.h"
#include "platform/store/database.h"

using namespace Qt::StringLiterals;

// What the worker thread keeps between jobs; only jobs on the provider's pool touch it.
struct SalesHistoryWorker
{
    QString folder;
    QString name;
    std::vector<const store::CollectionSchema *> schemas;
    // The worker's own connection: reading many rows never holds the interface's one.
    std::unique_ptr<store::Database> db;
    // The history as the worker last made it; the jobs build on it in order.
    std::shared_ptr<const SaleHistoryIndex> index;
    // The last filter answered, to narrow from while the user types on.
    std::shared_ptr<const SaleHistoryIndex> lastIndex;
    SaleHistoryFilter lastFilter;
    std::vector<quint32> lastPositions;
    // Raised when the history is let go or the provider goes, lowered when it is held again: a
    // long read stops early unless a screen opened meanwhile, which then takes its rows.
    std::atomic<bool> stop{false};
    std::atomic<bool> dying{false};
    std::atomic<int> wholeReads{0};

    store::Database &connection()
    {
        if (!db)
            db = store::Database::open(folder, name, schemas);
        return *db;
    }
};

namespace {

using IndexPtr = std::shared_ptr<const SaleHistoryIndex>;
using WorkerPtr = std::shared_ptr<SalesHistoryWorker>;

// A job's answer: jobs catch everything, so nothing is thrown across the thread.
struct IndexOutcome
{
    IndexPtr index;
    QString error;
};

template <class T> struct Outcome
{
    T value{};
    QString error;
};

QString textOf(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

void salesLog(const QString &line)
{
    qWarning().noquote() << "[Ventas]" << line;
}

IndexOutcome readHistoryJob(const WorkerPtr &worker, QFuture<void> held)
{
    try {
        held.waitForFinished();
        // Let go before it started: nothing is read for a screen that is gone.
        if (worker->stop.load())
            return {};
        IndexPtr index = SaleHistoryIndex::read(worker->connection(), &worker->stop);
        if (!index)
            return {};
        worker->index = index;
        ++worker->wholeReads;
        return {index, QString()};
    } catch (const std::exception &e) {
        return {nullptr, textOf(e)};
    }
}

IndexOutcome rereadJob(const WorkerPtr &worker, std::vector<qint64> ids,
                       const std::vector<qint64> &movements)
{
    try {
        if (!worker->index)
            return {};
        // The sales whose returns the written movements changed are read again with them.
        if (!movements.empty()) {
            const std::vector<qint64> returned =
                worker->index->salesOfMovements(worker->connection(), movements);
            ids.insert(ids.end(), returned.begin(), returned.end());
            std::sort(ids.begin(), ids.end());
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        }
        // Movements of no return (a sale's own, a purchase's) change no row.
        if (ids.empty())
            return {worker->index, QString()};
        auto stored = sales(worker->connection());
        std::vector<Sale> found;
        std::vector<qint64> missing;
        for (const qint64 id : ids) {
            if (std::optional<Sale> sale = stored.get(id))
                found.push_back(std::move(*sale));
            else
                missing.push_back(id);
        }
        // A record replaced under its uid is both gone and found: it stays, as stored now.
        QStringList removed = worker->index->uidsOfIds(missing);
        QStringList uids;
        for (const Sale &sale : found) {
            removed.removeAll(sale.uid);
            uids.append(sale.uid);
        }
        worker->index = worker->index->patched(
            found, removed, SaleHistoryIndex::returnsOf(worker->connection(), uids));
        return {worker->index, QString()};
    } catch (const std::exception &e) {
        return {nullptr, textOf(e)};
    }
}

void forgetQuery(SalesHistoryWorker &worker)
{
    worker.lastIndex.reset();
    worker.lastPositions = {};
}

void forgetJob(const WorkerPtr &worker)
{
    // Held again since it was let go: the history read for the new holder stays.
    if (!worker->stop.load())
        return;
    worker->index.reset();
    forgetQuery(*worker);
}

void closeJob(const WorkerPtr &worker)
{
    worker->index.reset();
    forgetQuery(*worker);
    worker->db.reset();
}

Outcome<SalesHistoryView> queryJob(const WorkerPtr &worker, const IndexPtr &fallback,
                                   const SaleHistoryFilter &filter)
{
    try {
        const IndexPtr index = worker->index ? worker->index : fallback;
        // Asked for by a screen that is gone: nothing is filtered.
        if (!index || worker->stop.load())
            return {};
        // A search typed further tests only the rows of the one before it.
        const bool narrowing = index == worker->lastIndex && !worker->lastFilter.search.isEmpty() &&
                               SaleHistoryIndex::narrows(worker->lastFilter, filter);
        SaleHistoryIndex::View view =
            index->filter(filter, narrowing ? &worker->lastPositions : nullptr);
        worker->lastIndex = index;
        worker->lastFilter = filter;
        worker->lastPositions = view.positions;
        return {SalesHistoryView{index, std::move(view.positions), view.total, view.counted},
                QString()};
    } catch (const std::exception &e) {
        return {{}, textOf(e)};
    }
}

Outcome<std::vector<SaleReturn>> returnsJob(const WorkerPtr &worker)
{
    try {
        return {groupSaleReturns(LocalSaleRepository::saleReturnMovements(worker->connection())),
                QString()};
    } catch (const std::exception &e) {
        return {{}, textOf(e)};
    }
}

Outcome<std::vector<SaleReturnEntry>> returnEntriesJob(const WorkerPtr &worker)
{
    try {
        store::Database &db = worker->connection();
        const std::vector<SaleReturn> returns =
            groupSaleReturns(LocalSaleRepository::saleReturnMovements(db));
        QHash<QString, std::optional<Sale>> salesByUid;
        std::vector<SaleReturnEntry> entries;
        entries.reserve(returns.size());
        for (const SaleReturn &saleReturn : returns) {
            auto known = salesByUid.find(saleReturn.saleUid);
            if (known == salesByUid.end())
                known = salesByUid.insert(saleReturn.saleUid,
                                          LocalSaleRepository::storedSale(db, saleReturn.saleUid));
            SaleReturnEntry entry;
            entry.saleReturn = saleReturn;
            if (const std::optional<Sale> &sale = *known) {
                SaleReturnEntry::SaleFacts facts{
                    sale->folio, sale->customerId, sale->branchId, sale->date, {}};
                for (const auto &[productId, quantity] : saleReturn.quantitiesByProduct) {
                    for (const CartItem &line : sale->items) {
                        if (line.productId == productId) {
                            if (line.productName)
                                facts.lineNames.insert(productId, *line.productName);
                            break;
                        }
                    }
                }
                entry.sale = std::move(facts);
                entry.amounts = saleReturnAmounts(*sale, saleReturn.quantitiesByProduct);
            } else {
                for (const auto &[productId, quantity] : saleReturn.quantitiesByProduct)
                    entry.amounts.emplace_back(productId, 0.0);
            }
            for (const auto &[productId, amount] : entry.amounts)
                entry.total += amount;
            entries.push_back(std::move(entry));
        }
        return {std::move(entries), QString()};
    } catch (const std::exception &e) {
        return {{}, textOf(e)};
    }
}

// The products a write stored, as the store announced them: their store ids, or none when it
// named no records (a whole table written).
struct WrittenProducts
{
    std::vector<qint64> ids;
    bool whole = false;
};

WrittenProducts writtenProducts(store::Database &db, const std::function<void()> &write)
{
    WrittenProducts written;
    const QString products = store::StoreAdapter<Product>::schema().name;
    const QMetaObject::Connection listening = QObject::connect(
        &db, &store::Database::recordsChanged, &db,
        [&written, &products](const store::CollectionChange &change) {
            if (change.collection != products)
                return;
            written.whole = written.whole || change.whole;
            written.ids.insert(written.ids.end(), change.ids.begin(), change.ids.end());
        });
    try {
        write();
    } catch (...) {
        QObject::disconnect(listening);
        throw;
    }
    QObject::disconnect(listening);
    std::sort(written.ids.begin(), written.ids.end());
    written.ids.erase(std::unique(written.ids.begin(), written.ids.end()), written.ids.end());
    return written;
}

} // namespace

SalesProvider::SalesProvider(store::Database &db, Preferences &preferences,
                             StockAlertProvider &stockAlerts, ApiService &api, QObject *parent)
    : QObject(parent), m_db(db),
      m_repository(std::make_unique<LocalSaleRepository>(db, preferences)),
      m_stockAlerts(stockAlerts), m_api(api), m_worker(std::make_shared<SalesHistoryWorker>())
{
    m_pool.setMaxThreadCount(1);
    m_worker->folder = QFileInfo(db.path()).absolutePath();
    m_worker->name = db.name();
    m_worker->schemas = db.schemas();
    const QString salesName = store::StoreAdapter<Sale>::schema().name;
    const QString movementsName = store::StoreAdapter<StockMovement>::schema().name;
    connect(&db, &store::Database::recordsChanged, this,
            [this, salesName, movementsName](const store::CollectionChange &change) {
                const bool movements = change.collection == movementsName;
                if ((change.collection != salesName && !movements) || m_holders == 0)
                    return;
                std::vector<qint64> &pending = movements ? m_pendingMovements : m_pendingIds;
                if (change.whole)
                    m_pendingWhole = true;
                else
                    pending.insert(pending.end(), change.ids.begin(), change.ids.end());
                if (!m_applying)
                    applyStoreChanges();
            });
}

SalesProvider::~SalesProvider()
{
    m_worker->dying = true;
    m_worker->stop = true;
    (void)QtConcurrent::run(&m_pool, &closeJob, m_worker);
    m_pool.waitForDone();
}

std::shared_ptr<void> SalesProvider::holdHistory()
{
    if (++m_holders == 1) {
        m_worker->stop = false;
        m_loadError.clear();
        try {
            m_history = SaleHistoryIndex::of(m_repository->getLatestSales(kFirstPage), false);
        } catch (const std::exception &e) {
            m_history = SaleHistoryIndex::of({}, false);
            salesLog(u"No se pudieron leer las últimas ventas: "_s + textOf(e));
        }
        m_isLoading = true;
        // A reading still under way for a screen closed since goes on for this one.
        if (!m_reading)
            loadHistory();
    }
    const QPointer<SalesProvider> self(this);
    return std::shared_ptr<void>(this, [self](void *) {
        if (self)
            self->releaseHistory();
    });
}

void SalesProvider::releaseHistory()
{
    if (m_holders == 0 || --m_holders > 0)
        return;
    m_worker->stop = true;
    dispose(std::exchange(m_history, nullptr));
    m_isLoading = false;
    ++m_holdEpoch;
    m_pendingIds.clear();
    m_pendingMovements.clear();
    m_pendingWhole = false;
    (void)QtConcurrent::run(&m_pool, &forgetJob, m_worker);
}

QCoro::Task<void> SalesProvider::loadHistory()
{
    const QPointer<SalesProvider> self(this);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    m_reading = done;
    // One whole reading at a time, for whoever holds the history when it ends.
    while (m_holders > 0) {
        m_readAgain = false;
        QFuture<IndexOutcome> reading =
            QtConcurrent::run(&m_pool, &readHistoryJob, m_worker, s_readsHeldUntil);
        // Jobs answer their failures instead of throwing: nothing here reaches the event loop.
        IndexOutcome outcome = co_await reading;
        if (!self) {
            done->finish();
            co_return;
        }
        if (m_holders == 0) {
            dispose(std::move(outcome.index));
            break;
        }
        if (!outcome.error.isEmpty()) {
            m_isLoading = false;
            m_loadError = u"No se pudo leer el historial de ventas: "_s + outcome.error;
            salesLog(m_loadError);
            emit changed();
            break;
        }
        // Stopped when its screen closed, and held again since: read for the new holder.
        if (!outcome.index)
            continue;
        dispose(std::exchange(m_history, std::move(outcome.index)));
        m_isLoading = false;
        m_loadError.clear();
        emit changed();
        // Asked for again while it read (a write that named no sales): what it missed is read.
        if (!m_readAgain)
            break;
    }
    m_reading.reset();
    done->finish();
}

QCoro::Task<SalesHistoryView> SalesProvider::queryHistory(SaleHistoryFilter filter)
{
    if (m_holders == 0 || !m_history)
        co_return SalesHistoryView{};
    QFuture<Outcome<SalesHistoryView>> running =
        QtConcurrent::run(&m_pool, &queryJob, m_worker, m_history, std::move(filter));
    Outcome<SalesHistoryView> outcome = co_await running;
    if (!outcome.error.isEmpty())
        salesLog(u"No se pudo filtrar el historial: "_s + outcome.error);
    co_return std::move(outcome.value);
}

void SalesProvider::dispose(std::shared_ptr<const SaleHistoryIndex> index)
{
    if (index)
        (void)QtConcurrent::run(&m_pool, [held = std::move(index)]() mutable { held.reset(); });
}

std::optional<Sale> SalesProvider::saleByUid(const QString &uid)
{
    return m_repository->getSaleById(uid);
}

QCoro::Task<void> SalesProvider::refresh()
{
    const QPointer<SalesProvider> self(this);
    if (m_holders > 0) {
        // The reading under way reads again once it ends: never two whole readings at once.
        m_readAgain = true;
        if (!m_reading)
            loadHistory();
        if (m_reading) {
            const QFuture<void> read = m_reading->future();
            co_await read;
            if (!self)
                co_return;
        }
    }
    emit changed();
}

int SalesProvider::wholeReads() const
{
    return m_worker->wholeReads.load();
}

QCoro::Task<void> SalesProvider::applyStoreChanges()
{
    const QPointer<SalesProvider> self(this);
    const int epoch = m_holdEpoch;
    m_applying = true;
    // No lambdas in this body: GCC 12 mis-sizes their locals inside a coroutine.
    while (m_holders > 0 && epoch == m_holdEpoch &&
           (m_pendingWhole || !m_pendingIds.empty() || !m_pendingMovements.empty())) {
        if (std::exchange(m_pendingWhole, false)) {
            m_pendingIds.clear();
            m_pendingMovements.clear();
            QCoro::Task<void> reading = refresh();
            co_await reading;
            if (!self)
                co_return;
            continue;
        }
        std::vector<qint64> ids = std::exchange(m_pendingIds, {});
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        QFuture<IndexOutcome> reading = QtConcurrent::run(
            &m_pool, &rereadJob, m_worker, std::move(ids), std::exchange(m_pendingMovements, {}));
        const IndexOutcome outcome = co_await reading;
        if (!self)
            co_return;
        if (m_holders == 0 || epoch != m_holdEpoch)
            break;
        if (!outcome.error.isEmpty())
            salesLog(u"No se pudieron leer las ventas cambiadas: "_s + outcome.error);
        else if (outcome.index && outcome.index != m_history)
            dispose(std::exchange(m_history, outcome.index));
        emit changed();
    }
    m_applying = false;
    // Let go and held again while this pass waited: the new holder's changes start their own.
    if (m_holders > 0 && (m_pendingWhole || !m_pendingIds.empty() || !m_pendingMovements.empty()))
        applyStoreChanges();
    if (!m_applying)
        emit storeChangesApplied();
}

QCoro::Task<void> SalesProvider::patchHistory(std::vector<Sale> sales)
{
    const QPointer<SalesProvider> self(this);
    if (m_holders == 0)
        co_return;
    if (!m_history || !m_history->complete()) {
        // Still reading: the first page takes the change now; the reading, then the store's
        // announcement of the write, bring it to the whole history.
        if (m_history && !sales.empty())
            m_history = m_history->patched(sales, {});
        co_return;
    }
    // The store announced the write and the worker reads its sales again: done once that pass
    // (and whatever it picked up on the way) is in the history.
    while (self && m_applying)
        co_await qCoro(this, &SalesProvider::storeChangesApplied);
}

QCoro::Task<Sale> SalesProvider::addSale(Sale sale)
{
    return addSale(std::move(sale), {});
}

QCoro::Task<Sale> SalesProvider::addSale(Sale sale, std::function<Sale(store::Database &)> store)
{
    const QPointer<SalesProvider> self(this);
    const Sale stored = store ? store(m_db) : m_repository->saveSale(sale);
    emit saleStored(stored);
    // From here the sale is done: listing it never turns it into a failure.
    QCoro::Task<void> listing = patchHistory({stored});
    co_await listing;
    if (self)
        emit changed();
    co_return stored;
}

QCoro::Task<void> SalesProvider::cancelSale(QString saleUid, QString reason)
{
    const QPointer<SalesProvider> self(this);
    const WrittenProducts written = writtenProducts(
        m_db, std::bind(&LocalSaleRepository::cancelSale, m_repository.get(), saleUid, reason));
    if (!written.ids.empty() || written.whole)
        emit stockWritten();
    const std::optional<Sale> updated = m_repository->getSaleById(saleUid);
    if (!updated)
        co_return;
    // The alerts are evaluated while the history reads the sale again.
    QCoro::Task<void> evaluate = m_stockAlerts.evaluateWrittenProducts(written.ids, written.whole);
    QCoro::Task<void> listing = patchHistory({*updated});
    co_await listing;
    co_await evaluate;
    if (self)
        emit changed();
}

QCoro::Task<void> SalesProvider::returnSaleItems(QString saleUid, ProductQuantities quantities)
{
    const QPointer<SalesProvider> self(this);
    const WrittenProducts written =
        writtenProducts(m_db, std::bind(&LocalSaleRepository::returnSaleItems, m_repository.get(),
                                        saleUid, quantities));
    if (!written.ids.empty() || written.whole)
        emit stockWritten();
    // The history reads the sale again with its return while the alerts are evaluated.
    QCoro::Task<void> evaluate = m_stockAlerts.evaluateWrittenProducts(written.ids, written.whole);
    QCoro::Task<void> listing = patchHistory({});
    co_await listing;
    co_await evaluate;
    if (self)
        emit changed();
}

ProductQuantities SalesProvider::getReturnedQuantities(const QString &saleUid)
{
    return m_repository->getReturnedQuantitiesBySale(saleUid);
}

double SalesProvider::returnedCredit(const Sale &sale)
{
    if (!sale.creditDetails)
        return 0;
    const ProductQuantities returned = getReturnedQuantities(sale.uid);
    return SaleRefund::creditReturned(sale, ProductAmounts(returned.begin(), returned.end()));
}

QHash<QString, double> SalesProvider::returnedCredit(const std::vector<Sale> &sales)
{
    QStringList uids;
    for (const Sale &sale : sales) {
        if (sale.creditDetails)
            uids.append(sale.uid);
    }
    const QHash<QString, ProductQuantities> returned =
        m_repository->getReturnedQuantitiesBySales(uids);
    QHash<QString, double> out;
    for (const Sale &sale : sales) {
        const auto found = returned.constFind(sale.uid);
        if (!sale.creditDetails || found == returned.cend())
            continue;
        const double credit = SaleRefund::creditReturned(
            sale, ProductAmounts(found.value().begin(), found.value().end()));
        if (credit > 0)
            out.insert(sale.uid, credit);
    }
    return out;
}

QCoro::Task<std::vector<SaleReturn>> SalesProvider::getSaleReturns()
{
    QFuture<Outcome<std::vector<SaleReturn>>> reading =
        QtConcurrent::run(&m_pool, &returnsJob, m_worker);
    Outcome<std::vector<SaleReturn>> outcome = co_await reading;
    if (!outcome.error.isEmpty())
        throw LocalStoreError(u"No se pudieron leer las devoluciones: "_s + outcome.error);
    co_return std::move(outcome.value);
}

QCoro::Task<std::vector<SaleReturnEntry>> SalesProvider::getSaleReturnEntries()
{
    QFuture<Outcome<std::vector<SaleReturnEntry>>> reading =
        QtConcurrent::run(&m_pool, &returnEntriesJob, m_worker);
    Outcome<std::vector<SaleReturnEntry>> outcome = co_await reading;
    if (!outcome.error.isEmpty())
        throw LocalStoreError(u"No se pudieron leer las devoluciones: "_s + outcome.error);
    co_return std::move(outcome.value);
}

QCoro::Task<void> SalesProvider::cancelSaleReturn(QString returnKey, QString reason)
{
    const QPointer<SalesProvider> self(this);
    // One segment of the path whatever the key holds; "." and ".." are refused before sending.
    const QString path = u"/api/devoluciones/"_s + apiPathSegment(returnKey) + u"/cancelar/"_s;
    Json body = Json::object();
    body["motivo"] = json::fromQString(reason);
    QCoro::Task<Json> posting = m_api.post(path, std::move(body));
    co_await posting;
    if (!self)
        co_return;
    const WrittenProducts written = writtenProducts(
        m_db, std::bind(&LocalSaleRepository::deleteSaleReturn, m_repository.get(), returnKey));
    if (!written.ids.empty() || written.whole)
        emit stockWritten();
    QCoro::Task<void> evaluate = m_stockAlerts.evaluateWrittenProducts(written.ids, written.whole);
    QCoro::Task<void> listing = patchHistory({});
    co_await listing;
    co_await evaluate;
    if (self)
        emit changed();
}

std::vector<Sale> SalesProvider::getCreditSalesForCustomer(const QString &customerUid) const
{
    return m_repository->getCreditSalesForCustomer(customerUid);
}
