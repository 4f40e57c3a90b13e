/*
 * Reads a warehouse from the server's JSON, writes it under the same Spanish keys, and makes
 * copies with another row id or branch.
 */
#include "app/models/warehouse.h"

#include "app/models/record_json.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

Warehouse Warehouse::fromJson(const Json &json)
{
    Warehouse w;
    w.uid = idText(json::requiredText(json, {"uid", "id"}), "uid");
    w.name = shownText(json::requiredText(json, {"nombre", "name"}));
    w.address = shownText(json::text(json, {"direccion", "address"}));
    w.branchId =
        idText(json::text(json, {"sucursal_uid", "branchId"}), "sucursal_uid").value_or(QString());
    // Without this the default "pendiente" would remain, and syncStatusEqualTo would select a
    // record that has just been read from the server form.
    w.syncStatus = u"sincronizado"_s;
    return w;
}

Json Warehouse::toJson() const
{
    Json out = Json::object();
    out["uid"] = json::fromQString(uid);
    out["nombre"] = json::fromQString(name);
    out["direccion"] = recordjson::textOrNull(address);
    out["sucursal_uid"] = json::fromQString(branchId);
    return out;
}

Warehouse Warehouse::copyWith(const Changes &c) const
{
    Warehouse w = *this;
    w.id = c.id.value_or(id);
    w.branchId = c.branchId.value_or(branchId);
    return w;
}
