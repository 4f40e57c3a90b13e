/*
 * Serves the rental contracts of the fake server: listing, availability, saving, and the steps
 * from reservation through delivery and return, with cancellation as the other way out. install
 * sends requests to the handlers here; a handler works on a copy of the contract and writes it
 * back with drStore once its checks have passed, so a refusal leaves the stored contract as it
 * was. Payment takes two steps: drPrepareCharge notes on the contract which lines it offered for
 * sale, and applySale later reads that note to mark lines as charged. The time of day comes from
 * DemoRentals::now(), whose offset is shared by the whole process.
 */
#include "tools/fake-vendor-server/demo_rentals.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <QRandomGenerator>
#include <QUuid>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_json.h"
#include "tools/fake-vendor-server/demo_rentals_records.h"
#include "tools/fake-vendor-server/demo_sale_stock.h"

namespace {

using namespace demorentals;

// Added to the real time by DemoRentals::now(). It is one value for the process, so moving the
// clock affects all fake servers running in it.
std::chrono::seconds g_clockOffset{0};

// Answers how many units of each rentable article are free in a branch over a period, using the
// same subtraction as the check in drTakeSave.
FakeResponse drAvailability(FakeVendorServer &server, const FakeRequest &request)
{
    const QString branch = request.queryValue(QStringLiteral("sucursal"));
    // Text that is missing or in another format gives an invalid date, which is refused below
    // together with a period that is empty or runs backwards.
    const QDateTime from =
        QDateTime::fromString(request.queryValue(QStringLiteral("inicio")), Qt::ISODateWithMs);
    const QDateTime to =
        QDateTime::fromString(request.queryValue(QStringLiteral("fin")), Qt::ISODateWithMs);
    if (branch.isEmpty() || !server.record(QStringLiteral("sucursales"), branch))
        return drRefuse(400, QStringLiteral("La sucursal no existe."));
    if (!from.isValid() || !to.isValid() || !(to > from))
        return drRefuse(400, QStringLiteral("Las fechas no son válidas."));
    // The "excluir" parameter names a contract to leave out, so that one being edited does not
    // compete with its own booking.
    const std::map<QString, double> occupied =
        drOccupied(server, branch, from, to, request.queryValue(QStringLiteral("excluir")));
    Json productos = Json::array();
    for (const DrRentable &r : drRentables(server, branch)) {
        const QString presentation = drText(r.presentation, "uid");
        const auto held = occupied.find(presentation);
        // Stops at zero: with 4 units owned and 5 held the answer is 0, not -1. A presentation
        // missing from the map has nothing held.
        const double libres =
            std::max(0.0, r.existencia - (held == occupied.end() ? 0.0 : held->second));
        // The price reported is the daily one from the product's rental block, not the price of
        // its presentation.
        productos.push_back({{"producto_uid", r.product["uid"]},
                             {"presentacion_uid", presentation.toStdString()},
                             {"nombre", r.product["nombre"]},
                             {"categoria", r.product.value("categoria", Json(""))},
                             {"imagen", r.product.value("imagen", Json(""))},
                             {"precio", r.product["renta"].value("precio_dia", Json("0.00"))},
                             {"existencia", drQuantity(r.existencia)},
                             {"disponible", drQuantity(libres)}});
    }
    return FakeResponse::json(200, {{"productos", std::move(productos)}});
}

// Decides whether a contract belongs to a named filter. drList uses it for both the counters and
// the results, so the two follow one definition.
bool drMatches(const Json &contract, const QString &filtro, const QDateTime &now)
{
    const QString estado = drText(contract, "estado");
    // The day is compared in local time because the stored times are UTC: at six hours behind UTC,
    // a departure at 23:00 is already 05:00 of the next day in the record.
    const QDate today = now.toLocalTime().date();
    if (filtro == QStringLiteral("hoy_salen"))
        return estado == QStringLiteral("reservada") &&
               drTime(contract, "inicio").toLocalTime().date() == today;
    if (filtro == QStringLiteral("hoy_regresan"))
        return estado == QStringLiteral("entregada") &&
               drTime(contract, "fin").toLocalTime().date() == today;
    // Filters may overlap: a delivered rental due back today matches both this one and
    // "hoy_regresan", so the counters do not add up to the number of contracts.
    if (filtro == QStringLiteral("en_curso"))
        return estado == QStringLiteral("entregada");
    if (filtro == QStringLiteral("atrasadas"))
        return drLate(contract, now);
    if (filtro == QStringLiteral("reservadas"))
        return estado == QStringLiteral("reservada");
    if (filtro == QStringLiteral("historial"))
        return estado == QStringLiteral("devuelta") || estado == QStringLiteral("cancelada");
    // An empty filter and an unknown one both match every contract.
    return true;
}

// Narrows the branch's contracts by filter, dates and search text, sorts them and cuts out one
// page.
FakeResponse drList(FakeVendorServer &server, const FakeRequest &request)
{
    const QString branch = request.queryValue(QStringLiteral("sucursal"));
    const QString filtro = request.queryValue(QStringLiteral("filtro"));
    // Folded in the same way as the contract text it is compared with further down, so both sides
    // are in one form.
    const QString search = demojson::folded(request.queryValue(QStringLiteral("search")).trimmed());
    const QDateTime desde =
        QDateTime::fromString(request.queryValue(QStringLiteral("desde")), Qt::ISODateWithMs);
    const QDateTime hasta =
        QDateTime::fromString(request.queryValue(QStringLiteral("hasta")), Qt::ISODateWithMs);
    const bool todos = request.queryValue(QStringLiteral("todos")) == QStringLiteral("1");
    // Missing or unreadable text converts to 0, and that or a negative number becomes page 1.
    const int page = std::max(1, request.queryValue(QStringLiteral("page")).toInt());
    const QDateTime now = DemoRentals::now();

    std::vector<Json> ofBranch;
    for (const Json &contract : server.records(DemoRentals::kCollection)) {
        if (drText(contract, "sucursal_uid") == branch)
            ofBranch.push_back(contract);
    }
    // Each key doubles as the filter name passed to drMatches. A new key has to be a filter known
    // there, or it would count every contract of the branch.
    Json conteos = {{"hoy_salen", 0},
                    {"hoy_regresan", 0},
                    {"en_curso", 0},
                    {"atrasadas", 0},
                    {"reservadas", 0}};
    // Counted over the whole branch before filter, dates and search apply, so the counters stay
    // the same while the user narrows the list.
    for (const Json &contract : ofBranch) {
        for (auto it = conteos.begin(); it != conteos.end(); ++it) {
            if (drMatches(contract, QString::fromStdString(it.key()), now))
                it.value() = it.value().get<int>() + 1;
        }
    }

    std::vector<Json> matching;
    for (const Json &contract : ofBranch) {
        if (!drMatches(contract, filtro, now))
            continue;
        if (desde.isValid() || hasta.isValid()) {
            if (!todos && drText(contract, "estado") == QStringLiteral("cancelada"))
                continue;
            // Keeps contracts that overlap the window rather than lie inside it. One that starts
            // exactly at "hasta" is left out, while one that ends exactly at "desde" is kept.
            if (hasta.isValid() && !(drTime(contract, "inicio") < hasta))
                continue;
            if (desde.isValid() && drTime(contract, "fin") < desde)
                continue;
        }
        if (!search.isEmpty()) {
            // The spaces between the fields stop a search for a single word from matching across
            // the end of one and the start of the next.
            const QString haystack = demojson::folded(drText(contract, "folio") + u' ' +
                                                      drText(contract, "cliente_nombre") + u' ' +
                                                      drText(contract, "cliente_telefono"));
            if (!haystack.contains(search))
                continue;
        }
        matching.push_back(contract);
    }
    // The history and the plain list newest first; the day's work by departure.
    const bool newestFirst = filtro.isEmpty() || filtro == QStringLiteral("historial");
    // Stable, so contracts with the same departure keep their stored order and do not move between
    // pages. Both branches use a strict comparison, as the sort requires.
    std::stable_sort(matching.begin(), matching.end(), [newestFirst](const Json &a, const Json &b) {
        const QDateTime x = drTime(a, "inicio");
        const QDateTime y = drTime(b, "inicio");
        return newestFirst ? y < x : x < y;
    });
    Json results = Json::array();
    // Page 1 starts at index 0 and page 2 at kPageSize. A page past the end gives empty results,
    // not an error.
    const auto first = static_cast<size_t>((page - 1) * DemoRentals::kPageSize);
    for (size_t i = first; i < matching.size() && i < first + DemoRentals::kPageSize; ++i)
        results.push_back(drAnswer(matching[i]));
    // The count covers all matches, not just this page. As "next" and "previous" are null on every
    // page, a caller has to work out from the count whether more follow.
    return FakeResponse::json(200, {{"count", static_cast<int>(matching.size())},
                                    {"next", nullptr},
                                    {"previous", nullptr},
                                    {"conteos", std::move(conteos)},
                                    {"results", std::move(results)}});
}

// Checks and applies a whole-contract save. Answers the refusal, or none with `contract`
// holding the record to store.
std::optional<FakeResponse> drTakeSave(FakeVendorServer &server, const QString &uid,
                                       const Json &body, Json &contract)
{
    // Every check comes before the first write to `contract`, and this function does not store the
    // contract; the caller does that when no refusal comes back.
    if (!body.is_object())
        return drRefuse(400, QStringLiteral("Se esperaba un objeto."));
    // A null pointer means the uid is new and the save creates the contract. An existing one is
    // accepted while drActive holds for it.
    const Json *stored = drContract(server, uid);
    if (stored && !drActive(*stored))
        return drRefuse(400, QStringLiteral("El contrato ya no se puede modificar."));
    const QString folio = drText(body, "folio").trimmed();
    const QString branch = drText(body, "sucursal_uid");
    if (folio.isEmpty())
        return drRefuse(400, QStringLiteral("Falta el folio del contrato."));
    if (!server.record(QStringLiteral("sucursales"), branch))
        return drRefuse(400, QStringLiteral("La sucursal no existe."));
    // The folio has to be unique across all branches. Comparing uids lets a contract be saved
    // again under its own folio.
    for (const Json &other : server.records(DemoRentals::kCollection)) {
        if (drText(other, "folio") == folio && drText(other, "uid") != uid)
            return drRefuse(400, QStringLiteral("Ya existe un contrato con ese folio."));
    }
    const QDateTime inicio = drTime(body, "inicio");
    const QDateTime fin = drTime(body, "fin");
    if (!inicio.isValid() || !fin.isValid() || !(fin > inicio))
        return drRefuse(400, QStringLiteral("La devolución debe ser después de la salida."));
    // The charged days come from the caller and are not compared with the dates. The order of the
    // tests matters: reading a missing key from a const object is undefined, so its presence is
    // checked first.
    if (!body.contains("dias") || !body["dias"].is_number_integer() || body["dias"].get<int>() < 1)
        return drRefuse(400, QStringLiteral("Los días cobrados deben ser al menos 1."));
    // A missing deposit counts as 0, while a value that cannot be read as a number gives no result
    // and is refused.
    const std::optional<double> deposito = drNumberOf(body.value("deposito", Json("0")));
    if (!deposito || *deposito < 0)
        return drRefuse(400, QStringLiteral("El depósito no es válido."));

    // The stored lines by uid, used to find what was already charged. It stays empty for a new
    // contract.
    std::map<QString, Json> before;
    if (stored) {
        for (const Json &line : stored->value("detalles", Json::array()))
            before[drText(line, "uid")] = line;
    }
    const qint64 dias = body["dias"].get<int>();
    Json detalles = Json::array();
    std::set<QString> seen;
    // Each line is built anew from chosen fields, so whatever the caller sends as "cobrado" or
    // "venta_uid" is ignored; those two come from the stored line.
    for (const Json &in : body.value("detalles", Json::array())) {
        const QString tipo = drText(in, "tipo");
        // Deposit lines sent by the caller are skipped, because the deposit line is made further
        // down from the "deposito" amount.
        if (tipo == QStringLiteral("deposito"))
            continue;
        const QString lineUid = drText(in, "uid");
        // The insert fails for a uid already seen, so this catches duplicates as well as empty
        // uids. The set is used again below to find lines that were removed.
        if (lineUid.isEmpty() || !seen.insert(lineUid).second)
            return drRefuse(400, QStringLiteral("Cada renglón necesita su propio uid."));
        if (tipo != QStringLiteral("articulo") && tipo != QStringLiteral("cargo"))
            return drRefuse(400, QStringLiteral("Tipo de renglón no válido."));
        const double cantidad = drNumber(in, "cantidad");
        const double precio = drNumber(in, "precio_unitario");
        // Written as a negation so that a quantity that is not a number is refused too. A price of
        // zero is allowed.
        if (!(cantidad > 0) || precio < 0)
            return drRefuse(400, QStringLiteral("Revisa la cantidad y el precio de ") +
                                     drText(in, "nombre") + u'.');
        Json line = {{"uid", lineUid.toStdString()},
                     {"tipo", tipo.toStdString()},
                     {"producto_uid", in.value("producto_uid", Json())},
                     {"presentacion_uid", in.value("presentacion_uid", Json())},
                     {"nombre", in.value("nombre", Json(""))},
                     {"cantidad", drQuantity(cantidad)},
                     {"precio_unitario", drMoney(precio)},
                     {"cantidad_devuelta", nullptr},
                     {"cobrado", false},
                     {"venta_uid", ""},
                     {"costo_reposicion", "0.00"}};
        // The replacement cost is taken from the catalogue, not from the caller; a "cargo" line
        // keeps 0.00.
        if (tipo == QStringLiteral("articulo")) {
            const Json *product =
                drRentableOf(server, drText(in, "presentacion_uid"), drText(in, "producto_uid"));
            if (!product)
                return drRefuse(400, drText(in, "nombre") + QStringLiteral(" no se renta."));
            line["costo_reposicion"] = (*product)["renta"].value("costo_reposicion", Json("0.00"));
        }
        if (const auto old = before.find(lineUid); old != before.end()) {
            // A charged line has to keep its quantity and price, since a sale already covers them.
            // The price may differ by up to half a cent: 45.004 passes against 45.00, but 45.01 is
            // refused.
            if (old->second.value("cobrado", false)) {
                if (std::abs(drNumber(old->second, "cantidad") - cantidad) > 1e-9 ||
                    std::abs(drNumber(old->second, "precio_unitario") - precio) > 0.005)
                    return drRefuse(400, QStringLiteral("No se puede cambiar un renglón ya "
                                                        "cobrado."));
                line["cobrado"] = true;
                line["venta_uid"] = old->second.value("venta_uid", Json(""));
            }
        }
        detalles.push_back(std::move(line));
    }
    // Looks from the stored side for lines missing from the request. The deposit counts as kept
    // here because the loop above skips it; its own check follows.
    for (const auto &[lineUid, line] : before) {
        const bool charged = line.value("cobrado", false);
        const bool kept =
            seen.contains(lineUid) || drText(line, "tipo") == QStringLiteral("deposito");
        if (charged && !kept)
            return drRefuse(400, QStringLiteral("No se puede quitar un renglón ya cobrado."));
        // The days are part of what an article costs, so changing them would change an amount
        // already paid. Charges do not depend on the days and do not lock them. `stored` is not
        // null here, as `before` is empty for a new contract.
        if (charged && drText(line, "tipo") == QStringLiteral("articulo") &&
            dias != drDias(*stored))
            return drRefuse(400, QStringLiteral("Ya hay artículos cobrados: los días no se "
                                                "pueden cambiar."));
    }
    // The deposit is a line of its own, charged like the others.
    const QString depositUid = uid + QStringLiteral("-deposito");
    const auto oldDeposit = before.find(depositUid);
    const bool depositCharged =
        oldDeposit != before.end() && oldDeposit->second.value("cobrado", false);
    // Also stops a charged deposit from being dropped: going from 1500 to 0 differs by far more
    // than half a cent and is refused before the test for a positive amount below.
    if (depositCharged &&
        std::abs(drNumber(oldDeposit->second, "precio_unitario") - *deposito) > 0.005)
        return drRefuse(400, QStringLiteral("El depósito ya se cobró; no se puede cambiar."));
    if (*deposito > 0) {
        // A charged deposit line is carried over whole to keep its "venta_uid", which applySale
        // needs to release it if that sale is cancelled.
        Json line =
            depositCharged
                ? oldDeposit->second
                : Json{{"uid", depositUid.toStdString()},
                       {"tipo", "deposito"},
                       {"producto_uid", DemoRentals::kDepositoProduct.toStdString()},
                       {"presentacion_uid",
                        (DemoRentals::kDepositoProduct + QStringLiteral("-base")).toStdString()},
                       {"nombre", "Depósito en garantía"},
                       {"cantidad", drQuantity(1)},
                       {"precio_unitario", drMoney(*deposito)},
                       {"cantidad_devuelta", nullptr},
                       {"cobrado", false},
                       {"venta_uid", ""},
                       {"costo_reposicion", "0.00"}};
        detalles.push_back(std::move(line));
    }

    // Enough free units of every article over the dates, leaving this contract out.
    std::map<QString, double> wanted;
    // Names for the shortage message; when lines share a presentation, the name on the first is
    // kept.
    std::map<QString, QString> names;
    for (const Json &line : detalles) {
        if (drText(line, "tipo") != QStringLiteral("articulo"))
            continue;
        const QString presentation = drText(line, "presentacion_uid");
        // Lines of the same presentation are added up before comparing. With 70 units free, lines
        // of 60 and 20 would each fit alone, but together they ask for 80.
        wanted[presentation] += drNumber(line, "cantidad");
        names.emplace(presentation, drText(line, "nombre"));
    }
    // Passing this contract's uid leaves out its own stored booking, so saving it again does not
    // count its units twice.
    const std::map<QString, double> occupied = drOccupied(server, branch, inicio, fin, uid);
    Json faltantes = Json::array();
    // Collects every shortage instead of stopping at the first, so the answer can name all the
    // articles to adjust.
    for (const DrRentable &r : drRentables(server, branch)) {
        const QString presentation = drText(r.presentation, "uid");
        const auto want = wanted.find(presentation);
        if (want == wanted.end())
            continue;
        const auto held = occupied.find(presentation);
        const double free =
            std::max(0.0, r.existencia - (held == occupied.end() ? 0.0 : held->second));
        // The small margin keeps rounding in the sums from refusing an order for exactly the units
        // that are free.
        if (want->second > free + 1e-9)
            faltantes.push_back({{"nombre", names[presentation].toStdString()},
                                 {"presentacion_uid", presentation.toStdString()},
                                 {"pedido", drQuantity(want->second)},
                                 {"disponible", drQuantity(free)}});
    }
    // A conflict answers 409 with a code and the list, which lets a caller tell it from the plain
    // 400 refusals above.
    if (!faltantes.empty()) {
        return FakeResponse::json(409, {{"codigo", "sin_disponibilidad"},
                                        {"mensaje", "No hay suficientes unidades en esas fechas."},
                                        {"faltantes", std::move(faltantes)}});
    }

    // Starting from the stored record keeps what a save does not set, such as the state and the
    // delivery time. A caller therefore cannot change the state by saving.
    contract = stored ? *stored : Json::object();
    if (!stored) {
        contract["uid"] = uid.toStdString();
        contract["estado"] = "reservada";
        contract["entregada_en"] = nullptr;
        contract["devuelta_en"] = nullptr;
        contract["deposito_devuelto_en"] = nullptr;
        contract["creado_en"] = drIso(DemoRentals::now());
    }
    contract["folio"] = folio.toStdString();
    contract["sucursal_uid"] = branch.toStdString();
    contract["cliente_uid"] = body.value("cliente_uid", Json());
    contract["cliente_nombre"] = body.value("cliente_nombre", Json(""));
    contract["cliente_telefono"] = body.value("cliente_telefono", Json(""));
    contract["inicio"] = drIso(inicio);
    contract["fin"] = drIso(fin);
    contract["dias"] = dias;
    contract["deposito"] = drMoney(*deposito);
    contract["direccion_entrega"] = body.value("direccion_entrega", Json(""));
    contract["notas"] = body.value("notas", Json(""));
    contract["detalles"] = std::move(detalles);
    return std::nullopt;
}

// The products the charges and deposits are sold as: the device needs them in its catalogue.
void drEnsureChargeProducts(FakeVendorServer &server)
{
    // Adds just what is missing, so a product that is already in the catalogue keeps its current
    // record.
    for (const QString &uid : {DemoRentals::kCargoProduct, DemoRentals::kDepositoProduct}) {
        if (!server.record(QStringLiteral("productos"), uid))
            server.seedRecord(QStringLiteral("productos"), DemoRentals::chargeProduct(uid));
    }
}

// Turns the unpaid part of a contract into lines for a sale. Nothing is marked as charged here;
// that happens in applySale when the sale arrives.
FakeResponse drPrepareCharge(FakeVendorServer &server, Json contract)
{
    if (drText(contract, "estado") == QStringLiteral("cancelada"))
        return drRefuse(400, QStringLiteral("Una renta cancelada no se cobra."));
    drEnsureChargeProducts(server);
    const qint64 dias = drDias(contract);
    Json lineas = Json::array();
    Json prepared = Json::array();
    double total = 0;
    for (const Json &line : contract["detalles"]) {
        const double importe = drImporte(line, dias);
        // Leaves out what is already paid and what comes to nothing, so a second charge covers
        // only the rest.
        if (line.value("cobrado", false) || !(importe > 0))
            continue;
        const QString tipo = drText(line, "tipo");
        Json out;
        if (tipo == QStringLiteral("articulo")) {
            // A sale line has no field for days, so they go into the unit price and the name. 40
            // chairs at 45.00 a day for 3 days become 40 at 135.00, which is 5400.00.
            out = {
                {"presentacion_uid", line.value("presentacion_uid", Json(""))},
                {"producto_uid", line.value("producto_uid", Json(""))},
                {"nombre", (drText(line, "nombre") + QStringLiteral(" · ") + QString::number(dias) +
                            (dias == 1 ? QStringLiteral(" día") : QStringLiteral(" días")))
                               .toStdString()},
                {"cantidad", line["cantidad"]},
                {"precio_unitario",
                 drMoney(drNumber(line, "precio_unitario") * static_cast<double>(dias))}};
        } else {
            // Charges added by drReturn have no product of their own, so these lines are sold as
            // one of the two service products. Their price is taken as it stands, without the
            // days.
            const QString product = tipo == QStringLiteral("deposito")
                                        ? DemoRentals::kDepositoProduct
                                        : DemoRentals::kCargoProduct;
            out = {{"presentacion_uid", (product + QStringLiteral("-base")).toStdString()},
                   {"producto_uid", product.toStdString()},
                   {"nombre", line["nombre"]},
                   {"cantidad", line["cantidad"]},
                   {"precio_unitario", line["precio_unitario"]}};
        }
        total += importe;
        lineas.push_back(std::move(out));
        prepared.push_back(line["uid"]);
    }
    // Checked before the contract is touched, so a refusal leaves an earlier preparation in place.
    if (lineas.empty())
        return drRefuse(400, QStringLiteral("Esta renta no tiene nada pendiente de cobrar."));
    // Replaces any earlier list. applySale tries these lines first when it decides what a sale
    // paid for.
    contract["cobro_preparado"] = std::move(prepared);
    drStore(server, contract);
    return FakeResponse::json(
        200,
        {{"renta", drAnswer(contract)}, {"lineas", std::move(lineas)}, {"total", drMoney(total)}});
}

// Closes a delivered rental: records what came back, adds extra charges and takes lost units out
// of stock. The contract is a copy, so a refusal halfway through drops the edits already made to
// it.
FakeResponse drReturn(FakeVendorServer &server, Json contract, const Json &body)
{
    if (drText(contract, "estado") != QStringLiteral("entregada"))
        return drRefuse(400, QStringLiteral("Solo se registra la devolución de una renta "
                                            "entregada."));
    // Returned quantities by line uid. An article line not listed here counts as fully returned,
    // so an empty body means everything came back.
    std::map<QString, double> returned;
    for (const Json &line : body.value("lineas", Json::array()))
        returned[drText(line, "uid")] = drNumber(line, "cantidad_devuelta");
    const QString warehouse = drWarehouseOf(server, drText(contract, "sucursal_uid"));
    std::map<QString, double> lost;
    // Taken by reference so that the returned quantity is written into the contract. Deposits and
    // charges have nothing to bring back and are passed over.
    for (Json &line : contract["detalles"]) {
        if (drText(line, "tipo") != QStringLiteral("articulo"))
            continue;
        const double cantidad = drNumber(line, "cantidad");
        const auto found = returned.find(drText(line, "uid"));
        const double back = found == returned.end() ? cantidad : found->second;
        if (back < 0 || back > cantidad + 1e-9)
            return drRefuse(400, QStringLiteral("La cantidad devuelta de ") +
                                     drText(line, "nombre") + QStringLiteral(" no es válida."));
        line["cantidad_devuelta"] = drQuantity(back);
        // Added up by product, since two lines may share one: 40 out and 37 back adds 3 lost
        // units.
        if (back < cantidad)
            lost[drText(line, "producto_uid")] += cantidad - back;
    }
    // Each charge becomes an unpaid line, so a later call to drPrepareCharge offers it for sale; a
    // returned contract can still be charged.
    for (const Json &cargo : body.value("cargos", Json::array())) {
        const QString nombre = drText(cargo, "nombre").trimmed();
        const double monto = drNumber(cargo, "monto");
        if (nombre.isEmpty() || !(monto > 0))
            return drRefuse(400, QStringLiteral("Cada cargo necesita concepto y monto."));
        contract["detalles"].push_back(
            {{"uid", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
             {"tipo", "cargo"},
             {"producto_uid", nullptr},
             {"presentacion_uid", nullptr},
             {"nombre", nombre.toStdString()},
             {"cantidad", drQuantity(1)},
             {"precio_unitario", drMoney(monto)},
             {"cantidad_devuelta", nullptr},
             {"cobrado", false},
             {"venta_uid", ""},
             {"costo_reposicion", "0.00"}});
    }
    contract["estado"] = "devuelta";
    contract["devuelta_en"] = drIso(DemoRentals::now());
    // What did not come back is gone from the warehouse: the shop lost what it cost then.
    Json perdidas = Json::array();
    // Stock is changed after the last possible refusal, so a refused return takes nothing from the
    // warehouse. A product no longer in the catalogue is skipped and gets no loss entry.
    for (const auto &[productUid, units] : lost) {
        const Json *stored = server.record(QStringLiteral("productos"), productUid);
        if (!stored)
            continue;
        // Keeps the unit cost of this moment in the contract, so a later change to the product
        // does not alter the recorded loss.
        perdidas.push_back({{"producto_uid", productUid.toStdString()},
                            {"cantidad", units},
                            {"costo_unitario", DemoSaleStock::costPerBase(*stored)}});
        Json product = *stored;
        // Takes the units from the balance of the branch's own warehouse and leaves other
        // warehouses alone.
        for (Json &balance : product["stock_por_almacen"]) {
            if (drText(balance, "almacen_uid") == warehouse)
                balance["cantidad"] = drNumber(balance, "cantidad") - units;
        }
        server.store().put(QStringLiteral("productos"), productUid, std::move(product));
    }
    contract["perdidas"] = std::move(perdidas);
    drStore(server, contract);
    return FakeResponse::json(200, drAnswer(contract));
}

// Records the deposit handed back as cash leaving a register, then stamps the contract with the
// time.
FakeResponse drRefundDeposit(FakeVendorServer &server, Json contract, const Json &body)
{
    const bool charged =
        std::any_of(contract["detalles"].begin(), contract["detalles"].end(), [](const Json &line) {
            return drText(line, "tipo") == QStringLiteral("deposito") &&
                   line.value("cobrado", false);
        });
    const double deposito = drNumber(contract, "deposito");
    // The contract must be returned, with a deposit that was charged, is above zero and has not
    // been given back. The last test refuses a second request, since the first one fills in the
    // date.
    if (drText(contract, "estado") != QStringLiteral("devuelta") || !charged || !(deposito > 0) ||
        !contract.value("deposito_devuelto_en", Json()).is_null())
        return drRefuse(400, QStringLiteral("Este depósito no se puede devolver."));
    const QString cajaUid = drText(body, "caja_uid");
    const QString branch = drText(contract, "sucursal_uid");
    const Json *caja = server.record(QStringLiteral("cajas"), cajaUid);
    // The cash has to leave a register of the contract's own branch.
    if (!caja || drText(*caja, "sucursal_uid") != branch)
        return drRefuse(400, QStringLiteral("La caja no es de esta sucursal."));
    // The movement needs the open shift of that register to belong to. If several are open, the
    // last one found is used.
    QString corte;
    for (const Json &cut : server.records(QStringLiteral("cortes"))) {
        if (drText(cut, "caja_uid") == cajaUid && cut.value("esta_abierto", false))
            corte = drText(cut, "uid");
    }
    if (corte.isEmpty())
        return drRefuse(400, QStringLiteral("La caja no tiene un turno abierto en el servidor. "
                                            "Sincroniza e intenta de nuevo."));
    const QDateTime now = DemoRentals::now();
    // Derived from the contract's uid, so one contract maps to one refund movement instead of
    // getting a new random uid for each attempt.
    const QString movement = drText(contract, "uid") + QStringLiteral("-deposito-devuelto");
    server.seedRecord(
        QStringLiteral("movimientos_caja"),
        {{"uid", movement.toStdString()},
         {"sucursal_uid", branch.toStdString()},
         {"caja_uid", cajaUid.toStdString()},
         {"corte_uid", corte.toStdString()},
         {"monto", drMoney(deposito)},
         {"razon", ("Devolución de depósito " + drText(contract, "folio")).toStdString()},
         {"tipo", "salida"},
         {"creado_por_usuario_uid", ""},
         {"creado_en", drIso(now)}});
    contract["deposito_devuelto_en"] = drIso(now);
    drStore(server, contract);
    return FakeResponse::json(200, drAnswer(contract));
}

// Handles paths below the contracts' root: a uid alone, or a uid followed by an action.
FakeResponse drContractRoute(FakeVendorServer &server, const FakeRequest &request)
{
    // Skipping empty parts drops the trailing slash: "<uid>/cobro/" gives the uid and "cobro", and
    // "<uid>/" gives the uid alone.
    const QStringList parts =
        request.path.mid(DemoRentals::kPath.size()).split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2)
        return drRefuse(404, QStringLiteral("No encontrado."));
    const QString uid = parts[0];
    const QString action = parts.size() > 1 ? parts[1] : QString();

    // Comes before the lookup that answers 404, because a PUT to an unknown uid creates the
    // contract.
    if (request.method == "PUT" && action.isEmpty()) {
        Json contract;
        // Has to be read before drStore, after which the contract exists and a creation would
        // answer 200 instead of 201.
        const bool created = drContract(server, uid) == nullptr;
        if (std::optional<FakeResponse> refused = drTakeSave(server, uid, request.json(), contract))
            return *refused;
        drStore(server, contract);
        return FakeResponse::json(created ? 201 : 200, drAnswer(contract));
    }
    const Json *stored = drContract(server, uid);
    if (!stored)
        return drRefuse(404, QStringLiteral("No encontrado."));
    // The actions below change this copy, and it reaches the records through drStore.
    Json contract = *stored;
    if (request.method == "GET" && action.isEmpty())
        return FakeResponse::json(200, drAnswer(contract));
    if (request.method == "GET" && action == QStringLiteral("pdf")) {
        const Json *branch =
            server.record(QStringLiteral("sucursales"), drText(contract, "sucursal_uid"));
        // The branch's name is used as the business name in the PDF, and stays empty if the branch
        // no longer exists.
        const QString business = branch ? drText(*branch, "nombre") : QString();
        FakeResponse pdf = FakeResponse::raw(
            200, DemoRentals::contractPdf(drAnswer(contract), business), "application/pdf");
        return pdf;
    }
    // From here on the contract exists and an action is expected. A GET with an unknown action
    // also ends here with 405, while a POST with one gets 404 at the end.
    if (request.method != "POST")
        return drRefuse(405, QStringLiteral("Método no permitido."));
    const Json body = request.json();
    const QDateTime now = DemoRentals::now();
    if (action == QStringLiteral("entregar")) {
        // Delivery starts from a reservation alone, so repeating the request is refused and the
        // first delivery time stays.
        if (drText(contract, "estado") != QStringLiteral("reservada"))
            return drRefuse(400, QStringLiteral("Solo se entrega una renta reservada."));
        contract["estado"] = "entregada";
        contract["entregada_en"] = drIso(now);
        drStore(server, contract);
        return FakeResponse::json(200, drAnswer(contract));
    }
    if (action == QStringLiteral("devolver"))
        return drReturn(server, contract, body);
    if (action == QStringLiteral("devolver-deposito"))
        return drRefundDeposit(server, contract, body);
    if (action == QStringLiteral("cancelar")) {
        // Uses the same test that drTakeSave applies to edits, so a contract that can no longer be
        // changed cannot be cancelled either.
        if (!drActive(contract))
            return drRefuse(400, QStringLiteral("Esta renta ya no se puede cancelar."));
        const QString motivo = drText(body, "motivo").trimmed();
        if (motivo.isEmpty())
            return drRefuse(400, QStringLiteral("Indica el motivo de la cancelación."));
        // The lines stay as they are. What was already charged is released by applySale when the
        // sale that paid for it is cancelled.
        contract["estado"] = "cancelada";
        contract["motivo_cancelacion"] = motivo.toStdString();
        drStore(server, contract);
        return FakeResponse::json(200, drAnswer(contract));
    }
    if (action == QStringLiteral("cobro"))
        return drPrepareCharge(server, contract);
    return drRefuse(404, QStringLiteral("No encontrado."));
}

} // namespace

