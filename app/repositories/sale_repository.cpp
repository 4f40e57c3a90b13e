/*
 * Stores sales and keeps product balances, lots and the movement ledger in step with them, using
 * one write transaction per changing operation. saveSale numbers the sale, takes the stock and
 * records which lots it used; cancelSale and returnSaleItems put units back through _giveBack, and
 * deleteSaleReturn reverses a return through _takeBack. Returned quantities are recomputed from
 * the movements that carry the sale's uid, so a return must leave its movement. _giveBack and
 * _takeBack open no transaction of their own and must run inside the caller's.
 */
#include "app/repositories/sale_repository.h"

#include <algorithm>
#include <cmath>

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/product_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/repositories/sale_repo/sale_lots.h"
#include "app/repositories/sale_repo/sale_return_cancellation.h"
#include "app/repositories/stock_rules.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "platform/store/local_store_error.h"
#include "platform/store/lookup_index.h"

using namespace Qt::StringLiterals;

namespace {

// Register id given to a sale when no cash cut matches. An incoming sale that carries it is
// treated like one without a register and resolved again.
const QString kNoRegister = u"SIN_CAJA"_s;
// The values passed to maxIndexed must follow this order: register first, then branch.
const QStringList kSerialKeys{u"registerId"_s, u"branchId"_s};
const QString kSerial = u"serialNumber"_s;

bool isPositiveFinite(const double value)
{
    return std::isfinite(value) && value > 0;
}

// A rental's stock is handled by the rental itself: its sale took none, so it gives none back.
bool isRentalSale(const Sale &sale)
{
    return sale.rentaUid && !sale.rentaUid->isEmpty();
}

std::optional<Product> productByUid(store::Database &db, const QString &uid)
{
    auto query = products(db).query();
    return ProductQueryFilter::uidEqualTo(query, uid).findFirst();
}

// The sale's own movements, its returns and its cancellation all carry its uid as reference, so
// callers have to filter for the kind they need.
std::vector<StockMovement> movementsOfSale(store::Database &db, const QString &saleUid)
{
    auto query = stockMovements(db).query();
    return StockMovementQueryWhere::referenceIdEqualTo(query, saleUid).findAll();
}

} // namespace

LocalSaleRepository::LocalSaleRepository(store::Database &db, const Preferences &preferences)
    : m_db(db), m_preferences(preferences)
{
    // The serial follows the highest one stored for the branch and register, kept by the store
    // and never lowered: a sale deleted by a synchronisation never frees its folio.
    store::ensureMaxIndex(m_db, store::StoreAdapter<Sale>::schema(), kSerialKeys, kSerial);
}

bool LocalSaleRepository::_isSaleWithoutStockAllowed() const
{
    return m_preferences.getBool(u"enterprise_allow_sale_without_stock"_s).value_or(true);
}

std::optional<Sale> LocalSaleRepository::storedSale(store::Database &db, const QString &uid)
{
    auto query = sales(db).query();
    return SaleQueryFilter::uidEqualTo(query, uid).findFirst();
}

std::optional<Sale> LocalSaleRepository::_storedSale(const QString &uid)
{
    return storedSale(m_db, uid);
}

// Keeps ASCII letters and digits in upper case and cuts to the last six, so suc-00012a becomes
// 00012A. Different ids can share a token; the serial is counted on the full ids, not on tokens.
QString LocalSaleRepository::_sanitizeToken(const QString &id)
{
    QString token;
    for (const QChar c : id) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            token.append(c.toUpper());
    }
    if (token.isEmpty())
        return u"NA"_s;
    return token.size() > 6 ? token.right(6) : token;
}

// Picks the branch's most recently opened cash cut among those opened before the sale's date and
// passing the default status filter. A sale dated earlier than all of them gets the no-register
// id.
QString LocalSaleRepository::_resolveRegisterForSale(const QString &branchId, const DateTime &date)
{
    auto query = cashCuts(m_db).query();
    CashCutQueryFilter::branchIdEqualTo(query, branchId);
    CashCutQueryFilter::statusEqualTo(query);
    CashCutQueryFilter::openedAtLessThan(query, date);
    CashCutQuerySortBy::sortByOpenedAtDesc(query);
    const std::optional<CashCut> cut = query.findFirst();
    return cut ? cut->registerId : kNoRegister;
}

