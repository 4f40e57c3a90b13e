/*
 * Answers the quote and layaway requests of the demo server out of its record store. Quotes are
 * stored and returned as pushed, while a layaway follows a life cycle: creating it takes stock and
 * records what came from which lot, payments move money from "saldo" to "pagado", and cancelling
 * uses the recorded quantities to put the stock back. Handlers that change a record copy it, alter
 * the copy and store it through seedRecord after their checks have passed. Amounts are text in the
 * records and whole cents in the arithmetic. Clients receive layaways through layawayView, which
 * works out the overdue state from the date instead of storing it.
 */
#include "tools/fake-vendor-server/demo_quotes_layaways.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QUrl>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_customers.h"
#include "tools/fake-vendor-server/demo_json.h"

namespace DemoQuotesLayaways {

namespace {

const QString kQuotesPath = QStringLiteral("/api/ventas/cotizaciones/");
const QString kLayawaysPath = QStringLiteral("/api/apartados/");
// Counted in calendar days from today, both ends included; layawayView compares it with the days
// left until "fecha_limite".
constexpr int kDueSoonDays = 3;

FakeResponse refusal(const int status, const char *message)
{
    return FakeResponse::json(status, {{"detail", message}});
}

// Integers become decimal text, so an id sent as 7 compares equal to "7". A missing key, null, a
// boolean or a fraction gives an empty text, which the callers treat as not sent. The contains
// check has to come first, because operator[] on a const object must not be given an absent key.
QString textOf(const Json &map, const char *key)
{
    if (!map.is_object() || !map.contains(key))
        return QString();
    const Json &value = map[key];
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return QString();
}

// A money value, as text ("12.50") or number, in cents; none when it is neither.
std::optional<qint64> centsOf(const Json &value)
{
    double amount = 0;
    if (value.is_number()) {
        amount = value.get<double>();
    } else if (value.is_string()) {
        bool ok = false;
        amount = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(amount))
        return std::nullopt;
    // Rounds instead of truncating because decimals are inexact in binary: 0.29 * 100 comes out
    // just under 29, and a plain cast would make it 28 cents.
    return std::llround(amount * 100);
}

// Missing and unreadable amounts count as 0, which the "<= 0" checks on payments then refuse.
// Where a missing amount must differ from a zero one, as with a line's price, centsOf is called
// directly.
qint64 centsAt(const Json &map, const char *key)
{
    return map.is_object() && map.contains(key) ? centsOf(map[key]).value_or(0) : 0;
}

// The sign is written apart from the digits because integer division would lose it for small
// amounts: -5 gives "-0.05", as -5 / 100 is 0. The cents are padded to two digits, so 1205 gives
// "12.05".
std::string moneyText(const qint64 cents)
{
    const qint64 whole = std::llabs(cents);
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(whole / 100)
        .arg(whole % 100, 2, 10, QLatin1Char('0'))
        .toStdString();
}

// Text that is not a number gives 0 without any error, so callers that need a positive quantity
// have to check for it.
double numberOf(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>()).toDouble();
    return 0;
}

// Local time with milliseconds, year first. Such texts sort by time when compared as plain
// strings, which listLayaways relies on for its order.
std::string nowText()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString();
}

// The one segment after `prefix` and before `tail` in the path as sent, decoded; none for any
// other shape.
std::optional<QString> idAfter(const FakeRequest &request, const QString &prefix,
                               const QString &tail)
{
    const QString &path = request.rawPath;
    if (!path.startsWith(prefix) || !path.endsWith(tail))
        return std::nullopt;
    // The prefix's last slash can also be the tail's first one. For "/api/apartados/abonar/" with
    // the tail "/abonar/" the length comes to -1, so mid returns the whole rest, "abonar/", and
    // the slash check below refuses it. With nothing after the prefix the rest is empty and is
    // refused too.
    const QString raw = path.mid(prefix.size(), path.size() - prefix.size() - tail.size());
    if (raw.isEmpty() || raw.contains(QLatin1Char('/')))
        return std::nullopt;
    // Decoded after the slash check, so an id holding an encoded slash (%2F) still counts as one
    // segment.
    return QUrl::fromPercentEncoding(raw.toUtf8());
}

// ---- Quotes -------------------------------------------------------------------------------

