/*
 * Turns a supplier into JSON with keys such as "nombre" and back, and makes edited copies of it. A
 * supplier read from JSON is marked "sincronizado", while toJson leaves out the local id and both
 * sync fields, which matter only on this side. copyWith lays the set fields of a change over a
 * copy, so the source object stays as it was.
 */
#include "app/models/supplier.h"

#include "app/models/record_json.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

// An unset change keeps the field, so text can be replaced here but a filled field can't go back
// to null.
void keepOrTake(std::optional<QString> &field, const std::optional<QString> &change)
{
    if (change)
        field = change;
}

} // namespace

Supplier Supplier::fromJson(const Json &json)
{
    Supplier s;
    s.uid = idText(json::requiredText(json, {"uid"}), "uid");
    s.name = shownText(json::text(json, {"nombre"})).value_or(QString());
    s.contactName = shownText(json::text(json, {"contacto"}));
    s.phone = shownText(json::text(json, {"telefono"}));
    s.email = shownText(json::text(json, {"email"}));
    s.address = shownText(json::text(json, {"direccion"}));
    s.notes = shownText(json::text(json, {"notas"}));
    // Replaces the "pendiente" default of the struct; with that left in place, a supplier just
    // read would match the query for records still to push.
    s.syncStatus = u"sincronizado"_s;
    return s;
}

Json Supplier::toJson() const
{
    Json out = Json::object();
    out["uid"] = json::fromQString(uid);
    out["nombre"] = json::fromQString(name);
    out["contacto"] = recordjson::textOrNull(contactName);
    out["telefono"] = recordjson::textOrNull(phone);
    out["email"] = recordjson::textOrNull(email);
    out["direccion"] = recordjson::textOrNull(address);
    out["notas"] = recordjson::textOrNull(notes);
    return out;
}

Supplier Supplier::copyWith(const Changes &c) const
{
    Supplier s = *this;
    s.id = c.id.value_or(id);
    s.uid = c.uid.value_or(uid);
    s.name = c.name.value_or(name);
    keepOrTake(s.contactName, c.contactName);
    keepOrTake(s.phone, c.phone);
    keepOrTake(s.email, c.email);
    keepOrTake(s.address, c.address);
    keepOrTake(s.notes, c.notes);
    keepOrTake(s.syncStatus, c.syncStatus);
    keepOrTake(s.lastSyncError, c.lastSyncError);
    return s;
}
