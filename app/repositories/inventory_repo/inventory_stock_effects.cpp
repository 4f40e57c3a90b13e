/*
 * Checks purchases and stock adjustments and turns them into stock changes. The two validating
 * methods only read, and they throw at the first bad figure, so they have to run before the
 * applying methods, which skip unresolved products instead of refusing them. Each applied line
 * follows the same path: look the product up again, choose the sign of the quantity, work out the
 * new lots when the product tracks them, and hand everything to writeStockChange. Cancelling uses
 * that same path with the sign turned round.
 */
#include "app/repositories/inventory_repo/inventory_stock_effects.h"

#include <cmath>

#include <QStringList>

#include "app/repositories/inventory_operation_exception.h"
#include "app/repositories/inventory_repo/stock_change.h"
#include "platform/core/finite_total.h"

using namespace Qt::StringLiterals;

namespace {

const QString kPurchaseTooLarge = u"El total de la compra es demasiado grande."_s;

bool blank(const std::optional<QString> &text)
{
    // A code that is absent, empty or only spaces counts as no lot code, so "  " does not satisfy
    // a product that tracks lots.
    return !text || text->trimmed().isEmpty();
}

} // namespace

void InventoryStockEffects::_validatePurchaseItems(const Purchase &purchase) const
{
    m_lots._ensurePurchaseWarehouseExists(purchase.warehouseId);
    if (purchase.items.empty())
        throw InventoryOperationException(u"La compra no tiene artículos."_s);
    QStringList missing;
    FiniteTotal total;
    for (const PurchaseItem &line : purchase.items) {
        if (!line.productId || line.productId->isEmpty()) {
            missing.append(u"sin_id"_s);
            continue;
        }
        const std::optional<Product> product = m_lots._findProductByAnyId(*line.productId);
        if (!product) {
            missing.append(*line.productId);
            continue;
        }
        // Never a purchase of nothing, a negative purchase or one of an unreadable quantity.
        if (!std::isfinite(line.quantity) || line.quantity <= 0)
            throw InventoryOperationException(u"La cantidad de "_s + product->name +
                                              u" debe ser mayor a cero."_s);
        // A cost of 0 is accepted, so goods received free of charge can be entered; a negative,
        // infinite or NaN cost is refused.
        if (!std::isfinite(line.unitCost) || line.unitCost < 0)
            throw InventoryOperationException(u"El costo de "_s + product->name +
                                              u" no puede ser negativo."_s);
        // Each figure may be finite while their product is not (1e308 units at $10).
        const std::optional<double> amount = finiteProduct(line.quantity, line.unitCost);
        if (!amount)
            throw InventoryOperationException(u"El importe de "_s + product->name +
                                              u" es demasiado grande."_s);
        // Amounts that are finite one by one can still overflow when summed, as 1e308 + 1e308
        // does, so the running total is checked at every line.
        if (!total.add(*amount))
            throw InventoryOperationException(kPurchaseTooLarge);
        if (product->trackLots && blank(line.lotCode))
            throw InventoryOperationException(u"El producto "_s + product->name +
                                              u" requiere un lote en la compra."_s);
        if (product->trackExpiry && !line.expirationDate)
            throw InventoryOperationException(u"El producto "_s + product->name +
                                              u" requiere fecha de caducidad."_s);
    }
    // Reached only when every line that did resolve passed its own checks. A line without an id
    // appears in the list as "sin_id".
    if (!missing.isEmpty())
        throw InventoryOperationException(u"No se encontraron productos en la compra: "_s +
                                          missing.join(u", "_s) + u"."_s);
    // The document carries its own total, separate from the sum built above, so it needs its own
    // check for infinity and NaN.
    if (!std::isfinite(purchase.total))
        throw InventoryOperationException(kPurchaseTooLarge);
}

