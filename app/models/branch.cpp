/*
 * Reads a branch from the server's JSON, writes a shorter form of it and works out the prices sold
 * there. fromJson takes Spanish keys, some with an English alternative, and fills gaps with
 * defaults; the percentage and rounding step it reads are what applyPrice later uses.
 */
#include "app/models/branch.h"

#include <cmath>

#include "app/models/record_json.h"
#include "platform/core/fixed_decimal.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

Branch Branch::fromJson(const Json &json)
{
    Branch b;
    // Only the uid and the name are read as required; the other fields take a default or stay null
    // when absent.
    b.uid = idText(json::requiredText(json, {"uid", "id"}), "uid");
    b.name = shownText(json::requiredText(json, {"nombre", "name"}));
    b.address = shownText(json::text(json, {"direccion", "address"})).value_or(QString());
    b.isActive = json::boolean(json, {"es_activa", "isActive"}).value_or(true);
    b.defaultWarehouseId =
        idText(json::text(json, {"almacen_por_defecto_uid", "defaultWarehouseId"}),
               "almacen_por_defecto_uid");
    // Any value is read through its text form; one that is not a finite number takes the default,
    // so a stray "NaN" from the server cannot poison every price sold at the branch.
    b.priceAdjustPct = recordjson::numberFromText(json, {"ajuste_precio_pct"}).value_or(0.0);
    b.priceRounding = recordjson::numberFromText(json, {"redondeo_precio"}).value_or(0.5);
    b.phone = shownText(json::text(json, {"telefono"})).value_or(QString());
    b.ticketBusinessName = shownText(json::text(json, {"ticket_business_name"}));
    b.ticketRfc = shownText(json::text(json, {"ticket_rfc"}));
    b.ticketSlogan = shownText(json::text(json, {"ticket_slogan"}));
    b.ticketFarewell = shownText(json::text(json, {"ticket_farewell"}));
    b.ticketPaperWidth = json::text(json, {"ticket_paper_width"});
    b.ticketShowLogo = json::boolean(json, {"ticket_show_logo"});
    b.ticketShowAddress = json::boolean(json, {"ticket_show_address"});
    b.ticketShowPhone = json::boolean(json, {"ticket_show_phone"});
    b.ticketShowRfc = json::boolean(json, {"ticket_show_rfc"});
    b.ticketShowTax = json::boolean(json, {"ticket_show_tax"});
    b.ticketShowPayment = json::boolean(json, {"ticket_show_payment"});
    // Replaces the member's default "pendiente"; otherwise a branch just received would be
    // selected as one still to be pushed.
    b.syncStatus = u"sincronizado"_s;
    return b;
}

// Five keys only: price settings, phone and ticket options are left out, so this form cannot
// restore a whole branch.
Json Branch::toJson() const
{
    Json out = Json::object();
    out["uid"] = json::fromQString(uid);
    out["nombre"] = json::fromQString(name);
    out["direccion"] = json::fromQString(address);
    out["es_activa"] = isActive;
    out["almacen_por_defecto_uid"] = recordjson::textOrNull(defaultWarehouseId);
    return out;
}

// Without an adjustment the price is returned as it is, not even rounded to the step. With +10 %
// and a step of 0.5, a price of 99 becomes 108.9, which is 217.8 steps, rounded to 218, so 109.
double Branch::applyPrice(const double price) const
{
    if (priceAdjustPct == 0 || price == 0)
        return price;
    // A step of zero or below falls back to cents, which also keeps the division below from
    // dividing by zero.
    const double step = priceRounding > 0 ? priceRounding : 0.01; // also when NaN
    const double adjusted = price * (1 + priceAdjustPct / 100);
    // The tiny lift carries quotients that land a hair below a half (1161.4999999999998) past it.
    const double steps = std::round(adjusted / step + 0.000000001);
    // Multiplying back can leave a binary residue with steps such as 0.01; the rounding to 2
    // decimals removes it.
    return roundToDecimals(steps * step, 2);
}

void to_json(Json &json, const Branch &branch)
{
    json = branch.toJson();
}
