#include "app/providers/printed_tax.h"

#include "app/providers/enterprise_provider.h"
#include "app/providers/pos/checkout_rules.h"
#include "app/providers/product_provider.h"
#include "app/services/printing/printer_service.h"
#include "app/utils/app_format.h"

namespace PrintedTax {

std::vector<TaxBreakdownEntry> rows(const std::vector<CartItem> &lines, const double storedTax,
                                    const ProductProvider &products,
                                    const EnterpriseProvider &enterprise)
{
    const std::vector<TaxBreakdownEntry> breakdown = CheckoutRules::_buildTaxBreakdown(
        enterprise.pricesIncludeTax(), lines, CheckoutRules::ticketProducts(lines, products),
        enterprise.taxes());
    return PrinterService::receiptTaxRows(breakdown, lines, storedTax);
}

double of(const std::vector<CartItem> &lines, const double storedTax,
          const ProductProvider &products, const EnterpriseProvider &enterprise)
{
    return PrinterService::printedTax(rows(lines, storedTax, products, enterprise),
                                      AppFormat::currency().decimals);
}

} // namespace PrintedTax
