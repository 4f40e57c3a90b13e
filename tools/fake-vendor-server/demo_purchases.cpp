#include "tools/fake-vendor-server/demo_purchases.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include "tests/support/fake_vendor_server.h"

namespace {

const QString kOrdersPath = QStringLiteral("/api/ordenes-compra/");
const QString kTicketPath = QStringLiteral("/api/ia/compra-foto/");
const QString kProducts = QStringLiteral("productos");
const QString kSuppliers = QStringLiteral("proveedores");
const QString kWarehouses = QStringLiteral("almacenes");
const QString kPurchases = QStringLiteral("compras");

const char *const kUnreadable =
    "El servidor de demostración no puede leer este archivo. Lee un código QR con los renglones "
    "del ticket, un archivo de texto con un renglón por artículo o los productos del catálogo "
    "nombrados en el nombre del archivo (por ejemplo ticket-arroz-leche.jpg).";

QString textOf(const Json &object, std::initializer_list<std::string_view> keys)
{
    if (!object.is_object())
        return QString();
    for (const std::string_view key : keys) {
        const auto it = object.find(std::string(key));
        if (it == object.end() || it->is_null())
            continue;
        if (it->is_string())
            return QString::fromStdString(it->get<std::string>());
        if (it->is_number_integer())
            return QString::number(it->get<qint64>());
        if (it->is_number())
            return QString::number(it->get<double>());
    }
    return QString();
}

double numberOf(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double number =
            QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        return ok && std::isfinite(number) ? number : 0;
    }
    return 0;
}

double numberOf(const Json &object, std::initializer_list<std::string_view> keys)
{
    if (!object.is_object())
        return 0;
    for (const std::string_view key : keys) {
        const auto it = object.find(std::string(key));
        if (it != object.end() && !it->is_null())
            return numberOf(*it);
    }
    return 0;
}

std::string money(const double value)
{
    return QString::number(std::round(value * 100) / 100, 'f', 2).toStdString();
}

// Folded for comparisons: lower case without accents, blanks collapsed.
QString folded(const QString &text)
{
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c.toLower());
    }
    return out.simplified();
}

QString nowIso(const int daysAgo = 0)
{
    return QDateTime::currentDateTimeUtc().addDays(-daysAgo).toString(Qt::ISODateWithMs);
}

Json errorAnswer(const char *detail)
{
    return {{"detail", detail}};
}

// The list under the first present key of `keys` (made under the last one when none is).
Json &listIn(Json &object, std::initializer_list<std::string_view> keys)
{
    for (const std::string_view key : keys) {
        const auto it = object.find(std::string(key));
        if (it != object.end() && it->is_array())
            return *it;
    }
    Json &made = object[std::string(*(keys.end() - 1))];
    made = Json::array();
    return made;
}

// Writes `value` under the first present key of `keys`, else under the last one.
void setIn(Json &object, std::initializer_list<std::string_view> keys, Json value)
{
    for (const std::string_view key : keys) {
        if (object.contains(std::string(key))) {
            object[std::string(key)] = std::move(value);
            return;
        }
    }
    object[std::string(*(keys.end() - 1))] = std::move(value);
}

QString lotCode(const QString &code)
{
    const QString trimmed = code.trimmed().toUpper();
    return trimmed.isEmpty() ? QStringLiteral("LEGACY") : trimmed;
}

// The day of an ISO date-time text ("2025-06-10").
QString dayOf(const QString &iso)
{
    return iso.left(10);
}

QString supplierName(const FakeVendorServer &server, const QString &uid)
{
    const Json *supplier = server.record(kSuppliers, uid);
    return supplier ? textOf(*supplier, {"nombre", "name"}) : QString();
}

QString warehouseName(const FakeVendorServer &server, const QString &uid)
{
    const Json *warehouse = server.record(kWarehouses, uid);
    return warehouse ? textOf(*warehouse, {"nombre", "name"}) : QString();
}

