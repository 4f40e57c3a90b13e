/*
 * Moves stock between two warehouses when a transfer is pushed, and turns an uploaded sheet into
 * marks of what arrived. On a push, the hook set by install works out the signed changes for the
 * transfer's state, reverses those kept from its former push, applies the new ones and stores them
 * under kApplied for the next push. That record keeps a repeated push from moving stock twice, so
 * it has to change together with the stock. On the reading route, QR texts are tried before plain
 * text, and both go through the same line parser.
 */
#include "tools/fake-vendor-server/demo_transfers.h"

#include <algorithm>

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_purchases.h"
#include "tools/fake-vendor-server/demo_sale_stock.h"

namespace {

const QString kReadingPath = QStringLiteral("/api/ia/traspaso-recepcion/");
const QString kTransfers = QStringLiteral("traspasos");
const QString kProducts = QStringLiteral("productos");

// Sent with the 422 answer. The three line forms it teaches are the ones marksOfText matches, so
// the two have to change together.
const char *const kUnreadable =
    "El servidor de demostración no puede leer letra a mano. Lee un código QR o un archivo de "
    "texto con un renglón por marca: \"2: 8 faltante\" (renglón 2 de la hoja, llegaron 8), "
    "\"+ 3 x Arroz blanco 1 kg\" (llegó sin estar en la hoja) o \"Nota: …\".";

// A missing key, a non-string value and a non-object all give an empty string, so callers need no
// checks of their own.
QString textAt(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return QString();
    return QString::fromStdString(object[key].get<std::string>());
}

// Accepts a quantity sent as a number or as text, so 8.5 and "8.5" give the same result. Text that
// does not parse counts as 0, like a missing key.
double numberAt(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key))
        return 0;
    const Json &value = object[key];
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>()).toDouble();
    return 0;
}

Json errorAnswer(const char *message)
{
    return {{"detail", message}, {"error", message}};
}

// The signed changes a transfer makes, by its state, as purchase-like lines per warehouse:
// [{"almacen_uid", "producto_uid", "cantidad", "codigo_lote", "fecha_caducidad"}].
Json effectsOf(const Json &transfer)
{
    Json effects = Json::array();
    const QString state = textAt(transfer, "estado");
    // An empty list is what makes cancelling work: applyTransfer undoes the former effects and has
    // nothing to put in their place.
    if (state == QStringLiteral("cancelado") || state == QStringLiteral("borrador"))
        return effects;
    const std::string from = textAt(transfer, "almacen_origen_uid").toStdString();
    const std::string to = textAt(transfer, "almacen_destino_uid").toStdString();
    const bool received =
        state.startsWith(QStringLiteral("recibido")) || state == QStringLiteral("con_diferencias");
    for (const Json &line : transfer.value("detalles", Json::array())) {
        const double sent = numberAt(line, "cantidad");
        const double got = numberAt(line, "cantidad_recibida");
        const auto add = [&](const std::string &warehouse, const double quantity) {
            // A zero change is left out, so a line of which nothing arrived adds no entry at the
            // destination.
            if (quantity == 0)
                return;
            // The whole line is copied, so lot code and expiry travel with the change. It also
            // means that editing another field of a line makes the effects differ from the stored
            // ones, and they are undone and applied again.
            Json effect = line;
            effect["almacen_uid"] = warehouse;
            effect["cantidad"] = quantity;
            effects.push_back(std::move(effect));
        };
        if (state == QStringLiteral("en_transito")) {
            // Goods on the way have left the origin and are in neither warehouse until a later
            // push says they were received.
            add(from, -sent);
        } else if (received) {
            // The origin gives up the larger of the two figures. Sent 10 and received 8 makes -10
            // and +8, the missing 2 being lost; sent 10 and received 12 makes -12 and +12, so the
            // extra 2 are not created from nothing.
            add(from, -std::max(sent, got));
            add(to, got);
        } else {
            // Any other state, a missing one included, moves the full quantity in one step.
            add(from, -sent);
            add(to, sent);
        }
    }
    return effects;
}

// The key of a line's lot in the transfer's book: product, lot code and expiry day as sent.
std::string lotKey(const Json &line)
{
    return (textAt(line, "producto_uid") + QLatin1Char('|') + textAt(line, "codigo_lote") +
            QLatin1Char('|') + textAt(line, "fecha_caducidad").left(10))
        .toStdString();
}

