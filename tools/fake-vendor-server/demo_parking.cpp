/*
 * Plays the server side of a parking lot: tickets open on entry, are priced on exit, get paid by a
 * sale and are then closed. A ticket goes from "activo" to "por_cobrar" to "completado", and
 * "reabrir" takes an unpaid one back to the start. Payment is no state of its own but the
 * "venta_uid" link, which applySale sets and clears and dpAction reads. Routes and sample data
 * take the time from DemoParking::now(), whose shared offset lets a stay grow without waiting.
 * Prices come from the tariff products, so those are stored before cars are registered.
 */
#include "tools/fake-vendor-server/demo_parking.h"

#include <algorithm>
#include <cmath>

#include <QUrl>
#include <QUuid>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_attendance.h"
#include "tools/fake-vendor-server/demo_company.h"
#include "tools/fake-vendor-server/demo_registration.h"

namespace {

// Shared by the whole process: it shifts the time for every server and company at once.
std::chrono::seconds g_offset{0};

QString dpText(const Json &object, const char *key)
{
    // A number or any other non-text value reads as empty here, so an id stored as a number would
    // count as absent.
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString();
}

double dpNumber(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return 0;
    if (it->is_number())
        return it->get<double>();
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>()).toDouble();
    return 0;
}

std::string dpMoney(const double value)
{
    return QString::number(value, 'f', 2).toStdString();
}