// The stock and lots one purchase line adds (`sign` 1) or takes back (-1) in `warehouse`.
void applyLine(Json &product, const Json &line, const QString &warehouse, const double sign,
               const QString &receivedAt)
{
    const double quantity = numberOf(line, {"cantidad"}) * sign;
    Json &balances = listIn(product, {"stockBalances", "stock_por_almacen"});
    bool found = false;
    for (Json &balance : balances) {
        if (textOf(balance, {"warehouseId", "almacen_uid"}) != warehouse)
            continue;
        setIn(balance, {"quantity", "cantidad"},
              numberOf(balance, {"quantity", "cantidad"}) + quantity);
        found = true;
        break;
    }
    if (!found)
        balances.push_back({{"almacen_uid", warehouse.toStdString()}, {"cantidad", quantity}});

    if (!product.value("rastrear_lotes", false) && !product.value("trackLots", false))
        return;
    const QString code = lotCode(textOf(line, {"codigo_lote"}));
    const QString expiry = textOf(line, {"fecha_caducidad"});
    Json &lots = listIn(product, {"lots", "lotes"});
    for (auto it = lots.begin(); it != lots.end(); ++it) {
        if (textOf(*it, {"warehouseId", "almacen_uid"}) != warehouse ||
            lotCode(textOf(*it, {"lotCode", "codigo_lote"})) != code ||
            dayOf(textOf(*it, {"expirationDate", "fecha_caducidad"})) != dayOf(expiry))
            continue;
        const double left = numberOf(*it, {"quantity", "cantidad"}) + quantity;
        if (left <= 0)
            lots.erase(it);
        else
            setIn(*it, {"quantity", "cantidad"}, left);
        return;
    }
    if (quantity <= 0)
        return;
    Json lot = {{"almacen_uid", warehouse.toStdString()},
                {"codigo_lote", code.toStdString()},
                {"cantidad", quantity},
                {"costo_unitario", numberOf(line, {"costo_unitario"})},
                {"recibido_en", receivedAt.toStdString()}};
    lot["fecha_caducidad"] = expiry.isEmpty() ? Json() : Json(expiry.toStdString());
    lots.push_back(std::move(lot));
}

// What the business settings ask of a synchronised purchase: the cost paid becomes the
// product's cost, and its sale prices follow by the same percentage or the same amount.
void applyCost(Json &product, const Json &line, const Json &settings)
{
    if (settings.is_object() && settings.value("compras_actualizan_costo", true) == false)
        return;
    const std::string rule = settings.is_object() && settings.contains("compras_ajuste_precio") &&
                                     settings["compras_ajuste_precio"].is_string()
                                 ? settings["compras_ajuste_precio"].get<std::string>()
                                 : std::string("porcentaje");
    const double unitCost = numberOf(line, {"costo_unitario"});
    if (!product.contains("presentaciones") || !product["presentaciones"].is_array())
        return;
    for (Json &presentation : product["presentaciones"]) {
        const double factor = std::max(numberOf(presentation, {"factor_conversion"}), 0.0);
        const double oldCost = numberOf(presentation, {"costo"});
        const double newCost = unitCost * (factor > 0 ? factor : 1);
        if (presentation.contains("precio") && !presentation["precio"].is_null()) {
            const double price = numberOf(presentation["precio"]);
            if (rule == "porcentaje" && oldCost > 0)
                presentation["precio"] = money(price * newCost / oldCost);
            else if (rule == "monto")
                presentation["precio"] = money(price + newCost - oldCost);
        }
        presentation["costo"] = money(newCost);
    }
}

// The order's state from what its lines received: all of it "recibida", some "parcial",
// nothing the state it had before its first receipt.
void settleOrderState(Json &order, const QString &before)
{
    bool all = true;
    bool any = false;
    for (const Json &line : order["detalles"]) {
        const double received = numberOf(line, {"cantidad_recibida"});
        any = any || received > 0;
        all = all && received + 1e-9 >= numberOf(line, {"cantidad_pedida"});
    }
    order["estado"] = all && any ? "recibida" : any ? "parcial" : before.toStdString();
}

