#pragma once

#include <vector>

#include "app/models/cart_item.h"
#include "app/services/printing/receipt_values.h"

class EnterpriseProvider;
class ProductProvider;
struct Product;
struct Tax;

// The tax a sale's receipt prints, computed the way the receipt computes it: the breakdown by
// the products' taxes (prices with tax or without), else the lines' own tax amounts, else the
// stored tax. Where prices include tax the stored tax is 0 and only this shows what the paper
// says. The lines' tax is taken on what the ticket charged for them: a ticket discount or a
// loyalty reward lowers the taxable base by its share (`share`, 1 for a ticket without them;
// Sale::chargedShare of a stored sale).
namespace PrintedTax {

std::vector<TaxBreakdownEntry> rows(const std::vector<CartItem> &lines, double storedTax,
                                    const ProductProvider &products,
                                    const EnterpriseProvider &enterprise, double share);
std::vector<TaxBreakdownEntry> rows(const std::vector<CartItem> &lines, double storedTax,
                                    const std::vector<Product> &named,
                                    const std::vector<Tax> &taxes, bool pricesIncludeTax,
                                    double share);
// The rows added up as printed: each rounded to the currency's decimals first.
double of(const std::vector<CartItem> &lines, double storedTax, const ProductProvider &products,
          const EnterpriseProvider &enterprise, double share);
// The same from the lines' products and the business's taxes as given, away from the state
// objects (on a worker).
double of(const std::vector<CartItem> &lines, double storedTax, const std::vector<Product> &named,
          const std::vector<Tax> &taxes, bool pricesIncludeTax, int decimals, double share);

} // namespace PrintedTax