FakeResponse pushQuotes(FakeVendorServer &server, const FakeRequest &request)
{
    const Json body = request.json();
    if (!body.is_object() || !body.contains("cotizaciones") || !body["cotizaciones"].is_array())
        return refusal(400, "Se esperaba la lista \"cotizaciones\".");
    Json errores = Json::array();
    int created = 0;
    int updated = 0;
    for (const Json &quote : body["cotizaciones"]) {
        const QString uid = textOf(quote, "uid");
        // A bad entry is listed in "errores" and the loop goes on, so the valid quotes of the same
        // push are still stored and the answer stays 200. An entry that is not an object is
        // reported with an empty uid.
        if (!quote.is_object() || uid.isEmpty()) {
            errores.push_back({{"uid", uid.toStdString()},
                               {"codigo", "invalido"},
                               {"mensaje", "La cotización no tiene uid."}});
            continue;
        }
        // Asked before storing, as afterwards the record would exist in both cases. A new uid that
        // comes twice in one push counts once as created and once as updated.
        if (server.record(kQuotes, uid))
            ++updated;
        else
            ++created;
        server.seedRecord(kQuotes, quote);
    }
    return FakeResponse::json(
        200, {{"errores", std::move(errores)}, {"creadas", created}, {"actualizadas", updated}});
}

FakeResponse pullQuotes(const FakeVendorServer &server)
{
    // The request is not consulted: a pull returns the whole collection, not just what changed
    // since an earlier one.
    Json list = Json::array();
    for (const Json &quote : server.records(kQuotes))
        list.push_back(quote);
    return FakeResponse::json(200,
                              {{"cotizaciones", std::move(list)}, {"sync_timestamp", nowText()}});
}

FakeResponse deleteQuote(FakeVendorServer &server, const FakeRequest &request)
{
    const std::optional<QString> uid =
        idAfter(request, kQuotesPath + QStringLiteral("delete/"), QStringLiteral("/"));
    // A path of the wrong shape and a failed removal get the same 404. The order of the two tests
    // matters, since the uid may be read only once it is known to be there.
    if (!uid || !server.removeRecord(kQuotes, *uid))
        return refusal(404, "No encontrado.");
    return FakeResponse::json(200, {{"detail", "Cotización eliminada."}});
}

// ---- Stock ---------------------------------------------------------------------------------

struct PresentationRef
{
    // A copy of the product record, so it keeps the values of the moment of the lookup even when
    // takeStock stores the product again.
    Json product;
    QString productUid;
    QString name;
    // Base units in one presentation. Stock is kept in base units, so 2 boxes with a factor of 12
    // take 24.
    double factor = 1;
    Json price; // the shelf price of the presentation
};

std::optional<PresentationRef> presentationOf(const FakeVendorServer &server, const QString &uid)
{
    const FakeSyncStore::Collection *products =
        server.store().collection(QStringLiteral("productos"));
    // An empty uid must stop here: textOf gives an empty text for a presentation without a uid,
    // and the comparison below would take it for a match.
    if (!products || uid.isEmpty())
        return std::nullopt;
    for (const auto &[productUid, entry] : products->byUid) {
        for (const Json &presentation : entry.record.value("presentaciones", Json::array())) {
            if (textOf(presentation, "uid") != uid)
                continue;
            PresentationRef ref{entry.record, productUid, textOf(entry.record, "nombre"), 1,
                                presentation.value("precio", Json("0.00"))};
            const QString presentationName = textOf(presentation, "nombre");
            const double factor = numberOf(presentation.value("factor_conversion", Json(1)));
            // A zero, negative or unreadable factor becomes 1, so a line with a positive quantity
            // takes a positive amount of stock.
            ref.factor = factor > 0 ? factor : 1;
            // The presentation is named when it differs from the base unit: "Arroz" with a "Caja"
            // of 12 becomes "Arroz (Caja)", and with a factor of 1 it stays "Arroz".
            if (ref.factor != 1 && !presentationName.isEmpty())
                ref.name += QStringLiteral(" (") + presentationName + QStringLiteral(")");
            return ref;
        }
    }
    return std::nullopt;
}

