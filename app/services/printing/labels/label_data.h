#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/models/branch.h"
#include "app/models/price_list.h"
#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/models/tax.h"

// One price-list line of a label.
struct LabelPriceLine
{
    QString listName;
    double price = 0;       // final price in that list
    double minQuantity = 0; // from which the price applies; 0 for none

    bool operator==(const LabelPriceLine &) const = default;
};

// One label to print.
struct LabelData
{
    QString name;
    double price = 0;
    QString unitSymbol;
    QString barcode;
    std::vector<LabelPriceLine> priceLines;
    QString variantText;
    QString lotText;
    int copies = 1;
    double stock = 0; // the product's stock in this presentation's units

    LabelData withCopies(int count) const;

    bool operator==(const LabelData &) const = default;
};

// What the labels need of the business settings (handed in by the screen that prints them).
struct LabelPricing
{
    std::vector<Tax> taxes;
    std::vector<PriceList> priceLists;
    bool pricesIncludeTax = true;
};

using PresentationsOf = std::function<std::vector<ProductPresentation>(const QString &productUid)>;

// One label per sellable, active presentation of each product, in order: the branch's price
// rule, the tax when prices exclude it, the selected price lists' lines, the variant and the
// nearest-expiry lot, the stock in the presentation's units.
std::vector<LabelData> buildLabelData(const std::optional<Branch> &branch,
                                      const LabelPricing &pricing, const QStringList &priceListIds,
                                      const PresentationsOf &presentations,
                                      const std::vector<Product> &products);

// "Lote " and the code of the nearest-expiry lot with stock, with " · Cad " and its expiry as
// "dd/MM/yyyy" when it has one; lots without expiry come last. "" when none has stock and a code.
QString _loteMasProximo(const Product &product);
