#include "app/providers/inventory_provider.h"

#include <algorithm>

#include <QPointer>
#include <QScopedValueRollback>

#include "app/models/purchase_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/repositories/audit_repository.h"
#include "app/repositories/inventory_operation_exception.h"
#include "app/repositories/inventory_repository.h"
#include "app/services/app_log.h"
#include "app/utils/app_format.h"
#include "platform/core/double_text.h"
#include "platform/store/database.h"

using namespace Qt::StringLiterals;

namespace {

// The constructor does not wait for its first load: a failure there is only logged.
QCoro::Task<void> firstInventoryLoad(QPointer<InventoryProvider> provider)
{
    try {
        QCoro::Task<void> load = provider->loadAll();
        co_await load;
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
}

double transferUnits(const Transfer &transfer)
{
    double total = 0;
    for (const TransferItem &item : transfer.items)
        total += item.quantity;
    return total;
}

} // namespace

InventoryProvider::InventoryProvider(store::Database &db, QObject *parent)
    : QObject(parent), m_db(db)
{
    const QString purchaseCollection = store::StoreAdapter<Purchase>::schema().name;
    connect(&db, &store::Database::collectionChanged, this,
            [this, purchaseCollection](const QString &collection) {
                if (collection == purchaseCollection && !m_ownPurchaseWrite)
                    purchasesWrittenElsewhere();
            });
    firstInventoryLoad(this);
}

void InventoryProvider::purchasesWrittenElsewhere()
{
    if (m_purchasesReloadQueued)
        return;
    m_purchasesReloadQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_purchasesReloadQueued = false;
            try {
                m_purchases = LocalInventoryRepository(m_db).getPurchases();
            } catch (...) {
                // The list stays as it was; the next write or load reads it again.
                AppLog::noAtrapadoActual();
                return;
            }
            emit changed();
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> InventoryProvider::loadAll()
{
    ++m_loadsRunning;
    emit changed();
    try {
        LocalInventoryRepository repository(m_db);
        m_purchases = repository.getPurchases();
        m_transfers = repository.getTransfers();
        m_adjustments = repository.getAdjustments();
        m_movements = repository.getStockMovements();
    } catch (...) {
        --m_loadsRunning;
        emit changed();
        throw;
    }
    --m_loadsRunning;
    emit changed();
    co_return;
}

QString InventoryProvider::purchaseDescription(const Purchase &purchase)
{
    return u"Compra registrada por "_s + AppFormat::money(purchase.total) + u" con "_s +
           QString::number(purchase.items.size()) + u" producto(s)."_s;
}

QString InventoryProvider::adjustmentDescription(const InventoryAdjustment &adjustment)
{
    double total = 0;
    for (const AdjustmentItem &item : adjustment.items)
        total += item.quantityChange.value_or(0);
    return u"Ajuste aplicado con variación total "_s + doubleToText(total) + u" en "_s +
           QString::number(adjustment.items.size()) + u" producto(s)."_s;
}

QString InventoryProvider::transferDescription(const Transfer &transfer, const bool edited)
{
    return (edited ? u"Transferencia editada con "_s : u"Transferencia registrada con "_s) +
           doubleToText(transferUnits(transfer)) + u" unidad(es). Origen "_s +
           transfer.fromWarehouseId + u", destino "_s + transfer.toWarehouseId + u"."_s;
}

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
    m_movements = repository.getStockMovements();
    emit changed();
}

void InventoryProvider::reloadPurchase(const QString &uid)
{
    auto query = ::purchases(m_db).query();
    const std::optional<Purchase> stored = PurchaseQueryFilter::uidEqualTo(query, uid).findFirst();
    if (stored) {
        const auto held = std::find_if(m_purchases.begin(), m_purchases.end(),
                                       [&](const Purchase &p) { return p.id == stored->id; });
        if (held != m_purchases.end()) {
            *held = *stored;
        } else {
            // Store order is id order.
            const auto at =
                std::upper_bound(m_purchases.begin(), m_purchases.end(), stored->id,
                                 [](const qint64 id, const Purchase &p) { return id < p.id; });
            m_purchases.insert(at, *stored);
        }
    }

    // The ledger's order: newest first, ties in id order.
    const auto before = [](const StockMovement &a, const StockMovement &b) {
        if (!a.date.isAtSameMomentAs(b.date))
            return b.date.isBefore(a.date);
        return a.id < b.id;
    };
    auto movements = ::stockMovements(m_db).query();
    std::vector<StockMovement> touched =
        StockMovementQueryWhere::referenceIdEqualTo(movements, uid).findAll();
    std::erase_if(m_movements, [&](const StockMovement &m) { return m.referenceId == uid; });
    for (StockMovement &movement : touched) {
        const auto at = std::upper_bound(m_movements.begin(), m_movements.end(), movement, before);
        m_movements.insert(at, std::move(movement));
    }
    emit changed();
}

QCoro::Task<void> InventoryProvider::addPurchase(const Purchase purchase, const QString userUid,
                                                 const QString branchUid)
{
    {
        const QScopedValueRollback<bool> own(m_ownPurchaseWrite, true);
        m_db.writeTxn([&] {
            LocalInventoryRepository(m_db).savePurchase(purchase);
            writeAudit(u"purchase"_s, AuditEntity::purchase, AuditAction::create, purchase.uid,
                       purchaseDescription(purchase), userUid, branchUid);
        });
    }
    reloadPurchase(purchase.uid);
    co_return;
}

QCoro::Task<void> InventoryProvider::cancelPurchase(const QString uid, const QString userUid,
                                                    const QString branchUid, const QString reason)
{
    {
        const QScopedValueRollback<bool> own(m_ownPurchaseWrite, true);
        const bool cancelled = m_db.writeTxn([&] {
            if (!LocalInventoryRepository(m_db).cancelPurchase(uid, reason))
                return false;
            writeAudit(u"purchase-cancel"_s, AuditEntity::purchase, AuditAction::delete_, uid,
                       u"Compra cancelada: "_s + reason, userUid, branchUid);
            return true;
        });
        if (!cancelled)
            co_return;
    }
    reloadPurchase(uid);
}

QCoro::Task<void> InventoryProvider::addAdjustment(const InventoryAdjustment adjustment,
                                                   const QString userUid, const QString branchUid)
{
    m_db.writeTxn([&] {
        LocalInventoryRepository(m_db).saveAdjustment(adjustment);
        writeAudit(u"adjustment"_s, AuditEntity::adjustment, AuditAction::create, adjustment.uid,
                   adjustmentDescription(adjustment), userUid, branchUid);
    });
    reload(Reload::adjustments);
    co_return;
}

QCoro::Task<void> InventoryProvider::cancelAdjustment(const QString uid, const QString userUid,
                                                      const QString branchUid, const QString reason)
{
    const bool cancelled = m_db.writeTxn([&] {
        if (!LocalInventoryRepository(m_db).cancelAdjustment(uid, reason))
            return false;
        writeAudit(u"adjustment-cancel"_s, AuditEntity::adjustment, AuditAction::delete_, uid,
                   u"Ajuste cancelado: "_s + reason, userUid, branchUid);
        return true;
    });
    if (!cancelled)
        co_return;
    reload(Reload::adjustments);
}

QCoro::Task<std::optional<QString>> InventoryProvider::addTransfer(const Transfer transfer,
                                                                   const QString userUid,
                                                                   const QString branchUid)
{
    try {
        m_db.writeTxn([&] {
            LocalInventoryRepository(m_db).saveTransfer(transfer);
            writeAudit(u"transfer"_s, AuditEntity::transfer, AuditAction::create, transfer.uid,
                       transferDescription(transfer, false), userUid, branchUid);
        });
    } catch (const InventoryOperationException &refusal) {
        co_return refusal.message();
    }
    reload(Reload::transfers);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> InventoryProvider::updateTransfer(const Transfer transfer,
                                                                      const QString userUid,
                                                                      const QString branchUid)
{
    try {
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

QCoro::Task<void> InventoryProvider::cancelTransfer(const QString uid, const QString userUid,
                                                    const QString branchUid, const QString reason)
{
    const bool cancelled = m_db.writeTxn([&] {
        if (!LocalInventoryRepository(m_db).cancelTransfer(uid, reason))
            return false;
        writeAudit(u"transfer-cancel"_s, AuditEntity::transfer, AuditAction::delete_, uid,
                   u"Transferencia cancelada: "_s + reason, userUid, branchUid);
        return true;
    });
    if (!cancelled)
        co_return;
    reload(Reload::transfers);
}
