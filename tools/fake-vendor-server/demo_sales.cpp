/*
 * Gives the demo server a past of sales and returns, and lets a return be taken or cancelled over
 * HTTP. Once installed, the first push of a return reaches DemoSaleStock, and a POST under the
 * returns prefix reaches cancelReturn, which reads the stored return, adjusts stock and customer,
 * then writes it back marked. The seeded sales come from arithmetic on their number, so two runs
 * differ just in their dates, and the seeded returns copy uids and dates from those sales. The
 * records live in the server's store, not here.
 */
#include "tools/fake-vendor-server/demo_sales.h"

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include <QDateTime>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_customers.h"
#include "tools/fake-vendor-server/demo_sale_stock.h"

using namespace Qt::StringLiterals;

namespace {

const QString kReturns = u"devoluciones"_s;
const QString kCancelSuffix = u"/cancelar/"_s;

// A missing key, a value that is not a string and a body that is not an object all read as empty
// text, so the caller has one case to test.
QString textOf(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) && object[key].is_string()
               ? QString::fromStdString(object[key].get<std::string>())
               : QString();
}

// Answers 404 for an unknown path or uid, 409 for a return already cancelled and 400 for a blank
// reason, all before anything changes. The 409 keeps a repeated request from taking the same units
// out of stock twice.
FakeResponse cancelReturn(FakeVendorServer &server, const FakeRequest &request)
{
    const QString prefix = QString::fromLatin1(DemoSales::kReturnsPrefix);
    if (!request.path.endsWith(kCancelSuffix))
        return FakeResponse::json(404, {{"detail", "No encontrado."}});
    const QString uid =
        request.path.mid(prefix.size(), request.path.size() - prefix.size() - kCancelSuffix.size());
    const Json *stored = server.record(kReturns, uid);
    if (uid.isEmpty() || !stored)
        return FakeResponse::json(404, {{"detail", "La devolución no existe en el servidor."}});
    if (stored->contains("cancelado_en") && !(*stored)["cancelado_en"].is_null())
        return FakeResponse::json(409, {{"detail", "La devolución ya estaba cancelada."}});
    const QString reason = textOf(request.json(), "motivo").trimmed();
    if (reason.isEmpty())
        return FakeResponse::json(400, {{"motivo", Json::array({"Indica el motivo."})}});
    // Works on a copy: the store keeps the unmarked return while stock and customer are adjusted,
    // and put replaces it last.
    Json cancelled = *stored;
    cancelled["cancelado_en"] =
        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    cancelled["motivo_cancelacion"] = reason.toStdString();
    DemoSaleStock::returnCancelled(server, cancelled);
    DemoCustomers::returnMoved(server, cancelled, -1);
    server.store().put(kReturns, uid, cancelled);
    emit server.stateChanged();
    return FakeResponse::json(200, {{"uid", uid.toStdString()}, {"estado", "cancelada"}});
}

struct ShelfItem
{
    const char *slug;
    const char *name;
    double price;
    double taxRate; // prices include it
};

// Part of the demo shop's shelf (demo_catalog.cpp), as its sales name it.
const ShelfItem kShelf[] = {
    {"arroz-1kg", "Arroz blanco 1 kg", 32.50, 0},
    {"frijol-negro-1kg", "Frijol negro 1 kg", 38.00, 0},
    {"refresco-cola-600", "Refresco de cola 600 ml", 19.00, 16},
    {"agua-1l", "Agua purificada 1 L", 12.00, 16},
    {"leche-entera-1l", "Leche entera 1 L", 28.50, 0},
    {"atun-140g", "Atún en agua 140 g", 21.00, 0},
    {"cafe-soluble-120g", "Café soluble 120 g", 79.00, 0},
    {"jugo-naranja-1l", "Jugo de naranja 1 L", 32.00, 16},
};

std::string money(const double amount)
{
    return QString::number(amount, 'f', 2).toStdString();
}

std::string isoOf(const QDateTime &when)
{
    return when.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

} // namespace

