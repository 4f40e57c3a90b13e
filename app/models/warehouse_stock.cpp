#include "app/models/warehouse_stock.h"

#include "app/models/catalog_record_util.h"
#include "app/models/record_json.h"

WarehouseStock WarehouseStock::fromJson(const Json &json)
{
    const Json &object = catalogjson::requireObject(json);
    return WarehouseStock{
        .warehouseId = json::text(object, {"warehouseId", "almacen_uid"}),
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