// Writes one stock change per line. With `reverse` the quantities are negated and the rest of the
// path stays the same, so a cancellation must be given the items that were originally applied.
void InventoryStockEffects::_applyPurchaseStock(const DateTime &date, const QString &reason,
                                                const Purchase &purchase, const bool reverse)
{
    for (const PurchaseItem &line : purchase.items) {
        if (!line.productId)
            continue;
        std::optional<Product> product = m_lots._findProductByAnyId(*line.productId);
        // A product that no longer resolves is passed over without an error, so the remaining
        // lines of the purchase can still be applied or cancelled.
        if (!product)
            continue;
        // A line of 5 units adds 5 when the purchase is saved and -5 when it is cancelled.
        const double quantity = reverse ? -line.quantity : line.quantity;
        // Left empty for a product that does not track lots, which makes writeStockChange keep the
        // product's lots as they are.
        std::optional<std::vector<ProductLot>> lots;
        if (product->trackLots)
            lots = InventoryLots::_applyLotDelta(
                InventoryLots::lineExpiry(*product, line.expirationDate),
                InventoryLots::lineLotCode(line.lotCode), *product, purchase.warehouseId, quantity,
                line.unitCost);
        // The lots must be worked out before this call, because the product is moved into it; the
        // movement takes its id from the line and reads nothing from the moved product.
        writeStockChange(m_db, std::move(*product), purchase.warehouseId, quantity, std::move(lots),
                         {.productId = *line.productId,
                          .type = MovementType::purchase,
                          .referenceId = purchase.uid,
                          .reason = reason,
                          .date = date});
    }
}

// Stops at the first bad line, unlike the purchase check, which gathers unknown products.
void InventoryStockEffects::_validateAdjustmentItems(const InventoryAdjustment &adjustment) const
{
    if (adjustment.items.empty())
        throw InventoryOperationException(u"El ajuste no tiene artículos."_s);
    for (const AdjustmentItem &line : adjustment.items) {
        if (!line.productId || line.productId->isEmpty())
            throw InventoryOperationException(u"El ajuste contiene un producto inválido."_s);
        const std::optional<Product> product = m_lots._findProductByAnyId(*line.productId);
        if (!product)
            throw InventoryOperationException(u"No se encontró un producto en el ajuste."_s);
        // The change may be negative, zero or absent, since an adjustment can lower stock as well
        // as raise it; only infinity and NaN are refused.
        if (line.quantityChange && !std::isfinite(*line.quantityChange))
            throw InventoryOperationException(u"La cantidad de "_s + product->name +
                                              u" no es válida."_s);
        if (product->trackLots && blank(line.lotCode))
            throw InventoryOperationException(u"El producto "_s + product->name +
                                              u" requiere un lote en el ajuste."_s);
        if (product->trackExpiry && !line.expirationDate)
            throw InventoryOperationException(u"El producto "_s + product->name +
                                              u" requiere fecha de caducidad."_s);
    }
}

void InventoryStockEffects::_applyAdjustmentStock(const InventoryAdjustment &adjustment,
                                                  const DateTime &date, const QString &reason,
                                                  const bool reverse)
{
    for (const AdjustmentItem &line : adjustment.items) {
        if (!line.productId)
            continue;
        std::optional<Product> product = m_lots._findProductByAnyId(*line.productId);
        if (!product)
            continue;
        // An absent change counts as 0. The line is still written, so the ledger gets a movement
        // of 0 units with the unchanged balance.
        const double change = line.quantityChange.value_or(0);
        // Cancelling an adjustment of -3 gives +3, which is the case where units return to a lot.
        const double quantity = reverse ? -change : change;
        std::optional<std::vector<ProductLot>> lots;
        if (product->trackLots) {
            const std::optional<DateTime> expiry =
                InventoryLots::lineExpiry(*product, line.expirationDate);
            const QString code = InventoryLots::lineLotCode(line.lotCode);
            // No cost is read from the adjustment line, so it is looked up from the lot in this
            // warehouse. The test `!(cost > 0)` below treats zero, negative and NaN alike as
            // unknown.
            double cost =
                InventoryLots::_resolveLotUnitCost(expiry, code, *product, adjustment.warehouseId);
            // Units a cancellation puts back into a lot that emptied come back at its cost.
            if (reverse && quantity > 0 && !(cost > 0))
                cost = m_lots.knownLotUnitCost(expiry, code, *product);
            lots = InventoryLots::_applyLotDelta(expiry, code, *product, adjustment.warehouseId,
                                                 quantity, cost);
        }
        writeStockChange(m_db, std::move(*product), adjustment.warehouseId, quantity,
                         std::move(lots),
                         {.productId = *line.productId,
                          .type = MovementType::adjustment,
                          .referenceId = adjustment.uid,
                          .reason = reason,
                          .date = date});
    }
}

QString InventoryStockEffects::adjustmentMovementReason(const QString &reason)
{
    // Saving an adjustment and writing the ledger lines of a pulled one both go through here, so
    // the same adjustment gets the same reason text by either route.
    if (reason.startsWith(StockMovement::kSaleReturnReasonPrefix))
        return u"Ajuste: "_s + reason;
    return reason;
}
