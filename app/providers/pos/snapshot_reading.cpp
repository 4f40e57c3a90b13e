/*
 * Reads loosely typed JSON into optional values, and from them a whole cart line. A lookup through
 * at() gives a pointer that may be null, and the readers take that pointer as it is, so a missing
 * key and a value of the wrong kind end in the same empty answer. line() then decides field by
 * field whether that answer stays empty or becomes a default. The functions share no state.
 */
#include "app/providers/pos/snapshot_reading.h"

#include <cmath>
#include <limits>

#include "platform/core/shown_text.h"

namespace snapshotread {

const Json *at(const Json &object, const std::string_view key)
{
    return json::firstPresent(object, {key});
}

std::optional<QString> text(const Json *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return json::toQString(*value);
    if (value->is_number() || value->is_boolean())
        return json::textForm(*value);
    return std::nullopt;
}

std::optional<double> number(const Json *value)
{
    if (!value)
        return std::nullopt;
    std::optional<double> result;
    if (value->is_number())
        result = value->get<double>();
    else if (value->is_string())
        result = json::numberFromText(value);
    // An infinity or NaN would spread through the sums made from it, so it counts as absent.
    if (result && !std::isfinite(*result))
        return std::nullopt;
    return result;
}

std::optional<bool> boolean(const Json *value)
{
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<qint64> integer(const Json *value)
{
    // A JSON integer skips the double below, which is exact only up to 2^53: 9007199254740993
    // would come back as 9007199254740992.
    if (value && value->is_number_integer())
        return value->get<qint64>();
    const auto real = number(value);
    if (!real)
        return std::nullopt;
    const double whole = std::trunc(*real);
    // As a double this limit is 2^63, the first value that no longer fits. Casting it or anything
    // beyond would be undefined, so both ends are caught before the cast.
    if (whole >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (whole <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(whole);
}

std::optional<QString> id(const Json *value)
{
    std::optional<QString> read = text(value);
    if (read && read->size() > kIdTextLimit)
        return std::nullopt;
    return read;
}

CartItem line(const Json &map)
{
    CartItem item;
    item.productId = id(at(map, "id"));
    item.presentationId = id(at(map, "presentacion_uid"));
    item.productName = shownText(text(at(map, "name")));
    item.productPrice = number(at(map, "price"));
    item.productImage = text(at(map, "image"));
    item.taxAmount = 0.0;
    item.isPromoGift = boolean(at(map, "isPromoGift")).value_or(false);
    item.promotionId = id(at(map, "promotionId"));
    item.sourceProductId = id(at(map, "sourceProductId"));
    item.prescriptionRequired = boolean(at(map, "prescriptionRequired")).value_or(false);
    item.doctorId = id(at(map, "doctorId"));
    item.doctorName = shownText(text(at(map, "doctorName")));
    item.prescriptionNumber = shownText(text(at(map, "prescriptionNumber")));
    // Without a readable quantity the line counts as one unit; a lot allocation below takes 0
    // instead.
    item.quantity = number(at(map, "quantity")).value_or(1.0);
    item.factorConversion = number(at(map, "factorConversion")).value_or(1.0);
    item.unitSymbol = shownText(text(at(map, "unitSymbol")));
    item.isBulk = boolean(at(map, "isBulk")).value_or(false);
    item.isDeposit = boolean(at(map, "isDeposit")).value_or(false);
    if (const Json *allocations = at(map, "lotAllocations");
        allocations && allocations->is_array()) {
        for (const Json &element : *allocations) {
            // An element that is no map is left out, and the allocations after it are still read.
            if (!element.is_object())
                continue;
            CartItemLotAllocation allocation;
            allocation.warehouseId = id(at(element, "warehouseId"));
            allocation.lotCode = id(at(element, "lotCode"));
            allocation.quantity = number(at(element, "quantity")).value_or(0.0);
            item.lotAllocations.push_back(std::move(allocation));
        }
    }
    return item;
}

} // namespace snapshotread
