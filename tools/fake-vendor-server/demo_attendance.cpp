/*
 * Plays the server side of a time clock: an employee identifies with a PIN or a credential code,
 * learns which records are possible now, and then makes one. Both routes go through daEmployee for
 * the person and daOptions for the state, so they follow the same rules. The state is not stored
 * anywhere but worked out from today's entries in the log, to which daRecord adds. seedStaff, or
 * other records under the same collection, must supply the staff first, or each identification
 * ends in a 404.
 */
#include "tools/fake-vendor-server/demo_attendance.h"

#include <QDateTime>
#include <QStringList>
#include <QUuid>

#include "tests/support/fake_vendor_server.h"

namespace {

// Only text counts: a PIN sent as the JSON number 1234 comes back empty and is refused like a
// missing one.
QString daText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString();
}

FakeResponse daRefuse(const int status, const QString &detail)
{
    return FakeResponse::json(status, {{"detail", detail.toStdString()}});
}

// The employee the body names by "pin" or "codigo"; a refusal when none.
std::variant<Json, FakeResponse> daEmployee(const FakeVendorServer &server, const Json &body)
{
    if (!body.is_object())
        return daRefuse(400, QStringLiteral("Solicitud no válida."));
    const QString sucursal = daText(body, "sucursal_uid");
    if (sucursal.isEmpty() || !server.record(QStringLiteral("sucursales"), sucursal))
        return daRefuse(400, QStringLiteral("La sucursal no existe."));
    // When the body carries both keys, "pin" decides and "codigo" is ignored, even if the PIN is
    // empty.
    const bool porPin = body.contains("pin");
    const QString valor = daText(body, porPin ? "pin" : "codigo");
    if (valor.isEmpty())
        return daRefuse(400, QStringLiteral("Escribe tu PIN o muestra tu credencial."));
    // The first active match wins, so PINs and codes have to be unique among the staff. An
    // employee without "es_activo" counts as active.
    for (const Json &e : server.records(DemoAttendance::kStaff)) {
        if (!e.value("es_activo", true))
            continue;
        if (daText(e, porPin ? "pin" : "codigo") == valor)
            return e;
    }
    return daRefuse(404, porPin ? QStringLiteral("PIN no reconocido.")
                                : QStringLiteral("Credencial no reconocida."));
}

// The employee's state from the last record of today, and what may be recorded now.
std::pair<QString, QStringList> daOptions(const FakeVendorServer &server, const QString &uid)
{
    // The day is the server's local day, while the log holds UTC times, so each entry is converted
    // before the comparison.
    const QDate today = QDateTime::currentDateTime().date();
    QDateTime lastAt;
    QString last;
    for (const Json &c : server.records(DemoAttendance::kLog)) {
        if (daText(c, "empleado_uid") != uid)
            continue;
        const QDateTime at = QDateTime::fromString(daText(c, "fecha_hora"), Qt::ISODateWithMs);
        // Keeps the latest entry of today whatever order the log comes in; of two entries with the
        // same time, the one read later wins. An entry whose date cannot be read never equals
        // today and is skipped.
        if (at.toLocalTime().date() != today || (lastAt.isValid() && at < lastAt))
            continue;
        lastAt = at;
        last = daText(c, "tipo");
    }
    // With "entrada" at 09:00 and "inicio_descanso" at 13:00 the last one counts, so the employee
    // is on a break and can only end it. Leaving directly from a break is not offered.
    if (last == QStringLiteral("entrada") || last == QStringLiteral("fin_descanso"))
        return {QStringLiteral("trabajando"),
                {QStringLiteral("salida"), QStringLiteral("inicio_descanso")}};
    if (last == QStringLiteral("inicio_descanso"))
        return {QStringLiteral("en_descanso"), {QStringLiteral("fin_descanso")}};
    // Reached after a "salida" and also when today has no entry, so an open shift from yesterday
    // does not carry over.
    return {QStringLiteral("fuera"), {QStringLiteral("entrada")}};
}

// Copies only these three fields, which keeps the PIN and the credential code out of the answers.
// "uid" and "nombre" must exist in the record; a missing "puesto" becomes null.
Json daPublic(const Json &employee)
{
    return {{"uid", employee["uid"]},
            {"nombre", employee["nombre"]},
            {"puesto", employee.value("puesto", Json())}};
}

FakeResponse daIdentify(const FakeVendorServer &server, const FakeRequest &request)
{
    // The variant holds either the employee or a finished refusal, which is passed on unchanged.
    std::variant<Json, FakeResponse> found = daEmployee(server, request.json());
    if (FakeResponse *refused = std::get_if<FakeResponse>(&found))
        return *refused;
    const Json &employee = std::get<Json>(found);
    const auto [estado, opciones] = daOptions(server, daText(employee, "uid"));
    Json list = Json::array();
    for (const QString &o : opciones)
        list.push_back(o.toStdString());
    return FakeResponse::json(200, {{"empleado", daPublic(employee)},
                                    {"estado", estado.toStdString()},
                                    {"opciones", std::move(list)}});
}

