#pragma once

#include <optional>

#include <QString>

#include "platform/core/json.h"

// The price of a presentation in one price list.
struct ProductPrice
{
    std::optional<QString> priceListId{};
    std::optional<double> price{};
    // Presentation units from which the point of sale picks this price; null or not positive
    // when the price has no such threshold.
    std::optional<double> applyAfterQuantity{};

    // An element of the presentation's "priceListPrices"; JsonTypeError when not an object.
    static ProductPrice fromJson(const Json &json);
    // The server form; the presentation writes only prices with a list and a price.
    Json toJson() const;

    bool operator==(const ProductPrice &) const = default;
};