void receiveOnOrder(FakeVendorServer &server, const QString &orderUid, const Json &purchase,
                    const double sign, Json &applied)
{
    const Json *stored = server.record(DemoPurchases::kOrders, orderUid);
    if (!stored)
        return;
    Json order = *stored;
    if (sign > 0 && !applied.contains("estado_orden_previo"))
        applied["estado_orden_previo"] = order.value("estado", Json("enviada"));
    for (const Json &line : purchase.value("detalles", Json::array())) {
        const QString product = textOf(line, {"producto_uid"});
        for (Json &ordered : order["detalles"]) {
            if (textOf(ordered, {"producto_uid"}) != product)
                continue;
            const double factor = numberOf(ordered, {"factor_conversion"});
            const double units = numberOf(line, {"cantidad"}) / (factor > 0 ? factor : 1);
            ordered["cantidad_recibida"] =
                QString::number(
                    std::max(numberOf(ordered, {"cantidad_recibida"}) + sign * units, 0.0))
                    .toStdString();
            break;
        }
    }
    settleOrderState(order, textOf(applied, {"estado_orden_previo"}));
    server.seedRecord(DemoPurchases::kOrders, order);
}

// A pushed purchase: an active one not yet applied raises the stock; a cancelled one that was
// applied gives it back. Pushing the same purchase again changes nothing.
void applyPurchase(FakeVendorServer &server, const Json &purchase, bool)
{
    const QString uid = textOf(purchase, {"uid"});
    const Json *known = server.record(DemoPurchases::kApplied, uid);
    Json applied = known ? *known : Json{{"uid", uid.toStdString()}, {"aplicada", false}};
    const bool active = textOf(purchase, {"estado"}) != QStringLiteral("cancelada");
    const bool wasApplied = applied.value("aplicada", false);
    if (active == wasApplied)
        return;
    const double sign = active ? 1 : -1;
    const QString warehouse = textOf(purchase, {"almacen_uid"});
    for (const Json &line : purchase.value("detalles", Json::array())) {
        const QString productUid = textOf(line, {"producto_uid"});
        const Json *stored = server.record(kProducts, productUid);
        if (!stored)
            continue;
        Json product = *stored;
        applyLine(product, line, warehouse, sign, textOf(purchase, {"fecha"}));
        if (active)
            applyCost(product, line, server.settings());
        server.store().put(kProducts, productUid, std::move(product));
    }
    const QString order = textOf(purchase, {"orden_compra_uid"});
    if (!order.isEmpty())
        receiveOnOrder(server, order, purchase, sign, applied);
    applied["aplicada"] = active;
    server.seedRecord(DemoPurchases::kApplied, applied);
}

int folioNumber(const QString &folio)
{
    return folio.section(QLatin1Char('-'), -1).toInt();
}

