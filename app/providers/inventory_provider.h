#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QThreadPool>

#include "app/models/audit_log.h"
#include "app/models/inventory_adjustment.h"
#include "app/models/purchase.h"
#include "app/models/stock_movement.h"
#include "app/models/transfer.h"
#include "app/repositories/kardex_reader.h"

struct InventoryWorker;

namespace store {
class Database;
struct CollectionChange;
} // namespace store

// One answer of the ledger's reader on the worker.
struct KardexAnswer
{
    std::vector<StockMovement> rows;
    std::optional<KardexTotals> totals;
    // Asked for by a question that was replaced before it ran: nothing was read.
    bool stale = false;
    QString error;
};

// Purchases, transfers and adjustments of the active company, the stock ledger read by pages,
// and the document operations: each stores its document with its stock effects and its audit
// entry in one write transaction (a kill never leaves a document nobody recorded), then reloads
// what it changed. One per company epoch.
//
// The ledger grows with the shop's history and is never held: the kardex reads its pages and
// totals through the store's indexes on the worker, with a connection of its own, and follows
// the store's announcements of the movements each commit wrote (ledgerWritten).
class InventoryProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InventoryProvider)

public:
    // Binds to `db` for its whole life and starts loadAll() (a failure is only logged).
    explicit InventoryProvider(store::Database &db, QObject *parent = nullptr);
    ~InventoryProvider() override;

    bool isLoading() const { return m_loadsRunning > 0; }
    const std::vector<Purchase> &purchases() const { return m_purchases; }
    const std::vector<Transfer> &transfers() const { return m_transfers; }
    const std::vector<InventoryAdjustment> &adjustments() const { return m_adjustments; }

    // A failed read ends the load (the lists read before it stay replaced) and reaches the
    // caller.
    QCoro::Task<void> loadAll();

    // The ledger on the worker, in its order (newest first). `wanted` is asked on the worker
    // before the read: false answers `stale` without reading (a newer question replaced it).
    // Failures are answered in `error`, never thrown.
    using Wanted = std::function<bool()>;
    QCoro::Task<KardexAnswer> kardexPage(KardexQuery query, std::optional<KardexKey> after,
                                         int limit, KardexReader::Part part, Wanted wanted = {});
    QCoro::Task<KardexAnswer> kardexTotals(KardexQuery query, Wanted wanted = {});
    // Those of `ids` the query shows, as stored now.
    QCoro::Task<KardexAnswer> kardexAmong(KardexQuery query, std::vector<qint64> ids,
                                          Wanted wanted = {});

    // Refusals (InventoryOperationException) and failures reach the caller; nothing of a
    // refused or failed operation is written.
    QCoro::Task<void> addPurchase(Purchase purchase, QString userUid, QString branchUid);
    QCoro::Task<void> addAdjustment(InventoryAdjustment adjustment, QString userUid,
                                    QString branchUid);
    // A missing or already cancelled document changes nothing and writes no audit entry.
    QCoro::Task<void> cancelPurchase(QString uid, QString userUid, QString branchUid,
                                     QString reason);
    QCoro::Task<void> cancelAdjustment(QString uid, QString userUid, QString branchUid,
                                       QString reason);
    QCoro::Task<void> cancelTransfer(QString uid, QString userUid, QString branchUid,
                                     QString reason);
    // None when stored; the refusal's message otherwise (nothing stored, nothing written).
    QCoro::Task<std::optional<QString>> addTransfer(Transfer transfer, QString userUid,
                                                    QString branchUid);
    QCoro::Task<std::optional<QString>> updateTransfer(Transfer transfer, QString userUid,
                                                       QString branchUid);

    // The audit sentences.
    static QString purchaseDescription(const Purchase &purchase);
    static QString adjustmentDescription(const InventoryAdjustment &adjustment);
    static QString transferDescription(const Transfer &transfer, bool edited);

signals:
    void changed();
    // A commit wrote these movements (or, `whole`, some it did not name).
    void ledgerWritten(const store::CollectionChange &change);
    // A commit wrote products: their stock may have changed.
    void stockWritten();

private:
    enum class Reload { purchases, adjustments, transfers };

    // Inside the caller's write transaction.
    void writeAudit(const QString &word, AuditEntity entity, AuditAction action,
                    const QString &entityId, const QString &description, const QString &userUid,
                    const QString &branchUid);
    // The document list read again; then listeners are told.
    void reload(Reload list);
    // After a write of one purchase: that purchase read again into the list (the rest is
    // unchanged), then listeners are told.
    void reloadPurchase(const QString &uid);
    // After documents written elsewhere (a pull): their lists read again, once per turn of the
    // event loop however many batches were committed.
    void writtenElsewhere(Reload list);

    store::Database &m_db;
    int m_loadsRunning = 0;
    std::vector<Purchase> m_purchases;
    // The list an operation here is writing: it reloads that list itself.
    std::optional<Reload> m_ownWrite;
    std::vector<Reload> m_reloadsQueued;
    std::vector<Transfer> m_transfers;
    std::vector<InventoryAdjustment> m_adjustments;
    // One thread: the ledger's reads run in the order they were asked for.
    QThreadPool m_pool;
    std::shared_ptr<InventoryWorker> m_worker;
};