std::string dpIso(const QDateTime &at)
{
    return at.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

QDateTime dpTime(const Json &object, const char *key)
{
    // A missing or unreadable date gives an invalid QDateTime, which dpLastMove skips and the
    // `desde` filter ignores.
    return QDateTime::fromString(dpText(object, key), Qt::ISODateWithMs);
}

FakeResponse dpRefuse(const int status, const QString &detail)
{
    return FakeResponse::json(status, {{"detail", detail.toStdString()}});
}

// The tariff's price (its default presentation) and how it charges.
struct Tarifa
{
    // Zero also means "no price found yet" while dpTarifa goes through the presentations.
    double precio = 0;
    bool porHora = true;
};

std::optional<Tarifa> dpTarifa(const FakeVendorServer &server, const QString &uid)
{
    const Json *product = server.record(QStringLiteral("productos"), uid);
    if (!product)
        return std::nullopt;
    Tarifa t;
    for (const Json &unit : product->value("presentaciones", Json::array())) {
        // The first price stands in until the default presentation turns up and replaces it: 20
        // followed by a default of 15 gives 15. Once a non-zero default is taken, later ordinary
        // presentations leave it alone.
        if (unit.value("es_predeterminada", false) || t.precio == 0)
            t.precio = dpNumber(unit, "precio");
    }
    // A product without a parking block counts as hourly; any "cobro" other than "hora" is charged
    // once.
    t.porHora = product->value("estacionamiento", Json::object()).value("cobro", "hora") == "hora";
    return t;
}

// The stay's lines and total as of `at`: each started hour of an hourly tariff, else once.
std::pair<Json, double> dpCobro(const FakeVendorServer &server, const Json &ticket,
                                const QDateTime &at)
{
    const QString tarifaUid = dpText(ticket, "tarifa_uid");
    const std::optional<Tarifa> tarifa = dpTarifa(server, tarifaUid);
    // If the tariff has been removed from the catalogue, the price copied into the ticket at entry
    // still allows the car to be charged, by the hour.
    const double precio = tarifa ? tarifa->precio : dpNumber(ticket, "tarifa_precio");
    qint64 cantidad = 1;
    if (!tarifa || tarifa->porHora) {
        // Seconds short of a full minute are dropped, so 60 min 59 s is still one hour, while 61
        // minutes give (61 + 59) / 60 = 2. An entry later than `at`, possible after the clock
        // offset is lowered, counts as 0 minutes and is charged the minimum of one hour.
        const qint64 minutes = std::max<qint64>(0, dpTime(ticket, "entrada_en").secsTo(at) / 60);
        cantidad = std::max<qint64>(1, (minutes + 59) / 60);
    }
    Json lineas =
        Json::array({{{"producto_uid", tarifaUid.toStdString()}, {"cantidad", cantidad}}});
    return {lineas, precio * static_cast<double>(cantidad)};
}

// The ticket as the app reads it: an active one carries what it would cost now.
Json dpAnswer(const FakeVendorServer &server, Json ticket)
{
    // The ticket is a copy, so this estimate is never stored. Only an active stay is priced
    // afresh; one in "por_cobrar" shows the total fixed when its exit was prepared.
    if (dpText(ticket, "estado") == QStringLiteral("activo"))
        ticket["total_estimado"] = dpMoney(dpCobro(server, ticket, DemoParking::now()).second);
    // The charge lines stay in the store; "preparar-salida" returns them beside the ticket.
    ticket.erase("lineas");
    return ticket;
}

QDateTime dpLastMove(const Json &ticket)
{
    // Tried from the last event of a stay to the first, so the first valid date is the latest
    // movement. Reopening erases "cobro_preparado_en", which makes the entry count again.
    for (const char *key : {"salida_en", "cobro_preparado_en", "entrada_en"}) {
        const QDateTime at = dpTime(ticket, key);
        if (at.isValid())
            return at;
    }
    return {};
}

FakeResponse dpList(FakeVendorServer &server, const FakeRequest &request)
{
    const QString branch = request.queryValue(QStringLiteral("sucursal"));
    // Several states can be asked for at once, as "activo,por_cobrar"; an empty list lets all of
    // them through.
    const QStringList estados =
        request.queryValue(QStringLiteral("estado")).split(u',', Qt::SkipEmptyParts);
    const QDateTime desde =
        QDateTime::fromString(request.queryValue(QStringLiteral("desde")), Qt::ISODateWithMs);
    if (branch.isEmpty() || !server.record(QStringLiteral("sucursales"), branch))
        return dpRefuse(400, QStringLiteral("La sucursal no existe."));
    std::vector<Json> found;
    for (const Json &ticket : server.records(DemoParking::kCollection)) {
        if (dpText(ticket, "sucursal_uid") != branch)
            continue;
        if (!estados.isEmpty() && !estados.contains(dpText(ticket, "estado")))
            continue;
        // The limit is inclusive, and it looks at the last movement: a car that entered before
        // `desde` but left after it is still listed.
        if (desde.isValid() && dpLastMove(ticket) < desde)
            continue;
        found.push_back(ticket);
    }
    // The latest movement first.
    std::stable_sort(found.begin(), found.end(),
                     [](const Json &a, const Json &b) { return dpLastMove(a) > dpLastMove(b); });
    Json tickets = Json::array();
    for (Json &ticket : found)
        tickets.push_back(dpAnswer(server, std::move(ticket)));
    return FakeResponse::json(200, {{"tickets", std::move(tickets)}});
}

FakeResponse dpRegister(FakeVendorServer &server, const FakeRequest &request)
{
    const Json body = request.json();
    if (!body.is_object())
        return dpRefuse(400, QStringLiteral("Solicitud no válida."));
    const QString branch = dpText(body, "sucursal_uid");
    // Normalised before the duplicate check and before storing, so " abc-12 " and "ABC-12" are the
    // same car.
    const QString placa = dpText(body, "placa").trimmed().toUpper();
    const QString tarifaUid = dpText(body, "tarifa_uid");
    if (branch.isEmpty() || !server.record(QStringLiteral("sucursales"), branch))
        return dpRefuse(400, QStringLiteral("La sucursal no existe."));
    if (placa.isEmpty())
        return dpRefuse(400, QStringLiteral("La placa es obligatoria."));
    if (!server.record(QStringLiteral("productos"), tarifaUid))
        return dpRefuse(400, QStringLiteral("La tarifa no existe."));
    for (const Json &ticket : server.records(DemoParking::kCollection)) {
        // A plate may have one open ticket per branch. A prepared exit still counts as open, paid
        // or not; once completed, the same car can come in again.
        if (dpText(ticket, "sucursal_uid") == branch && dpText(ticket, "placa") == placa &&
            dpText(ticket, "estado") != QStringLiteral("completado"))
            return dpRefuse(409, QStringLiteral("La placa ") + placa +
                                     QStringLiteral(" ya tiene un ticket abierto."));
    }
    const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The tariff's name and price are copied from the request, while the entry time is the
    // server's own, so the device's clock has no say in the charge.
    Json ticket = {{"uid", uid.toStdString()},
                   {"sucursal_uid", branch.toStdString()},
                   {"placa", placa.toStdString()},
                   {"tarifa_uid", tarifaUid.toStdString()},
                   {"tarifa_nombre", dpText(body, "tarifa_nombre").toStdString()},
                   {"tarifa_precio", dpMoney(dpNumber(body, "tarifa_precio"))},
                   {"notas", dpText(body, "notas").toStdString()},
                   {"estado", "activo"},
                   {"entrada_en", dpIso(DemoParking::now())}};
    server.store().put(DemoParking::kCollection, uid, ticket);
    // The answer already carries an estimate, since a stay costs at least one unit: an hourly
    // tariff of 20 shows "20.00" on entry.
    return FakeResponse::json(201, dpAnswer(server, ticket));
}

FakeResponse dpAction(FakeVendorServer &server, const FakeRequest &request)
{
    // The raw path keeps an id's own "/" encoded.
    const QStringList parts =
        request.rawPath.mid(DemoParking::kPath.size()).split(u'/', Qt::SkipEmptyParts);
    // Exactly an id and an action, as in "<uid>/completar"; more or fewer parts match nothing.
    if (parts.size() != 2)
        return dpRefuse(404, QStringLiteral("No encontrado."));
    // Decoded only after the split, otherwise a "/" inside the id would be taken for a separator.
    const QString uid = QUrl::fromPercentEncoding(parts[0].toUtf8());
    const QString action = parts[1];
    const Json *stored = server.record(DemoParking::kCollection, uid);
    if (!stored)
        return dpRefuse(404, QStringLiteral("Ticket no encontrado."));
    // Changes are made on a copy, so a refusal further down leaves the stored ticket as it was.
    Json ticket = *stored;
    const QString estado = dpText(ticket, "estado");
    const QDateTime now = DemoParking::now();
    const bool pagada = !dpText(ticket, "venta_uid").isEmpty();
    if (action == QStringLiteral("preparar-salida")) {
        // An exit prepared and not paid is prepared again as of now: whoever asked before may
        // never have had the answer. A paid one is not charged again.
        if (estado == QStringLiteral("por_cobrar") && pagada)
            return dpRefuse(409, QStringLiteral("La salida ya está cobrada: complétala."));
        if (estado != QStringLiteral("activo") && estado != QStringLiteral("por_cobrar"))
            return dpRefuse(409, QStringLiteral("El ticket ya no está activo."));
        // Preparing again replaces the earlier charge: at 55 minutes an hourly 20 gives 20.00, and
        // asked again at 70 minutes it gives 2 hours, 40.00.
        auto [lineas, total] = dpCobro(server, ticket, now);
        ticket["estado"] = "por_cobrar";
        ticket["cobro_preparado_en"] = dpIso(now);
        ticket["total_estimado"] = dpMoney(total);
        ticket["lineas"] = lineas;
        server.store().put(DemoParking::kCollection, uid, ticket);
        return FakeResponse::json(
            200,
            {{"ticket", dpAnswer(server, ticket)}, {"lineas", lineas}, {"total", dpMoney(total)}});
    }
    if (action == QStringLiteral("completar")) {
        // A second "completar" is refused here too, since the first one moved the ticket on to
        // "completado"; the exit time is therefore written once.
        if (estado != QStringLiteral("por_cobrar"))
            return dpRefuse(409, QStringLiteral("Primero prepara el cobro de la salida."));
        if (!pagada)
            return dpRefuse(409, QStringLiteral("La salida de ") + dpText(ticket, "placa") +
                                     QStringLiteral(" no está cobrada. Cóbrala en caja antes "
                                                    "de completarla."));
        ticket["estado"] = "completado";
        ticket["salida_en"] = dpIso(now);
    } else if (action == QStringLiteral("reabrir")) {
        if (estado != QStringLiteral("por_cobrar"))
            return dpRefuse(409, QStringLiteral("Solo se reabren salidas preparadas."));
        // A paid car that went back in would be charged twice at its next exit.
        if (pagada)
            return dpRefuse(409, QStringLiteral("La salida ya está cobrada: complétala."));
        // The entry time is kept, so the next preparation charges the whole stay from the original
        // entry and not from the reopening.
        ticket["estado"] = "activo";
        ticket.erase("cobro_preparado_en");
        ticket.erase("total_estimado");
        ticket.erase("lineas");
    } else {
        return dpRefuse(404, QStringLiteral("No encontrado."));
    }
    // Reached only by "completar" and "reabrir": preparing stores its own result, and an unknown
    // action has already returned.
    server.store().put(DemoParking::kCollection, uid, ticket);
    return FakeResponse::json(200, dpAnswer(server, ticket));
}

Json dpTariff(const char *uid, const char *name, const char *category, const double price,
              const char *cobro)
{
    // The single presentation is marked as default and carries the price, which is where dpTarifa
    // looks for it.
    Json unit = {{"uid", std::string(uid) + "-base"},
                 {"nombre", "Servicio"},
                 {"clave_unidad", "E48"},
                 {"nombre_unidad", "Servicio"},
                 {"simbolo_unidad", "serv"},
                 {"factor_conversion", "1.000"},
                 {"codigo_barras", ""},
                 {"precio", dpMoney(price)},
                 {"costo", "0.00"},
                 {"es_a_granel", false},
                 {"es_vendible", true},
                 {"es_comprable", false},
                 {"es_predeterminada", true},
                 {"es_activo", true},
                 {"priceListPrices", Json::array()}};
    // The category id is derived from the name: "Pensiones" gives "cat-pensiones" and any other
    // name "cat-tarifas". Both must match the categories that seedTariffs stores, and the tax
    // "iva-0" has to exist in the same company.
    return {{"uid", uid},
            {"nombre", name},
            {"categoria_uid", std::string("cat-") +
                                  (std::string(category) == "Pensiones" ? "pensiones" : "tarifas")},
            {"categoria", category},
            {"stock_por_almacen", Json::array()},
            {"imagen", ""},
            {"impuesto_uid", "iva-0"},
            {"es_activo", true},
            {"tipo_producto", "servicio"},
            {"clave_unidad", "E48"},
            {"nombre_unidad", "Servicio"},
            {"simbolo_unidad", "serv"},
            {"rastrear_lotes", false},
            {"rastrear_caducidad", false},
            {"lotes", Json::array()},
            {"low_stock_threshold", 0},
            {"estacionamiento", {{"cobro", cobro}}},
            {"presentaciones", Json::array({std::move(unit)})}};
}

} // namespace