// Builds the service product for deposits or charges; a uid other than the deposit's gets the
// charge name. It has no stock and no rental block, and carries the 0% tax.
Json DemoRentals::chargeProduct(const QString &uid)
{
    const std::string id = uid.toStdString();
    const char *name = uid == kDepositoProduct ? "Depósito en garantía" : "Cargo de renta";
    // The category uid has to equal what seedRentalCatalogue derives from "Cargos de renta", and
    // the "-base" suffix is the one drPrepareCharge adds to name the presentation.
    return {{"uid", id},
            {"nombre", name},
            {"categoria_uid", "cat-cargos-de-renta"},
            {"categoria", "Cargos de renta"},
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
            {"presentaciones", Json::array({{{"uid", id + "-base"},
                                             {"nombre", "Servicio"},
                                             {"clave_unidad", "E48"},
                                             {"nombre_unidad", "Servicio"},
                                             {"simbolo_unidad", "serv"},
                                             {"factor_conversion", "1.000"},
                                             {"codigo_barras", nullptr},
                                             {"precio", "0.00"},
                                             {"costo", "0.00"},
                                             {"es_a_granel", false},
                                             {"es_vendible", true},
                                             {"es_comprable", false},
                                             {"es_predeterminada", true},
                                             {"es_activo", true},
                                             {"priceListPrices", Json::array()}}})}};
}

