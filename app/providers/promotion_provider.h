#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include "app/models/company_preference_keys.h"
#include "app/models/promotion.h"
#include "platform/core/date_time.h"

class CartProvider;
class PosCatalogue;
class Preferences;
struct Product;
struct ProductPresentation;

// The promotional unit price of a line and the rule that gave it (none: no rule applied).
struct PromotionPricingResult
{
    double unitPrice = 0;
    std::optional<Promotion> promotion;
};

// The promotions of the active company, from the preference "promotions_config" that the
// synchronisation writes. Tells which rules are active on the injectable clock, prices lines
// and builds the gift lines of buy-X-get-Y rules. One per company epoch.
class PromotionProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PromotionProvider)

public:
    static inline const QString &kConfigKey = companykeys::kPromotionsConfig;

    using PriceOf = std::function<double(const ProductPresentation &presentation)>;
    using TaxOf = std::function<double(const Product &product, double unitPrice)>;

    // Starts load() without waiting for it.
    explicit PromotionProvider(Preferences &preferences, QObject *parent = nullptr);

    // Every rule in stored order, active or not.
    const std::vector<Promotion> &promotions() const { return m_promotions; }
    // Replaces the rules by the stored ones and notifies. A stored list that cannot be read
    // whole gives no rules at all.
    QCoro::Task<void> load();

    // The rules active now (local time), in stored order.
    std::vector<Promotion> activePromotions() const;

    // The lowest price the active fixed-price, percent and buy-X-pay-Y rules of the presentation
    // give on `basePrice` at `quantity`; the first rule wins a tie, a rule that does not lower
    // the price never applies.
    PromotionPricingResult resolveUnitPrice(const QString &presentationUid, double basePrice,
                                            double quantity) const;
    // Stackable: the rules apply to the list price. Otherwise a rule on the base price wins only
    // when it is strictly below the list price.
    PromotionPricingResult resolveLinePrice(const QString &presentationUid, bool stackable,
                                            double basePrice, double quantity,
                                            double listPrice) const;

    // Replaces the ticket's gift lines by those the active buy-X-get-Y rules give now.
    void syncGifts(CartProvider &cart, const PosCatalogue &catalogue, bool allowSaleWithoutStock,
                   const PriceOf &priceOf, const TaxOf &taxOf) const;

signals:
    void changed();

private:
    void setRules(std::vector<Promotion> rules);
    PromotionPricingResult bestPrice(const QString &presentationUid, double basePrice,
                                     double quantity, const DateTime &now) const;

    Preferences &m_preferences;
    std::vector<Promotion> m_promotions;
    // Presentation uid -> indexes of the rules that list it, ascending, each rule once; so a
    // price or a gift looks only at the rules of the products involved.
    QHash<QString, std::vector<int>> m_rulesByPresentation;
};
