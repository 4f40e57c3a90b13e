/*
 * Pure functions that bring lot codes, expiry dates and quantities to one comparable form, and set
 * a warehouse's balance in a list; they keep no state and read no store.
 */
#include "app/repositories/stock_rules.h"

#include "platform/core/fixed_decimal.h"

using namespace Qt::StringLiterals;

namespace stockrules {

QString normalizedLotCode(const std::optional<QString> &code)
{
    const QString key = code.value_or(QString()).trimmed().toUpper();
    return key.isEmpty() ? u"LEGACY"_s : key;
}

std::optional<DateTime> expiryDay(const std::optional<DateTime> &expiry)
{
    if (!expiry)
        return std::nullopt;
    return DateTime::local(expiry->year(), expiry->month(), expiry->day());
}

bool sameExpiry(const std::optional<DateTime> &a, const std::optional<DateTime> &b)
{
    // An unset date matches only another unset one, which is settled here before either is
    // dereferenced.
    if (!a || !b)
        return !a && !b;
    return a->isAtSameMomentAs(*b);
}

bool sameExpiryDay(const std::optional<DateTime> &a, const std::optional<DateTime> &b)
{
    return sameExpiry(expiryDay(a), expiryDay(b));
}

double stockQuantity(const double value)
{
    // A rounding that ends at -0.0, as for -0.0000001, becomes plain 0 once 0.0 is added.
    return roundToDecimals(value, 6) + 0.0;
}

std::vector<WarehouseStock> withBalance(std::vector<WarehouseStock> balances,
                                        const QString &warehouseId, const double quantity)
{
    for (WarehouseStock &balance : balances) {
        if (balance.warehouseId == warehouseId) {
            balance = WarehouseStock{.warehouseId = warehouseId, .quantity = quantity};
            // Stops at the first match: a later entry of the same warehouse stays as it was.
            return balances;
        }
    }
    balances.push_back(WarehouseStock{.warehouseId = warehouseId, .quantity = quantity});
    return balances;
}

} // namespace stockrules
