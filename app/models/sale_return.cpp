/*
 * Folds a flat list of stock movements into sale returns and prices what came back.
 * groupSaleReturns builds one record per return with quantities summed by product;
 * saleReturnAmounts takes such a product list together with the sale and works out a refund for
 * each entry. Both work only on their arguments and keep no state between calls.
 */
#include "app/models/sale_return.h"

#include <algorithm>

#include <QHash>

#include "app/models/sale.h"
#include "app/models/stock_movement.h"

using namespace Qt::StringLiterals;

namespace {

double gross(const CartItem &line)
{
    return (line.productPrice.value_or(0) + line.taxAmount.value_or(0)) * line.quantity;
}

} // namespace

std::vector<SaleReturn> groupSaleReturns(const std::vector<StockMovement> &movements)
{
    std::vector<SaleReturn> returns;
    // A shop's years of returns: groups are found by key, not by walking the list.
    QHash<QString, std::size_t> groups;
    for (const StockMovement &movement : movements) {
        const QString key =
            movement.returnUid ? *movement.returnUid : u"mov-"_s + QString::number(movement.id);
        // The hash holds positions in the result, not iterators, because push_back may reallocate
        // the vector.
        auto slot = groups.constFind(key);
        if (slot == groups.cend()) {
            slot = groups.insert(key, returns.size());
            returns.push_back({.uid = key,
                               .saleUid = movement.referenceId,
                               .date = movement.date,
                               .quantitiesByProduct = {},
                               .synced = movement.returnSynced});
        }
        const auto group = returns.begin() + std::ptrdiff_t(*slot);
        ProductAmounts &quantities = group->quantitiesByProduct;
        auto entry = std::find_if(quantities.begin(), quantities.end(),
                                  [&movement](const auto &e) { return e.first == movement.productId; });
        if (entry == quantities.end())
            quantities.emplace_back(movement.productId, movement.quantity);
        else
            entry->second += movement.quantity;
    }
    // Sorting comes last because it moves the elements and so makes the positions in the hash
    // stale. Being stable, it leaves returns with the same date in the order they were first met.
    std::stable_sort(returns.begin(), returns.end(), [](const SaleReturn &a, const SaleReturn &b) {
        return a.date.isAfter(b.date);
    });
    return returns;
}

ProductAmounts saleReturnAmounts(const Sale &sale, const ProductAmounts &returned)
{
    double saleGross = 0;
    for (const CartItem &line : sale.items)
        saleGross += gross(line);

    ProductAmounts amounts;
    amounts.reserve(returned.size());
    for (const auto &[productId, quantity] : returned) {
        double soldBase = 0;
        double productGross = 0;
        for (const CartItem &line : sale.items) {
            if (line.productId != productId)
                continue;
            // Lines of one product may use different units: 2 at factor 12 plus 3 at factor 1 give
            // 27 base units.
            soldBase += line.quantity * line.factorConversion;
            productGross += gross(line);
        }
        double amount = 0;
        // With a total of 90, a sale gross of 100, a product gross of 60 and 1 of 3 units
        // returned, this gives 90 * 60 / 100 * 1 / 3 = 18. A product that is not in the sale keeps
        // an amount of 0 but still gets its entry.
        if (saleGross > 0 && soldBase > 0)
            amount = sale.total * productGross / saleGross * quantity / soldBase;
        amounts.emplace_back(productId, amount);
    }
    return amounts;
}