QDateTime DemoParking::now()
{
    // With an offset of 3600 s, a car that entered 35 minutes ago has stayed 95, so its estimate
    // goes from one hour to two.
    return QDateTime::currentDateTimeUtc().addSecs(g_offset.count());
}

void DemoParking::setClockOffset(const std::chrono::seconds offset)
{
    // Replaces the previous offset instead of adding to it; zero returns to the real time. Dates
    // already stored do not move.
    g_offset = offset;
}

bool DemoParking::isParkingSale(const Json &sale)
{
    return !dpText(sale, "estacionamiento_uid").isEmpty();
}

void DemoParking::applySale(FakeVendorServer &server, const Json &sale, const bool created)
{
    const QString uid = dpText(sale, "estacionamiento_uid");
    const Json *stored = server.record(kCollection, uid);
    // Only a ticket waiting for payment can change. A sale for a car still active or already gone
    // is ignored without an error.
    if (!stored || dpText(*stored, "estado") != QStringLiteral("por_cobrar"))
        return;
    Json ticket = *stored;
    const QString saleUid = dpText(sale, "uid");
    if (dpText(sale, "estado") == QStringLiteral("cancelada")) {
        // Its money went back: the car that has not left yet is unpaid again.
        if (dpText(ticket, "venta_uid") != saleUid)
            return;
        ticket.erase("venta_uid");
    } else {
        // Only a new sale pays: a later update of an old one does not link it, and a ticket that
        // is already paid keeps its first sale.
        if (!created || !dpText(ticket, "venta_uid").isEmpty())
            return;
        ticket["venta_uid"] = saleUid.toStdString();
    }
    // The state stays "por_cobrar" either way; the car leaves only through "completar".
    server.store().put(kCollection, uid, std::move(ticket));
}

