/*
 * Checks transfers between two warehouses and applies or reverses their stock. _transferEffects is
 * the centre: it turns a transfer, by its effective state, into signed changes per line and
 * warehouse, and both the cancellation check and _applyTransferStock work from that list. The
 * availability checks reduce the transfer to quantities that a warehouse must hold and pass them
 * to ensureStockHeld. They only read, so they have to run before the stock is applied.
 */
#include "app/repositories/inventory_repo/transfer_stock_effects.h"

#include <algorithm>
#include <map>

#include "app/repositories/inventory_operation_exception.h"
#include "app/repositories/inventory_repo/stock_change.h"
#include "app/repositories/stock_rules.h"
#include "platform/core/double_text.h"
#include "platform/core/fixed_decimal.h"

using namespace Qt::StringLiterals;

namespace {

// Received but never sent: counted at the destination only.
bool isUnsentReceivedLine(const TransferItem &line)
{
    // A line with 0 sent and 3 received qualifies; one with 0 sent and 0 or nothing received does
    // not, and validation refuses it.
    return line.quantity == 0 && line.receivedQuantity && *line.receivedQuantity > 0;
}

} // namespace

void TransferStockEffects::_validateTransferItems(const Transfer &transfer) const
{
    if (transfer.items.empty())
        throw InventoryOperationException(u"La transferencia no tiene artículos."_s);
    // _applyTransferStock tells origin from destination by comparing warehouse ids, so with equal
    // ids both halves would be recorded as outgoing.
    if (transfer.fromWarehouseId == transfer.toWarehouseId)
        throw InventoryOperationException(
            u"El almacén de origen y destino deben ser diferentes."_s);
    for (const TransferItem &line : transfer.items) {
        if (!line.productId || line.productId->isEmpty())
            throw InventoryOperationException(
                u"La transferencia contiene un artículo sin producto."_s);
        const bool unsentReceived = isUnsentReceivedLine(line);
        // Written as `!(quantity > 0)` so that NaN is refused too; `quantity <= 0` would let it
        // through.
        if (!(line.quantity > 0) && !unsentReceived)
            throw InventoryOperationException(
                u"La cantidad de transferencia debe ser mayor a cero."_s);
        const std::optional<Product> product = m_lots._findProductByAnyId(*line.productId);
        if (!product)
            throw InventoryOperationException(u"No se encontró un producto en la transferencia."_s);
        // Such a line needs an existing product but no lot code or expiry date.
        if (unsentReceived)
            continue;
        if (product->trackLots && (!line.lotCode || line.lotCode->trimmed().isEmpty()))
            throw InventoryOperationException(u"El producto "_s + product->name +
                                              u" requiere un lote en la transferencia."_s);
        if (product->trackExpiry && !line.expirationDate)
            throw InventoryOperationException(u"El producto "_s + product->name +
                                              u" requiere fecha de caducidad."_s);
    }
}

void TransferStockEffects::_ensureTransferStockAvailable(const Transfer &transfer) const
{
    ensureStockHeld(transfer.fromWarehouseId, transfer.items, u"origen"_s, true);
}

// Does nothing for a transfer that is not received. Otherwise the lines are summed per product,
// because each one alone could fit in the origin while together they do not.
void TransferStockEffects::_ensureReceiptStockAvailable(const Transfer &transfer) const
{
    if (!transfer.isReceived())
        return;
    // Per product, what the receipt takes from the origin; checked only where it takes more
    // than was sent (within it, the transit already took the units).
    std::vector<TransferItem> taken;
    // Runs parallel to `taken`: the same index means the same product, so both grow together.
    std::vector<bool> beyond;
    for (const TransferItem &line : transfer.items) {
        const double received = line.receivedQuantity.value_or(0);
        std::size_t at = 0;
        while (at < taken.size() && taken[at].productId != line.productId)
            ++at;
        if (at == taken.size()) {
            taken.push_back(line);
            taken.back().quantity = 0;
            beyond.push_back(false);
        }
        // Sent 10 and received 12 adds 12; a second line of the same product with 5 sent and 3
        // received adds 5. The origin must then hold 17, and the first line alone marks the
        // product for checking.
        taken[at].quantity += std::max(line.quantity, received);
        beyond[at] = beyond[at] || received > line.quantity;
    }
    std::vector<TransferItem> checked;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        if (beyond[i])
            checked.push_back(taken[i]);
    }
    // Each entry is a copy of the product's first line with a summed quantity that may cover
    // several lots, so the single lot it names is not compared.
    ensureStockHeld(transfer.fromWarehouseId, checked, u"origen"_s, false);
}

