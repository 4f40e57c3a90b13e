/*
 * Saves, edits, cancels and lists purchases, adjustments and transfers, keeping each document and
 * its stock effect in one write transaction. Saving validates first, then puts the document and
 * applies its stock. Cancelling looks the document up by uid, stores a cancelled copy marked for
 * synchronisation and applies the original in reverse. Editing a transfer combines both: it undoes
 * the stored version and then applies the new one.
 */
#include "app/repositories/inventory_repository.h"

#include "app/models/inventory_adjustment_schema.h"
#include "app/models/purchase_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/models/transfer_schema.h"
#include "app/repositories/inventory_operation_exception.h"
#include "app/repositories/inventory_repo/inventory_stock_effects.h"
#include "app/repositories/inventory_repo/transfer_stock_effects.h"
#include "platform/store/database.h"

using namespace Qt::StringLiterals;

namespace {

// A cancellation has to reach the server like any other change: a document that was already
// synchronised would otherwise keep "sincronizado" and its cancellation would never be sent.
const QString kPending = u"pendiente"_s;

} // namespace

LocalInventoryRepository::LocalInventoryRepository(store::Database &db) : m_db(db) {}

void LocalInventoryRepository::savePurchase(const Purchase &purchase)
{
    InventoryStockEffects effects(m_db);
    // Runs before the transaction opens, so a refused purchase leaves neither a document nor a
    // movement behind.
    effects._validatePurchaseItems(purchase);
    m_db.writeTxn([&] {
        // The store is given a modifiable copy, so the caller's purchase stays as it was passed.
        Purchase stored = purchase;
        purchases(m_db).put(stored);
        effects._applyPurchaseStock(purchase.date, u"Compra: "_s + purchase.uid, purchase, false);
    });
}

// Returns false when the uid is unknown or the purchase is already cancelled. The second case
// keeps a repeated call from taking the units out twice.
bool LocalInventoryRepository::cancelPurchase(const QString &uid, const QString &reason)
{
    return m_db.writeTxn([&] {
        auto query = purchases(m_db).query();
        const std::optional<Purchase> purchase =
            PurchaseQueryFilter::uidEqualTo(query, uid).findFirst();
        if (!purchase || purchase->status == TransactionStatus::cancelled)
            return false;
        Purchase cancelled =
            purchase->copyWith({.status = TransactionStatus::cancelled, .motivoCancelacion = reason});
        cancelled.syncStatus = kPending;
        purchases(m_db).put(cancelled);
        // Dated now, not with the purchase's date, so the ledger shows when the units were taken
        // back.
        InventoryStockEffects(m_db)._applyPurchaseStock(
            DateTime::now(), u"Cancelación de Compra: "_s + uid, *purchase, true);
        return true;
    });
}

std::vector<Purchase> LocalInventoryRepository::getPurchases()
{
    return purchases(m_db).query().findAll();
}

std::vector<StockMovement> LocalInventoryRepository::getStockMovements()
{
    auto query = stockMovements(m_db).query();
    // Newest first.
    return StockMovementQuerySortBy::sortByDateDesc(query).findAll();
}

void LocalInventoryRepository::saveAdjustment(const InventoryAdjustment &adjustment)
{
    InventoryStockEffects effects(m_db);
    effects._validateAdjustmentItems(adjustment);
    m_db.writeTxn([&] {
        InventoryAdjustment stored = adjustment;
        inventoryAdjustments(m_db).put(stored);
        // The typed reason passes through adjustmentMovementReason here; a cancellation builds its
        // own text with a fixed beginning and does not need it.
        effects._applyAdjustmentStock(
            adjustment, adjustment.date,
            InventoryStockEffects::adjustmentMovementReason(adjustment.reason), false);
    });
}

// As with purchases, false means that nothing was found or that it was already cancelled, and in
// both cases nothing is written.
bool LocalInventoryRepository::cancelAdjustment(const QString &uid, const QString &reason)
{
    return m_db.writeTxn([&] {
        auto query = inventoryAdjustments(m_db).query();
        const std::optional<InventoryAdjustment> adjustment =
            InventoryAdjustmentQueryFilter::uidEqualTo(query, uid).findFirst();
        if (!adjustment || adjustment->status == TransactionStatus::cancelled)
            return false;
        InventoryAdjustment cancelled = adjustment->copyWith({.status = TransactionStatus::cancelled,
                                                              .syncStatus = kPending,
                                                              .motivoCancelacion = reason});
        inventoryAdjustments(m_db).put(cancelled);
        // Gets the adjustment as it was read, whose items hold the changes to be undone, and not
        // the cancelled copy.
        InventoryStockEffects(m_db)._applyAdjustmentStock(
            *adjustment, DateTime::now(), u"Cancelación de Ajuste: "_s + uid, true);
        return true;
    });
}