void DemoParking::install(FakeVendorServer &server)
{
    // The handlers hold the server by reference, so it has to outlive its routes.
    server.route("GET", kPath, [&server](const FakeRequest &r) { return dpList(server, r); });
    server.route("POST", kPath, [&server](const FakeRequest &r) { return dpRegister(server, r); });
    server.routePrefix("POST", kPath,
                       [&server](const FakeRequest &r) { return dpAction(server, r); });
}

void DemoParking::seedTariffs(FakeSyncStore &store)
{
    store.put(QStringLiteral("categorias"), QStringLiteral("cat-tarifas"),
              {{"uid", "cat-tarifas"}, {"nombre", "Tarifas"}});
    store.put(QStringLiteral("categorias"), QStringLiteral("cat-pensiones"),
              {{"uid", "cat-pensiones"}, {"nombre", "Pensiones"}});
    // The one hourly tariff. seedSampleTickets recognises it by this id when it totals past stays,
    // so the two must change together.
    store.put(QStringLiteral("productos"), QStringLiteral("estacionamiento-001"),
              dpTariff("estacionamiento-001", "Hora o fracción", "Tarifas", 20, "hora"));
    store.put(QStringLiteral("productos"), QStringLiteral("estacionamiento-002"),
              dpTariff("estacionamiento-002", "Boleto perdido", "Tarifas", 150, "fijo"));
    store.put(QStringLiteral("productos"), QStringLiteral("estacionamiento-003"),
              dpTariff("estacionamiento-003", "Tarifa nocturna", "Tarifas", 80, "fijo"));
    store.put(QStringLiteral("productos"), QStringLiteral("estacionamiento-004"),
              dpTariff("estacionamiento-004", "Pensión mensual", "Pensiones", 1200, "fijo"));
}

