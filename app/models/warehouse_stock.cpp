/*
 * Converts one warehouse balance between JSON and the struct: a missing quantity reads as 0, while
 * a missing warehouse id stays null and is written as null.
 */
#include "app/models/warehouse_stock.h"

#include "app/models/catalog_record_util.h"
#include "app/models/record_json.h"
#include "platform/core/shown_text.h"

WarehouseStock WarehouseStock::fromJson(const Json &json)
{
    const Json &object = catalogjson::requireObject(json);
    return WarehouseStock{
        .warehouseId = idText(json::text(object, {"warehouseId", "almacen_uid"}), "warehouseId"),
        .quantity = catalogjson::number(object, {"quantity", "cantidad"}).value_or(0),
    };
}

Json WarehouseStock::toJson() const
{
    Json out = Json::object();
    out["warehouseId"] = recordjson::textOrNull(warehouseId);
    out["quantity"] = quantity;
    return out;
}
