#pragma once

#include <optional>
#include <vector>

#include <QSet>
#include <QString>

#include "app/models/branch.h"
#include "app/models/tax.h"

class BranchProvider;
class EnterpriseProvider;

// What line pricing reads of the business settings and the selected branch, taken once per
// operation.
struct PricingSettings
{
    std::vector<Tax> taxes;              // the business taxes, active or not
    QSet<QString> activePriceListIds;    // uids of the price lists that are active
    bool pricesIncludeTax = true;        // "enterprise_prices_include_tax"
    bool allowSaleWithoutStock = true;   // "enterprise_allow_sale_without_stock"
    bool promocionesAcumulables = false; // "enterprise_promociones_acumulables"
    std::optional<Branch> branch;        // the branch selected on this device

    static PricingSettings from(const EnterpriseProvider &enterprise,
                                const BranchProvider &branches);

    // The percentage of the first tax whose uid equals `taxId`; none when no tax matches.
    std::optional<double> taxPercentage(const QString &taxId) const;
};