QDateTime DemoRentals::now()
{
    // The handlers and the sample contracts take the time from here, so an offset of a day moves
    // "today", late rentals and new timestamps together.
    return QDateTime::currentDateTimeUtc().addSecs(g_clockOffset.count());
}

void DemoRentals::setClockOffset(const std::chrono::seconds offset)
{
    // Replaces the offset and does not add to it: setting one hour and then two leaves two.
    g_clockOffset = offset;
}

// The handlers capture the server by reference, so it has to outlive the routes registered on it.
void DemoRentals::install(FakeVendorServer &server)
{
    server.route("GET", kPath,
                 [&server](const FakeRequest &request) { return drList(server, request); });
    // This path also lies under the prefix registered below. It needs a route of its own, because
    // drContractRoute would read "disponibilidad" as the uid of a contract.
    server.route("GET", kPath + QStringLiteral("disponibilidad/"),
                 [&server](const FakeRequest &request) { return drAvailability(server, request); });
    for (const char *method : {"GET", "PUT", "POST"}) {
        server.routePrefix(method, kPath, [&server](const FakeRequest &request) {
            return drContractRoute(server, request);
        });
    }
}

bool DemoRentals::isRentalSale(const Json &sale)
{
    // A sale belongs to a rental when it names one; applySale uses the same field to find the
    // contract.
    return !drText(sale, "renta_uid").isEmpty();
}