void DemoParking::seedSampleTickets(FakeSyncStore &store, const QString &branchUid)
{
    const QDateTime now = DemoParking::now();
    struct Sample
    {
        const char *placa;
        const char *tarifa;
        const char *nombre;
        double precio;
        const char *notas;
        const char *estado;
        int entradaMin; // minutes ago
        // For a "por_cobrar" sample this is when the charge was prepared, though the car is still
        // inside.
        int salidaMin;  // minutes ago; 0 while inside
    };
    const Sample samples[] = {
        {"JKL-482-B", "estacionamiento-001", "Hora o fracción", 20, "", "activo", 35, 0},
        {"MXR-107-C", "estacionamiento-001", "Hora o fracción", 20, "Camioneta roja", "activo", 145,
         0},
        {"TPA-920-A", "estacionamiento-003", "Tarifa nocturna", 80, "", "activo", 610, 0},
        {"GHN-331-D", "estacionamiento-001", "Hora o fracción", 20, "", "por_cobrar", 130, 5},
        {"RSV-558-F", "estacionamiento-001", "Hora o fracción", 20, "", "completado", 300, 180},
        {"BCN-204-E", "estacionamiento-003", "Tarifa nocturna", 80, "Cliente frecuente",
         "completado", 1500, 900},
        {"QWE-771-G", "estacionamiento-001", "Hora o fracción", 20, "", "completado", 4400, 4300},
    };
    int n = 0;
    for (const Sample &s : samples) {
        // Numbered from 1 in table order, so the ids are the same in every run.
        const QString uid = QStringLiteral("ticket-demo-%1").arg(++n);
        const QDateTime entrada = now.addSecs(-60LL * s.entradaMin);
        Json ticket = {{"uid", uid.toStdString()},
                       {"sucursal_uid", branchUid.toStdString()},
                       {"placa", s.placa},
                       {"tarifa_uid", s.tarifa},
                       {"tarifa_nombre", s.nombre},
                       {"tarifa_precio", dpMoney(s.precio)},
                       {"notas", s.notas},
                       {"estado", s.estado},
                       {"entrada_en", dpIso(entrada)}};
        if (std::string(s.estado) != "activo") {
            const QDateTime salida = now.addSecs(-60LL * s.salidaMin);
            // Rounds up as dpCobro does: in at 130 and prepared at 5 minutes ago is 125 minutes,
            // (125 + 59) / 60 = 3 hours, 60.00 at 20 an hour. Other tariffs are charged once.
            const qint64 hours = std::max<qint64>(1, (s.entradaMin - s.salidaMin + 59) / 60);
            const double total =
                std::string(s.tarifa) == "estacionamiento-001" ? s.precio * hours : s.precio;
            ticket["cobro_preparado_en"] = dpIso(salida);
            ticket["total_estimado"] = dpMoney(total);
            // Every sample past "activo" counts as paid, so the one in "por_cobrar" can be
            // completed but neither prepared again nor reopened.
            ticket["venta_uid"] = QStringLiteral("venta-demo-%1").arg(n).toStdString();
            if (std::string(s.estado) == "completado")
                ticket["salida_en"] = dpIso(salida.addSecs(120));
        }
        store.put(DemoParking::kCollection, uid, ticket);
    }
}

