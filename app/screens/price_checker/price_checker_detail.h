#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QList>
#include <QString>

#include "app/models/branch.h"
#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/models/promotion.h"

class AppState;
class QWidget;

// One price of the presentation in a price list, ready to show.
struct ResolvedPriceEntry
{
    QString name;
    QString detail;
    double price = 0; // after the branch adjustment
    QString currency;
    std::optional<double> minimumQuantity;
};

// The result card of the price checker and the rules behind it. It only reads.
namespace PriceCheckerDetail {

// The business's currency: every price is written in it unless a list has another one.
QString baseCurrency(AppState &state);
// An amount in the business's currency; in another currency, that currency's form and its code.
QString formatPrice(const QString &currency, double amount, const QString &base);
std::vector<ResolvedPriceEntry> resolvePriceEntries(const ProductPresentation &presentation,
                                                    AppState &state,
                                                    const std::optional<Branch> &branch);
std::vector<std::pair<QString, double>> resolveStockByBranch(AppState &state,
                                                             const Product &product);
QString describePromotion(const Promotion &promotion);
// The promotions in force now that name the presentation.
std::vector<Promotion> activePromotionsFor(AppState &state, const QString &presentationUid);

// The card. `showCost` is the screen's flag; `onShowCost` sets it.
QWidget *build(AppState &state, const Product &product, const ProductPresentation &presentation,
               bool showCost, std::function<void(bool)> onShowCost);

} // namespace PriceCheckerDetail
