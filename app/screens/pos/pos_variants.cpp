/*
 * Shows a group of variants as one tile on the sale screen and lets the cashier pick one of them
 * from a grid. bindVariantGroupCard() boils the group down to a price range, a stock sum and a
 * count, and gives the tile a tap handler holding the variants' uids. The tap starts
 * _showVariantMatrixSheet(), which finds the products again by uid, waits for a choice and passes
 * the chosen uid on to the cart.
 */
#include "app/screens/pos/pos_screen.h"

#include <algorithm>

#include "app/models/product.h"
#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/pos/product_catalogue.h"
#include "app/providers/product_provider.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/pos/pos_failure.h"
#include "app/widgets/pos/pos_offer.h"
#include "app/widgets/pos/product_card.h"
#include "app/widgets/pos/variant_matrix.h"

void PosScreen::bindVariantGroupCard(QWidget *cell, const std::vector<int> &group)
{
    const std::vector<Product> &products = m_state.products().products();
    // The group must hold at least one index into the provider's current list; its first product
    // lends the tile its picture data and title.
    const Product &first = products[std::size_t(group.front())];
    std::vector<double> prices;
    prices.reserve(group.size());
    double stock = 0;
    QStringList uids;
    for (const int index : group) {
        const Product &product = products[std::size_t(index)];
        prices.push_back(_displayPrice(PosOffer::presentationFor(product, catalogue())));
        stock += product.totalStock();
        uids.append(product.uid);
    }
    // Sorting puts the lowest price in front and the highest at the back: 30, 10 and 20 read as a
    // range from 10 to 30, while equal ends show a single price.
    std::sort(prices.begin(), prices.end());
    ProductCardInputs inputs;
    inputs.product = &first;
    inputs.title = first.detail->modeloNombre.value_or(first.name);
    inputs.subtitle = group.size() == 1
                          ? QStringLiteral("1 combinación")
                          : QString::number(group.size()) + QStringLiteral(" combinaciones");
    inputs.priceText = prices.front() != prices.back()
                           ? AppFormat::money(prices.front()) + QStringLiteral(" a ") +
                                 AppFormat::money(prices.back())
                           : AppFormat::money(prices.front());
    inputs.stock = stock;
    // Uids are kept rather than indices or pointers, because the list may have been reloaded by
    // the time of the tap.
    inputs.onTap = [this, uids] { start(_showVariantMatrixSheet(uids)); };
    static_cast<ProductCard *>(cell)->setInputs(inputs);
}

QCoro::Task<void> PosScreen::_showVariantMatrixSheet(QStringList productUids)
{
    // The screen can be destroyed while the sheet is open, so it is watched from before the first
    // suspension.
    QPointer<PosScreen> self(this);
    QString chosen;
    try {
        std::vector<const Product *> group;
        for (const QString &uid : std::as_const(productUids)) {
            // Variants that have left the catalogue since the tile was bound are skipped; if none
            // remains, the coroutine ends without opening a sheet.
            if (const Product *product = catalogue().productByUid(uid))
                group.push_back(product);
        }
        if (group.empty())
            co_return;
        const Product &first = *group.front();
        const bool allow = m_state.enterprise().allowSaleWithoutStock();
        // The grid is read while the sheet is built, before the catalogue can reload.
        auto grid = std::make_shared<VariantGrid>(VariantGrid::from(group));
        EntitySheetOptions options;
        options.description = QStringLiteral("Toca una combinación para agregarla al carrito.");
        QCoro::Task<QVariant> sheet = showEntitySheet(
            this, first.detail->modeloNombre.value_or(first.name),
            [grid, allow](AppOverlay &overlay) -> QWidget * {
                return new VariantMatrix(*grid, allow, [host = &overlay](const Product &product) {
                    host->finish(product.uid);
                });
            },
            options);
        chosen = (co_await std::move(sheet)).toString();
    } catch (...) {
        posHandlerFailed(self, QStringLiteral("Variantes"));
    }
    if (!self)
        co_return;
    // Reached after a choice, an empty answer or a reported failure alike, so the search field
    // gets the keyboard back in each case; an empty uid adds nothing.
    _focusSearch();
    if (!chosen.isEmpty())
        start(_addProductToCart(chosen));
}
