/*
 * Converts purchases and their lines between JSON with Spanish keys and the local structs, and
 * makes copies with a few fields changed. Reading requires uid and fecha, and checks that the line
 * amounts stay finite before the record is marked as synchronised. The local id, the sync status
 * and the last sync error are not part of the written JSON.
 */
#include "app/models/purchase.h"

#include "app/models/record_json.h"
#include "app/models/stock_document_json.h"
#include "platform/core/finite_total.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

PurchaseItem PurchaseItem::fromJson(const Json &json)
{
    PurchaseItem item;
    item.productId = idText(json::text(json, {"producto_uid"}), "producto_uid");
    item.productName = shownText(json::text(json, {"nombre_producto"}));
    item.quantity = stockdoc::quantity(json, {"cantidad"}).value_or(0.0);
    item.unitCost = stockdoc::tolerantAmount(json, "costo_unitario");
    item.lotCode = idText(json::text(json, {"codigo_lote"}), "codigo_lote");
    item.expirationDate = stockdoc::expiryDate(json, "fecha_caducidad");
    return item;
}

Json PurchaseItem::toJson() const
{
    Json out = Json::object();
    out["producto_uid"] = recordjson::textOrNull(productId);
    out["nombre_producto"] = json::fromQString(productName.value_or(QString()));
    out["cantidad"] = quantity;
    out["costo_unitario"] = unitCost;
    out["codigo_lote"] = recordjson::textOrNull(lotCode);
    out["fecha_caducidad"] = stockdoc::expiryJson(expirationDate);
    return out;
}

Purchase Purchase::fromJson(const Json &json)
{
    Purchase p;
    p.uid = idText(json::requiredText(json, {"uid"}), "uid");
    p.supplierId = idText(json::text(json, {"proveedor_uid"}), "proveedor_uid").value_or(QString());
    p.warehouseId = idText(json::text(json, {"almacen_uid"}), "almacen_uid").value_or(QString());
    p.date = DateTime::parse(json::requiredText(json, {"fecha"}));
    // The total is taken from the document; the sum over the lines further down only guards
    // against overflow and is not compared with it.
    p.total = stockdoc::tolerantAmount(json, "total");
    const Json *estado = json::firstPresent(json, {"estado"});
    // Only the exact text "cancelada" cancels; a missing, non-text or unknown value reads as
    // active. The type test has to come before get, which throws on a non-string.
    p.status = estado && estado->is_string() && estado->get<std::string>() == "cancelada"
                   ? TransactionStatus::cancelled
                   : TransactionStatus::active;
    p.motivoCancelacion = shownText(json::text(json, {"motivo_cancelacion"}));
    p.ordenCompraUid = idText(json::text(json, {"orden_compra_uid"}), "orden_compra_uid");
    p.items = stockdoc::readLines<PurchaseItem>(json::list(json, {"detalles"}));
    // Quantities and costs finite alone may make an infinite line or purchase total.
    FiniteTotal lines;
    for (const PurchaseItem &line : p.items)
        lines.addProduct(line.quantity, line.unitCost);
    requireFinite(lines);
    // Replaces the member default "pendiente", so a purchase read from JSON does not look like one
    // still waiting to be sent.
    p.syncStatus = u"sincronizado"_s;
    return p;
}

Json Purchase::toJson() const
{
    Json out = Json::object();
    out["uid"] = json::fromQString(uid);
    out["proveedor_uid"] = json::fromQString(supplierId);
    out["almacen_uid"] = json::fromQString(warehouseId);
    out["fecha"] = json::fromQString(recordjson::utcIso(date));
    out["total"] = total;
    out["estado"] = status == TransactionStatus::active ? "activa" : "cancelada";
    // A missing reason is written as empty text, not as null.
    out["motivo_cancelacion"] = json::fromQString(motivoCancelacion.value_or(QString()));
    out["orden_compra_uid"] = recordjson::textOrNull(ordenCompraUid);
    out["detalles"] = stockdoc::writeLines(items);
    return out;
}

Purchase Purchase::copyWith(const Changes &changes) const
{
    Purchase p = *this;
    p.id = changes.id.value_or(id);
    p.status = changes.status.value_or(status);
    // An empty change keeps the current value, so a reason can be replaced here but not removed.
    if (changes.motivoCancelacion)
        p.motivoCancelacion = changes.motivoCancelacion;
    return p;
}
