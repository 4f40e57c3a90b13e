#include "app/providers/printed_tax.h"

#include "app/providers/enterprise_provider.h"
#include "app/providers/pos/checkout_rules.h"
#include "app/providers/product_provider.h"
#include "app/services/printing/printer_service.h"
#include "app/utils/app_format.h"

namespace PrintedTax {

namespace {

std::vector<TaxBreakdownEntry> rowsOf(const std::vector<CartItem> &lines, const double storedTax,
                                      const std::vector<Product> &named,
                                      const std::vector<Tax> &taxes, const bool pricesIncludeTax)
{
    const std::vector<TaxBreakdownEntry> breakdown =
        CheckoutRules::_buildTaxBreakdown(pricesIncludeTax, lines, named, taxes);
    return PrinterService::receiptTaxRows(breakdown, lines, storedTax);
}

} // namespace

std::vector<TaxBreakdownEntry> rows(const std::vector<CartItem> &lines, const double storedTax,
                                    const ProductProvider &products,
                                    const EnterpriseProvider &enterprise)
{
    return rowsOf(lines, storedTax, CheckoutRules::ticketProducts(lines, products),
                  enterprise.taxes(), enterprise.pricesIncludeTax());
}

double of(const std::vector<CartItem> &lines, const double storedTax,
          const ProductProvider &products, const EnterpriseProvider &enterprise)
{
    return PrinterService::printedTax(rows(lines, storedTax, products, enterprise),
                                      AppFormat::currency().decimals);
}

double of(const std::vector<CartItem> &lines, const double storedTax,
          const std::vector<Product> &named, const std::vector<Tax> &taxes,
          const bool pricesIncludeTax, const int decimals)
{
    return PrinterService::printedTax(rowsOf(lines, storedTax, named, taxes, pricesIncludeTax),
                                      decimals);
}

} // namespace PrintedTax
