/*
 * Copies the business settings and the selected branch into plain values, so that one pricing
 * operation works with the same taxes, lists and flags from start to end.
 */
#include "app/providers/pos/pricing_settings.h"

#include "app/providers/branch_provider.h"
#include "app/providers/enterprise_provider.h"

PricingSettings PricingSettings::from(const EnterpriseProvider &enterprise,
                                      const BranchProvider &branches)
{
    PricingSettings settings;
    settings.taxes = enterprise.taxes();
    for (const PriceList &list : enterprise.priceLists()) {
        // Only active lists enter the set, so pricing tests membership and needs no second look at
        // the flag.
        if (list.isActive)
            settings.activePriceListIds.insert(list.uid);
    }
    settings.pricesIncludeTax = enterprise.pricesIncludeTax();
    settings.allowSaleWithoutStock = enterprise.allowSaleWithoutStock();
    settings.promocionesAcumulables = enterprise.promocionesAcumulables();
    settings.branch = branches.currentBranch();
    return settings;
}

std::optional<double> PricingSettings::taxPercentage(const QString &taxId) const
{
    for (const Tax &tax : taxes) {
        if (tax.uid == taxId)
            return tax.percentage;
    }
    return std::nullopt;
}