// A sign of 1 applies the effects and -1 takes them back. The product is read again for each
// effect, so two lines of the same product build on each other's result.
void applyEffects(FakeVendorServer &server, const Json &effects, const double sign,
                  const Json &lotCosts)
{
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    for (const Json &effect : effects) {
        const QString productUid = textAt(effect, "producto_uid");
        const Json *stored = server.record(kProducts, productUid);
        // A product the server does not hold is skipped, and the remaining effects still go
        // through.
        if (!stored)
            continue;
        Json product = *stored;
        Json line = effect;
        // A lot made again (at the destination, or back at the origin) keeps what it cost.
        if (const std::string key = lotKey(effect);
            lotCosts.contains(key) && lotCosts[key].is_number())
            line["costo_unitario"] = lotCosts[key];
        DemoPurchases::applyStockLine(product, line, textAt(effect, "almacen_uid"), sign, now);
        server.store().put(kProducts, productUid, std::move(product));
    }
}

// A pushed transfer: what its former push did is undone and what it does now is applied, so
// sending, receiving and cancelling each move the stock once.
void applyTransfer(FakeVendorServer &server, const Json &transfer, bool)
{
    const QString uid = textAt(transfer, "uid");
    const Json *known = server.record(DemoTransfers::kApplied, uid);
    const Json before = known ? known->value("efectos", Json::array()) : Json::array();
    const Json now = effectsOf(transfer);
    // The same push sent twice ends here, as does a draft never applied before: both lists are
    // empty and no record is written.
    if (before == now)
        return;
    // What the goods cost when they first moved, for the reports.
    Json costs = known ? known->value("costos", Json::object()) : Json::object();
    for (const Json &line : transfer.value("detalles", Json::array())) {
        const std::string product = textAt(line, "producto_uid").toStdString();
        const Json *stored = server.record(kProducts, QString::fromStdString(product));
        // The first cost found for a product is kept through later pushes, even if the product's
        // cost changes meanwhile.
        if (stored && !costs.contains(product))
            costs[product] = DemoSaleStock::costPerBase(*stored);
    }
    // What each lot cost when it first moved: a lot sent whole is in no warehouse while in
    // transit, and its cost has to arrive with it.
    Json lotCosts = known ? known->value("costos_lote", Json::object()) : Json::object();
    for (const Json &line : transfer.value("detalles", Json::array())) {
        const std::string key = lotKey(line);
        if (lotCosts.contains(key))
            continue;
        const Json *stored = server.record(kProducts, textAt(line, "producto_uid"));
        if (!stored)
            continue;
        // Costs are read before any stock moves, while the lot can still be found at the origin.
        double cost =
            DemoPurchases::lotUnitCost(*stored, line, textAt(transfer, "almacen_origen_uid"));
        // With no positive cost from the origin, the lookup is repeated without naming a
        // warehouse. If that fails too, the lot gets no entry and a later push tries again.
        if (!(cost > 0))
            cost = DemoPurchases::lotUnitCost(*stored, line, QString());
        if (cost > 0)
            lotCosts[key] = cost;
    }
    // Undo comes first, then the new state. Sent 10, then received 8: the origin gets its 10 back
    // and loses them again, and the destination gains 8. A later cancellation returns the 10 and
    // removes the 8.
    applyEffects(server, before, -1, lotCosts);
    applyEffects(server, now, 1, lotCosts);
    server.seedRecord(DemoTransfers::kApplied, {{"uid", uid.toStdString()},
                                                {"efectos", now},
                                                {"costos", std::move(costs)},
                                                {"costos_lote", std::move(lotCosts)}});
}

