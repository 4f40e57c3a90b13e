/*
 * Works out what the price checker shows for one presentation and lays it out as a card. build()
 * first gathers its figures through the resolve functions (currency, branch-adjusted prices,
 * promotions in force, stock per branch) and then adds the sections from top to bottom. Nothing is
 * kept between calls: a change in the providers or in the cost flag shows once the caller builds a
 * new card. Amounts pass through formatPrice(), which expects the base code in the form
 * baseCurrency() returns.
 */
#include "app/screens/price_checker/price_checker_detail.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QHash>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/promotion_provider.h"
#include "app/utils/app_currency.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/pos/product_thumbnail.h"
#include "app/widgets/products/catalog_chip.h"
#include "app/widgets/products/product_text.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/row_group.h"
#include "platform/core/date_time.h"
#include "platform/core/fixed_decimal.h"

using namespace Qt::StringLiterals;

namespace {

// An empty subtitle or trailing text gets no label at all, so promotions can go without a figure
// and branches without a second line.
QWidget *itemRow(const QString &title, const QString &subtitle, const QString &trailing)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 10, 16, 10);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(new KitLabel(title, &AppTextTheme::bodyMedium));
    if (!subtitle.isEmpty())
        text->addWidget(new KitLabel(subtitle, &AppTextTheme::bodySmall));
    line->addLayout(text, 1);
    if (!trailing.isEmpty()) {
        auto *value = new KitLabel(trailing, &AppTextTheme::titleMedium);
        value->setTabular(true);
        line->addWidget(value, 0, Qt::AlignVCenter);
    }
    return row;
}

KitLabel *sectionTitle(const QString &text)
{
    return new KitLabel(text, &AppTextTheme::titleSmall);
}

QWidget *priceRows(const std::vector<ResolvedPriceEntry> &entries, const QString &base)
{
    QList<QWidget *> rows;
    for (const ResolvedPriceEntry &entry : entries)
        rows.append(itemRow(entry.name, entry.detail,
                            PriceCheckerDetail::formatPrice(entry.currency, entry.price, base)));
    return new RowGroup(rows);
}

} // namespace

namespace PriceCheckerDetail {

// Trimming and upper-casing let formatPrice() compare codes directly: " usd " becomes "USD". A
// blank setting falls back to MXN.
QString baseCurrency(AppState &state)
{
    const QString code = state.enterprise().moneda().trimmed().toUpper();
    return code.isEmpty() ? u"MXN"_s : code;
}

// Only `currency` is normalised here; `base` is compared as it stands. With base "MXN", a blank or
// " mxn " currency takes the plain money form. A code that AppCurrency knows is written in its own
// form followed by the code, and an unknown one, say "XYZ" with 12.5, comes out as "XYZ 12.50".
QString formatPrice(const QString &currency, const double amount, const QString &base)
{
    const QString code = currency.trimmed().toUpper();
    if (code.isEmpty() || code == base)
        return AppFormat::money(amount);
    if (const AppCurrency *other = AppCurrency::find(code))
        return other->format(amount) + u' ' + code;
    return code + u' ' + toStringAsFixed(amount, 2);
}

std::vector<ResolvedPriceEntry> resolvePriceEntries(const ProductPresentation &presentation,
                                                    AppState &state,
                                                    const std::optional<Branch> &branch)
{
    // Lists are indexed by uid so that each price finds its own without a scan. The hash holds
    // pointers, not copies, and is used only within this call.
    QHash<QString, const PriceList *> lists;
    for (const PriceList &list : state.enterprise().priceLists())
        lists.insert(list.uid, &list);
    std::vector<ResolvedPriceEntry> entries;
    for (const ProductPrice &price : presentation.priceListPrices) {
        // Written as a negated "greater than zero" so that NaN is dropped too, along with missing,
        // zero and negative prices.
        if (!price.price || !(*price.price > 0))
            continue;
        // A price with no list id, or with an id that matches no list, leaves this null. Such an
        // entry is still shown: it counts as active and is named "Lista personalizada".
        const PriceList *list =
            price.priceListId ? lists.value(*price.priceListId, nullptr) : nullptr;
        const QString status = !list || list->isActive ? u"Activa"_s : u"Inactiva"_s;
        // Only a minimum above 1 counts as a volume price: 6 with the unit "kg" reads "Desde 6
        // kg", while a missing minimum, 0 or 1 reads "Precio directo".
        const double minimum = price.applyAfterQuantity.value_or(0);
        const QString detail = (minimum > 1 ? u"Desde "_s + ProductText::decimal(minimum) + u' ' +
                                                  presentation.unitSymbol
                                            : u"Precio directo"_s) +
                               u" · "_s + status;
        const QString currency =
            list && !list->currency.trimmed().isEmpty() ? list->currency : u"MXN"_s;
        // The branch adjustment is applied here, after the check on the stored price, so callers
        // must not apply it again. Without a branch the stored price stands.
        entries.push_back({list ? list->name : u"Lista personalizada"_s, detail,
                           branch ? branch->applyPrice(*price.price) : *price.price, currency,
                           price.applyAfterQuantity});
    }
    // Orders by minimum quantity and then by name, with a missing minimum counted as 1. Entries
    // with minimums 12, none and 6 come out as none, 6, 12; entries equal in both keep the
    // presentation's order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ResolvedPriceEntry &a, const ResolvedPriceEntry &b) {
                         const double ma = a.minimumQuantity.value_or(1);
                         const double mb = b.minimumQuantity.value_or(1);
                         if (ma != mb)
                             return ma < mb;
                         return a.name < b.name;
                     });
    return entries;
}