// The register is settled first because both the serial and the cash cut lookup depend on it. The
// highest serial is read here but only raised when the sale is stored, so this must run in the
// same write transaction as that put; otherwise two sales could take the same number.
Sale LocalSaleRepository::_buildSaleWithConsecutiveFolio(const Sale &sale)
{
    QString registerId = sale.registerId;
    if (registerId.isEmpty() || registerId == kNoRegister)
        registerId = _resolveRegisterForSale(sale.branchId, sale.date);

    const qint64 serial = store::maxIndexed(m_db, store::StoreAdapter<Sale>::schema(), kSerialKeys,
                                            kSerial, {registerId, sale.branchId}) +
                          1;

    // Padding never shortens: serial 42 becomes 000042, while 1234567 keeps its seven digits.
    const QString folio = _sanitizeToken(sale.branchId) + u'-' + _sanitizeToken(registerId) + u'-' +
                          QString::number(serial).rightJustified(6, u'0');

    // A cash cut already set on the sale is kept. Otherwise the one found for the resolved
    // register is used, and with none the sale is stored without a cut.
    std::optional<QString> corteUid = sale.corteUid;
    if (!corteUid) {
        auto query = cashCuts(m_db).query();
        CashCutQueryFilter::registerIdEqualTo(query, registerId);
        CashCutQueryFilter::statusEqualTo(query);
        if (const std::optional<CashCut> cut = query.findFirst())
            corteUid = cut->uid;
    }

    Sale out = sale.copyWith({.registerId = registerId, .serialNumber = serial, .folio = folio});
    out.corteUid = corteUid;
    return out;
}

// The branch's default warehouse wins, returned as stored without looking it up; failing that, the
// first warehouse found for the branch. An unknown branch or one with neither gives nullopt, which
// the callers turn into an error.
std::optional<QString> LocalSaleRepository::_resolveWarehouseForBranch(const QString &branchId)
{
    auto branchQuery = branchs(m_db).query();
    const std::optional<Branch> branch =
        BranchQueryFilter::uidEqualTo(branchQuery, branchId).findFirst();
    if (!branch)
        return std::nullopt;
    // A blank default names no warehouse: stock must never move in a warehouse called "".
    if (branch->defaultWarehouseId && !branch->defaultWarehouseId->trimmed().isEmpty())
        return branch->defaultWarehouseId;
    auto warehouseQuery = warehouses(m_db).query();
    const std::optional<Warehouse> warehouse =
        WarehouseQueryFilter::branchIdEqualTo(warehouseQuery, branch->uid).findFirst();
    if (!warehouse)
        return std::nullopt;
    return warehouse->uid;
}