// Carries a sale over to its contract: a new sale marks lines as charged, a cancelled one releases
// them. A sale that names an unknown contract is ignored.
void DemoRentals::applySale(FakeVendorServer &server, const Json &sale, const bool created)
{
    const Json *stored = drContract(server, drText(sale, "renta_uid"));
    if (!stored)
        return;
    Json contract = *stored;
    const QString saleUid = drText(sale, "uid");
    // Tested before `created`, because a cancellation can arrive as an update to a sale that
    // already exists.
    if (drText(sale, "estado") == QStringLiteral("cancelada")) {
        // Its money went back to the customer: what it charged is owed again.
        bool undone = false;
        for (Json &line : contract["detalles"]) {
            // Matching on the sale's uid leaves lines paid by other sales charged.
            if (line.value("cobrado", false) && drText(line, "venta_uid") == saleUid) {
                line["cobrado"] = false;
                line["venta_uid"] = "";
                undone = true;
            }
        }
        // Without a matching line nothing is written, so handling the same cancellation twice
        // changes nothing.
        if (undone)
            drStore(server, contract);
        return;
    }
    // An update to an existing sale must not hand out its total again, or it would mark further
    // lines as paid with the same money.
    if (!created)
        return;
    const qint64 dias = drDias(contract);
    double remaining = drNumber(sale, "total");
    std::vector<QString> order;
    // The prepared lines come first, so a sale pays for what was offered to it before any other
    // line that happens to fit the amount.
    for (const Json &uid : contract.value("cobro_preparado", Json::array()))
        order.push_back(QString::fromStdString(uid.get<std::string>()));
    // Then all lines in contract order, which covers a sale without a preparation. A uid listed
    // twice does no harm, since a line charged the first time is skipped the second.
    for (const Json &line : contract["detalles"])
        order.push_back(drText(line, "uid"));
    for (const QString &uid : order) {
        for (Json &line : contract["detalles"]) {
            if (drText(line, "uid") != uid || line.value("cobrado", false))
                continue;
            const double importe = drImporte(line, dias);
            // A line is paid whole or not at all. With a total of 1440 and lines of 900, 540 and
            // 210, the first two are marked and the third stays owed. A line that is too large is
            // passed over, and a smaller one after it may still fit. The half cent absorbs
            // rounding.
            if (importe > 0 && importe <= remaining + 0.005) {
                line["cobrado"] = true;
                line["venta_uid"] = saleUid.toStdString();
                remaining -= importe;
            }
        }
    }
    // The list has served its purpose; left in place, it would steer the next sale by an old
    // preparation. Erasing a key that is not there does nothing.
    contract.erase("cobro_preparado");
    drStore(server, contract);
}
