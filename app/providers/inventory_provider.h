#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>

#include "app/models/audit_log.h"
#include "app/models/inventory_adjustment.h"
#include "app/models/purchase.h"
#include "app/models/stock_movement.h"
#include "app/models/transfer.h"

namespace store {
class Database;
}

// Purchases, transfers, adjustments and the stock ledger of the active company, and the
// document operations: each stores its document with its stock effects and its audit entry in
// one write transaction (a kill never leaves a document nobody recorded), then reloads what it
// changed. One per company epoch.
class InventoryProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InventoryProvider)

public:
    // Binds to `db` for its whole life and starts loadAll() (a failure is only logged).
    explicit InventoryProvider(store::Database &db, QObject *parent = nullptr);

    bool isLoading() const { return m_loadsRunning > 0; }
    const std::vector<Purchase> &purchases() const { return m_purchases; }
    const std::vector<Transfer> &transfers() const { return m_transfers; }
    const std::vector<InventoryAdjustment> &adjustments() const { return m_adjustments; }
    // Newest first.
    const std::vector<StockMovement> &stockMovements() const { return m_movements; }

    // A failed read ends the load (the lists read before it stay replaced) and reaches the
    // caller.
    QCoro::Task<void> loadAll();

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

private:
    enum class Reload { purchases, adjustments, transfers };

    // Inside the caller's write transaction.
    void writeAudit(const QString &word, AuditEntity entity, AuditAction action,
                    const QString &entityId, const QString &description, const QString &userUid,
                    const QString &branchUid);
    // The document list, then the ledger; then listeners are told.
    void reload(Reload list);
    // After a write of one purchase: that purchase and its movements read again into the
    // lists (the rest is unchanged), then listeners are told.
    void reloadPurchase(const QString &uid);
    // After purchases written elsewhere (a pull): the list read again, once per turn of the
    // event loop however many batches were committed.
    void purchasesWrittenElsewhere();

    store::Database &m_db;
    int m_loadsRunning = 0;
    std::vector<Purchase> m_purchases;
    bool m_ownPurchaseWrite = false;
    bool m_purchasesReloadQueued = false;
    std::vector<Transfer> m_transfers;
    std::vector<InventoryAdjustment> m_adjustments;
    std::vector<StockMovement> m_movements;
};
