#include "tools/fake-vendor-server/demo_quotes_layaways.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QUrl>

#include "tests/support/fake_vendor_server.h"

namespace DemoQuotesLayaways {

namespace {

const QString kQuotesPath = QStringLiteral("/api/ventas/cotizaciones/");
const QString kLayawaysPath = QStringLiteral("/api/apartados/");
constexpr int kDueSoonDays = 3;

FakeResponse refusal(const int status, const char *message)
{
    return FakeResponse::json(status, {{"detail", message}});
}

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
    return std::llround(amount * 100);
}

qint64 centsAt(const Json &map, const char *key)
{
    return map.is_object() && map.contains(key) ? centsOf(map[key]).value_or(0) : 0;
}

std::string moneyText(const qint64 cents)
{
    const qint64 whole = std::llabs(cents);
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(whole / 100)
        .arg(whole % 100, 2, 10, QLatin1Char('0'))
        .toStdString();
}

double numberOf(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>()).toDouble();
    return 0;
}

std::string nowText()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString();
}

// The one segment after `prefix` and before `tail` in the path as sent, decoded; none for any
// other shape.
std::optional<QString> idAfter(const FakeRequest &request, const QString &prefix,
                               const QString &tail)
{
    const QString &path = request.encodedPath;
    if (!path.startsWith(prefix) || !path.endsWith(tail))
        return std::nullopt;
    const QString raw = path.mid(prefix.size(), path.size() - prefix.size() - tail.size());
    if (raw.isEmpty() || raw.contains(QLatin1Char('/')))
        return std::nullopt;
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
        if (!quote.is_object() || uid.isEmpty()) {
            errores.push_back({{"uid", uid.toStdString()},
                               {"codigo", "invalido"},
                               {"mensaje", "La cotización no tiene uid."}});
            continue;
        }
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
    if (!uid || !server.removeRecord(kQuotes, *uid))
        return refusal(404, "No encontrado.");
    return FakeResponse::json(200, {{"detail", "Cotización eliminada."}});
}

// ---- Stock ---------------------------------------------------------------------------------

struct PresentationRef
{
    Json product;
    QString productUid;
    QString name;
    double factor = 1;
    Json price; // the shelf price of the presentation
};

std::optional<PresentationRef> presentationOf(const FakeVendorServer &server, const QString &uid)
{
    const FakeSyncStore::Collection *products =
        server.store().collection(QStringLiteral("productos"));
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
            ref.factor = factor > 0 ? factor : 1;
            if (ref.factor != 1 && !presentationName.isEmpty())
                ref.name += QStringLiteral(" (") + presentationName + QStringLiteral(")");
            return ref;
        }
    }
    return std::nullopt;
}

QString warehouseOf(const FakeVendorServer &server, const QString &branchUid)
{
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
    for (Json &balance : product["stock_por_almacen"]) {
        if (textOf(balance, "almacen_uid") == warehouse)
            balance["cantidad"] = numberOf(balance.value("cantidad", Json(0))) - base;
    }
    if (product.value("rastrear_lotes", false) && product.contains("lotes")) {
        std::vector<Json *> lots;
        for (Json &lot : product["lotes"]) {
            if (textOf(lot, "almacen_uid") == warehouse &&
                numberOf(lot.value("cantidad", Json(0))) > 0)
                lots.push_back(&lot);
        }
        std::stable_sort(lots.begin(), lots.end(), [](const Json *a, const Json *b) {
            return textOf(*a, "fecha_caducidad") < textOf(*b, "fecha_caducidad");
        });
        double left = base;
        for (Json *lot : lots) {
            if (left <= 0)
                break;
            const double taken = std::min(left, numberOf((*lot)["cantidad"]));
            (*lot)["cantidad"] = numberOf((*lot)["cantidad"]) - taken;
            left -= taken;
            allocations.push_back({{"almacen_uid", warehouse.toStdString()},
                                   {"codigo_lote", (*lot)["codigo_lote"]},
                                   {"cantidad", taken}});
        }
    }
    server.seedRecord(QStringLiteral("productos"), product);
    return allocations;
}

