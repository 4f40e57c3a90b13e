#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "app/models/warehouse_stock.h"
#include "platform/core/date_time.h"

// The lot identity and balance rules shared by the sale and the stock-document repositories.
namespace stockrules {

// The code a lot is known by: trimmed and upper-cased, "LEGACY" when that leaves nothing.
QString normalizedLotCode(const std::optional<QString> &code);

// The local midnight of the calendar date the value holds (in its own zone); unset stays unset.
std::optional<DateTime> expiryDay(const std::optional<DateTime> &expiry);

// Both unset, or both the same instant.
bool sameExpiry(const std::optional<DateTime> &a, const std::optional<DateTime> &b);

// Same calendar day, compared as expiry days; both unset also counts as the same.
bool sameExpiryDay(const std::optional<DateTime> &a, const std::optional<DateTime> &b);

// A stock quantity kept to the millionth of a base unit, as a person writes it: weighed sums
// (0.3 - 0.1 - 0.2) land on the decimal instead of a binary remainder that refuses the last gram
// or leaves a lot of 0.00000000000000005 kg. Never -0.
double stockQuantity(double value);

// The balances with the first entry of the warehouse set to `quantity`, or a new entry appended.
std::vector<WarehouseStock> withBalance(std::vector<WarehouseStock> balances,
                                        const QString &warehouseId, double quantity);

} // namespace stockrules