// Lines are checked and applied one by one, so a bad third line throws when the first two may
// already have written their product and movement; the surrounding transaction has to undo them.
// Use the returned sale in place of the argument: it carries the serial, folio and lot
// allocations.
Sale LocalSaleRepository::saveSale(const Sale &sale)
{
    const bool withoutStockAllowed = _isSaleWithoutStockAllowed();
    return m_db.writeTxn([&]() -> Sale {
        // A retried checkout must not take the stock a second time.
        if (std::optional<Sale> stored = _storedSale(sale.uid))
            return *stored;

        Sale numbered = _buildSaleWithConsecutiveFolio(sale);
        const std::optional<QString> warehouse = _resolveWarehouseForBranch(numbered.branchId);
        if (!warehouse)
            throw LocalStoreError(u"No se encontró almacén para la sucursal "_s +
                                  numbered.branchId);
        const bool rental = isRentalSale(numbered);

        std::vector<CartItem> lines;
        lines.reserve(numbered.items.size());
        for (const CartItem &line : numbered.items) {
            if (!line.productId || line.productId->isEmpty())
                throw LocalStoreError(u"Hay productos inválidos en el carrito."_s);
            if (!isPositiveFinite(line.quantity) || !isPositiveFinite(line.factorConversion))
                throw LocalStoreError(u"Hay productos con cantidad inválida en el carrito."_s);
            const QString productUid = *line.productId;
            // Read afresh for each line: when a product appears twice, the second line must see
            // the balance and lots the first one left.
            std::optional<Product> product = productByUid(m_db, productUid);
            if (!product)
                throw LocalStoreError(u"No se encontró el producto "_s + productUid +
                                      u" para completar la venta."_s);
            // A rental's articles come back, and a service is never stocked: no stock moves.
            if (rental || product->isService()) {
                lines.push_back(line);
                continue;
            }

            const double balance = product->getStockForWarehouse(*warehouse);
            const double base = stockrules::stockQuantity(line.quantity * line.factorConversion);
            // The preference lifts only this check. A product with lot tracking still needs enough
            // units in its lots, because consumeLotsForSale throws on a shortfall.
            if (!withoutStockAllowed && base > balance)
                throw LocalStoreError(u"Stock insuficiente para "_s + product->name + u"."_s);
            const double balanceAfter = stockrules::stockQuantity(balance - base);
            product->stockBalances =
                stockrules::withBalance(product->stockBalances, *warehouse, balanceAfter);

            std::vector<CartItemLotAllocation> allocations;
            if (product->trackLots) {
                SaleLots::LotConsumeResult consumed =
                    SaleLots::consumeLotsForSale(*product, *warehouse, base);
                product->lots = std::move(consumed.remainingLots);
                allocations = std::move(consumed.allocations);
            }
            products(m_db).put(*product);
            lines.push_back(line.copyWith({.lotAllocations = std::move(allocations)}));

            // The quantity is negative since units leave. Marked as synchronised and without a
            // return uid, the movement does not look like a return waiting to be sent.
            StockMovement movement({.productId = productUid,
                                    .warehouseId = *warehouse,
                                    .type = MovementType::sale,
                                    .quantity = -base,
                                    .balanceAfter = balanceAfter,
                                    .referenceId = numbered.uid,
                                    .reason = u"Venta: "_s + numbered.folio,
                                    .date = numbered.date,
                                    .returnUid = std::nullopt,
                                    .returnSynced = true});
            stockMovements(m_db).put(movement);
        }

        Sale stored = numbered.copyWith({.items = std::move(lines)});
        sales(m_db).put(stored);
        return stored;
    });
}

std::vector<Sale> LocalSaleRepository::getSales()
{
    auto query = sales(m_db).query();
    return SaleQuerySortBy::sortByDateDesc(query).findAll();
}

std::vector<Sale> LocalSaleRepository::getLatestSales(const int limit)
{
    auto query = sales(m_db).query();
    return SaleQuerySortBy::sortByDateDesc(query).limit(limit).findAll();
}

std::optional<Sale> LocalSaleRepository::getSaleById(const QString &uid)
{
    return _storedSale(uid);
}

// The query filters by customer alone; credit and status are tested in memory. It sets no date
// order either, hence the sort, newest first.
std::vector<Sale> LocalSaleRepository::getCreditSalesForCustomer(const QString &customerUid)
{
    auto query = sales(m_db).query();
    query.indexEqualTo(u"customerId", customerUid);
    std::vector<Sale> credit;
    for (Sale &sale : query.findAll()) {
        if (sale.creditDetails && sale.status == TransactionStatus::active)
            credit.push_back(std::move(sale));
    }
    std::stable_sort(credit.begin(), credit.end(),
                     [](const Sale &a, const Sale &b) { return a.date.isAfter(b.date); });
    return credit;
}

