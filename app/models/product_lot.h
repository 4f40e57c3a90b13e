#pragma once

#include <optional>

#include <QString>

#include "platform/core/date_time.h"
#include "platform/core/json.h"

// One lot of a product held in one warehouse; quantities in the product's base unit.
struct ProductLot
{
    std::optional<QString> warehouseId{};
    std::optional<QString> lotCode{};  // lots without a code are handled as "LEGACY" by the store
    double quantity = 0;
    double unitCost = 0;
    std::optional<DateTime> receivedAt{};
    std::optional<DateTime> expirationDate{};

    // A lot object of the server's product form; JsonTypeError when it is not an object or a
    // date is not a text. A date text that does not parse reads as no date.
    static ProductLot fromJson(const Json &json);
    Json toJson() const;

    // An expiry is a calendar date: the local midnight of the date written in the text, so the
    // day survives the store's UTC round trip on a device west of UTC.
    static std::optional<DateTime> expiryFromText(const QString &text);

    bool operator==(const ProductLot &) const = default;
};