void giveBackStock(FakeVendorServer &server, const QString &warehouse, const Json &line)
{
    const QString productUid = textOf(line, "producto_uid");
    const Json *stored = server.record(QStringLiteral("productos"), productUid);
    if (!stored || warehouse.isEmpty())
        return;
    Json product = *stored;
    const double base = numberOf(line.value("cantidad_base", Json(0)));
    for (Json &balance : product["stock_por_almacen"]) {
        if (textOf(balance, "almacen_uid") == warehouse)
            balance["cantidad"] = numberOf(balance.value("cantidad", Json(0))) + base;
    }
    for (const Json &taken : line.value("asignaciones_lote", Json::array())) {
        for (Json &lot : product["lotes"]) {
            if (lot.value("codigo_lote", Json()) == taken.value("codigo_lote", Json()) &&
                textOf(lot, "almacen_uid") == warehouse)
                lot["cantidad"] = numberOf(lot.value("cantidad", Json(0))) +
                                  numberOf(taken.value("cantidad", Json(0)));
        }
    }
    server.seedRecord(QStringLiteral("productos"), product);
}

// ---- Layaways ------------------------------------------------------------------------------

bool isOpen(const Json &stored)
{
    return textOf(stored, "estado") == QStringLiteral("vigente");
}

struct Answer
{
    int status = 200;
    Json body;
};

Answer refused(const int status, const char *message)
{
    return {status, {{"detail", message}}};
}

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
        if (!(quantity > 0) || !price || *price < 0)
            return refused(400, "Un artículo del apartado tiene cantidad o precio no válidos.");
        total += std::llround(double(*price) * quantity);
        read.push_back({*ref, presentationUid, quantity, *price});
    }
    const Json down = body.value("anticipo", Json::object());
    const qint64 paid = centsAt(down, "monto");
    if (paid <= 0 || paid >= total)
        return refused(400, "El anticipo debe ser mayor a cero y menor al total.");

    const QString warehouse = warehouseOf(server, branch);
    Json details = Json::array();
    for (const Line &line : read) {
        const double base = line.quantity * line.ref.factor;
        details.push_back(
            {{"presentacion_uid", line.presentationUid.toStdString()},
             {"producto_uid", line.ref.productUid.toStdString()},
             {"nombre", line.ref.name.toStdString()},
             {"cantidad", line.quantity},
             {"cantidad_base", base},
             {"precio_unitario", moneyText(line.priceCents)},
             {"asignaciones_lote", takeStock(server, warehouse, line.ref.productUid, base)}});
    }
    const FakeSyncStore::Collection *all = server.store().collection(kLayaways);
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
    if (amount <= 0 || amount > balance)
        return refused(400, "El abono debe ser mayor a cero y no mayor al saldo.");
    layaway["abonos"].push_back({{"uid", paymentUid.toStdString()},
                                 {"fecha", nowText()},
                                 {"monto", moneyText(amount)},
                                 {"metodo_pago", textOf(body, "metodo_pago").toStdString()},
                                 {"etiqueta_pago", textOf(body, "etiqueta_pago").toStdString()},
                                 {"referencia", textOf(body, "referencia").toStdString()},
                                 {"caja_uid", textOf(body, "caja_uid").toStdString()}});
    layaway["pagado"] = moneyText(centsAt(layaway, "pagado") + amount);
    layaway["saldo"] = moneyText(balance - amount);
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
    if (!isOpen(layaway))
        return refused(400, "El apartado ya está liquidado o cancelado.");
    if (textOf(body, "motivo").trimmed().isEmpty())
        return refused(400, "Indica el motivo de la cancelación.");
    const QString destination = textOf(body, "destino_devolucion");
    if (destination != QStringLiteral("efectivo") && destination != QStringLiteral("monedero"))
        return refused(400, "El destino de la devolución no es válido.");
    const double pct = numberOf(server.settings().value("apartado_penalizacion_pct", Json(0)));
    const qint64 refund = refundCents(centsAt(layaway, "pagado"), pct);
    if (destination == QStringLiteral("efectivo") && refund > 0 &&
        textOf(body, "caja_uid").isEmpty())
        return refused(400, "Abre un turno de caja para devolver el efectivo.");
    const QString warehouse = warehouseOf(server, textOf(layaway, "sucursal_uid"));
    for (const Json &line : layaway["detalles"])
        giveBackStock(server, warehouse, line);
    layaway["estado"] = "cancelado";
    layaway["motivo_cancelacion"] = textOf(body, "motivo").trimmed().toStdString();
    layaway["destino_devolucion"] = destination.toStdString();
    layaway["caja_devolucion_uid"] = textOf(body, "caja_uid").toStdString();
    layaway["monto_devuelto"] = moneyText(refund);
    layaway["cancelado_en"] = nowText();
    server.seedRecord(kLayaways, layaway);
    return {200, layawayView(layaway, QDate::currentDate())};
}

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
        const bool matches = wanted == QStringLiteral("por_vencer")
                                 ? view.value("por_vencer", false)
                                 : wanted.isEmpty() || textOf(view, "estado") == wanted;
        if (matches)
            views.push_back(std::move(view));
    }
    std::stable_sort(views.begin(), views.end(), [](const Json &a, const Json &b) {
        return textOf(a, "fecha") > textOf(b, "fecha");
    });
    Json list = Json::array();
    for (Json &view : views)
        list.push_back(std::move(view));
    const auto count = list.size();
    return FakeResponse::json(200, {{"resultados", std::move(list)}, {"count", count}});
}