void TransferStockEffects::_ensureCancellationStockAvailable(const Transfer &transfer) const
{
    // Per product, what the reversal takes back from the destination.
    std::vector<TransferItem> taken;
    for (const Effect &effect : _transferEffects(transfer)) {
        // Only units that the transfer added to the destination have to be there for the reversal.
        // A transfer in transit has none, so nothing here stops its cancellation.
        if (effect.warehouseId != transfer.toWarehouseId || !(effect.quantity > 0))
            continue;
        std::size_t at = 0;
        while (at < taken.size() && taken[at].productId != effect.line->productId)
            ++at;
        if (at == taken.size()) {
            taken.push_back(*effect.line);
            taken.back().quantity = 0;
        }
        taken[at].quantity += effect.quantity;
    }
    ensureStockHeld(transfer.toWarehouseId, taken, u"destino"_s, false);
}

void TransferStockEffects::ensureStockHeld(const QString &warehouseId,
                                           const std::vector<TransferItem> &lines,
                                           const QString &where, const bool lots) const
{
    for (const TransferItem &line : lines) {
        // Lines without a resolvable product are passed over here just as in _applyTransferStock,
        // which would not move them either.
        if (!line.productId)
            continue;
        const std::optional<Product> product = m_lots._findProductByAnyId(*line.productId);
        if (!product)
            continue;
        const double available = product->getStockForWarehouse(warehouseId);
        if (available < line.quantity)
            throw InventoryOperationException(u"Stock insuficiente para "_s + product->name +
                                              u" en almacén "_s + where + u". Disponible: "_s +
                                              toStringAsFixed(available, 2) + u"."_s);
        if (!product->trackLots || !lots)
            continue;
        const QString code = InventoryLots::_normalizedLotCode(line.lotCode);
        const std::optional<DateTime> expiry =
            InventoryLots::lineExpiry(*product, line.expirationDate);
        // By expiry day, as the lot identity: a line expiry with a time of day still finds the lot.
        double lotTotal = 0;
        // Several entries can share warehouse, code and expiry day, so they are added up: entries
        // of 4 and 3 cover a line of 7 but not one of 8.
        for (const ProductLot &lot : product->lots) {
            if (lot.warehouseId == warehouseId &&
                stockrules::normalizedLotCode(lot.lotCode) == code &&
                stockrules::sameExpiryDay(lot.expirationDate, expiry))
                lotTotal = stockrules::stockQuantity(lotTotal + lot.quantity);
        }
        if (lotTotal < line.quantity)
            throw InventoryOperationException(u"Stock insuficiente en lote "_s + code +
                                              u" para "_s + product->name + u". Disponible: "_s +
                                              doubleToText(lotTotal) + u"."_s);
    }
}