// Joins in two steps, since a balance names a warehouse and the warehouse names its branch. With
// warehouses A and B in one branch holding 3 and 4, that branch shows 7. A branch without stock
// still gets a row with 0, and a balance with no warehouse id, or one outside the active branches,
// is counted nowhere.
std::vector<std::pair<QString, double>> resolveStockByBranch(AppState &state,
                                                             const Product &product)
{
    AppState &s = state;
    std::vector<std::pair<QString, double>> rows;
    for (const Branch &branch : s.branches().activeBranches()) {
        QStringList warehouses;
        for (const Warehouse &warehouse : s.enterprise().warehouses()) {
            if (warehouse.branchId == branch.uid)
                warehouses.append(warehouse.uid);
        }
        double quantity = 0;
        for (const WarehouseStock &balance : product.stockBalances) {
            if (balance.warehouseId && warehouses.contains(*balance.warehouseId))
                quantity += balance.quantity;
        }
        // A later branch of the same name replaces the earlier one's figure.
        const auto same = std::find_if(rows.begin(), rows.end(),
                                       [&](const auto &row) { return row.first == branch.name; });
        if (same != rows.end())
            same->second = quantity;
        else
            rows.emplace_back(branch.name, quantity);
    }
    // The branch with the most stock comes first; equal quantities keep the order in which their
    // branches were first added.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    return rows;
}

// Each type reads only its own fields: a buy-X-pay-Y promotion with 3 and 2 gives "Lleva 3 y paga
// 2", and a percentage is written with no decimals. The empty string after the switch covers a
// value outside the four cases.
QString describePromotion(const Promotion &promotion)
{
    switch (promotion.type) {
    case PromotionType::fixedPrice:
        return u"Precio fijo promocional"_s;
    case PromotionType::percentOff:
        return u"Descuento de "_s + toStringAsFixed(promotion.percentOff, 0) + u"%"_s;
    case PromotionType::buyXPayY:
        return u"Lleva "_s + QString::number(promotion.buyQuantity) + u" y paga "_s +
               QString::number(promotion.payQuantity);
    case PromotionType::buyXGetY:
        return u"Compra "_s + QString::number(promotion.buyQuantity) + u" y recibe "_s +
               QString::number(promotion.giftQuantity) + u" extra"_s;
    }
    return {};
}

std::vector<Promotion> activePromotionsFor(AppState &state, const QString &presentationUid)
{
    std::vector<Promotion> found;
    // The time is taken once, so that the promotions are judged against the same instant even if a
    // limit passes during the loop.
    const DateTime now = DateTime::now();
    for (const Promotion &promotion : state.promotions().promotions()) {
        // Matching is by the presentation's uid, not the product's. Matches are copied, so the
        // result does not depend on the provider's list afterwards.
        if (promotion.isActiveOn(now) && promotion.productIds.contains(presentationUid))
            found.push_back(promotion);
    }
    return found;
}

