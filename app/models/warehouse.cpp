#include "app/models/warehouse.h"

#include "app/models/record_json.h"

using namespace Qt::StringLiterals;

Warehouse Warehouse::fromJson(const Json &json)
{
    Warehouse w;
    w.uid = json::requiredText(json, {"uid", "id"});
    w.name = json::requiredText(json, {"nombre", "name"});
    w.address = json::text(json, {"direccion", "address"});
    w.branchId = json::text(json, {"sucursal_uid", "branchId"}).value_or(QString());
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
