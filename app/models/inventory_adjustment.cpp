/*
 * Reads and writes stock adjustments and their lines as JSON, and makes changed copies. The
 * adjustment hands its list to the stockdoc helpers with AdjustmentItem as the line type. A record
 * that was read counts as synchronized; its local id and synchronization fields are not written
 * back.
 */
#include "app/models/inventory_adjustment.h"

#include "app/models/record_json.h"
#include "app/models/stock_document_json.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

AdjustmentItem AdjustmentItem::fromJson(const Json &json)
{
    AdjustmentItem item;
    item.productId = idText(json::text(json, {"producto_uid"}), "producto_uid");
    // Either key may carry the signed change, and toJson writes "cantidad_cambio". A line without
    // a quantity becomes a change of 0.
    item.quantityChange =
        stockdoc::quantity(json, {"cantidad_diferencia", "cantidad_cambio"}).value_or(0.0);
    item.lotCode = idText(json::text(json, {"codigo_lote"}), "codigo_lote");
    item.expirationDate = stockdoc::expiryDate(json, "fecha_caducidad");
    return item;
}

Json AdjustmentItem::toJson() const
{
    Json out = Json::object();
    out["producto_uid"] = recordjson::textOrNull(productId);
    out["cantidad_cambio"] = stockdoc::realOrNull(quantityChange);
    out["codigo_lote"] = recordjson::textOrNull(lotCode);
    out["fecha_caducidad"] = stockdoc::expiryJson(expirationDate);
    return out;
}

InventoryAdjustment InventoryAdjustment::fromJson(const Json &json)
{
    InventoryAdjustment a;
    a.uid = idText(json::requiredText(json, {"uid"}), "uid");
    a.warehouseId = idText(json::text(json, {"almacen_uid"}), "almacen_uid").value_or(QString());
    a.reason = shownText(json::text(json, {"razon"})).value_or(QString());
    a.date = DateTime::parse(json::requiredText(json, {"fecha"}));
    const Json *estado = json::firstPresent(json, {"estado"});
    // The type is tested before get<std::string>(), which throws on a non-string. Only the exact
    // text "cancelado" cancels: a missing key, a number or "Cancelado" reads as active.
    a.status = estado && estado->is_string() && estado->get<std::string>() == "cancelado"
                   ? TransactionStatus::cancelled
                   : TransactionStatus::active;
    a.motivoCancelacion = shownText(json::text(json, {"motivo_cancelacion"}));
    a.items = stockdoc::readLines<AdjustmentItem>(json::list(json, {"detalles", "items"}));
    a.syncStatus = u"sincronizado"_s;
    return a;
}

Json InventoryAdjustment::toJson() const
{
    Json out = Json::object();
    out["uid"] = json::fromQString(uid);
    out["almacen_uid"] = json::fromQString(warehouseId);
    out["razon"] = json::fromQString(reason);
    out["fecha"] = json::fromQString(recordjson::utcIso(date));
    // Two texts cover three states: returned is also written as "cancelado", and would be read
    // back as cancelled.
    out["estado"] = status == TransactionStatus::active ? "activo" : "cancelado";
    out["motivo_cancelacion"] = json::fromQString(motivoCancelacion.value_or(QString()));
    out["detalles"] = stockdoc::writeLines(items);
    return out;
}

InventoryAdjustment InventoryAdjustment::copyWith(const Changes &changes) const
{
    // Starting from a full copy carries over what Changes does not offer, such as the lines and
    // the date. An empty optional keeps the old value, so syncStatus cannot be reset to null here.
    InventoryAdjustment a = *this;
    a.id = changes.id.value_or(id);
    a.status = changes.status.value_or(status);
    if (changes.syncStatus)
        a.syncStatus = changes.syncStatus;
    if (changes.motivoCancelacion)
        a.motivoCancelacion = changes.motivoCancelacion;
    return a;
}