FakeResponse answered(const Answer &answer)
{
    return FakeResponse::json(answer.status, answer.body);
}

// ---- The demo shop's samples ----------------------------------------------------------------

struct SeedLine
{
    const char *slug;
    const char *name;
    double price;
    double quantity;
};

struct SeedCustomer
{
    const char *uid;
    const char *name;
    const char *phone;
    const char *email;
};

const SeedCustomer kLupita{"cli-dona-lupita", "Guadalupe Hernández", "55 2345 6789",
                           "lupita.hdz@example.mx"};
const SeedCustomer kMarco{"cli-marco-ruiz", "Marco Ruiz", "55 3456 7890", "marco.ruiz@example.mx"};
const SeedCustomer kSofia{"cli-sofia-mendez", "Sofía Méndez", "55 4567 8901",
                          "sofia.mendez@example.mx"};
const SeedCustomer kRamon{"cli-ramon-ortega", "Ramón Ortega", "55 5678 9012",
                          "ramon.ortega@example.mx"};

std::string localText(const QDateTime &moment)
{
    return moment.toString(Qt::ISODateWithMs).toStdString();
}

// The ticket line a quote made at a till keeps in its snapshot.
Json seedCartLine(const SeedLine &line)
{
    const std::string product = std::string("prod-") + line.slug;
    return {{"id", product},
            {"presentacion_uid", product + "-base"},
            {"name", line.name},
            {"price", line.price},
            {"image", nullptr},
            {"isPromoGift", false},
            {"promotionId", nullptr},
            {"sourceProductId", nullptr},
            {"prescriptionRequired", false},
            {"doctorId", nullptr},
            {"doctorName", nullptr},
            {"prescriptionNumber", nullptr},
            {"quantity", line.quantity},
            {"factorConversion", 1.0},
            {"unitSymbol", "pz"},
            {"isBulk", false},
            {"lotAllocations", Json::array()}};
}

struct SeedQuote
{
    const char *uid;
    const char *code;
    int daysAgo;
    int validDays;
    const char *estado;
    const SeedCustomer *customer;
    const char *origen;
    const char *notas;
    std::vector<SeedLine> lines;
};

Json seedQuoteJson(const SeedQuote &q)
{
    const QDateTime created =
        QDateTime(QDate::currentDate().addDays(-q.daysAgo), QTime(10, 30)).addSecs(q.daysAgo * 97);
    const QDateTime valid(created.date().addDays(q.validDays), QTime(23, 59));
    const bool fromTill = QLatin1String(q.origen) == QLatin1String("movil");
    Json lines = Json::array();
    Json cartLines = Json::array();
    double total = 0;
    for (const SeedLine &line : q.lines) {
        lines.push_back({{"nombre", line.name},
                         {"cantidad", line.quantity},
                         {"unidad", "pz"},
                         {"precio_unitario", line.price},
                         {"impuesto_unitario", 0.0}});
        cartLines.push_back(seedCartLine(line));
        total += line.price * line.quantity;
    }
    Json cart = Json::object();
    if (fromTill) {
        cart = {{"items", std::move(cartLines)},
                {"selectedCustomerId", q.customer ? Json(q.customer->uid) : Json(nullptr)},
                {"selectedPriceListId", nullptr},
                {"selectedRegisterId", nullptr},
                {"discountType", "percent"},
                {"discountValue", 0.0},
                {"loyaltyDiscountValue", 0.0},
                {"redeemedLoyaltyPoints", 0},
                {"loyaltyRewardLabel", ""},
                {"rentaUid", nullptr},
                {"rentaFolio", nullptr}};
    }
    return {{"uid", q.uid},
            {"folio", (QStringLiteral("COT-") + created.date().toString(QStringLiteral("yyMMdd")) +
                       QStringLiteral("-") + QLatin1String(q.code))
                          .toStdString()},
            {"fecha", localText(created)},
            {"vigencia", localText(valid)},
            {"estado", q.estado},
            {"cliente_uid", q.customer ? Json(q.customer->uid) : Json(nullptr)},
            {"cliente_nombre", q.customer ? q.customer->name : ""},
            {"cliente_telefono", q.customer ? q.customer->phone : ""},
            {"cliente_email", q.customer ? q.customer->email : ""},
            {"notas", q.notas},
            {"lineas", std::move(lines)},
            {"subtotal", total},
            {"descuento", 0.0},
            {"impuesto", 0.0},
            {"total", total},
            {"carrito", std::move(cart)},
            {"origen", q.origen},
            {"sucursal_uid", "suc-matriz"}};
}

