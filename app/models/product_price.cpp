/*
 * Converts one price-list entry between JSON and ProductPrice, writing a missing price or
 * threshold as an explicit null.
 */
#include "app/models/product_price.h"

#include "app/models/catalog_record_util.h"
#include "app/models/record_json.h"
#include "platform/core/shown_text.h"

ProductPrice ProductPrice::fromJson(const Json &json)
{
    const Json &object = catalogjson::requireObject(json);
    return ProductPrice{
        .priceListId = idText(json::text(object, {"priceListId"}), "priceListId"),
        .price = catalogjson::number(object, {"price"}),
        .applyAfterQuantity = catalogjson::number(object, {"applyAfterQuantity"}),
    };
}

Json ProductPrice::toJson() const
{
    Json out = Json::object();
    out["priceListId"] = recordjson::textOrNull(priceListId);
    // The optional is tested, not its value, so a price of 0 is still written as text and only a
    // missing price becomes null.
    out["price"] = price ? json::fromQString(recordjson::money(*price)) : Json(nullptr);
    out["applyAfterQuantity"] =
        applyAfterQuantity ? json::fromQString(recordjson::fixed3(*applyAfterQuantity))
                           : Json(nullptr);
    return out;
}