std::vector<InventoryAdjustment> LocalInventoryRepository::getAdjustments()
{
    return inventoryAdjustments(m_db).query().findAll();
}

void LocalInventoryRepository::saveTransfer(const Transfer &transfer)
{
    TransferStockEffects effects(m_db);
    effects._validateTransferItems(transfer);
    const QString state = transfer.effectiveState();
    // In these two states the origin gives up exactly the quantity sent, which is what this check
    // compares. A draft moves no stock, so it can be saved without any being available.
    if (state == u"activo"_s || state == u"en_transito"_s)
        effects._ensureTransferStockAvailable(transfer);
    m_db.writeTxn([&] {
        Transfer stored = transfer;
        transfers(m_db).put(stored);
        effects._applyTransferStock(transfer.date, u"Transferencia entrada: "_s + transfer.uid,
                                    u"Transferencia salida: "_s + transfer.uid, false, transfer);
    });
}

// Replaces a stored transfer in a fixed order: undo the old stock, delete the old movements, check
// the new version, store it, apply it. The checks throw after the reversal has been written, so
// this relies on the transaction being undone when the lambda throws.
void LocalInventoryRepository::updateTransfer(const Transfer &transfer)
{
    TransferStockEffects effects(m_db);
    effects._validateTransferItems(transfer);
    m_db.writeTxn([&] {
        auto query = transfers(m_db).query();
        const std::optional<Transfer> stored =
            TransferQueryFilter::uidEqualTo(query, transfer.uid).findFirst();
        if (!stored)
            throw InventoryOperationException(u"No se encontró la transferencia a editar."_s);
        const QString storedState = stored->effectiveState();
        if (storedState == u"cancelado"_s)
            throw InventoryOperationException(u"No se puede editar una transferencia cancelada."_s);

        // Must come before the availability checks so that they see the units returned. If the
        // origin keeps 3 after an active transfer of 10, the reversal brings it to 13, and an edit
        // to 12 passes and leaves 1.
        effects._applyTransferStock(DateTime::now(), u"Reversión entrada por edición: "_s + transfer.uid,
                                    u"Reversión salida por edición: "_s + transfer.uid, true,
                                    *stored);
        // Also removes the movements that the reversal has just written, since they carry the same
        // reference and types. Only the lines of the edited version remain in the ledger.
        for (const MovementType type : {MovementType::transferIn, MovementType::transferOut}) {
            auto movements = stockMovements(m_db).query();
            StockMovementQueryFilter::referenceIdEqualTo(movements, transfer.uid);
            StockMovementQueryFilter::typeEqualTo(movements, type);
            movements.deleteAll();
        }

        // The status that comes in is overwritten with active, so cancelling is left to
        // cancelTransfer.
        Transfer updated = transfer.copyWith({.status = TransactionStatus::active});
        const QString state = updated.effectiveState();
        // A draft had taken nothing from the origin, so when it goes into transit its units leave
        // for the first time and must be available.
        if (state == u"activo"_s || (state == u"en_transito"_s && storedState == u"borrador"_s))
            effects._ensureTransferStockAvailable(updated);
        effects._ensureReceiptStockAvailable(updated);
        transfers(m_db).put(updated);
        effects._applyTransferStock(updated.date,
                                    u"Transferencia editada entrada: "_s + updated.uid,
                                    u"Transferencia editada salida: "_s + updated.uid, false,
                                    updated);
    });
}

// Refused (InventoryOperationException) when the destination no longer holds what the
// reversal takes back from it.
bool LocalInventoryRepository::cancelTransfer(const QString &uid, const QString &reason)
{
    return m_db.writeTxn([&] {
        auto query = transfers(m_db).query();
        const std::optional<Transfer> transfer =
            TransferQueryFilter::uidEqualTo(query, uid).findFirst();
        if (!transfer || transfer->status == TransactionStatus::cancelled)
            return false;
        // Checked before the first write, while the destination still shows the units that the
        // reversal will take back.
        TransferStockEffects(m_db)._ensureCancellationStockAvailable(*transfer);
        Transfer cancelled = transfer->copyWith({.status = TransactionStatus::cancelled,
                                                 .syncStatus = kPending,
                                                 .motivoCancelacion = reason});
        transfers(m_db).put(cancelled);
        // The transfer as read is passed because a cancelled state yields no effects, and the
        // stock would stay where it is. Cancelling a draft changes only the document.
        TransferStockEffects(m_db)._applyTransferStock(
            DateTime::now(), u"Cancelación transferencia entrada: "_s + uid,
            u"Cancelación transferencia salida: "_s + uid, true, *transfer);
        return true;
    });
}

std::vector<Transfer> LocalInventoryRepository::getTransfers()
{
    return transfers(m_db).query().findAll();
}