// The effects hold pointers into `transfer.items`, so the transfer must outlive the list and its
// items must not be changed meanwhile.
std::vector<TransferStockEffects::Effect>
TransferStockEffects::_transferEffects(const Transfer &transfer)
{
    const QString state = transfer.effectiveState();
    std::vector<Effect> effects;
    if (state == u"cancelado"_s || state == u"borrador"_s)
        return effects;
    for (const TransferItem &line : transfer.items) {
        if (state == u"en_transito"_s) {
            effects.push_back({&line, transfer.fromWarehouseId, -line.quantity});
        } else if (state == u"recibido"_s || state == u"recibido_parcial"_s ||
                   state == u"con_diferencias"_s) {
            const double received = line.receivedQuantity.value_or(0);
            // The origin gives up the larger figure. Sent 10 and received 8 gives -10 and +8,
            // leaving 2 units in neither warehouse; sent 10 and received 12 gives -12 and +12;
            // sent 0 and received 3 gives -3 and +3.
            effects.push_back(
                {&line, transfer.fromWarehouseId, -std::max(line.quantity, received)});
            // A missing received quantity gives a change of 0 here, which _applyTransferStock
            // drops without a ledger line.
            effects.push_back({&line, transfer.toWarehouseId, received});
        } else {
            effects.push_back({&line, transfer.fromWarehouseId, -line.quantity});
            effects.push_back({&line, transfer.toWarehouseId, line.quantity});
        }
    }
    return effects;
}

// Works in two passes: the first only reads lot costs, the second writes the changes. A reversal
// needs the transfer in the state in which it was applied, since the effects follow from that
// state.
void TransferStockEffects::_applyTransferStock(const DateTime &date,
                                               const QString &destinationReason,
                                               const QString &originReason, const bool reverse,
                                               const Transfer &transfer)
{
    const std::vector<Effect> effects = _transferEffects(transfer);
    // Each line's lot cost, read before this call changes anything: the units keep what they
    // cost wherever they go, also when the lot they leave empties and disappears.
    std::map<const TransferItem *, double> costs;
    for (const Effect &effect : effects) {
        // Both halves of a line point to the same item, so the cost is found once and shared by
        // origin and destination.
        if (costs.contains(effect.line) || !effect.line->productId)
            continue;
        const std::optional<Product> product = m_lots._findProductByAnyId(*effect.line->productId);
        if (!product || !product->trackLots)
            continue;
        const std::optional<DateTime> expiry =
            InventoryLots::lineExpiry(*product, effect.line->expirationDate);
        const QString code = InventoryLots::lineLotCode(effect.line->lotCode);
        double cost = 0;
        // The origin is asked first and the destination next, which helps a reversal when the lot
        // has already gone from the origin but still exists at the destination. knownLotUnitCost
        // is the last resort.
        for (const QString &warehouse : {transfer.fromWarehouseId, transfer.toWarehouseId}) {
            if (!(cost > 0))
                cost = InventoryLots::_resolveLotUnitCost(expiry, code, *product, warehouse);
        }
        if (!(cost > 0))
            cost = m_lots.knownLotUnitCost(expiry, code, *product);
        costs[effect.line] = cost;
    }
    for (const Effect &effect : effects) {
        const double quantity = reverse ? -effect.quantity : effect.quantity;
        if (quantity == 0 || !effect.line->productId)
            continue;
        // The product has to be read again for every effect: the two halves of a line change the
        // same record, and a copy from before the first half would overwrite its balance.
        std::optional<Product> product = m_lots._findProductByAnyId(*effect.line->productId);
        if (!product)
            continue;
        const bool atOrigin = effect.warehouseId == transfer.fromWarehouseId;
        std::optional<std::vector<ProductLot>> lots;
        if (product->trackLots) {
            const std::optional<DateTime> expiry =
                InventoryLots::lineExpiry(*product, effect.line->expirationDate);
            const QString code = InventoryLots::lineLotCode(effect.line->lotCode);
            lots = InventoryLots::_applyLotDelta(expiry, code, *product, effect.warehouseId,
                                                 quantity, costs[effect.line]);
        }
        // The type follows the warehouse and not the sign, so reversing a transfer of 10 records
        // transferOut with +10 and transferIn with -10.
        writeStockChange(m_db, std::move(*product), effect.warehouseId, quantity, std::move(lots),
                         {.productId = *effect.line->productId,
                          .type = atOrigin ? MovementType::transferOut : MovementType::transferIn,
                          .referenceId = transfer.uid,
                          .reason = atOrigin ? originReason : destinationReason,
                          .date = date});
    }
}