namespace DemoSales {

void seedHistory(FakeVendorServer &server)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const char *const methods[] = {"efectivo", "tarjeta", "transferencia"};
    const char *const labels[] = {"Efectivo", "Tarjeta", "Transferencia"};
    std::vector<Json> sales;
    constexpr int kCount = 36;
    // Sales lie 13 hours apart, the first 468 hours ago and the last 13, so the returns seeded
    // below, a few hours after their sales, are still in the past.
    for (int n = 0; n < kCount; ++n) {
        // Newest last: the serials follow the dates.
        const QDateTime when = now.addSecs(-qint64(kCount - n) * 13 * 3600);
        Json lines = Json::array();
        double total = 0;
        double tax = 0;
        const int count = 1 + n % 3;
        for (int l = 0; l < count; ++l) {
            // Steps of 5 over eight items keep the lines of a sale on different products: n = 20
            // gives 60, 65 and 70, so items 4, 1 and 6.
            const ShelfItem &item = kShelf[(n * 3 + l * 5) % std::size(kShelf)];
            const double quantity = 1 + (n + l) % 3;
            const double gross = item.price * quantity;
            // The price holds the tax, so it is taken out of the gross: 19.00 at 16 % gives 19 -
            // 19 / 1.16 = 2.62. A rate of 0 gives 0.
            const double lineTax = gross - gross / (1 + item.taxRate / 100);
            const QString product = u"prod-"_s + QLatin1String(item.slug);
            lines.push_back({{"producto_uid", product.toStdString()},
                             {"presentacion_uid", (product + u"-base"_s).toStdString()},
                             {"nombre_producto", item.name},
                             {"cantidad", QString::number(quantity, 'f', 3).toStdString()},
                             {"precio_unitario", money(item.price)},
                             {"monto_impuesto", money(lineTax)},
                             {"factor_conversion", "1.000"}});
            total += gross;
            tax += lineTax;
        }
        // Same remainder as the line count, so cash sales have one line, card sales two and
        // transfers three.
        const int method = n % 3;
        const QString uid = u"demo-venta-%1"_s.arg(n + 1, 3, 10, QLatin1Char('0'));
        // Cash is received as the total rounded up to a multiple of 50: 32.50 gives 50.00 received
        // and 17.50 change. The other methods receive the exact total.
        Json sale = {
            {"uid", uid.toStdString()},
            {"fecha", isoOf(when)},
            {"detalles", lines},
            {"subtotal", money(total - tax)},
            {"impuesto", money(tax)},
            {"total", money(total)},
            {"metodo_pago", methods[method]},
            {"etiqueta_pago", labels[method]},
            {"sucursal_uid", "suc-matriz"},
            {"caja_uid", "caja-1"},
            {"numero_serie", n + 1},
            {"folio",
             QStringLiteral("MATRIZ-CAJA1-%1").arg(n + 1, 6, 10, QLatin1Char('0')).toStdString()},
            {"monto_recibido", money(method == 0 ? std::ceil(total / 50) * 50 : total)},
            {"cambio", money(method == 0 ? std::ceil(total / 50) * 50 - total : 0)},
            {"estado", n == 9 ? "cancelada" : "activa"}};
        if (n == 9)
            sale["motivo_cancelacion"] = "Cobro duplicado";
        if (n % 7 == 3)
            sale["cliente_uid"] = "cli-dona-lupita";
        // Sale number 32: nothing is paid down, so the pending balance equals the total.
        if (n == kCount - 5) {
            sale["cliente_uid"] = "cli-dona-lupita";
            sale["credito"] = {{"enganche", "0.00"},
                               {"plazos_meses", 3},
                               {"saldo_pendiente", money(total)},
                               {"estado", "pendiente"}};
        }
        sales.push_back(std::move(sale));
    }
    server.seedRecords(u"ventas"_s, sales);

    const auto returnOf = [&sales](const int n, const int line, const double quantity,
                                   const qint64 hoursLater) {
        const Json &sale = sales[std::size_t(n)];
        const QDateTime sold = QDateTime::fromString(
            QString::fromStdString(sale["fecha"].get<std::string>()), Qt::ISODateWithMs);
        return Json{
            {"uid", u"demo-dev-%1"_s.arg(n + 1).toStdString()},
            {"venta_uid", sale["uid"]},
            {"fecha", isoOf(sold.addSecs(hoursLater * 3600))},
            {"items",
             Json::array({{{"producto_uid", sale["detalles"][line]["producto_uid"]},
                           {"cantidad_base", QString::number(quantity, 'f', 3).toStdString()}}})}};
    };
    server.seedRecords(u"devoluciones"_s, {returnOf(20, 1, 1, 5), returnOf(30, 0, 1, 2)});
}

void install(FakeVendorServer &server)
{
    // A return pushed again arrives with created false, so a retry does not put its units back
    // twice.
    server.setPushApplied(kReturns,
                          [](FakeVendorServer &s, const Json &saleReturn, const bool created) {
                              if (created)
                                  DemoSaleStock::returnTaken(s, saleReturn);
                          });
    server.routePrefix(
        "POST", QString::fromLatin1(kReturnsPrefix),
        [&server](const FakeRequest &request) { return cancelReturn(server, request); });
}

} // namespace DemoSales