QString warehouseOf(const FakeVendorServer &server, const QString &branchUid)
{
    // Empty for an unknown branch or one without a default warehouse. takeStock and giveBackStock
    // then leave the stock alone, and the layaway itself still goes through.
    const Json *branch = server.record(QStringLiteral("sucursales"), branchUid);
    return branch ? textOf(*branch, "almacen_por_defecto_uid") : QString();
}

// Takes `base` units of the product from the warehouse (the lots that expire first, for a
// product kept by lots) and answers what it took from each lot.
Json takeStock(FakeVendorServer &server, const QString &warehouse, const QString &productUid,
               const double base)
{
    const Json *stored = server.record(QStringLiteral("productos"), productUid);
    Json allocations = Json::array();
    if (!stored || warehouse.isEmpty())
        return allocations;
    Json product = *stored;
    // On a product without this list, operator[] adds a null and the loop runs zero times. A
    // warehouse missing from the list gets no new entry.
    for (Json &balance : product["stock_por_almacen"]) {
        if (textOf(balance, "almacen_uid") == warehouse)
            balance["cantidad"] =
                demojson::stockFigure(numberOf(balance.value("cantidad", Json(0))) - base);
    }
    if (product.value("rastrear_lotes", false) && product.contains("lotes")) {
        // Pointers into the local product, so that sorting them leaves the stored order of the
        // lots as it is. They stay valid because "lotes" gains and loses no entries while they are
        // in use.
        std::vector<Json *> lots;
        for (Json &lot : product["lotes"]) {
            if (textOf(lot, "almacen_uid") == warehouse &&
                numberOf(lot.value("cantidad", Json(0))) > 0)
                lots.push_back(&lot);
        }
        // The dates are compared as text, which gives calendar order for year-first dates such as
        // "2025-01-31". Lots with equal dates keep their stored order.
        std::stable_sort(lots.begin(), lots.end(), [](const Json *a, const Json *b) {
            return textOf(*a, "fecha_caducidad") < textOf(*b, "fecha_caducidad");
        });
        // Taking 5 from lots of 3 and 4 empties the first and leaves 2 in the second, with
        // allocations of 3 and 2. If the lots hold less than `base`, the allocations add up to
        // less than what left the warehouse balance.
        double left = base;
        for (Json *lot : lots) {
            if (left <= 0)
                break;
            const double taken = std::min(left, numberOf((*lot)["cantidad"]));
            (*lot)["cantidad"] = demojson::stockFigure(numberOf((*lot)["cantidad"]) - taken);
            left -= taken;
            allocations.push_back({{"almacen_uid", warehouse.toStdString()},
                                   {"codigo_lote", (*lot)["codigo_lote"]},
                                   {"cantidad", taken}});
        }
    }
    // Stored before returning, so a later line of the same layaway with the same product starts
    // from the reduced figures.
    server.seedRecord(QStringLiteral("productos"), product);
    return allocations;
}

void giveBackStock(FakeVendorServer &server, const QString &warehouse, const Json &line)
{
    const QString productUid = textOf(line, "producto_uid");
    const Json *stored = server.record(QStringLiteral("productos"), productUid);
    if (!stored || warehouse.isEmpty())
        return;
    // Starts from the product as it is now and adds to it, so stock movements made since the
    // layaway was created are kept.
    Json product = *stored;
    // The base quantity saved on the line, not one worked out again from the catalogue, so a
    // factor changed in the meantime does not alter what comes back.
    const double base = numberOf(line.value("cantidad_base", Json(0)));
    for (Json &balance : product["stock_por_almacen"]) {
        if (textOf(balance, "almacen_uid") == warehouse)
            balance["cantidad"] =
                demojson::stockFigure(numberOf(balance.value("cantidad", Json(0))) + base);
    }
    // Returns to the lots what takeStock noted, matching lot code and warehouse. A lot no longer
    // on the product is not created again; its units come back in the warehouse balance alone.
    for (const Json &taken : line.value("asignaciones_lote", Json::array())) {
        for (Json &lot : product["lotes"]) {
            if (lot.value("codigo_lote", Json()) == taken.value("codigo_lote", Json()) &&
                textOf(lot, "almacen_uid") == warehouse)
                lot["cantidad"] = demojson::stockFigure(numberOf(lot.value("cantidad", Json(0))) +
                                                        numberOf(taken.value("cantidad", Json(0))));
        }
    }
    server.seedRecord(QStringLiteral("productos"), product);
}

