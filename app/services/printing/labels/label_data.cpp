/*
 * Builds the printable labels from products, prices and stock. buildLabelData() first works out
 * what all labels of a product share (tax rate, variant, lot, total stock), then makes one label
 * per kept presentation with its own prices and units. The main price and the list prices go
 * through the same finalPrice step, so they stay comparable.
 */
#include "app/services/printing/labels/label_data.h"

#include <algorithm>

#include "platform/core/fixed_decimal.h"

LabelData LabelData::withCopies(const int count) const
{
    LabelData copy = *this;
    copy.copies = count;
    return copy;
}

QString _loteMasProximo(const Product &product)
{
    // Pointers into product.lots, valid while `product` lives; sorting them leaves the product as
    // it is.
    std::vector<const ProductLot *> lots;
    for (const ProductLot &lot : product.lots) {
        if (lot.quantity > 0 && !lot.lotCode.value_or(QString()).isEmpty())
            lots.push_back(&lot);
    }
    if (lots.empty())
        return QString();
    // Stable, so lots with the same expiry keep the product's order. Two lots without expiry
    // compare as equal, which keeps the ordering consistent: none, March, January becomes January,
    // March, none.
    std::stable_sort(lots.begin(), lots.end(), [](const ProductLot *a, const ProductLot *b) {
        if (!a->expirationDate || !b->expirationDate)
            return a->expirationDate.has_value() && !b->expirationDate.has_value();
        return a->expirationDate->isBefore(*b->expirationDate);
    });
    const ProductLot &first = *lots.front();
    // The filter above let through only lots with a code, so it can be dereferenced.
    QString text = QStringLiteral("Lote ") + *first.lotCode;
    if (first.expirationDate) {
        // The printed day is the local one, which can differ from the UTC day near midnight.
        const DateTime local = first.expirationDate->toLocal();
        text += QStringLiteral(" · Cad ") + QStringLiteral("%1/%2/%3")
                                                .arg(local.day(), 2, 10, QLatin1Char('0'))
                                                .arg(local.month(), 2, 10, QLatin1Char('0'))
                                                .arg(local.year(), 4, 10, QLatin1Char('0'));
    }
    return text;
}

std::vector<LabelData> buildLabelData(const std::optional<Branch> &branch,
                                      const LabelPricing &pricing, const QStringList &priceListIds,
                                      const PresentationsOf &presentations,
                                      const std::vector<Product> &products)
{
    std::vector<LabelData> labels;
    for (const Product &product : products) {
        // Collected before any label is made, because the label's name depends on how many are
        // kept.
        std::vector<ProductPresentation> kept;
        for (const ProductPresentation &presentation : presentations(product.uid)) {
            if (presentation.esVendible && presentation.isActive)
                kept.push_back(presentation);
        }
        if (kept.empty())
            continue;

        // Stays 0 when the product has no tax or its tax is not among the settings; the price then
        // gets no tax.
        double rate = 0;
        if (product.taxId) {
            const auto tax =
                std::find_if(pricing.taxes.begin(), pricing.taxes.end(),
                             [&product](const Tax &t) { return t.uid == *product.taxId; });
            if (tax != pricing.taxes.end())
                rate = tax->percentage;
        }
        // The branch rule comes first and the tax goes on top: 10.55 at 16 % gives 12.238, rounded
        // to 12.24. When prices include tax, the branch price is returned without rounding here.
        const auto finalPrice = [&](double amount) {
            const double branchPrice = branch ? branch->applyPrice(amount) : amount;
            if (pricing.pricesIncludeTax)
                return branchPrice;
            return roundToDecimals(branchPrice * (1 + rate / 100), 2);
        };

        QStringList variant;
        // Empty values are skipped so that no stray separator appears: "Rojo", "" and "M" give
        // "Rojo / M".
        for (const auto &[attribute, value] : product.variante()) {
            if (!value.isEmpty())
                variant << value;
        }
        const QString variantText = variant.join(QStringLiteral(" / "));
        const QString lotText = _loteMasProximo(product);
        double stock = 0;
        for (const WarehouseStock &balance : product.stockBalances)
            stock += balance.quantity;

        for (const ProductPresentation &presentation : kept) {
            LabelData label;
            label.name = kept.size() == 1
                             ? product.name
                             : product.name + QStringLiteral(" · ") + presentation.nombre;
            label.price = finalPrice(presentation.precio.value_or(0));
            label.unitSymbol = presentation.unitSymbol;
            label.barcode = presentation.barcode.value_or(QString());
            for (const QString &listId : priceListIds) {
                // A price of 0 or none means no price in that list. The test also guarantees that
                // price->price holds a value when it is dereferenced below.
                const auto price = std::find_if(
                    presentation.priceListPrices.begin(), presentation.priceListPrices.end(),
                    [&listId](const ProductPrice &p) {
                        return p.priceListId == listId && p.price.value_or(0) > 0;
                    });
                const auto list =
                    std::find_if(pricing.priceLists.begin(), pricing.priceLists.end(),
                                 [&listId](const PriceList &l) { return l.uid == listId; });
                // Only this line is dropped; the label keeps its main price and its other lines.
                if (price == presentation.priceListPrices.end() || list == pricing.priceLists.end())
                    continue;
                label.priceLines.push_back(
                    {list->name, finalPrice(*price->price), price->applyAfterQuantity.value_or(0)});
            }
            label.variantText = variantText;
            label.lotText = lotText;
            label.copies = 1;
            // Stock of 30 with factor 12 gives 2.5. A factor of 0 or less counts as 1, which
            // avoids a division by zero.
            const double factor =
                presentation.factorConversion > 0 ? presentation.factorConversion : 1;
            label.stock = stock / factor;
            labels.push_back(std::move(label));
        }
    }
    return labels;
}