// Adds the units to the balance, restores the lots, saves the product and writes the movement, all
// for one product. alreadyReturned does not change the amount; it tells which part of the sale's
// allocations went back earlier, so the units land in the lots that follow. The sale passed must
// be the stored one, as its lines hold those allocations.
void LocalSaleRepository::_giveBack(const Sale &sale, Product product, const QString &warehouseId,
                                    const double quantity, const double alreadyReturned,
                                    const QString &reason, const bool returnSynced)
{
    // A service's return is kept in the ledger (it counts what was returned) but puts nothing
    // on a shelf.
    const double balanceAfter = stockrules::stockQuantity(
        product.getStockForWarehouse(warehouseId) + (product.isService() ? 0 : quantity));
    if (!product.isService())
        product.stockBalances =
            stockrules::withBalance(product.stockBalances, warehouseId, balanceAfter);
    if (product.trackLots) {
        const std::vector<CartItemLotAllocation> allocations =
            SaleLots::allocationsForProductFromSale(product.uid, sale, warehouseId);
        product.lots = SaleLots::restoreLots(
            SaleLots::takeAllocationsForQuantity(allocations, quantity, alreadyReturned), product);
    }
    products(m_db).put(product);

    // The sale's uid as reference is what lets later returns count this movement. For a service
    // the quantity is recorded although the balance does not move.
    StockMovement movement({.productId = product.uid,
                            .warehouseId = warehouseId,
                            .type = MovementType::adjustment,
                            .quantity = quantity,
                            .balanceAfter = balanceAfter,
                            .referenceId = sale.uid,
                            .reason = reason,
                            .date = DateTime::now(),
                            .returnUid = std::nullopt,
                            .returnSynced = returnSynced});
    stockMovements(m_db).put(movement);
}

// A missing or no longer active sale is left alone without an error, so cancelling twice cannot
// give the stock back twice.
void LocalSaleRepository::cancelSale(const QString &saleUid, const QString &reason)
{
    m_db.writeTxn([&] {
        const std::optional<Sale> sale = _storedSale(saleUid);
        if (!sale || sale->status != TransactionStatus::active)
            return;
        // When it happened decides which turn keeps the sale and which one gave the refund.
        Sale cancelled = sale->copyWith({.status = TransactionStatus::cancelled,
                                         .syncStatus = u"pendiente"_s,
                                         .motivoCancelacion = reason,
                                         .canceladaEn = DateTime::now()});
        // The sale is marked before the rental test, so a rental is cancelled too and only its
        // stock step is left out.
        sales(m_db).put(cancelled);
        if (isRentalSale(*sale))
            return;

        const std::optional<QString> warehouse = _resolveWarehouseForBranch(sale->branchId);
        if (!warehouse)
            throw LocalStoreError(u"No se encontró almacén para la sucursal "_s + sale->branchId);
        const ProductQuantities returned =
            SaleLots::buildReturnedQuantitiesMapFromMovements(movementsOfSale(m_db, sale->uid));
        const ProductQuantities sold = SaleLots::buildSoldQuantitiesMap(*sale);
        for (const auto &[productUid, soldQuantity] : sold) {
            const double alreadyReturned = returned.value(productUid);
            // Part of the sale may have come back already: with 10 sold and 4 returned, 6 go back,
            // into the lots after those first 4 units.
            const double quantity = stockrules::stockQuantity(soldQuantity - alreadyReturned);
            if (!(quantity > 0))
                continue;
            // A product no longer stored is skipped and the cancellation still finishes;
            // returnSaleItems throws in the same case.
            std::optional<Product> product = productByUid(m_db, productUid);
            // The sale took no stock of a service.
            if (!product || product->isService())
                continue;
            _giveBack(*sale, std::move(*product), *warehouse, quantity, alreadyReturned,
                      u"Cancelación de Venta: "_s + sale->uid, true);
        }
    });
}