FakeResponse listOrders(const FakeVendorServer &server, const FakeRequest &request)
{
    const QStringList states =
        request.queryValue(QStringLiteral("estado")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    bool sizeOk = false;
    int pageSize = request.queryValue(QStringLiteral("page_size")).toInt(&sizeOk);
    if (!sizeOk || pageSize <= 0)
        pageSize = 50;
    std::vector<Json> orders;
    for (Json &order : server.records(DemoPurchases::kOrders)) {
        if (states.isEmpty() || states.contains(textOf(order, {"estado"})))
            orders.push_back(std::move(order));
    }
    // Newest first.
    std::sort(orders.begin(), orders.end(), [](const Json &a, const Json &b) {
        return textOf(a, {"fecha"}) > textOf(b, {"fecha"});
    });
    Json results = Json::array();
    for (std::size_t i = 0; i < orders.size() && int(i) < pageSize; ++i)
        results.push_back(orders[i]);
    return FakeResponse::json(200, {{"count", orders.size()}, {"results", std::move(results)}});
}

FakeResponse createOrder(FakeVendorServer &server, const FakeRequest &request)
{
    const Json body = request.json();
    const QString supplier = textOf(body, {"proveedor_uid"});
    const QString warehouse = textOf(body, {"almacen_uid"});
    if (!server.record(kSuppliers, supplier))
        return FakeResponse::json(400, errorAnswer("El proveedor de la orden no existe."));
    if (!server.record(kWarehouses, warehouse))
        return FakeResponse::json(400, errorAnswer("El almacén de la orden no existe."));
    if (!body.contains("detalles") || !body["detalles"].is_array() || body["detalles"].empty())
        return FakeResponse::json(400, errorAnswer("La orden no tiene productos."));
    Json lines = Json::array();
    double total = 0;
    for (const Json &line : body["detalles"]) {
        const QString productUid = textOf(line, {"producto_uid"});
        const Json *product = server.record(kProducts, productUid);
        if (!product)
            return FakeResponse::json(400, errorAnswer("Un producto de la orden no existe."));
        const double quantity = numberOf(line, {"cantidad_pedida"});
        const double cost = numberOf(line, {"costo_unitario"});
        if (!(quantity > 0) || cost < 0)
            return FakeResponse::json(
                400, errorAnswer("Cada producto de la orden necesita una cantidad mayor a cero y "
                                 "un costo no negativo."));
        total += quantity * cost;
        lines.push_back({{"producto_uid", productUid.toStdString()},
                         {"nombre_producto", textOf(*product, {"nombre"}).toStdString()},
                         {"cantidad_pedida", QString::number(quantity).toStdString()},
                         {"cantidad_recibida", "0"},
                         {"factor_conversion", "1"},
                         {"costo_unitario", money(cost)}});
    }
    int last = 0;
    for (const Json &order : server.records(DemoPurchases::kOrders))
        last = std::max(last, folioNumber(textOf(order, {"folio"})));
    const qint64 stamp = server.store().tick();
    Json order = {
        {"uid", QStringLiteral("oc-%1").arg(stamp).toStdString()},
        {"folio", QStringLiteral("OC-%1").arg(last + 1, 4, 10, QLatin1Char('0')).toStdString()},
        {"estado", "borrador"},
        {"fecha", nowIso().toStdString()},
        {"proveedor_uid", supplier.toStdString()},
        {"proveedor_nombre", supplierName(server, supplier).toStdString()},
        {"almacen_uid", warehouse.toStdString()},
        {"almacen_nombre", warehouseName(server, warehouse).toStdString()},
        {"total_estimado", money(total)},
        {"motivo_cancelacion", nullptr},
        {"detalles", std::move(lines)}};
    server.seedRecord(DemoPurchases::kOrders, order);
    return FakeResponse::json(201, order);
}

// "/api/ordenes-compra/<uid>/" and "/api/ordenes-compra/<uid>/<action>/".
FakeResponse orderAction(FakeVendorServer &server, const FakeRequest &request)
{
    // Segments as sent: an order's uid may hold a "/" of its own, percent-encoded.
    const QStringList parts =
        request.rawPath.mid(kOrdersPath.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2)
        return FakeResponse::json(404, errorAnswer("No encontrado."));
    const QString uid = QUrl::fromPercentEncoding(parts.first().toUtf8());
    const Json *stored = server.record(DemoPurchases::kOrders, uid);
    if (!stored)
        return FakeResponse::json(404, errorAnswer("No se encontró la orden de compra."));
    if (request.method == "GET" && parts.size() == 1)
        return FakeResponse::json(200, *stored);
    if (request.method != "POST" || parts.size() != 2)
        return FakeResponse::json(405, errorAnswer("Método no permitido."));
    Json order = *stored;
    const QString state = textOf(order, {"estado"});
    if (parts[1] == QStringLiteral("enviar")) {
        if (state != QStringLiteral("borrador"))
            return FakeResponse::json(
                409, errorAnswer("Solo una orden en borrador puede marcarse como enviada."));
        order["estado"] = "enviada";
    } else if (parts[1] == QStringLiteral("cancelar")) {
        bool received = false;
        for (const Json &line : order["detalles"])
            received = received || numberOf(line, {"cantidad_recibida"}) > 0;
        if ((state != QStringLiteral("borrador") && state != QStringLiteral("enviada")) || received)
            return FakeResponse::json(
                409, errorAnswer("La orden ya recibió mercancía o está cerrada; no puede "
                                 "cancelarse."));
        const QString reason = textOf(request.json(), {"motivo"}).trimmed();
        if (reason.isEmpty())
            return FakeResponse::json(400, errorAnswer("Indica el motivo de la cancelación."));
        order["estado"] = "cancelada";
        order["motivo_cancelacion"] = reason.toStdString();
    } else {
        return FakeResponse::json(404, errorAnswer("No encontrado."));
    }
    server.seedRecord(DemoPurchases::kOrders, order);
    return FakeResponse::json(200, order);
}

// The QR codes of a picture, as text.
QStringList qrTexts(const QByteArray &bytes)
{
    QStringList texts;
    const QImage picture = QImage::fromData(bytes);
    if (picture.isNull())
        return texts;
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
                                ZXing::ImageFormat::Lum, int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryRotate(true);
    hints.setTryDownscale(false);
    ZXing::Results results = ZXing::ReadBarcodes(view, hints);
    if (results.empty() && std::max(gray.width(), gray.height()) > 1000)
        results = ZXing::ReadBarcodes(view.subsampled(2), hints);
    for (const ZXing::Result &result : results) {
        if (result.isValid())
            texts.append(QString::fromStdString(result.text()));
    }
    return texts;
}

// The catalogue product whose name is the text's, folded; empty when none.
QString productNamed(const FakeVendorServer &server, const QString &text)
{
    const QString wanted = folded(text);
    for (const Json &product : server.records(kProducts)) {
        if (folded(textOf(product, {"nombre"})) == wanted)
            return textOf(product, {"uid"});
    }
    return QString();
}

QString supplierNamed(const FakeVendorServer &server, const QString &name)
{
    const QString wanted = folded(name);
    for (const Json &supplier : server.records(kSuppliers)) {
        if (folded(textOf(supplier, {"nombre", "name"})) == wanted)
            return textOf(supplier, {"uid"});
    }
    return QString();
}

// Lines of text: "Proveedor: …" and "<cantidad> x <texto> @ <costo>", quantity and cost each
// optional. Lines that say nothing are skipped.
Json linesOfText(const FakeVendorServer &server, const QString &text)
{
    static const QRegularExpression supplierLine(
        QStringLiteral("^\\s*proveedor\\s*:\\s*(.+?)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression itemLine(
        QStringLiteral("^\\s*(?:(\\d+(?:[.,]\\d+)?)\\s*[x×*]\\s+)?(.+?)(?:\\s*@\\s*\\$?\\s*(\\d+(?:"
                       "[.,]\\d+)?))?\\s*$"));
    Json compra = {{"renglones", Json::array()}};
    double total = 0;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        if (const auto match = supplierLine.match(line); match.hasMatch()) {
            compra["proveedor"] = match.captured(1).toStdString();
            const QString uid = supplierNamed(server, match.captured(1));
            if (!uid.isEmpty())
                compra["proveedor_uid"] = uid.toStdString();
            continue;
        }
        const auto match = itemLine.match(line);
        if (!match.hasMatch())
            continue;
        const QString texto = match.captured(2).trimmed();
        Json renglon = {{"texto", texto.toStdString()}};
        double quantity = 1;
        if (!match.captured(1).isEmpty()) {
            quantity = match.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
            renglon["cantidad"] = quantity;
        }
        if (!match.captured(3).isEmpty()) {
            const double cost =
                match.captured(3).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
            renglon["costo_unitario"] = cost;
            total += quantity * cost;
        }
        const QString product = productNamed(server, texto);
        if (!product.isEmpty())
            renglon["producto_uid"] = product.toStdString();
        compra["renglones"].push_back(std::move(renglon));
    }
    compra["total"] = std::round(total * 100) / 100;
    return compra;
}

// The catalogue's products named by the words of a file name ("ticket-arroz-leche.jpg"): one
// line each, at the cost of its base presentation.
Json linesOfFileName(const FakeVendorServer &server, const QString &fileName)
{
    Json compra = {{"renglones", Json::array()}};
    const QStringList words =
        folded(QFileInfo(fileName).completeBaseName())
            .split(QRegularExpression(QStringLiteral("[^a-z0-9]+")), Qt::SkipEmptyParts);
    const std::vector<Json> products = server.records(kProducts);
    QStringList taken;
    double total = 0;
    for (const QString &word : words) {
        if (word.size() < 4)
            continue;
        for (const Json &product : products) {
            const QString uid = textOf(product, {"uid"});
            const QString name = textOf(product, {"nombre"});
            const QStringList nameWords = folded(name).split(QLatin1Char(' '));
            const bool named = std::any_of(nameWords.begin(), nameWords.end(),
                                           [&](const QString &w) { return w.startsWith(word); });
            if (!named || taken.contains(uid))
                continue;
            taken.append(uid);
            double cost = 0;
            for (const Json &presentation : product.value("presentaciones", Json::array())) {
                if (presentation.value("es_predeterminada", false) || cost == 0)
                    cost = numberOf(presentation, {"costo"}) /
                           std::max(numberOf(presentation, {"factor_conversion"}), 1.0);
            }
            compra["renglones"].push_back({{"texto", name.toStdString()},
                                           {"cantidad", 1},
                                           {"costo_unitario", cost},
                                           {"producto_uid", uid.toStdString()}});
            total += cost;
            break;
        }
    }
    compra["total"] = std::round(total * 100) / 100;
    return compra;
}

bool hasLines(const Json &compra)
{
    return compra.is_object() && compra.contains("renglones") && !compra["renglones"].empty();
}

FakeResponse readTicketAnswer(const FakeVendorServer &server, const FakeRequest &request)
{
    const FakeRequest::Part *file = request.part("archivo");
    if (!file || file->data.isEmpty())
        return FakeResponse::json(400, errorAnswer("Falta el archivo del ticket."));
    const std::optional<Json> compra =
        DemoPurchases::readTicket(server, file->data, file->fileName);
    if (!compra)
        return FakeResponse::json(422, errorAnswer(kUnreadable));
    return FakeResponse::json(200, {{"compra", *compra}});
}

// The sample shop's purchase orders and past purchases, in their several states.
void seedPurchases(FakeVendorServer &server)
{
    server.seedRecord(kSuppliers, {{"uid", "prov-lacteos"},
                                   {"nombre", "Lácteos del Valle"},
                                   {"contacto", "Marisol Ortega"},
                                   {"telefono", "55 4400 2211"},
                                   {"email", "pedidos@lacteosdelvalle.mx"},
                                   {"direccion", "Tlalnepantla, Edo. Méx."},
                                   {"notas", ""}});
    const auto line = [](const char *product, const char *name, const double ordered,
                         const double received, const double factor, const double cost) {
        return Json{{"producto_uid", product},
                    {"nombre_producto", name},
                    {"cantidad_pedida", QString::number(ordered).toStdString()},
                    {"cantidad_recibida", QString::number(received).toStdString()},
                    {"factor_conversion", QString::number(factor).toStdString()},
                    {"costo_unitario", money(cost)}};
    };
    const auto order = [&server](const char *uid, const char *folio, const char *state,
                                 const int daysAgo, const char *supplier, Json lines,
                                 const char *reason = nullptr) {
        double total = 0;
        for (const Json &l : lines)
            total += numberOf(l, {"cantidad_pedida"}) * numberOf(l, {"costo_unitario"});
        server.seedRecord(DemoPurchases::kOrders,
                          {{"uid", uid},
                           {"folio", folio},
                           {"estado", state},
                           {"fecha", nowIso(daysAgo).toStdString()},
                           {"proveedor_uid", supplier},
                           {"proveedor_nombre",
                            supplierName(server, QString::fromLatin1(supplier)).toStdString()},
                           {"almacen_uid", "alm-matriz"},
                           {"almacen_nombre", "Almacén principal"},
                           {"total_estimado", money(total)},
                           {"motivo_cancelacion", reason ? Json(reason) : Json()},
                           {"detalles", std::move(lines)}});
    };
    order("oc-demo-0001", "OC-0001", "recibida", 12, "prov-central",
          Json::array({line("prod-arroz-1kg", "Arroz blanco 1 kg", 20, 20, 1, 24.00),
                       line("prod-frijol-negro-1kg", "Frijol negro 1 kg", 15, 15, 1, 28.50)}));
    order("oc-demo-0002", "OC-0002", "parcial", 8, "prov-central",
          Json::array({line("prod-refresco-cola-600", "Refresco de cola 600 ml", 4, 2, 12, 162.00),
                       line("prod-agua-1l", "Agua purificada 1 L", 24, 24, 1, 7.50)}));
    order("oc-demo-0003", "OC-0003", "enviada", 2, "prov-lacteos",
          Json::array({line("prod-leche-entera-1l", "Leche entera 1 L", 2, 0, 12, 264.00),
                       line("prod-yogur-fresa-1kg", "Yogur de fresa 1 kg", 6, 0, 1, 31.00)}));
    order("oc-demo-0004", "OC-0004", "borrador", 1, "prov-central",
          Json::array({line("prod-detergente-1kg", "Detergente en polvo 1 kg", 10, 0, 1, 30.00),
                       line("prod-cloro-1l", "Cloro 1 L", 12, 0, 1, 12.00)}));
    order("oc-demo-0005", "OC-0005", "cancelada", 20, "prov-central",
          Json::array({line("prod-cafe-soluble-120g", "Café soluble 120 g", 10, 0, 1, 58.00)}),
          "Proveedor equivocado");

    const auto purchaseLine = [](const char *product, const char *name, const double quantity,
                                 const double cost) {
        return Json{{"producto_uid", product}, {"nombre_producto", name},
                    {"cantidad", quantity},    {"costo_unitario", cost},
                    {"codigo_lote", nullptr},  {"fecha_caducidad", nullptr}};
    };
    // Uids as the application makes them: the time in microseconds.
    const auto purchase = [&server](const int daysAgo, const char *order, Json lines,
                                    const char *reason = nullptr) {
        const std::string uid =
            QString::number(QDateTime::currentDateTimeUtc().addDays(-daysAgo).toMSecsSinceEpoch() *
                                1000 +
                            daysAgo)
                .toStdString();
        double total = 0;
        for (const Json &l : lines)
            total += numberOf(l, {"cantidad"}) * numberOf(l, {"costo_unitario"});
        server.seedRecord(kPurchases, {{"uid", uid},
                                       {"proveedor_uid", "prov-central"},
                                       {"almacen_uid", "alm-matriz"},
                                       {"fecha", nowIso(daysAgo).toStdString()},
                                       {"total", total},
                                       {"estado", reason ? "cancelada" : "activa"},
                                       {"motivo_cancelacion", reason ? reason : ""},
                                       {"orden_compra_uid", order ? Json(order) : Json()},
                                       {"detalles", std::move(lines)}});
        // Its stock is already in the sample shop's.
        server.seedRecord(DemoPurchases::kApplied, {{"uid", uid}, {"aplicada", !reason}});
    };
    purchase(12, "oc-demo-0001",
             Json::array({purchaseLine("prod-arroz-1kg", "Arroz blanco 1 kg", 20, 24.00),
                          purchaseLine("prod-frijol-negro-1kg", "Frijol negro 1 kg", 15, 28.50)}));
    purchase(
        8, "oc-demo-0002",
        Json::array({purchaseLine("prod-refresco-cola-600", "Refresco de cola 600 ml", 24, 13.50),
                     purchaseLine("prod-agua-1l", "Agua purificada 1 L", 24, 7.50)}));
    purchase(
        5, nullptr,
        Json::array({purchaseLine("prod-papas-sal-45g", "Papas fritas con sal 45 g", 20, 12.50)}),
        "Compra duplicada");

    // The sample shop buys against purchase orders, so that the orders screen is reachable.
    Json settings = server.settings();
    settings["compras_con_orden"] = true;
    server.setSettings(std::move(settings));
}

} // namespace