QWidget *build(AppState &state, const Product &product, const ProductPresentation &presentation,
               const bool showCost, std::function<void(bool)> onShowCost)
{
    const QString base = baseCurrency(state);
    const std::optional<Branch> branch = state.branches().currentBranch();
    // A presentation without a price is treated as 0 and still shown. The adjustment is the same
    // one the list entries get, so the main price and the lists are comparable.
    const double stored = presentation.precio.value_or(0);
    const double sale = branch ? branch->applyPrice(stored) : stored;
    const std::vector<ResolvedPriceEntry> entries =
        resolvePriceEntries(presentation, state, branch);
    // A subset of `entries` in the same order. These prices appear twice on the card, under their
    // own heading and again among the price lists.
    std::vector<ResolvedPriceEntry> volume;
    for (const ResolvedPriceEntry &entry : entries) {
        if (entry.minimumQuantity.value_or(0) > 1)
            volume.push_back(entry);
    }
    const std::vector<Promotion> promotions = activePromotionsFor(state, presentation.uid);
    // The permission governs both the chip and the cost row, so a `showCost` flag left on reveals
    // nothing once the permission is gone.
    const bool mayCost = state.auth().can(PermissionAction::viewCosts);
    const auto stock = resolveStockByBranch(state, product);

    auto *card = new QWidget;
    card->setObjectName(u"priceCheckerCard"_s);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    auto *avatar = new ProductThumbnail(32, 12);
    avatar->setFixedSize(64, 64);
    // Only an address is drawn here; local paths and emoji show the icon.
    avatar->setImage(product.image.trimmed().startsWith(u"http"_s) ? product.image : QString());
    header->addWidget(avatar);
    auto *names = new QVBoxLayout;
    names->addWidget(new KitLabel(product.name, &AppTextTheme::titleLarge));
    names->addWidget(
        new KitLabel(product.category, &AppTextTheme::bodyMedium, &AppColors::mutedForeground));
    header->addLayout(names, 1);
    column->addLayout(header);

    // This stock is the product's own total. The rows per branch further down are summed
    // separately from the balances of active branches, so they need not add up to it.
    column->addWidget(
        new RowGroup({new DetailRow(u"Código"_s, presentation.barcode.value_or(u"N/A"_s)),
                      new DetailRow(u"Stock"_s, ProductText::decimal(product.totalStock()) + u' ' +
                                                    product.kind->unitSymbol),
                      new DetailRow(u"Unidad"_s, product.kind->unitName),
                      new DetailRow(u"Tipo"_s, product.kind->productType)}));

    auto *pro = new QHBoxLayout;
    pro->addWidget(sectionTitle(u"Verificador pro"_s), 1);
    if (mayCost) {
        auto *chip = new CatalogChip(u"Costo interno"_s, CatalogChip::Kind::filter);
        chip->setChecked(showCost);
        // The chip is the connection's context, so the connection ends with the card. The callback
        // may replace the card while this click is still being delivered, so its owner must not
        // delete the card on the spot.
        QObject::connect(chip, &CatalogChip::clicked, chip, [onShowCost](const bool on) {
            if (onShowCost)
                onShowCost(on);
        });
        pro->addWidget(chip);
    }
    column->addLayout(pro);

    column->addWidget(
        new KitLabel(u"Precio de venta"_s, &AppTextTheme::labelLarge, &AppColors::mutedForeground));
    // The same code is passed as currency and base, which always selects the plain money form.
    auto *price = new KitLabel(formatPrice(base, sale, base), &AppTextTheme::headlineSmall);
    price->setObjectName(u"salePrice"_s);
    price->setTabular(true);
    column->addWidget(price);
    column->addWidget(new KitLabel(volume.empty()
                                       ? u"Precio base o menudeo del producto."_s
                                       : u"También tiene "_s + QString::number(volume.size()) +
                                             u" precio(s) por volumen o lista."_s,
                                   &AppTextTheme::bodySmall));

    // The cost is shown as stored, without the branch adjustment that the sale price gets.
    if (mayCost && showCost) {
        auto *cost =
            new DetailRow(u"Costo interno"_s, formatPrice(base, presentation.costo, base), true);
        cost->setObjectName(u"internalCost"_s);
        column->addWidget(new RowGroup({cost}));
        column->addWidget(new KitLabel(u"Visible solo para consulta administrativa."_s,
                                       &AppTextTheme::bodySmall));
    }
    if (!promotions.empty()) {
        column->addWidget(sectionTitle(u"Promo activa"_s));
        QList<QWidget *> rows;
        for (const Promotion &promotion : promotions)
            rows.append(itemRow(promotion.name, describePromotion(promotion), QString()));
        column->addWidget(new RowGroup(rows));
    }
    if (!stock.empty()) {
        column->addWidget(sectionTitle(u"Stock por sucursal"_s));
        QList<QWidget *> rows;
        for (const auto &[name, quantity] : stock)
            rows.append(itemRow(name, QString(), ProductText::decimal(quantity) + u" pz"_s));
        column->addWidget(new RowGroup(rows));
    }
    if (!volume.empty()) {
        column->addWidget(sectionTitle(u"Mayoreo / volumen"_s));
        column->addWidget(priceRows(volume, base));
    }
    // Promotions, stock and volume prices drop out together with their headings when empty; this
    // section stays and says so in a sentence instead.
    column->addWidget(sectionTitle(u"Listas de precios"_s));
    if (entries.empty())
        column->addWidget(new KitLabel(u"Este producto no tiene listas adicionales configuradas."_s,
                                       &AppTextTheme::bodyMedium, &AppColors::mutedForeground));
    else
        column->addWidget(priceRows(entries, base));
    return card;
}

} // namespace PriceCheckerDetail
