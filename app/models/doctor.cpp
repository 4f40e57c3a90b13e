/*
 * Converts a doctor to and from JSON and derives edited copies. Reading accepts Spanish or English
 * keys and marks the result as synchronized, while writing emits the Spanish keys alone. The local
 * id and both synchronization fields stay out of the written JSON.
 */
#include "app/models/doctor.h"

#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

// A missing key gives a null QString instead of an error, so callers need no presence check.
QString trimmedTextForm(const Json &json, std::initializer_list<std::string_view> keys)
{
    const Json *value = json::firstPresent(json, keys);
    return value ? json::textForm(*value).trimmed() : QString();
}

} // namespace

Doctor Doctor::fromJson(const Json &json)
{
    Doctor d;
    d.uid = idText(trimmedTextForm(json, {"uid"}), "uid");
    d.name = shownText(trimmedTextForm(json, {"nombre", "name"}));
    d.professionalId = shownText(trimmedTextForm(json, {"cedula_profesional", "professionalId"}));
    d.specialty = shownText(trimmedTextForm(json, {"especialidad", "specialty"}));
    d.phone = shownText(trimmedTextForm(json, {"telefono", "phone"}));
    d.isActive = json::boolean(json, {"es_activo", "isActive"}).value_or(true);
    // Replaces the default "pendiente", so a doctor just read is not taken for an unsent change.
    d.syncStatus = u"sincronizado"_s;
    return d;
}

Json Doctor::toJson() const
{
    Json out = Json::object();
    out["uid"] = json::fromQString(uid);
    out["nombre"] = json::fromQString(name);
    out["cedula_profesional"] = json::fromQString(professionalId);
    out["especialidad"] = json::fromQString(specialty);
    out["telefono"] = json::fromQString(phone);
    out["es_activo"] = isActive;
    return out;
}

// An empty optional keeps the old value, so this can replace syncStatus or lastSyncError but
// cannot reset either to null.
Doctor Doctor::copyWith(const Changes &c) const
{
    Doctor d = *this;
    d.id = c.id.value_or(id);
    d.uid = c.uid.value_or(uid);
    d.name = c.name.value_or(name);
    d.professionalId = c.professionalId.value_or(professionalId);
    d.specialty = c.specialty.value_or(specialty);
    d.phone = c.phone.value_or(phone);
    d.isActive = c.isActive.value_or(isActive);
    if (c.syncStatus)
        d.syncStatus = c.syncStatus;
    if (c.lastSyncError)
        d.lastSyncError = c.lastSyncError;
    return d;
}