void DemoParking::addParkingLot(FakeVendorServer &server, DemoCompany &demo)
{
    // Makes a repeated call harmless: the data is not written again and the company is not added
    // twice to the registered list.
    if (server.hasCompany(kLotSchema))
        return;
    Json settings = DemoRegistration::newCompanySettings();
    settings["initial_setup_completed"] = true;
    settings["business_type"] = "estacionamiento";
    settings["seeded_business_types"] = Json::array({"estacionamiento"});
    server.addCompany(kLotSchema, std::move(settings));
    // Valid only after addCompany, which is what creates this company's store.
    FakeSyncStore &store = *server.companyStore(kLotSchema);
    store.put(QStringLiteral("sucursales"), kLotBranch,
              {{"uid", kLotBranch.toStdString()},
               {"nombre", "Plaza Norte"},
               {"direccion", "Av. Insurgentes Norte 1500"},
               {"telefono", "55 4411 2200"},
               {"es_activa", true},
               {"almacen_por_defecto_uid", "alm-plaza"}});
    store.put(QStringLiteral("almacenes"), QStringLiteral("alm-plaza"),
              {{"uid", "alm-plaza"},
               {"nombre", "Caseta"},
               {"direccion", "Av. Insurgentes Norte 1500"},
               {"sucursal_uid", kLotBranch.toStdString()}});
    store.put(QStringLiteral("cajas"), kLotRegister,
              {{"uid", kLotRegister.toStdString()},
               {"nombre", "Caja caseta"},
               {"sucursal_uid", kLotBranch.toStdString()},
               {"es_activa", true}});
    // The tariffs seeded below name this tax, so it is put in this company's own store.
    store.put(
        QStringLiteral("impuestos"), QStringLiteral("iva-0"),
        {{"uid", "iva-0"}, {"nombre", "IVA 0%"}, {"porcentaje", "0.00"}, {"es_activo", true}});
    store.put(QStringLiteral("unidades_medida"), QStringLiteral("um-e48"),
              {{"uid", "um-e48"},
               {"clave", "E48"},
               {"nombre", "Servicio"},
               {"simbolo", "serv"},
               {"es_activo", true}});
    seedTariffs(store);
    seedSampleTickets(store, kLotBranch);
    DemoAttendance::seedStaff(store);

    // A copy of the demo user with another id, registered under the same email and password, so
    // one login covers both companies.
    Json usuario = demo.usuario();
    usuario["id"] = 3;
    demo.m_registered->push_back(
        {kLotName, kLotSchema, demo.email, demo.password, usuario, QString()});
}