QString daMessage(const QString &tipo, const QDateTime &at)
{
    const QString hour = at.toLocalTime().toString(QStringLiteral("HH:mm"));
    if (tipo == QStringLiteral("entrada"))
        return QStringLiteral("Entrada registrada a las ") + hour;
    if (tipo == QStringLiteral("salida"))
        return QStringLiteral("Salida registrada a las ") + hour;
    if (tipo == QStringLiteral("inicio_descanso"))
        return QStringLiteral("Descanso iniciado a las ") + hour;
    // Only "fin_descanso" is left here, because daRecord has already checked the type against the
    // options.
    return QStringLiteral("Descanso terminado a las ") + hour;
}

FakeResponse daRecord(FakeVendorServer &server, const FakeRequest &request)
{
    const Json body = request.json();
    std::variant<Json, FakeResponse> found = daEmployee(server, body);
    if (FakeResponse *refused = std::get_if<FakeResponse>(&found))
        return *refused;
    const Json &employee = std::get<Json>(found);
    const QString uid = daText(employee, "uid");
    const QString tipo = daText(body, "tipo");
    // The options are worked out again because the state may have changed since the employee
    // identified: a second "entrada" finds the state "trabajando" and gets a 409. Unknown or
    // missing types are refused here too.
    if (!daOptions(server, uid).second.contains(tipo))
        return daRefuse(409, QStringLiteral("Ese registro no corresponde ahora. Vuelve a "
                                            "identificarte."));
    qsizetype fotoBytes = 0;
    // The photo is optional, but once the key is present it has to be a valid image data URL; a
    // null or a number is refused as well.
    if (body.contains("foto")) {
        const QString foto = daText(body, "foto");
        const qsizetype comma = foto.indexOf(u',');
        if (!foto.startsWith(QStringLiteral("data:image/")) || comma < 0 ||
            !foto.left(comma).endsWith(QStringLiteral(";base64")))
            return daRefuse(400, QStringLiteral("La foto no es válida."));
        // The limit applies to the decoded picture, not to the longer text:
        // "data:image/png;base64,AAAA" counts as 3 bytes. Only this size goes into the log, not
        // the picture itself.
        fotoBytes = QByteArray::fromBase64(foto.mid(comma + 1).toLatin1()).size();
        if (fotoBytes == 0)
            return daRefuse(400, QStringLiteral("La foto no es válida."));
        if (fotoBytes > DemoAttendance::kFotoMax)
            return daRefuse(413, QStringLiteral("La foto es demasiado grande."));
    }
    // One moment serves the log, the answer and the message, so they cannot differ. It is stored
    // in UTC with milliseconds, the format daOptions reads back, and the message shows it in local
    // time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::string when = now.toString(Qt::ISODateWithMs).toStdString();
    server.store().put(DemoAttendance::kLog, id,
                       {{"uid", id.toStdString()},
                        {"empleado_uid", uid.toStdString()},
                        {"sucursal_uid", body.value("sucursal_uid", Json(""))},
                        {"tipo", tipo.toStdString()},
                        {"fecha_hora", when},
                        {"por", body.contains("pin") ? "pin" : "credencial"},
                        {"foto_bytes", fotoBytes}});
    return FakeResponse::json(201,
                              {{"checada", {{"tipo", tipo.toStdString()}, {"fecha_hora", when}}},
                               {"empleado", daPublic(employee)},
                               {"mensaje", daMessage(tipo, now).toStdString()}});
}

} // namespace

void DemoAttendance::install(FakeVendorServer &server)
{
    // Both handlers hold a reference to the server, so it has to outlive them.
    server.route("POST", kIdentificarPath,
                 [&server](const FakeRequest &r) { return daIdentify(server, r); });
    server.route("POST", kChecarPath,
                 [&server](const FakeRequest &r) { return daRecord(server, r); });
}

// Fills the fields that daEmployee searches. Records are stored under their uid.
void DemoAttendance::seedStaff(FakeSyncStore &store)
{
    struct Person
    {
        const char *uid;
        const char *nombre;
        const char *puesto;
        const char *pin;
        const char *codigo;
    };
    for (const Person &p :
         {Person{"emp-lucia", "Lucía Hernández", "Cajera", "1234", "100000000017"},
          Person{"emp-mario", "Mario Gutiérrez", "Acomodador", "2580", "100000000024"},
          Person{"emp-sofia", "Sofía Ramírez", "", "9090", "100000000031"}}) {
        store.put(kStaff, QString::fromLatin1(p.uid),
                  {{"uid", p.uid},
                   {"nombre", p.nombre},
                   {"puesto", *p.puesto ? Json(p.puesto) : Json()},
                   {"pin", p.pin},
                   {"codigo", p.codigo},
                   {"es_activo", true}});
    }
}