// Quantities are all checked against the sale before the first write. The sale itself keeps its
// status and lines; what came back is known only from the movements _giveBack writes.
void LocalSaleRepository::returnSaleItems(const QString &saleUid,
                                          const ProductQuantities &quantities)
{
    if (quantities.isEmpty())
        return;
    m_db.writeTxn([&] {
        const std::optional<Sale> sale = _storedSale(saleUid);
        if (!sale)
            throw LocalStoreError(u"No se encontró la venta para devolver artículos."_s);
        if (sale->status != TransactionStatus::active)
            throw LocalStoreError(
                u"No se pueden devolver artículos de una venta cancelada o ya devuelta."_s);
        // Saving a rental took no stock; a return would add units that never left.
        if (isRentalSale(*sale))
            throw LocalStoreError(u"No se pueden devolver artículos de una venta de renta."_s);

        const std::optional<QString> warehouse = _resolveWarehouseForBranch(sale->branchId);
        if (!warehouse)
            throw LocalStoreError(u"No se encontró almacén para la sucursal "_s + sale->branchId);
        const ProductQuantities sold = SaleLots::buildSoldQuantitiesMap(*sale);
        const ProductQuantities returned =
            SaleLots::buildReturnedQuantitiesMapFromMovements(movementsOfSale(m_db, sale->uid));

        ProductQuantities kept;
        for (const auto &[productUid, quantity] : quantities) {
            // Unusable entries are dropped in silence, but a request left with no valid entry is
            // an error, unlike an empty request, which does nothing.
            if (!productUid.isEmpty() && isPositiveFinite(quantity))
                kept.set(productUid, quantity);
        }
        if (kept.isEmpty())
            throw LocalStoreError(u"Selecciona al menos una cantidad válida para devolver."_s);

        for (const auto &[productUid, quantity] : kept) {
            if (!sold.contains(productUid) || !(sold.value(productUid) > 0))
                throw LocalStoreError(u"Hay artículos que no pertenecen a la venta original."_s);
            // With 10 sold and 4 returned, asking for 7 fails because 6 remain.
            if (quantity >
                stockrules::stockQuantity(sold.value(productUid) - returned.value(productUid)))
                throw LocalStoreError(u"La cantidad de devolución excede lo disponible."_s);
        }

        const QString reason =
            u"Devolución de Venta: "_s + (sale->folio.isEmpty() ? sale->uid : sale->folio);
        for (const auto &[productUid, quantity] : kept) {
            std::optional<Product> product = productByUid(m_db, productUid);
            if (!product)
                throw LocalStoreError(u"No se encontró el producto "_s + productUid +
                                      u" para devolver."_s);
            // The returned map was read before this loop and stays right, because each pass writes
            // a movement of another product. False marks that movement as not synchronised, which
            // is how saleReturnMovements finds it.
            _giveBack(*sale, std::move(*product), *warehouse, quantity, returned.value(productUid),
                      reason, false);
        }
    });
}

ProductQuantities LocalSaleRepository::getReturnedQuantitiesBySale(const QString &saleUid)
{
    return SaleLots::buildReturnedQuantitiesMapFromMovements(movementsOfSale(m_db, saleUid));
}

// One query fetches the movements of all the sales, which are then grouped by sale. A sale without
// returns has no entry in the result, so callers must treat a missing key as nothing returned.
QHash<QString, ProductQuantities>
LocalSaleRepository::getReturnedQuantitiesBySales(const QStringList &saleUids)
{
    QHash<QString, std::vector<StockMovement>> bySale;
    if (saleUids.isEmpty())
        return {};
    auto query = stockMovements(m_db).query();
    for (StockMovement &movement : query.anyOf(u"referenceId", saleUids).findAll())
        bySale[movement.referenceId].push_back(std::move(movement));
    QHash<QString, ProductQuantities> out;
    for (auto it = bySale.cbegin(); it != bySale.cend(); ++it) {
        ProductQuantities returned = SaleLots::buildReturnedQuantitiesMapFromMovements(it.value());
        if (!returned.isEmpty())
            out.insert(it.key(), std::move(returned));
    }
    return out;
}

std::vector<StockMovement> LocalSaleRepository::getSaleReturnMovements()
{
    return saleReturnMovements(m_db);
}

