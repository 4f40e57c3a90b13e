/*
 * Converts a product's sale and purchase units between the server's JSON and the device's record.
 * fromJson takes the owning product's uid from its caller, since it is not read from the entry
 * itself, and toJson does not write it either. The local id and the sync status also stay on the
 * device.
 */
#include "app/models/product_presentation.h"

#include "app/models/catalog_record_util.h"
#include "app/models/record_json.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

ProductPresentation ProductPresentation::fromJson(const QString &productUid, const Json &json)
{
    using catalogjson::number;
    using catalogjson::textOrIfBlank;

    std::vector<ProductPrice> prices;
    // Without this list the presentation simply has no special prices; an entry that fails to
    // convert ends the whole reading.
    if (const Json *array = json::list(json, {"priceListPrices"})) {
        prices.reserve(array->size());
        for (const Json &element : *array)
            prices.push_back(ProductPrice::fromJson(element));
    }

    return ProductPresentation{
        .id = store::kAutoIncrement,
        .uid = idText(json::requiredText(json, {"uid"}), "uid"),
        .productUid = productUid,
        .nombre = shownText(json::requiredText(json, {"nombre"})),
        .unitKey = textOrIfBlank(json, {"clave_unidad"}, u"unidad"_s),
        .unitName = shownText(textOrIfBlank(json, {"nombre_unidad"}, u"Unidad"_s)),
        .unitSymbol = shownText(textOrIfBlank(json, {"simbolo_unidad"}, u"pz"_s)),
        .factorConversion = number(json, {"factor_conversion"}).value_or(1),
        .barcode = idText(json::text(json, {"codigo_barras"}), "codigo_barras"),
        .precio = number(json, {"precio"}),
        .costo = number(json, {"costo"}).value_or(0),
        .isBulk = json::boolean(json, {"es_a_granel"}).value_or(false),
        .esVendible = json::boolean(json, {"es_vendible"}).value_or(true),
        .esComprable = json::boolean(json, {"es_comprable"}).value_or(true),
        .esPredeterminada = json::boolean(json, {"es_predeterminada"}).value_or(false),
        .isActive = json::boolean(json, {"es_activo"}).value_or(true),
        .priceListPrices = std::move(prices),
        .syncStatus = u"sincronizado"_s,
    };
}

Json ProductPresentation::toJson() const
{
    Json out = Json::object();
    out["uid"] = json::fromQString(uid);
    out["nombre"] = json::fromQString(nombre);
    out["clave_unidad"] = json::fromQString(unitKey);
    out["nombre_unidad"] = json::fromQString(unitName);
    out["simbolo_unidad"] = json::fromQString(unitSymbol);
    // Sent as a text with fixed decimals: a box of 12 goes out as "12.000".
    out["factor_conversion"] = json::fromQString(recordjson::fixed3(factorConversion));
    out["codigo_barras"] = recordjson::textOrNull(barcode);
    // Looks at whether a price is set, so a price of 0 is sent as "0.00" and only an unset one as
    // null.
    out["precio"] = precio ? json::fromQString(recordjson::money(*precio)) : Json(nullptr);
    out["costo"] = json::fromQString(recordjson::money(costo));
    out["es_a_granel"] = isBulk;
    out["es_vendible"] = esVendible;
    out["es_comprable"] = esComprable;
    out["es_predeterminada"] = esPredeterminada;
    out["es_activo"] = isActive;
    Json prices = Json::array();
    for (const ProductPrice &price : priceListPrices) {
        // Only the outgoing form is filtered. The store adapter keeps incomplete entries, so a
        // half-filled price stays on the device without being sent.
        if (price.priceListId && price.price)
            prices.push_back(price.toJson());
    }
    out["priceListPrices"] = std::move(prices);
    return out;
}
