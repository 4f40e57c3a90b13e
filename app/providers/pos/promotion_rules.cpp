/*
 * Prices a single promotion rule and reads the stored list of rules from JSON text.
 */
#include "app/providers/pos/promotion_rules.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <QDebug>

namespace promotionrules {

double candidatePrice(const Promotion &rule, const double a, const double q)
{
    switch (rule.type) {
    case PromotionType::fixedPrice:
        // The minimum keeps a promotional price above `a` from raising the price.
        return rule.promotionalPrice > 0 ? std::min(a, rule.promotionalPrice) : a;
    case PromotionType::percentOff: {
        const double p = std::clamp(rule.percentOff, 0.0, 100.0);
        return p > 0 ? std::min(a, a * (1 - p / 100)) : a;
    }
    case PromotionType::buyXPayY: {
        const qint64 x = rule.buyQuantity;
        const qint64 y = rule.payQuantity;
        // The rule needs a positive quantity and must pay for fewer units than it hands over; this
        // also keeps the divisions below away from zero.
        if (!(x > 0 && y > 0 && y < x && q > 0))
            return a;
        const double X = static_cast<double>(x);
        // Whole groups pay for y units and the rest pays in full. Buy 3 pay 2 at 10 with 7 units:
        // g = 2, r = 1, (2 * 2 * 10 + 10) / 7, about 7.14 each.
        const double g = std::trunc(q / X);
        const double r = q - g * X;
        return (static_cast<double>(y) * g * a + r * a) / q;
    }
    case PromotionType::buyXGetY:
        return a;
    }
    return a;
}

std::vector<Promotion> decode(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return {};
    try {
        const Json list = json::parse(*text);
        if (!list.is_array())
            return {};
        std::vector<Promotion> rules;
        rules.reserve(list.size());
        for (const Json &element : list) {
            if (element.is_object())
                rules.push_back(Promotion::fromJson(element));
        }
        return rules;
    } catch (const std::exception &e) {
        qDebug().noquote() << "[Promociones] No se pudieron leer las promociones:" << e.what();
        return {};
    }
}

} // namespace promotionrules