std::vector<StockMovement> LocalSaleRepository::saleReturnMovements(store::Database &db)
{
    // A return not pushed yet is unsynchronised; a pushed or pulled one has a return uid. Both
    // are indexed, so the ledger's other movements are never read.
    auto query = stockMovements(db).query();
    // The group keeps the alternatives together; without it the type, reason and quantity filters
    // below would not apply to all three. A null flag counts as not synchronised.
    query.group([](store::Query<StockMovement> &g) {
        g.equalTo(u"returnSynced", false)
            .or_()
            .isNull(u"returnSynced")
            .or_()
            .greaterThan(u"returnUid", QString());
    });
    StockMovementQueryFilter::typeEqualTo(query, MovementType::adjustment);
    StockMovementQueryFilter::reasonStartsWith(query);
    StockMovementQueryFilter::quantityGreaterThan(query);
    return query.findAll();
}

// Reverses the stock part of _giveBack for one movement and leaves the movement itself to the
// caller. A product that is gone or is a service has no stock to correct. The full quantity leaves
// the balance even if the lots hold less.
void LocalSaleRepository::_takeBack(const StockMovement &movement)
{
    std::optional<Product> product = productByUid(m_db, movement.productId);
    if (!product)
        return;
    if (product->isService())
        return;
    const double quantity = movement.quantity;
    product->stockBalances = stockrules::withBalance(
        product->stockBalances, movement.warehouseId,
        stockrules::stockQuantity(product->getStockForWarehouse(movement.warehouseId) - quantity));
    if (product->trackLots) {
        // Returns put units back in the order the sale took them: this one restored the slice
        // after what the returns written before it had given back.
        std::vector<CartItemLotAllocation> restored;
        // If the sale is no longer stored, restored stays empty and takeBackLots draws on any lot
        // of the warehouse, as after the catch below.
        if (const std::optional<Sale> sale = _storedSale(movement.referenceId)) {
            std::vector<StockMovement> earlier = movementsOfSale(m_db, sale->uid);
            // Only returns of this product written earlier matter, and ids stand for writing
            // order. If the sale took 5 from A and 5 from B, and an earlier return gave back 3, a
            // return of 4 had put 2 in A and 2 in B, so those are the lots to take from first.
            std::erase_if(earlier, [&movement](const StockMovement &m) {
                return m.id >= movement.id || m.productId != movement.productId;
            });
            const double before = SaleLots::buildReturnedQuantitiesMapFromMovements(earlier).value(
                movement.productId);
            try {
                restored = SaleLots::takeAllocationsForQuantity(
                    SaleLots::allocationsForProductFromSale(movement.productId, *sale,
                                                            movement.warehouseId),
                    quantity, before);
            } catch (const LocalStoreError &) {
                // The sale no longer tells where the units went: any lot of the warehouse.
                restored.clear();
            }
        }
        product->lots = SaleReturnCancellation::takeBackLots(*product, movement.warehouseId,
                                                             restored, quantity);
    }
    products(m_db).put(*product);
}

// Removes every movement under the return uid, but corrects stock only for those that were returns
// made on this device; the rest leave the balance as it is.
void LocalSaleRepository::deleteSaleReturn(const QString &returnUid)
{
    m_db.writeTxn([&] {
        auto query = stockMovements(m_db).query();
        const std::vector<StockMovement> movements =
            StockMovementQueryWhere::returnUidEqualTo(query, returnUid).findAll();
        auto ledger = stockMovements(m_db);
        // One at a time: each take-back sees the returns still standing after the ones before.
        for (const StockMovement &movement : movements) {
            if (movement.type == MovementType::adjustment && movement.quantity > 0 &&
                movement.reason.startsWith(StockMovement::kSaleReturnReasonPrefix) &&
                SaleReturnCancellation::movedLocalStock(movement))
                _takeBack(movement);
            // Removed after its take-back and before the next one, so the following pass no longer
            // counts these units as returned.
            ledger.remove(movement.id);
        }
    });
}
