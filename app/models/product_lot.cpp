/*
 * Reads and writes the lots nested in a product's JSON, turning an expiry text into a plain
 * calendar day.
 */
#include "app/models/product_lot.h"

#include "app/models/catalog_record_util.h"
#include "app/models/record_json.h"
#include "platform/core/shown_text.h"

ProductLot ProductLot::fromJson(const Json &json)
{
    const Json &object = catalogjson::requireObject(json);
    const std::optional<QString> received = json::text(object, {"receivedAt", "recibido_en"});
    const std::optional<QString> expiry = json::text(object, {"expirationDate", "fecha_caducidad"});
    return ProductLot{
        .warehouseId = idText(json::text(object, {"warehouseId", "almacen_uid"}), "warehouseId"),
        .lotCode = idText(json::text(object, {"lotCode", "codigo_lote"}), "lotCode"),
        .quantity = catalogjson::number(object, {"quantity", "cantidad"}).value_or(0),
        .unitCost = catalogjson::number(object, {"unitCost", "costo_unitario"}).value_or(0),
        .receivedAt = received ? DateTime::tryParse(*received) : std::nullopt,
        .expirationDate = expiry ? expiryFromText(*expiry) : std::nullopt,
    };
}

std::optional<DateTime> ProductLot::expiryFromText(const QString &text)
{
    // The whole text has to parse first, so a good date followed by something tryParse rejects
    // gives no expiry.
    const std::optional<DateTime> parsed = DateTime::tryParse(text);
    if (!parsed)
        return std::nullopt;
    // A date-only text reads as local midnight already.
    if (const std::optional<DateTime> day = DateTime::tryParse(text.trimmed().left(10)))
        return DateTime::local(day->year(), day->month(), day->day());
    // Reached when the first ten characters are no date by themselves; the day then comes from the
    // parsed whole.
    return DateTime::local(parsed->year(), parsed->month(), parsed->day());
}

Json ProductLot::toJson() const
{
    Json out = Json::object();
    out["warehouseId"] = recordjson::textOrNull(warehouseId);
    out["lotCode"] = recordjson::textOrNull(lotCode);
    out["quantity"] = quantity;
    out["unitCost"] = unitCost;
    out["receivedAt"] = recordjson::dateOrNull(receivedAt, recordjson::storedIso);
    out["expirationDate"] = recordjson::dateOrNull(expirationDate, recordjson::storedIso);
    return out;
}