Json seedLayawayBody(const FakeVendorServer &server, const char *uid, const SeedCustomer &customer,
                     const int dueInDays, const std::vector<std::pair<const char *, double>> &lines,
                     const char *downPayment)
{
    Json body = {{"uid", uid},
                 {"cliente_uid", customer.uid},
                 {"sucursal_uid", "suc-matriz"},
                 {"caja_uid", "caja-1"},
                 {"fecha_limite",
                  QDate::currentDate().addDays(dueInDays).toString(Qt::ISODate).toStdString()},
                 {"notas", ""},
                 {"lineas", Json::array()},
                 {"anticipo",
                  {{"uid", std::string(uid) + "-anticipo"},
                   {"monto", downPayment},
                   {"metodo_pago", "efectivo"},
                   {"etiqueta_pago", "EFECTIVO"},
                   {"referencia", ""}}}};
    for (const auto &[slug, quantity] : lines) {
        const std::string presentation = std::string("prod-") + slug + "-base";
        const std::optional<PresentationRef> ref =
            presentationOf(server, QString::fromStdString(presentation));
        body["lineas"].push_back({{"presentacion_uid", presentation},
                                  {"cantidad", quantity},
                                  {"precio_unitario", ref ? ref->price : Json("0.00")}});
    }
    return body;
}

void seedPayment(FakeVendorServer &server, const char *uid, const char *paymentUid,
                 const char *amount, const char *method, const char *label)
{
    payLayaway(server, QString::fromLatin1(uid),
               {{"uid", paymentUid},
                {"monto", amount},
                {"metodo_pago", method},
                {"etiqueta_pago", label},
                {"referencia", ""},
                {"caja_uid", "caja-1"}});
}

// Dates a seeded layaway as if it had been made `age` days ago (its later payments half way)
// and falls due `dueInDays` from today.
void seedDates(FakeVendorServer &server, const char *uid, const int age, const int dueInDays)
{
    const Json *stored = server.record(kLayaways, QString::fromLatin1(uid));
    if (!stored)
        return;
    Json layaway = *stored;
    const auto back = [](const Json &value, const int days) {
        const QDateTime moment = QDateTime::fromString(
            QString::fromStdString(value.get<std::string>()), Qt::ISODateWithMs);
        return localText(moment.addDays(-days));
    };
    layaway["fecha"] = back(layaway["fecha"], age);
    bool first = true;
    for (Json &payment : layaway["abonos"]) {
        payment["fecha"] = back(payment["fecha"], first ? age : age / 2);
        first = false;
    }
    layaway["fecha_limite"] =
        QDate::currentDate().addDays(dueInDays).toString(Qt::ISODate).toStdString();
    server.seedRecord(kLayaways, layaway);
}

} // namespace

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
    if (open && due.isValid() && due < today)
        view["estado"] = "vencido";
    view["por_vencer"] = open && due.isValid() && due >= today && today.daysTo(due) <= kDueSoonDays;
    return view;
}

qint64 refundCents(const qint64 paidCents, const double pct)
{
    // Halves away from zero, as std::llround does.
    return paidCents - std::llround(double(paidCents) * pct / 100.0);
}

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
        const std::optional<QString> uid = idAfter(r, kLayawaysPath, QStringLiteral("/"));
        const Json *stored = uid ? server.record(kLayaways, *uid) : nullptr;
        if (!stored)
            return refusal(404, "No encontrado.");
        return FakeResponse::json(200, layawayView(*stored, QDate::currentDate()));
    });
    server.routePrefix("POST", kLayawaysPath, [&server](const FakeRequest &r) {
        if (const auto uid = idAfter(r, kLayawaysPath, QStringLiteral("/abonar/")))
            return answered(payLayaway(server, *uid, r.json()));
        if (const auto uid = idAfter(r, kLayawaysPath, QStringLiteral("/cancelar/")))
            return answered(cancelLayaway(server, *uid, r.json()));
        return refusal(404, "No encontrado.");
    });
}

