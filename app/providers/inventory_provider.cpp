/*
 * Holds purchases, transfers and adjustments in memory, writes them with their audit entries, and
 * answers kardex questions off the interface's thread. A write runs in one transaction under
 * m_ownWrite, then reads back what it changed and emits changed(). Changes made elsewhere go
 * through writtenElsewhere, which gathers the reloads into one queued event. Kardex reads are jobs
 * on a one-thread pool; they share an InventoryWorker, with its own connection and name index, and
 * answer with rows or totals, an error text or the stale mark. The destructor stops those jobs and
 * closes the worker on the pool.
 */
#include "app/providers/inventory_provider.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QScopedValueRollback>
#include <QtConcurrent/QtConcurrentRun>

#include "app/models/inventory_adjustment_schema.h"
#include "app/models/product_schema.h"
#include "app/models/purchase_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/models/transfer_schema.h"
#include "app/repositories/audit_repository.h"
#include "app/repositories/inventory_operation_exception.h"
#include "app/repositories/inventory_repository.h"
#include "app/services/app_log.h"
#include "app/utils/app_format.h"
#include "platform/core/double_text.h"
#include "platform/store/database.h"
#include "platform/store/read_stop.h"

using namespace Qt::StringLiterals;

// What the worker thread keeps between jobs; only jobs on the provider's pool touch it.
struct InventoryWorker
{
    // Filled in by the provider's constructor before the first job is queued and only read after
    // that, so the jobs need no lock for it.
    QString folder;
    QString name;
    std::vector<const store::CollectionSchema *> schemas;
    // The worker's own connection: a long read never holds the interface's one.
    std::unique_ptr<store::Database> db;
    // Atomic because the destructor sets it on its own thread while a job may be polling it.
    std::atomic<bool> dying{false};
    // The catalogue's names last searched, and the products the last search named: the reads of
    // one question (its pages, totals and changes) find them once.
    std::unique_ptr<KardexNameIndex> names;
    // The query's names the index was made of (folded, or to lower).
    std::shared_ptr<const KardexNames> namesSource;
    // The search text that "named" answers. The pair holds only for the list in namesSource.
    QString namedSearch;
    QStringList named;

    // Opens on first use, so the cost falls on a worker job and not on the constructor. If opening
    // throws, db stays null and the next job tries again.
    store::Database &connection()
    {
        if (!db)
            db = store::Database::open(folder, name, schemas);
        return *db;
    }
};

