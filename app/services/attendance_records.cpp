/*
 * Turns the attendance answers into typed records, checking as it reads, so a caller gets a
 * complete record or an exception. Identificacion and ChecadaRegistrada both read their nested
 * employee through EmpleadoChecador::fromJson, and most texts for display pass through shownText
 * on the way.
 */
#include "app/services/attendance_records.h"

#include <stdexcept>

#include "platform/core/shown_text.h"

namespace {

// An answer that is no object fails with the same error as a missing key. The reference points
// into json, so json must outlive it.
const Json &attendanceRequiredObject(const Json &json, const char *key)
{
    const Json *found = json.is_object() ? json::map(json, {key}) : nullptr;
    if (!found)
        throw JsonTypeError(std::string("\"") + key + "\" is not an object");
    return *found;
}

} // namespace

EmpleadoChecador EmpleadoChecador::fromJson(const Json &json)
{
    if (!json.is_object())
        throw JsonTypeError("the employee is not an object");
    EmpleadoChecador empleado;
    empleado.uid = idText(json::requiredText(json, {"uid"}), "uid");
    empleado.nombre = shownText(json::requiredText(json, {"nombre"}));
    empleado.puesto = shownText(json::text(json, {"puesto"}));
    return empleado;
}

Identificacion Identificacion::fromJson(const Json &json)
{
    Identificacion identificacion;
    identificacion.empleado =
        EmpleadoChecador::fromJson(attendanceRequiredObject(json, "empleado"));
    identificacion.estado = json::requiredText(json, {"estado"});
    // json is known to be an object here, since reading "empleado" above throws otherwise. An
    // empty list is accepted and leaves opciones empty.
    const Json *opciones = json::list(json, {"opciones"});
    if (!opciones)
        throw JsonTypeError("\"opciones\" is not a list");
    for (const Json &opcion : *opciones)
        identificacion.opciones.append(shownText(json::textForm(opcion)));
    return identificacion;
}

ChecadaRegistrada ChecadaRegistrada::fromJson(const Json &json)
{
    // Only the type and time sit inside "checada"; the employee and message are read from the
    // answer's top level.
    const Json &checada = attendanceRequiredObject(json, "checada");
    ChecadaRegistrada registrada;
    registrada.tipo = shownText(json::requiredText(checada, {"tipo"}));
    const QString fechaHora = json::requiredText(checada, {"fecha_hora"});
    const std::optional<DateTime> instante = DateTime::tryParse(fechaHora);
    if (!instante)
        throw JsonTypeError("\"fecha_hora\" is not a date and time");
    registrada.fechaHora = instante->toLocal();
    registrada.empleado = EmpleadoChecador::fromJson(attendanceRequiredObject(json, "empleado"));
    registrada.mensaje = shownText(json::requiredText(json, {"mensaje"}));
    return registrada;
}