// ---- Layaways ------------------------------------------------------------------------------

bool isOpen(const Json &stored)
{
    // Looks at the stored state, where an overdue layaway is still "vigente". Such a layaway
    // therefore goes on taking payments and can be cancelled.
    return textOf(stored, "estado") == QStringLiteral("vigente");
}

Answer refused(const int status, const char *message)
{
    return {status, {{"detail", message}}};
}

} // namespace

// Works in two stages: everything in the request is checked and the lines are gathered in `read`,
// then stock is taken and the layaway stored. A new check belongs in the first stage, since a
// refusal after takeStock would leave stock missing with no layaway to give it back.
Answer createLayaway(FakeVendorServer &server, const Json &body)
{
    if (!body.is_object())
        return refused(400, "Se esperaba un apartado.");
    const QString uid = textOf(body, "uid");
    if (uid.isEmpty())
        return refused(400, "El apartado no tiene uid.");
    // The same request again (an answer that never arrived): the layaway as it is.
    if (const Json *existing = server.record(kLayaways, uid))
        return {201, layawayView(*existing, QDate::currentDate())};
    const Json *customer = server.record(QStringLiteral("clientes"), textOf(body, "cliente_uid"));
    if (!customer)
        return refused(400, "El cliente no está en el servidor; sincroniza e intenta de nuevo.");
    const QString branch = textOf(body, "sucursal_uid");
    if (!server.record(QStringLiteral("sucursales"), branch))
        return refused(400, "La sucursal no existe.");
    if (textOf(body, "caja_uid").isEmpty())
        return refused(400, "Abre un turno de caja para recibir el anticipo.");
    // A missing or malformed date parses as invalid. Today is still accepted as the limit.
    const QDate due = QDate::fromString(textOf(body, "fecha_limite"), Qt::ISODate);
    if (!due.isValid() || due < QDate::currentDate())
        return refused(400, "La fecha límite no es válida.");
    const Json lines = body.value("lineas", Json::array());
    if (!lines.is_array() || lines.empty())
        return refused(400, "El apartado no tiene artículos.");

    struct Line
    {
        PresentationRef ref;
        QString presentationUid;
        double quantity;
        qint64 priceCents;
    };
    std::vector<Line> read;
    qint64 total = 0;
    for (const Json &line : lines) {
        const QString presentationUid = textOf(line, "presentacion_uid");
        const std::optional<PresentationRef> ref = presentationOf(server, presentationUid);
        const double quantity = numberOf(line.value("cantidad", Json(0)));
        const std::optional<qint64> price = centsOf(line.value("precio_unitario", Json()));
        if (!ref)
            return refused(400, "Un artículo del apartado no está en el catálogo.");
        // Written as a negation so that a quantity that is not a number is refused as well. A
        // price of 0 passes, while a missing or unreadable one does not.
        if (!(quantity > 0) || !price || *price < 0)
            return refused(400, "Un artículo del apartado tiene cantidad o precio no válidos.");
        // Rounded line by line, so the total is a sum of whole cents: half a unit at 19.99 is
        // 999.5 cents and counts as 1000.
        total += std::llround(double(*price) * quantity);
        read.push_back({*ref, presentationUid, quantity, *price});
    }
    const Json down = body.value("anticipo", Json::object());
    const qint64 paid = centsAt(down, "monto");
    // Both limits are strict, so a new layaway starts with something paid and something owed. For
    // a total of 100.00, 99.99 is accepted and 100.00 is not. Settling is thus left to payLayaway.
    if (paid <= 0 || paid >= total)
        return refused(400, "El anticipo debe ser mayor a cero y menor al total.");

    const QString warehouse = warehouseOf(server, branch);
    Json details = Json::array();
    for (const Line &line : read) {
        // Saved as "cantidad_base" next to the lot allocations; giveBackStock needs both to undo
        // this line.
        const double base = line.quantity * line.ref.factor;
        details.push_back(
            {{"presentacion_uid", line.presentationUid.toStdString()},
             {"producto_uid", line.ref.productUid.toStdString()},
             {"nombre", line.ref.name.toStdString()},
             // Whole quantities as whole numbers: "2", not "2.0".
             {"cantidad", line.quantity == std::floor(line.quantity) ? Json(qint64(line.quantity))
                                                                     : Json(line.quantity)},
             {"cantidad_base", base},
             {"precio_unitario", moneyText(line.priceCents)},
             {"asignaciones_lote", takeStock(server, warehouse, line.ref.productUid, base)}});
    }
    const FakeSyncStore::Collection *all = server.store().collection(kLayaways);
    // The number of stored layaways plus one, padded to four digits: with 7 stored, the next is
    // "APT-0008". Settled and cancelled layaways stay in the collection and keep counting, so
    // deleting records would make numbers repeat.
    const qsizetype number = (all ? qsizetype(all->byUid.size()) : 0) + 1;
    const std::string now = nowText();
    Json layaway = {
        {"uid", uid.toStdString()},
        {"folio", QStringLiteral("APT-%1").arg(number, 4, 10, QLatin1Char('0')).toStdString()},
        {"cliente",
         {{"uid", textOf(*customer, "uid").toStdString()},
          {"nombre", textOf(*customer, "nombre").toStdString()}}},
        {"sucursal_uid", branch.toStdString()},
        {"caja_uid", textOf(body, "caja_uid").toStdString()},
        {"fecha", now},
        {"fecha_limite", due.toString(Qt::ISODate).toStdString()},
        {"estado", "vigente"},
        {"total", moneyText(total)},
        {"pagado", moneyText(paid)},
        {"saldo", moneyText(total - paid)},
        {"monto_devuelto", "0.00"},
        {"notas", textOf(body, "notas").toStdString()},
        {"detalles", std::move(details)},
        {"abonos", Json::array({{{"uid", textOf(down, "uid").toStdString()},
                                 {"fecha", now},
                                 {"monto", moneyText(paid)},
                                 {"metodo_pago", textOf(down, "metodo_pago").toStdString()},
                                 {"etiqueta_pago", textOf(down, "etiqueta_pago").toStdString()},
                                 {"caja_uid", textOf(body, "caja_uid").toStdString()}}})},
    };
    server.seedRecord(kLayaways, layaway);
    return {201, layawayView(layaway, QDate::currentDate())};
}