static void seedSamples(FakeVendorServer &server)
{
    for (const SeedCustomer *customer : {&kMarco, &kSofia, &kRamon}) {
        server.seedRecord(QStringLiteral("clientes"), {{"uid", customer->uid},
                                                       {"nombre", customer->name},
                                                       {"telefono", customer->phone},
                                                       {"email", customer->email},
                                                       {"total_compras", 0.0},
                                                       {"puntos_lealtad", 0},
                                                       {"limite_credito", 0.0},
                                                       {"saldo_credito", 0.0},
                                                       {"es_activo", true}});
    }
    // A tenth of what was paid stays with the shop when a layaway is cancelled.
    Json settings = server.settings();
    settings["apartado_penalizacion_pct"] = "10.00";
    server.setSettings(settings);

    const std::vector<SeedQuote> quotes = {
        {"cot-demo-1",
         "K7Q2",
         1,
         15,
         "pendiente",
         &kMarco,
         "movil",
         "Entrega el sábado por la mañana.",
         {{"arroz-1kg", "Arroz blanco 1 kg", 32.50, 10},
          {"frijol-negro-1kg", "Frijol negro 1 kg", 38.00, 10},
          {"aceite-1l", "Aceite vegetal 1 L", 45.00, 5}}},
        {"cot-demo-2",
         "M3ZP",
         3,
         30,
         "aceptada",
         &kSofia,
         "movil",
         "",
         {{"cafe-soluble-120g", "Café soluble 120 g", 79.00, 6},
          {"azucar-1kg", "Azúcar estándar 1 kg", 31.00, 4}}},
        {"cot-demo-3",
         "W8HD",
         2,
         7,
         "pendiente",
         &kLupita,
         "web",
         "Precio de mayoreo acordado.",
         {{"atun-140g", "Atún en agua 140 g", 21.00, 24},
          {"sopa-pasta-200g", "Sopa de pasta 200 g", 9.50, 30}}},
        {"cot-demo-4",
         "B2RT",
         20,
         7,
         "pendiente",
         nullptr,
         "movil",
         "",
         {{"harina-maiz-1kg", "Harina de maíz 1 kg", 24.50, 12}}},
        {"cot-demo-5",
         "J5NC",
         10,
         15,
         "rechazada",
         &kRamon,
         "movil",
         "",
         {{"aceite-1l", "Aceite vegetal 1 L", 45.00, 12}}},
        {"cot-demo-6",
         "X9LF",
         6,
         15,
         "convertida",
         &kLupita,
         "movil",
         "",
         {{"arroz-1kg", "Arroz blanco 1 kg", 32.50, 4},
          {"frijol-negro-1kg", "Frijol negro 1 kg", 38.00, 4}}},
    };
    for (const SeedQuote &quote : quotes)
        server.seedRecord(kQuotes, seedQuoteJson(quote));

    // Laid away through the same road as the tills' requests, then paid, aged or cancelled.
    createLayaway(server,
                  seedLayawayBody(server, "apt-demo-1", kLupita, 20,
                                  {{"garrafon-20l", 2}, {"cafe-soluble-120g", 3}}, "100.00"));
    createLayaway(server, seedLayawayBody(server, "apt-demo-2", kMarco, 2,
                                          {{"aceite-1l", 6}, {"arroz-1kg", 10}}, "150.00"));
    seedPayment(server, "apt-demo-2", "apt-demo-2-abono-1", "200.00", "tarjeta", "TARJETA");
    createLayaway(server, seedLayawayBody(server, "apt-demo-3", kSofia, 10,
                                          {{"refresco-cola-2l", 12}}, "100.00"));
    createLayaway(server,
                  seedLayawayBody(server, "apt-demo-4", kRamon, 15,
                                  {{"queso-panela-400g", 2}, {"crema-200ml", 3}}, "100.00"));
    seedPayment(server, "apt-demo-4", "apt-demo-4-abono-1", "102.00", "efectivo", "EFECTIVO");
    createLayaway(server, seedLayawayBody(server, "apt-demo-5", kLupita, 30,
                                          {{"bebida-isotonica-1l", 6}}, "50.00"));
    cancelLayaway(server, QStringLiteral("apt-demo-5"),
                  {{"motivo", "El cliente ya no lo quiere"},
                   {"destino_devolucion", "efectivo"},
                   {"caja_uid", "caja-1"}});
    seedDates(server, "apt-demo-1", 4, 20);
    seedDates(server, "apt-demo-2", 25, 2);
    seedDates(server, "apt-demo-3", 40, -5);
    seedDates(server, "apt-demo-4", 12, 15);
    seedDates(server, "apt-demo-5", 8, 22);
}

void install(FakeVendorServer &server, const bool seed)
{
    installRoutes(server);
    if (seed)
        seedSamples(server);
}

} // namespace DemoQuotesLayaways
