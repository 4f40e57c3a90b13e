/*
 * Finds products and works out lot changes and lot costs for stock documents. Lot codes and expiry
 * dates are normalised through stockrules before they are compared, so two spellings of one lot
 * lead to the same entry. The lot methods take a product by const reference and return a new list
 * or a cost; nothing here writes to the database, so the caller must store the result.
 */
#include "app/repositories/inventory_repo/inventory_lots.h"

#include <algorithm>

#include <QRegularExpression>

#include "app/models/product_schema.h"
#include "app/models/purchase_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/repositories/inventory_operation_exception.h"
#include "app/repositories/stock_rules.h"
#include "platform/store/database.h"

using namespace Qt::StringLiterals;

namespace {

// The caller must pass `code` and `day` already normalised, because only the lot's own code is
// normalised here.
bool sameLot(const ProductLot &lot, const QString &warehouseId, const QString &code,
             const std::optional<DateTime> &day)
{
    return lot.warehouseId == warehouseId && stockrules::normalizedLotCode(lot.lotCode) == code &&
           stockrules::sameExpiryDay(lot.expirationDate, day);
}

} // namespace

// The uid is tried first, so a product whose uid is made of digits wins over another whose store
// id is the same number.
std::optional<Product> InventoryLots::_findProductByAnyId(const QString &id) const
{
    auto query = products(m_db).query();
    if (std::optional<Product> byUid = ProductQueryFilter::uidEqualTo(query, id).findFirst())
        return byUid;
    static const QRegularExpression integer(u"^[+-]?[0-9]+$"_s);
    if (!integer.match(id).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 storeId = id.toLongLong(&ok);
    // The pattern does not limit the length: 9223372036854775808 matches it but does not fit a
    // qint64, and counts as not found.
    if (!ok)
        return std::nullopt;
    return products(m_db).get(storeId);
}

QString InventoryLots::_normalizedLotCode(const std::optional<QString> &code)
{
    return stockrules::normalizedLotCode(code);
}

// Works on a copy of the product's lots, so a throw leaves the product as it was. For a lot
// holding 10, a quantity of -4 leaves 6, -10 removes the entry and -12 throws.
std::vector<ProductLot> InventoryLots::_applyLotDelta(const std::optional<DateTime> &expiry,
                                                      const std::optional<QString> &lotCode,
                                                      const Product &product,
                                                      const QString &warehouseId,
                                                      const double quantity, const double unitCost)
{
    const QString code = _normalizedLotCode(lotCode);
    const std::optional<DateTime> day = stockrules::expiryDay(expiry);
    std::vector<ProductLot> lots = product.lots;
    const auto match = std::find_if(lots.begin(), lots.end(), [&](const ProductLot &lot) {
        return sameLot(lot, warehouseId, code, day);
    });
    if (match == lots.end()) {
        // Units can only be taken from an existing lot; creating one here would start it with
        // negative stock.
        if (quantity < 0)
            throw InventoryOperationException(u"No existe el lote "_s + code +
                                              u" para revertir movimiento."_s);
        lots.push_back(ProductLot{.warehouseId = warehouseId,
                                  .lotCode = code,
                                  .quantity = quantity,
                                  .unitCost = unitCost,
                                  .receivedAt = DateTime::now(),
                                  .expirationDate = day});
        return lots;
    }
    // The sum goes through stockQuantity before the tests, so the comparisons with 0 see the same
    // value that is stored.
    const double updated = stockrules::stockQuantity(match->quantity + quantity);
    if (updated < 0)
        throw InventoryOperationException(u"Stock insuficiente en lote "_s + code +
                                          u" para completar la operación."_s);
    if (updated == 0) {
        lots.erase(match);
        return lots;
    }
    match->quantity = updated;
    // A positive cost replaces the lot's cost for all its units, with no averaging: 10 units at 2
    // plus 5 at 3 become 15 at 3. A cost of 0 keeps the earlier one.
    if (unitCost > 0)
        match->unitCost = unitCost;
    return lots;
}

// An answer of 0 can also come from a matching lot whose stored cost is 0, so it does not prove
// that the lot is missing.
double InventoryLots::_resolveLotUnitCost(const std::optional<DateTime> &expiry,
                                          const std::optional<QString> &lotCode,
                                          const Product &product, const QString &warehouseId)
{
    const QString code = _normalizedLotCode(lotCode);
    const std::optional<DateTime> day = stockrules::expiryDay(expiry);
    for (const ProductLot &lot : product.lots) {
        if (sameLot(lot, warehouseId, code, day))
            return lot.unitCost;
    }
    return 0;
}

double InventoryLots::knownLotUnitCost(const std::optional<DateTime> &expiry,
                                       const std::optional<QString> &lotCode,
                                       const Product &product) const
{
    const QString code = _normalizedLotCode(lotCode);
    const std::optional<DateTime> day = stockrules::expiryDay(expiry);
    for (const ProductLot &lot : product.lots) {
        // The warehouse is left out of the match on purpose, and a lot without a positive cost is
        // passed over so that a later lot or a purchase can still give one.
        if (lot.unitCost > 0 && stockrules::normalizedLotCode(lot.lotCode) == code &&
            stockrules::sameExpiryDay(lot.expirationDate, day))
            return lot.unitCost;
    }
    const QString storeId = QString::number(product.id);
    const std::vector<Purchase> bought = purchases(m_db).query().findAll();
    // Walks purchases and their lines backwards, so the one stored last wins, whatever its
    // document date. Cancelled purchases do not count as a source of cost.
    for (auto purchase = bought.rbegin(); purchase != bought.rend(); ++purchase) {
        if (purchase->status == TransactionStatus::cancelled)
            continue;
        for (auto line = purchase->items.rbegin(); line != purchase->items.rend(); ++line) {
            // A line may name the product by uid or by store id written as text, so both are
            // accepted. Its code and expiry pass through lineLotCode and lineExpiry first: a line
            // with no code matches the lot "LEGACY".
            if (line->unitCost > 0 && line->productId &&
                (*line->productId == product.uid || *line->productId == storeId) &&
                _normalizedLotCode(lineLotCode(line->lotCode)) == code &&
                stockrules::sameExpiryDay(
                    stockrules::expiryDay(lineExpiry(product, line->expirationDate)), day))
                return line->unitCost;
        }
    }
    return 0;
}

void InventoryLots::_ensurePurchaseWarehouseExists(const QString &warehouseId) const
{
    auto query = warehouses(m_db).query();
    if (!WarehouseQueryFilter::uidEqualTo(query, warehouseId).findFirst())
        throw InventoryOperationException(u"El almacén seleccionado no existe o fue eliminado."_s);
}

QString InventoryLots::lineLotCode(const std::optional<QString> &lotCode)
{
    // Only an absent code becomes "LEGACY"; an empty text is passed on as it is.
    return lotCode ? *lotCode : u"LEGACY"_s;
}

std::optional<DateTime> InventoryLots::lineExpiry(const Product &product,
                                                  const std::optional<DateTime> &expiry)
{
    // For a product that does not track expiry the date is dropped, so lines that differ only in
    // date fall into one lot.
    return product.trackExpiry ? expiry : std::nullopt;
}