std::optional<Json> DemoPurchases::readTicket(const FakeVendorServer &server,
                                              const QByteArray &bytes, const QString &fileName)
{
    for (const QString &text : qrTexts(bytes)) {
        Json compra = linesOfText(server, text);
        if (hasLines(compra))
            return compra;
    }
    // A text file of lines (a ticket copied by hand, a CSV-like list).
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QStringLiteral("txt") || suffix == QStringLiteral("csv")) {
        Json compra = linesOfText(server, QString::fromUtf8(bytes));
        if (hasLines(compra))
            return compra;
    }
    Json compra = linesOfFileName(server, fileName);
    if (hasLines(compra))
        return compra;
    return std::nullopt;
}

QStringList DemoPurchases::qrTextsOf(const QByteArray &bytes)
{
    return qrTexts(bytes);
}

QString DemoPurchases::productNamedBy(const FakeVendorServer &server, const QString &text)
{
    return productNamed(server, text);
}

void DemoPurchases::applyStockLine(Json &product, const Json &line, const QString &warehouse,
                                   const double sign, const QString &receivedAt)
{
    applyLine(product, line, warehouse, sign, receivedAt);
}

QString DemoPurchases::ticketText(const QString &supplier,
                                  const QList<std::tuple<double, QString, double>> &lines)
{
    QStringList out;
    if (!supplier.isEmpty())
        out.append(QStringLiteral("Proveedor: ") + supplier);
    for (const auto &[quantity, text, cost] : lines)
        out.append(QStringLiteral("%1 x %2 @ %3")
                       .arg(QString::number(quantity), text, QString::number(cost, 'f', 2)));
    return out.join(QLatin1Char('\n'));
}