// "2: 8 faltante nota", "+ 3 x texto", "Nota: …".
Json marksOfText(const FakeVendorServer &server, const QString &text)
{
    static const QRegularExpression markLine(
        QStringLiteral("^\\s*(\\d+)\\s*[:.)-]\\s*(\\d+(?:[.,]\\d+)?)\\s*([a-z_]+)?\\s*(.*?)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    // The space required after the optional sign protects names that begin with x: "+ 2 xilitol"
    // keeps its first letter.
    static const QRegularExpression extraLine(
        QStringLiteral("^\\s*\\+\\s*(\\d+(?:[.,]\\d+)?)\\s*[x×*]?\\s+(.+?)\\s*$"));
    static const QRegularExpression noteLine(QStringLiteral("^\\s*nota\\s*:\\s*(.+?)\\s*$"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QStringList incidences = {
        QStringLiteral("faltante"),    QStringLiteral("danado"),   QStringLiteral("robo"),
        QStringLiteral("error_envio"), QStringLiteral("sobrante"), QStringLiteral("no_solicitado"),
        QStringLiteral("otro")};
    Json recepcion = {{"renglones", Json::array()}, {"extras", Json::array()}};
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (const auto match = noteLine.match(line); match.hasMatch()) {
            // A later note line replaces an earlier one.
            recepcion["nota"] = match.captured(1).toStdString();
            continue;
        }
        if (const auto match = extraLine.match(line); match.hasMatch()) {
            const QString texto = match.captured(2);
            Json extra = {
                {"texto", texto.toStdString()},
                {"cantidad_recibida",
                 match.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble()}};
            // Goods that match no product keep their text and quantity, just without a
            // producto_uid.
            const QString uid = DemoPurchases::productNamedBy(server, texto);
            if (!uid.isEmpty())
                extra["producto_uid"] = uid.toStdString();
            recepcion["extras"].push_back(std::move(extra));
            continue;
        }
        const auto match = markLine.match(line);
        // Lines of no known form are passed over, so headings or blank lines do not spoil the
        // rest.
        if (!match.hasMatch())
            continue;
        Json mark = {{"numero", match.captured(1).toInt()},
                     {"cantidad_recibida",
                      match.captured(2).replace(QLatin1Char(','), QLatin1Char('.')).toDouble()}};
        QString note = match.captured(4);
        const QString word = match.captured(3).toLower();
        // The first word counts as an incidence only if it is in the list; otherwise it goes back
        // to the front of the note. "3: 5 caja rota" has no incidence and the note "caja rota".
        if (incidences.contains(word))
            mark["incidencia"] = word.toStdString();
        else if (!word.isEmpty())
            note = (word + QLatin1Char(' ') + note).trimmed();
        if (!note.isEmpty())
            mark["nota"] = note.toStdString();
        recepcion["renglones"].push_back(std::move(mark));
    }
    return recepcion;
}

// Expects both arrays to exist, as marksOfText always creates them; a const lookup of a missing
// key is not allowed.
bool saysSomething(const Json &recepcion)
{
    return !recepcion["renglones"].empty() || !recepcion["extras"].empty() ||
           recepcion.contains("nota");
}

FakeResponse readSheetAnswer(const FakeVendorServer &server, const FakeRequest &request)
{
    const FakeRequest::Part *file = request.part("archivo");
    if (!file || file->data.isEmpty())
        return FakeResponse::json(400, errorAnswer("Falta el archivo de la hoja."));
    if (!request.part("traspaso_uid"))
        return FakeResponse::json(400, errorAnswer("Falta la transferencia de la hoja."));
    const std::optional<Json> recepcion =
        DemoTransfers::readSheet(server, file->data, file->fileName);
    if (!recepcion)
        return FakeResponse::json(422, errorAnswer(kUnreadable));
    return FakeResponse::json(200, {{"recepcion", *recepcion}});
}

} // namespace

std::optional<Json> DemoTransfers::readSheet(const FakeVendorServer &server,
                                             const QByteArray &bytes, const QString &fileName)
{
    // The first QR text with a usable mark wins; marks from several codes are not merged.
    for (const QString &text : DemoPurchases::qrTextsOf(bytes)) {
        Json recepcion = marksOfText(server, text);
        if (saysSomething(recepcion))
            return recepcion;
    }
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QStringLiteral("txt") || suffix == QStringLiteral("csv")) {
        Json recepcion = marksOfText(server, QString::fromUtf8(bytes));
        if (saysSomething(recepcion))
            return recepcion;
    }
    return std::nullopt;
}

void DemoTransfers::install(FakeVendorServer &server, const bool seed)
{
    // Whatever else a pushed transfer does on the server runs first.
    FakeVendorServer::PushApplied before = server.pushApplied(kTransfers);
    server.setPushApplied(kTransfers,
                          [before](FakeVendorServer &on, const Json &transfer, const bool created) {
                              // The hook set earlier is kept and called, since setting a new one
                              // would otherwise drop its work.
                              if (before)
                                  before(on, transfer, created);
                              applyTransfer(on, transfer, created);
                          });
    server.route("POST", kReadingPath, [&server](const FakeRequest &request) {
        return readSheetAnswer(server, request);
    });
    if (!seed)
        return;
    // The sample shop sends and receives in two steps, so that the receipt has its use.
    Json settings = server.settings();
    // The full settings are read, changed and written back, so the other values stay as they were.
    if (settings.is_object()) {
        settings["transferencias_dos_pasos"] = true;
        server.setSettings(std::move(settings));
    }
    const Json *matriz = server.record(QStringLiteral("sucursales"), QStringLiteral("suc-matriz"));
    // Added only when the branch exists and the warehouse does not, so one already stored is not
    // overwritten.
    if (matriz && !server.record(QStringLiteral("almacenes"), kSecondWarehouse))
        server.seedRecord(QStringLiteral("almacenes"),
                          {{"uid", kSecondWarehouse.toStdString()},
                           {"nombre", "Bodega trasera"},
                           {"direccion", "Av. Juárez 120, Centro (patio)"},
                           {"sucursal_uid", "suc-matriz"}});
}