Answer payLayaway(FakeVendorServer &server, const QString &uid, const Json &body)
{
    const Json *stored = server.record(kLayaways, uid);
    if (!stored)
        return refused(404, "No encontrado.");
    Json layaway = *stored;
    const QString paymentUid = textOf(body, "uid");
    // Looked for before the state is checked: the payment that settled the layaway may be sent
    // again, and it must get the layaway back instead of a refusal for being closed.
    for (const Json &payment : layaway["abonos"]) {
        // Sent again after an answer that never arrived: taken once.
        if (!paymentUid.isEmpty() && textOf(payment, "uid") == paymentUid)
            return {200, layawayView(layaway, QDate::currentDate())};
    }
    if (!isOpen(layaway))
        return refused(400, "El apartado ya no recibe abonos.");
    if (paymentUid.isEmpty())
        return refused(400, "El abono no tiene uid.");
    if (textOf(body, "caja_uid").isEmpty())
        return refused(400, "Abre un turno de caja para recibir el abono.");
    const qint64 amount = centsAt(body, "monto");
    const qint64 balance = centsAt(layaway, "saldo");
    // Paying the exact balance is allowed and more is not, so "saldo" cannot go below zero here.
    if (amount <= 0 || amount > balance)
        return refused(400, "El abono debe ser mayor a cero y no mayor al saldo.");
    layaway["abonos"].push_back({{"uid", paymentUid.toStdString()},
                                 {"fecha", nowText()},
                                 {"monto", moneyText(amount)},
                                 {"metodo_pago", textOf(body, "metodo_pago").toStdString()},
                                 {"etiqueta_pago", textOf(body, "etiqueta_pago").toStdString()},
                                 {"referencia", textOf(body, "referencia").toStdString()},
                                 {"caja_uid", textOf(body, "caja_uid").toStdString()}});
    // The two figures move by the same amount, so their sum stays the total: with 200.00 paid and
    // 300.00 owed, a payment of 100.00 gives 300.00 and 200.00.
    layaway["pagado"] = moneyText(centsAt(layaway, "pagado") + amount);
    layaway["saldo"] = moneyText(balance - amount);
    // An exact comparison is sound because the amounts are whole cents. From here on isOpen is
    // false, and further payments or a cancellation are refused.
    if (balance - amount == 0) {
        layaway["estado"] = "liquidado";
        layaway["liquidado_en"] = nowText();
    }
    server.seedRecord(kLayaways, layaway);
    return {200, layawayView(layaway, QDate::currentDate())};
}