namespace {

using WorkerPtr = std::shared_ptr<InventoryWorker>;

// The named products of a search, found on the worker from the folded names the query holds.
KardexQuery resolved(InventoryWorker &worker, KardexQuery query)
{
    // The folded names win when the query carries both lists.
    const std::shared_ptr<const KardexNames> &source =
        query.names ? query.names : query.namesToLower;
    // Nothing to look up: no name list, no search text, or a caller that has already named the
    // products.
    if (!source || query.search.isEmpty() || !query.productsNamed.isEmpty())
        return query;
    // Lists are compared by address, not by content. Holding namesSource keeps the old list alive,
    // so a new list can't turn up at the same address and pass for it.
    if (!worker.names || worker.namesSource != source) {
        worker.names =
            query.names
                ? std::make_unique<KardexNameIndex>(query.names)
                : std::make_unique<KardexNameIndex>(KardexNameIndex::lowering(query.namesToLower));
        worker.namesSource = source;
        // Products found under the old names don't hold for the new ones. The empty text forces a
        // new lookup below, since an empty query.search has already returned above.
        worker.namedSearch.clear();
        worker.named.clear();
    }
    // The result is stored before its search text: if the lookup throws, the old text still stands
    // beside its old result.
    if (worker.namedSearch != query.search) {
        worker.named = worker.names->named(query.search);
        worker.namedSearch = query.search;
    }
    query.productsNamed = worker.named;
    return query;
}

// Jobs catch everything: nothing is thrown across the thread. The answer comes boxed: awaiting a
// future copies its result, and the future's own copy would be freed on the interface's thread.
template <class Read>
std::shared_ptr<KardexAnswer> kardexJob(const WorkerPtr &worker,
                                        const InventoryProvider::Wanted &wanted, Read read)
{
    auto box = std::make_shared<KardexAnswer>();
    KardexAnswer &answer = *box;
    // Runs on the worker's thread, so a caller's "wanted" must be fit to be called there. An empty
    // one means the answer is wanted until the provider goes. The dying flag is tested first, so
    // "wanted" isn't called once that is set.
    const auto unwanted = [&worker, &wanted] {
        return worker->dying.load() || (wanted && !wanted());
    };
    // A job that waited in the queue until nobody wanted it ends here, before it opens the
    // connection or starts a read.
    if (unwanted()) {
        answer.stale = true;
        return box;
    }
    // Declared outside the try so that the handler can still ask whether the read was stopped. It
    // is still empty if opening the connection threw, and that counts as an error.
    std::optional<store::ReadStop> stop;
    try {
        store::Database &db = worker->connection();
        // Replaced by a newer question, or its tab closed, while it reads: the pass stops.
        stop.emplace(db, unwanted);
        read(KardexReader(db), answer);
    } catch (const std::exception &e) {
        // A stopped read also arrives as an exception. It is told apart here and reported as stale
        // with any partial rows dropped, so that a replaced question doesn't show an error.
        if (stop && stop->stopped()) {
            answer = {};
            answer.stale = true;
        } else {
            answer.error = QString::fromUtf8(e.what());
        }
    }
    return box;
}

// Moved out of its box: the rows are neither copied nor freed here.
QCoro::Task<KardexAnswer> unboxed(QFuture<std::shared_ptr<KardexAnswer>> reading)
{
    const std::shared_ptr<KardexAnswer> box = co_await reading;
    co_return std::move(*box);
}

// The last job of the pool: the connection and the name index are freed there, where they were
// used, and not on the interface's thread.
void closeJob(const WorkerPtr &worker)
{
    worker->db.reset();
    worker->names.reset();
    worker->namesSource.reset();
}

// The constructor does not wait for its first load: a failure there is only logged.
QCoro::Task<void> firstInventoryLoad(QPointer<InventoryProvider> provider)
{
    // A QCoro task starts at once and loadAll never suspends, so the three lists have been read,
    // or the failure logged, by the time the constructor returns.
    try {
        QCoro::Task<void> load = provider->loadAll();
        co_await load;
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
}

// Adds up quantities, not lines: two items of 2 and 0.5 give 2.5.
double transferUnits(const Transfer &transfer)
{
    double total = 0;
    for (const TransferItem &item : transfer.items)
        total += item.quantity;
    return total;
}

} // namespace

InventoryProvider::InventoryProvider(store::Database &db, QObject *parent)
    : QObject(parent), m_db(db), m_worker(std::make_shared<InventoryWorker>())
{
    // One thread means one job at a time, in the order queued. The worker's unguarded fields
    // depend on it; a higher count would need locks.
    m_pool.setMaxThreadCount(1);
    // The location is copied here so that jobs open their own connection and never touch m_db.
    m_worker->folder = QFileInfo(db.path()).absolutePath();
    m_worker->name = db.name();
    m_worker->schemas = db.schemas();
    const QString purchaseCollection = store::StoreAdapter<Purchase>::schema().name;
    const QString adjustmentCollection = store::StoreAdapter<InventoryAdjustment>::schema().name;
    const QString transferCollection = store::StoreAdapter<Transfer>::schema().name;
    const QString ledger = store::StoreAdapter<StockMovement>::schema().name;
    const QString stock = store::StoreAdapter<Product>::schema().name;
    // Ledger and stock changes are only passed on, as this object keeps no list of them. The other
    // three collections have a list in memory that must be read again. The collection names are
    // captured by value because the lambda outlives this constructor.
    connect(&db, &store::Database::recordsChanged, this,
            [=, this](const store::CollectionChange &change) {
                if (change.collection == ledger)
                    emit ledgerWritten(change);
                else if (change.collection == stock)
                    emit stockWritten();
                else if (change.collection == purchaseCollection)
                    writtenElsewhere(Reload::purchases);
                else if (change.collection == adjustmentCollection)
                    writtenElsewhere(Reload::adjustments);
                else if (change.collection == transferCollection)
                    writtenElsewhere(Reload::transfers);
            });
    firstInventoryLoad(this);
}

InventoryProvider::~InventoryProvider()
{
    // The order matters: the flag first, so that the running read stops and the queued ones end at
    // once; then the closing job, which runs behind them; then the wait, which would otherwise
    // last as long as the reads. The connection is closed when the destructor returns.
    m_worker->dying = true;
    (void)QtConcurrent::run(&m_pool, &closeJob, m_worker);
    m_pool.waitForDone();
}

// Takes note that a list changed and reads it later, once, however many changes arrive before
// then.
void InventoryProvider::writtenElsewhere(const Reload list)
{
    // Our own write is skipped because its method reads the list back itself, and a list already
    // waiting needs no second place.
    if (m_ownWrite == list ||
        std::find(m_reloadsQueued.begin(), m_reloadsQueued.end(), list) != m_reloadsQueued.end())
        return;
    m_reloadsQueued.push_back(list);
    // Only the first entry posts an event; later ones ride along with it. Purchases, transfers and
    // purchases again in one go leave two lists queued, one event and one changed().
    if (m_reloadsQueued.size() > 1)
        return;
    // Queued, so the reads happen after the code that raised the change has returned to the event
    // loop. Qt drops the event if this object is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Emptied before reading. Were it left filled, a later change would find the queue
            // occupied and post no event, and the lists would stop following the store.
            const std::vector<Reload> lists = std::exchange(m_reloadsQueued, {});
            try {
                LocalInventoryRepository repository(m_db);
                for (const Reload list : lists) {
                    if (list == Reload::purchases)
                        m_purchases = repository.getPurchases();
                    else if (list == Reload::adjustments)
                        m_adjustments = repository.getAdjustments();
                    else
                        m_transfers = repository.getTransfers();
                }
            } catch (...) {
                // The lists stay as they were; the next write or load reads them again.
                AppLog::noAtrapadoActual();
                return;
            }
            emit changed();
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> InventoryProvider::loadAll()
{
    // A count and not a flag, so that one load ending doesn't hide another still running. Both
    // ways out lower it before emitting changed(), so listeners see the new count.
    ++m_loadsRunning;
    emit changed();
    try {
        LocalInventoryRepository repository(m_db);
        m_purchases = repository.getPurchases();
        m_transfers = repository.getTransfers();
        m_adjustments = repository.getAdjustments();
    } catch (...) {
        --m_loadsRunning;
        emit changed();
        // Passed on through the task to whoever awaits the load; firstInventoryLoad logs it.
        throw;
    }
    --m_loadsRunning;
    emit changed();
    co_return;
}

// Counts the purchase's lines, not its units: one product bought ten times over on a single line
// reads as 1.
QString InventoryProvider::purchaseDescription(const Purchase &purchase)
{
    return u"Compra registrada por "_s + AppFormat::money(purchase.total) + u" con "_s +
           QString::number(purchase.items.size()) + u" producto(s)."_s;
}

// The total is signed and an absent change counts as 0: changes of +5, -2 and none give 3 over 3
// products, while +5 and -5 cancel out to 0.
QString InventoryProvider::adjustmentDescription(const InventoryAdjustment &adjustment)
{
    double total = 0;
    for (const AdjustmentItem &item : adjustment.items)
        total += item.quantityChange.value_or(0);
    return u"Ajuste aplicado con variación total "_s + doubleToText(total) + u" en "_s +
           QString::number(adjustment.items.size()) + u" producto(s)."_s;
}

// The warehouses appear by their ids, as the transfer holds them. "edited" changes only the
// opening words.
QString InventoryProvider::transferDescription(const Transfer &transfer, const bool edited)
{
    return (edited ? u"Transferencia editada con "_s : u"Transferencia registrada con "_s) +
           doubleToText(transferUnits(transfer)) + u" unidad(es). Origen "_s +
           transfer.fromWarehouseId + u", destino "_s + transfer.toWarehouseId + u"."_s;
}

// Called inside the caller's writeTxn, so that the entry belongs to the same transaction as the
// operation it describes. "word" goes only into the entry's uid; what happened is told by the
// entity and the action.
void InventoryProvider::writeAudit(const QString &word, const AuditEntity entity,
                                   const AuditAction action, const QString &entityId,
                                   const QString &description, const QString &userUid,
                                   const QString &branchUid)
{
    AuditLog entry;
    entry.uid = AuditLog::nuevoUid(word);
    entry.createdAt = DateTime::now();
    entry.userId = userUid;
    entry.branchId = branchUid;
    entry.entity = entity;
    entry.action = action;
    entry.entityId = entityId;
    entry.description = description;
    entry.syncStatus = u"pendiente"_s;
    LocalAuditRepository(m_db).save(entry);
}

// Reads one list whole on the calling thread. Unlike the queued reload, a failure isn't caught
// here and reaches the caller, after the write has already been committed.
void InventoryProvider::reload(const Reload list)
{
    LocalInventoryRepository repository(m_db);
    switch (list) {
    case Reload::purchases:
        m_purchases = repository.getPurchases();
        break;
    case Reload::adjustments:
        m_adjustments = repository.getAdjustments();
        break;
    case Reload::transfers:
        m_transfers = repository.getTransfers();
        break;
    }
    emit changed();
}

// Refreshes a single purchase in place, which spares reading the whole list after each write.
void InventoryProvider::reloadPurchase(const QString &uid)
{
    auto query = ::purchases(m_db).query();
    const std::optional<Purchase> stored = PurchaseQueryFilter::uidEqualTo(query, uid).findFirst();
    if (stored) {
        // Matched by store id, the same key the list is ordered by. A cancelled purchase is
        // normally found here and replaced by its stored state.
        const auto held = std::find_if(m_purchases.begin(), m_purchases.end(),
                                       [&](const Purchase &p) { return p.id == stored->id; });
        if (held != m_purchases.end()) {
            *held = *stored;
        } else {
            // Store order is id order.
            const auto at =
                std::upper_bound(m_purchases.begin(), m_purchases.end(), stored->id,
                                 [](const qint64 id, const Purchase &p) { return id < p.id; });
            // The binary search needs the list sorted by id. With 3, 7 and 9 held, id 8 goes in
            // before 9; a new highest id goes to the end.
            m_purchases.insert(at, *stored);
        }
    }

    // Also emitted when the uid isn't in the store; the list is then left as it was.
    emit changed();
}

QCoro::Task<void> InventoryProvider::addPurchase(const Purchase purchase, const QString userUid,
                                                 const QString branchUid)
{
    {
        // While this mark is set, writtenElsewhere ignores changes to purchases. The inner block
        // ends it before the reload, and it is undone on an exception too. Nothing may be awaited
        // inside the block: another writer's change could arrive meanwhile and be ignored.
        const QScopedValueRollback<std::optional<Reload>> own(m_ownWrite, Reload::purchases);
        m_db.writeTxn([&] {
            LocalInventoryRepository(m_db).savePurchase(purchase);
            writeAudit(u"purchase"_s, AuditEntity::purchase, AuditAction::create, purchase.uid,
                       purchaseDescription(purchase), userUid, branchUid);
        });
    }
    reloadPurchase(purchase.uid);
    co_return;
}

// The uid and the reason are taken by value, as in the other writes, so the coroutine's frame owns
// them for as long as it lives.
QCoro::Task<void> InventoryProvider::cancelPurchase(const QString uid, const QString userUid,
                                                    const QString branchUid, const QString reason)
{
    {
        const QScopedValueRollback<std::optional<Reload>> own(m_ownWrite, Reload::purchases);
        const bool cancelled = m_db.writeTxn([&] {
            // A refusal by the repository skips the audit entry, so the log tells only of
            // cancellations that took place.
            if (!LocalInventoryRepository(m_db).cancelPurchase(uid, reason))
                return false;
            writeAudit(u"purchase-cancel"_s, AuditEntity::purchase, AuditAction::delete_, uid,
                       u"Compra cancelada: "_s + reason, userUid, branchUid);
            return true;
        });
        // Nothing was cancelled, so there is no reload and no changed(); the caller gets no sign
        // of it either.
        if (!cancelled)
            co_return;
    }
    reloadPurchase(uid);
}

// Follows addPurchase, except that the whole adjustment list is read again afterwards instead of
// one record.
QCoro::Task<void> InventoryProvider::addAdjustment(const InventoryAdjustment adjustment,
                                                   const QString userUid, const QString branchUid)
{
    {
        const QScopedValueRollback<std::optional<Reload>> own(m_ownWrite, Reload::adjustments);
        m_db.writeTxn([&] {
            LocalInventoryRepository(m_db).saveAdjustment(adjustment);
            writeAudit(u"adjustment"_s, AuditEntity::adjustment, AuditAction::create, adjustment.uid,
                       adjustmentDescription(adjustment), userUid, branchUid);
        });
    }
    reload(Reload::adjustments);
    co_return;
}

QCoro::Task<void> InventoryProvider::cancelAdjustment(const QString uid, const QString userUid,
                                                      const QString branchUid, const QString reason)
{
    {
        const QScopedValueRollback<std::optional<Reload>> own(m_ownWrite, Reload::adjustments);
        // The result of the lambda comes back through writeTxn and decides whether a reload is
        // needed.
        const bool cancelled = m_db.writeTxn([&] {
            if (!LocalInventoryRepository(m_db).cancelAdjustment(uid, reason))
                return false;
            writeAudit(u"adjustment-cancel"_s, AuditEntity::adjustment, AuditAction::delete_, uid,
                       u"Ajuste cancelado: "_s + reason, userUid, branchUid);
            return true;
        });
        if (!cancelled)
            co_return;
    }
    reload(Reload::adjustments);
}

// Answers nothing on success and the refusal's text when the repository turns the transfer down.
// Other exceptions are not turned into text; they reach the caller through the task.
QCoro::Task<std::optional<QString>> InventoryProvider::addTransfer(const Transfer transfer,
                                                                   const QString userUid,
                                                                   const QString branchUid)
{
    try {
        const QScopedValueRollback<std::optional<Reload>> own(m_ownWrite, Reload::transfers);
        m_db.writeTxn([&] {
            LocalInventoryRepository(m_db).saveTransfer(transfer);
            writeAudit(u"transfer"_s, AuditEntity::transfer, AuditAction::create, transfer.uid,
                       transferDescription(transfer, false), userUid, branchUid);
        });
    } catch (const InventoryOperationException &refusal) {
        // The own-write mark has been undone by now, since the try block was left. The list in
        // memory stands, so there is no reload.
        co_return refusal.message();
    }
    reload(Reload::transfers);
    co_return std::nullopt;
}

// Same contract as addTransfer: the text is a refusal, no value means it was written. The audit
// entry describes the transfer as it is after the edit.
QCoro::Task<std::optional<QString>> InventoryProvider::updateTransfer(const Transfer transfer,
                                                                      const QString userUid,
                                                                      const QString branchUid)
{
    try {
        const QScopedValueRollback<std::optional<Reload>> own(m_ownWrite, Reload::transfers);
        m_db.writeTxn([&] {
            LocalInventoryRepository(m_db).updateTransfer(transfer);
            writeAudit(u"transfer-edit"_s, AuditEntity::transfer, AuditAction::update, transfer.uid,
                       transferDescription(transfer, true), userUid, branchUid);
        });
    } catch (const InventoryOperationException &refusal) {
        co_return refusal.message();
    }
    reload(Reload::transfers);
    co_return std::nullopt;
}

// Has no text to answer with: an InventoryOperationException thrown here travels through the task,
// unlike in addTransfer and updateTransfer.
QCoro::Task<void> InventoryProvider::cancelTransfer(const QString uid, const QString userUid,
                                                    const QString branchUid, const QString reason)
{
    {
        const QScopedValueRollback<std::optional<Reload>> own(m_ownWrite, Reload::transfers);
        const bool cancelled = m_db.writeTxn([&] {
            if (!LocalInventoryRepository(m_db).cancelTransfer(uid, reason))
                return false;
            writeAudit(u"transfer-cancel"_s, AuditEntity::transfer, AuditAction::delete_, uid,
                       u"Transferencia cancelada: "_s + reason, userUid, branchUid);
            return true;
        });
        if (!cancelled)
            co_return;
    }
    reload(Reload::transfers);
}

// A failed read doesn't throw here: its text comes in the answer's error, and an unwanted one
// comes marked stale. Callers must look at both before using the rows.
QCoro::Task<KardexAnswer>
InventoryProvider::kardexPage(KardexQuery query, std::optional<KardexKey> after, const int limit,
                              const KardexReader::Part part, Wanted wanted)
{
    // The job holds its own share of the worker and its own copy of the question, never "this", so
    // it depends on no member of the provider while it runs.
    QFuture<std::shared_ptr<KardexAnswer>> reading =
        QtConcurrent::run(&m_pool, [worker = m_worker, query = std::move(query), after, limit, part,
                                    wanted = std::move(wanted)] {
            // Capturing by reference is fine here because kardexJob calls the read before it
            // returns. The search is resolved inside the read, since the worker's name index may
            // be touched only on the pool.
            return kardexJob(worker, wanted, [&](const KardexReader &reader, KardexAnswer &answer) {
                answer.rows = reader.page(resolved(*worker, query), after, limit, part);
            });
        });
    co_return co_await unboxed(std::move(reading));
}

// Asked with the same name list and search text as a page, it reuses the products that page
// already found, whichever of the two runs first.
QCoro::Task<KardexAnswer> InventoryProvider::kardexTotals(KardexQuery query, Wanted wanted)
{
    QFuture<std::shared_ptr<KardexAnswer>> reading = QtConcurrent::run(
        &m_pool, [worker = m_worker, query = std::move(query), wanted = std::move(wanted)] {
            return kardexJob(worker, wanted, [&](const KardexReader &reader, KardexAnswer &answer) {
                answer.totals = reader.totals(resolved(*worker, query));
            });
        });
    co_return co_await unboxed(std::move(reading));
}

// Puts the query to the given ids only and answers in rows, like a page, but with no key or limit.
// The ids are moved into the job, so the caller's vector may go.
QCoro::Task<KardexAnswer> InventoryProvider::kardexAmong(KardexQuery query, std::vector<qint64> ids,
                                                         Wanted wanted)
{
    QFuture<std::shared_ptr<KardexAnswer>> reading =
        QtConcurrent::run(&m_pool, [worker = m_worker, query = std::move(query),
                                    ids = std::move(ids), wanted = std::move(wanted)] {
            return kardexJob(worker, wanted, [&](const KardexReader &reader, KardexAnswer &answer) {
                answer.rows = reader.among(resolved(*worker, query), ids);
            });
        });
    co_return co_await unboxed(std::move(reading));
}
