#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "app/models/product.h"
#include "platform/core/date_time.h"

namespace store {
class Database;
}

// Product look-up and the lot helpers of the stock documents (purchases, adjustments,
// transfers). A lot is known by its warehouse, normalised code and expiry day, on both sides
// of every comparison.
class InventoryLots final
{
public:
    explicit InventoryLots(store::Database &db) : m_db(db) {}

    // By uid (exact), else by store id when the text is a decimal integer.
    std::optional<Product> _findProductByAnyId(const QString &id) const;

    static QString _normalizedLotCode(const std::optional<QString> &code);

    // The product's lots with `quantity` (signed) added to the lot, which is created when
    // missing and removed when it reaches 0. InventoryOperationException when a lot to take from
    // is missing or holds too little.
    static std::vector<ProductLot> _applyLotDelta(const std::optional<DateTime> &expiry,
                                                  const std::optional<QString> &lotCode,
                                                  const Product &product,
                                                  const QString &warehouseId, double quantity,
                                                  double unitCost);

    // The unit cost of the matching lot; 0 when none matches.
    static double _resolveLotUnitCost(const std::optional<DateTime> &expiry,
                                      const std::optional<QString> &lotCode, const Product &product,
                                      const QString &warehouseId);

    // What the units of a lot cost when neither end of a move holds its entry any more (a lot
    // sent whole is in no warehouse while in transit): the same lot in any warehouse, else the
    // last purchase that brought it in; 0 when nothing tells.
    double knownLotUnitCost(const std::optional<DateTime> &expiry,
                            const std::optional<QString> &lotCode, const Product &product) const;

    void _ensurePurchaseWarehouseExists(const QString &warehouseId) const;

    // A document line's lot code and expiry as the lot helpers take them.
    static QString lineLotCode(const std::optional<QString> &lotCode);
    static std::optional<DateTime> lineExpiry(const Product &product,
                                              const std::optional<DateTime> &expiry);

private:
    store::Database &m_db;
};