Answer cancelLayaway(FakeVendorServer &server, const QString &uid, const Json &body)
{
    const Json *stored = server.record(kLayaways, uid);
    if (!stored)
        return refused(404, "No encontrado.");
    Json layaway = *stored;
    // Also keeps a repeated cancellation from returning the stock and the money twice: the second
    // request is refused, not answered with the layaway as payLayaway does.
    if (!isOpen(layaway))
        return refused(400, "El apartado ya está liquidado o cancelado.");
    if (textOf(body, "motivo").trimmed().isEmpty())
        return refused(400, "Indica el motivo de la cancelación.");
    const QString destination = textOf(body, "destino_devolucion");
    if (destination != QStringLiteral("efectivo") && destination != QStringLiteral("monedero"))
        return refused(400, "El destino de la devolución no es válido.");
    // A percentage of what was paid, not of the layaway's total; without the setting nothing is
    // withheld.
    const double pct = numberOf(server.settings().value("apartado_penalizacion_pct", Json(0)));
    const qint64 refund = refundCents(centsAt(layaway, "pagado"), pct);
    // A register is required when cash really leaves it. If the penalty uses up the whole payment,
    // the refund is 0 and no open shift is needed.
    if (destination == QStringLiteral("efectivo") && refund > 0 &&
        textOf(body, "caja_uid").isEmpty())
        return refused(400, "Abre un turno de caja para devolver el efectivo.");
    const QString warehouse = warehouseOf(server, textOf(layaway, "sucursal_uid"));
    // Reached after the last refusal, so a rejected cancellation moves no stock.
    for (const Json &line : layaway["detalles"])
        giveBackStock(server, warehouse, line);
    layaway["estado"] = "cancelado";
    layaway["motivo_cancelacion"] = textOf(body, "motivo").trimmed().toStdString();
    layaway["destino_devolucion"] = destination.toStdString();
    layaway["caja_devolucion_uid"] = textOf(body, "caja_uid").toStdString();
    layaway["monto_devuelto"] = moneyText(refund);
    layaway["cancelado_en"] = nowText();
    server.seedRecord(kLayaways, layaway);
    // The wallet takes an amount in currency units, hence the division: 1111 cents are added as
    // 11.11. A cash refund is just recorded on the layaway.
    if (destination == QStringLiteral("monedero"))
        DemoCustomers::addToWallet(server, textOf(layaway["cliente"], "uid"), double(refund) / 100);
    return {200, layawayView(layaway, QDate::currentDate())};
}

namespace {

FakeResponse listLayaways(const FakeVendorServer &server, const FakeRequest &request)
{
    const QString wanted = request.queryValue(QStringLiteral("estado"));
    const QString branch = request.queryValue(QStringLiteral("sucursal_uid"));
    const QDate today = QDate::currentDate();
    std::vector<Json> views;
    for (const Json &stored : server.records(kLayaways)) {
        if (!branch.isEmpty() && textOf(stored, "sucursal_uid") != branch)
            continue;
        Json view = layawayView(stored, today);
        // Compares the state of the view, not the stored one: "vencido" finds overdue layaways and
        // "vigente" leaves them out. "por_vencer" is a flag of the view and not a state, so it has
        // a branch of its own. An empty filter lets everything through.
        const bool matches = wanted == QStringLiteral("por_vencer")
                                 ? view.value("por_vencer", false)
                                 : wanted.isEmpty() || textOf(view, "estado") == wanted;
        if (matches)
            views.push_back(std::move(view));
    }
    // Newest first; the texts from nowText compare in time order.
    std::stable_sort(views.begin(), views.end(), [](const Json &a, const Json &b) {
        return textOf(a, "fecha") > textOf(b, "fecha");
    });
    Json list = Json::array();
    for (Json &view : views)
        list.push_back(std::move(view));
    // Read before the list is moved into the answer, after which its size could no longer be
    // relied on.
    const auto count = list.size();
    return FakeResponse::json(200, {{"resultados", std::move(list)}, {"count", count}});
}

// The layaway operations return a plain Answer, free of HTTP types, and the routes turn it into a
// response here.
FakeResponse answered(const Answer &answer)
{
    return FakeResponse::json(answer.status, answer.body);
}

} // namespace

