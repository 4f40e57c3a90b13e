/*
 * Reads a price list from the server's JSON, writes it back under the same keys, and makes edited
 * copies.
 */
#include "app/models/price_list.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

PriceList PriceList::fromJson(const Json &json)
{
    PriceList p;
    p.uid = idText(json::requiredText(json, {"uid"}), "uid");
    p.name = shownText(json::text(json, {"nombre"})).value_or(QString());
    p.currency = json::text(json, {"moneda"}).value_or(u"USD"_s);
    p.isActive = json::boolean(json, {"es_activa"}).value_or(true);
    // What arrives from the server is in step with it, so this replaces the "pendiente" a new
    // record starts with.
    p.syncStatus = u"sincronizado"_s;
    return p;
}

Json PriceList::toJson() const
{
    Json out = Json::object();
    out["uid"] = json::fromQString(uid);
    out["nombre"] = json::fromQString(name);
    out["moneda"] = json::fromQString(currency);
    out["es_activa"] = isActive;
    return out;
}

PriceList PriceList::copyWith(const Changes &c) const
{
    PriceList p = *this;
    p.id = c.id.value_or(id);
    p.uid = c.uid.value_or(uid);
    p.name = c.name.value_or(name);
    p.currency = c.currency.value_or(currency);
    p.isActive = c.isActive.value_or(isActive);
    // The sync fields are nullable themselves: an empty change keeps the current value and cannot
    // set null.
    if (c.syncStatus)
        p.syncStatus = c.syncStatus;
    if (c.lastSyncError)
        p.lastSyncError = c.lastSyncError;
    return p;
}

void to_json(Json &json, const PriceList &priceList)
{
    json = priceList.toJson();
}
