#pragma once

#include <utility>
#include <vector>

#include <QString>

#include "platform/core/date_time.h"

struct Sale;
struct StockMovement;

// Product uid to a quantity or amount, in the order the products were first met.
using ProductAmounts = std::vector<std::pair<QString, double>>;

// A sale return as a view over its stock movements; never stored.
struct SaleReturn
{
    QString uid{};  // the movements' returnUid, or "mov-<store id>" for a movement without one
    QString saleUid{};
    DateTime date{};
    ProductAmounts quantitiesByProduct{};  // base units
    bool synced = false;

    bool operator==(const SaleReturn &) const = default;
};

// Groups return movements by their return uid, newest first. The first movement of a group
// gives its sale, date and synced flag; quantities add up per product.
std::vector<SaleReturn> groupSaleReturns(const std::vector<StockMovement> &movements);

// The refund per returned product: the sale's total shared out by the lines' gross value, then
// the returned part of each product's sold base quantity. Not rounded.
ProductAmounts saleReturnAmounts(const Sale &sale, const ProductAmounts &returned);
