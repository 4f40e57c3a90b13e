/*
 * Works out the tax rows of a receipt and the single tax figure they add up to. The overloads that
 * take providers only fetch the named products, the taxes and the include-tax setting; the work is
 * done in the rows() that takes plain lists. Both forms of of() total what rows() returns, so a
 * total and its rows come from the same breakdown.
 */
#include "app/providers/printed_tax.h"

#include "app/providers/enterprise_provider.h"
#include "app/providers/pos/checkout_rules.h"
#include "app/providers/product_provider.h"
#include "app/services/printing/printer_service.h"
#include "app/utils/app_format.h"

namespace PrintedTax {

std::vector<TaxBreakdownEntry> rows(const std::vector<CartItem> &lines, const double storedTax,
                                    const std::vector<Product> &named,
                                    const std::vector<Tax> &taxes, const bool pricesIncludeTax,
                                    const double share)
{
    std::vector<TaxBreakdownEntry> breakdown =
        CheckoutRules::_buildTaxBreakdown(pricesIncludeTax, lines, named, taxes);
    // The lines' own tax is asked for only when the products' taxes gave no row at all, so the two
    // sources are never mixed in one breakdown.
    if (breakdown.empty())
        breakdown = PrinterService::_resolveTaxBreakdown(lines);
    // The stored tax is the charged one already: only the lines' figures are scaled.
    for (TaxBreakdownEntry &row : breakdown)
        row.amount *= share;
    return PrinterService::receiptTaxRows(breakdown, lines, storedTax);
}

std::vector<TaxBreakdownEntry> rows(const std::vector<CartItem> &lines, const double storedTax,
                                    const ProductProvider &products,
                                    const EnterpriseProvider &enterprise, const double share)
{
    return rows(lines, storedTax, CheckoutRules::ticketProducts(lines, products),
                enterprise.taxes(), enterprise.pricesIncludeTax(), share);
}

double of(const std::vector<CartItem> &lines, const double storedTax,
          const ProductProvider &products, const EnterpriseProvider &enterprise, const double share)
{
    // The decimals come from the application's currency format here; the other overload is told
    // them and does not read that format.
    return PrinterService::printedTax(rows(lines, storedTax, products, enterprise, share),
                                      AppFormat::currency().decimals);
}

double of(const std::vector<CartItem> &lines, const double storedTax,
          const std::vector<Product> &named, const std::vector<Tax> &taxes,
          const bool pricesIncludeTax, const int decimals, const double share)
{
    return PrinterService::printedTax(rows(lines, storedTax, named, taxes, pricesIncludeTax, share),
                                      decimals);
}

} // namespace PrintedTax