QByteArray DemoPurchases::qrPicture(const QString &text)
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setEncoding(ZXing::CharacterSet::UTF8);
    writer.setMargin(4);
    const ZXing::BitMatrix matrix = writer.encode(text.toStdWString(), 480, 480);
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < matrix.width(); ++x)
            row[x] = matrix.get(x, y) ? 0 : 255;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QStringList DemoPurchases::writeSampleTickets(const QString &folder)
{
    const QList<std::pair<QString, QString>> tickets{
        {QStringLiteral("ticket-lacteos-del-valle.png"),
         ticketText(QStringLiteral("Lácteos del Valle"),
                    {{24, QStringLiteral("Leche entera 1 L"), 22.00},
                     {6, QStringLiteral("yogur de fresa"), 31.00},
                     {10, QStringLiteral("crema acida"), 16.00},
                     {2, QStringLiteral("Queso manchego 400 g"), 85.00}})},
        {QStringLiteral("ticket-distribuidora-la-nueva.png"),
         ticketText(QStringLiteral("Distribuidora La Nueva"),
                    {{12, QStringLiteral("arroz"), 24.00},
                     {10, QStringLiteral("Frijol negro 1 kg"), 28.50},
                     {6, QStringLiteral("Aceite vegetal 1 L"), 34.00}})},
    };
    QStringList written;
    if (!QDir().mkpath(folder))
        return written;
    for (const auto &[name, text] : tickets) {
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(qrPicture(text)) > 0)
            written.append(path);
    }
    return written;
}

void DemoPurchases::install(FakeVendorServer &server, const bool seed)
{
    server.setPushApplied(kPurchases, applyPurchase);
    server.route("GET", kOrdersPath,
                 [&server](const FakeRequest &request) { return listOrders(server, request); });
    server.route("POST", kOrdersPath,
                 [&server](const FakeRequest &request) { return createOrder(server, request); });
    for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST")}) {
        server.routePrefix(method, kOrdersPath, [&server](const FakeRequest &request) {
            return orderAction(server, request);
        });
    }
    server.route("POST", kTicketPath, [&server](const FakeRequest &request) {
        return readTicketAnswer(server, request);
    });
    if (seed)
        seedPurchases(server);
}