// Works on a copy, and its result must not be stored: it lacks the lot allocations and base
// quantities that cancelling needs, and its "vencido" would make isOpen fail.
Json layawayView(const Json &stored, const QDate &today)
{
    Json view = stored;
    view.erase("caja_devolucion_uid");
    for (Json &line : view["detalles"]) {
        line.erase("asignaciones_lote");
        line.erase("cantidad_base");
    }
    const QDate due = QDate::fromString(textOf(stored, "fecha_limite"), Qt::ISODate);
    const bool open = isOpen(stored);
    // The limit day itself still counts as in time; the layaway becomes overdue the day after.
    if (open && due.isValid() && due < today)
        view["estado"] = "vencido";
    // If today is the 10th, limits from the 10th to the 13th are flagged, while the 9th is overdue
    // and the 14th too far off. Settled and cancelled layaways are not flagged.
    view["por_vencer"] = open && due.isValid() && due >= today && today.daysTo(due) <= kDueSoonDays;
    return view;
}

Json shelfPrice(const FakeVendorServer &server, const QString &presentationUid)
{
    const std::optional<PresentationRef> ref = presentationOf(server, presentationUid);
    // An unknown presentation and one without a price both give "0.00", so the result does not
    // tell them apart.
    return ref ? ref->price : Json("0.00");
}

// The penalty is what gets rounded, and the refund is the rest, so the two add up to the amount
// paid. With 1235 cents paid and 10 percent, the penalty is 123.5, rounded to 124, and 1111 go
// back.
qint64 refundCents(const qint64 paidCents, const double pct)
{
    // Halves away from zero, as std::llround does.
    return paidCents - std::llround(double(paidCents) * pct / 100.0);
}

// The handlers hold a reference to the server, so it must outlive the routes registered on it.
static void installRoutes(FakeVendorServer &server)
{
    server.route("POST", kQuotesPath + QStringLiteral("push/"),
                 [&server](const FakeRequest &r) { return pushQuotes(server, r); });
    server.route("GET", kQuotesPath + QStringLiteral("pull/"),
                 [&server](const FakeRequest &) { return pullQuotes(server); });
    server.routePrefix("DELETE", kQuotesPath + QStringLiteral("delete/"),
                       [&server](const FakeRequest &r) { return deleteQuote(server, r); });

    server.route("GET", kLayawaysPath,
                 [&server](const FakeRequest &r) { return listLayaways(server, r); });
    server.route("POST", kLayawaysPath, [&server](const FakeRequest &r) {
        return answered(createLayaway(server, r.json()));
    });
    server.routePrefix("GET", kLayawaysPath, [&server](const FakeRequest &r) {
        // None when the path has no id or more than one segment after the prefix; that gets the
        // same 404 as an unknown layaway.
        const std::optional<QString> uid = idAfter(r, kLayawaysPath, QStringLiteral("/"));
        const Json *stored = uid ? server.record(kLayaways, *uid) : nullptr;
        if (!stored)
            return refusal(404, "No encontrado.");
        return FakeResponse::json(200, layawayView(*stored, QDate::currentDate()));
    });
    // Payments and cancellations share one prefix route and are told apart by the end of the path.
    // A path with neither ending gets the 404.
    server.routePrefix("POST", kLayawaysPath, [&server](const FakeRequest &r) {
        if (const auto uid = idAfter(r, kLayawaysPath, QStringLiteral("/abonar/")))
            return answered(payLayaway(server, *uid, r.json()));
        if (const auto uid = idAfter(r, kLayawaysPath, QStringLiteral("/cancelar/")))
            return answered(cancelLayaway(server, *uid, r.json()));
        return refusal(404, "No encontrado.");
    });
}

void install(FakeVendorServer &server, const bool seed)
{
    // Registered with or without samples; `seed` decides only about the example records.
    installRoutes(server);
    if (seed)
        seedSamples(server);
}

} // namespace DemoQuotesLayaways
