/*
 * Turns a fixed table of credit sales into stored sale records, then makes the customers' balances
 * agree with them. Prices, names and taxes come from the server's catalogue, so products, taxes
 * and customers have to be stored before seed() runs. The sales are built first and stored
 * together; only then is each debt worked out, and from the stored sales and payments instead of
 * the table, so credit sales and payments already on the server count too.
 */
#include "tools/fake-vendor-server/demo_customers_credit.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QDateTime>
#include <QHash>
#include <QLocale>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_json.h"

using namespace Qt::StringLiterals;
using demojson::numberOf;
using demojson::textOf;

namespace {

const QString kSales = u"ventas"_s;
const QString kPayments = u"pagos"_s;
const QString kCustomers = u"clientes"_s;

struct CreditLine
{
    const char *product; // the slug after "prod-"
    double quantity;
};

// When, under which serial of "Caja 1", with what down payment (in cash) and over how many
// months.
struct CreditTerms
{
    int daysAgo;
    int serial;
    double downPayment;
    int months;
};

struct CreditSale
{
    const char *uid;
    const char *customer;
    CreditTerms terms;
    std::vector<CreditLine> lines;
};

// By hand, at the shelf's prices (tax included):
//   Roberto       8 × 79 + 5 × 38 + 2 × 32.50 + 21 + 12 = 920.00, 100.00 down: owes 820.00
//   Ana Sofía     5 × 46 + 4 × 32.50 + 2 × 45 = 450.00
//   Carmen        8 × 42 + 8 × 36 + 8 × 19.50 + 7 × 21 + 4 × 45 + 3 × 31 = 1,200.00
//   Luz María     5 × 32.50 + 21 + 2 × 46 = 275.50
//   Doña Meche    24 × 23 + 6 × 38 + 4 × 45 = 960.00
//   El Güero      20 × 23 + 17 × 38 + 3 × 45 + 5 × 29.90 = 1,390.50
//                 20 × 23 + 20 × 38 + 5 × 45 + 8 × 38 + 32 + 69 = 1,850.00; owes 3,240.50
//   Doña Lupita   2 × 46 + 3 × 38 + 45 = 251.00, besides the 99.00 of the sales history: 350.00
// None falls on the days of the seeded cash turns (the last four).
const std::vector<CreditSale> &creditSales()
{
    // Terms are positional: {12, 40, 100, 4} is 12 days ago, serial 40, 100.00 down, over 4
    // months. Serials climb as the days count down, so a new row should keep both orders.
    static const std::vector<CreditSale> sales = {
        {"demo-credito-001",
         "cli-luz-maria",
         {33, 37, 0, 2},
         {{"arroz-1kg", 5}, {"atun-140g", 1}, {"huevo-blanco-12", 2}}},
        {"demo-credito-002",
         "cli-carmen-vega",
         {28, 38, 0, 3},
         {{"detergente-1kg", 8},
          {"papel-higienico-4", 8},
          {"cloro-1l", 8},
          {"jabon-barra-350g", 7},
          {"aceite-1l", 4},
          {"azucar-1kg", 3}}},
        {"demo-credito-003",
         "cli-taqueria-el-guero",
         {16, 39, 0, 1},
         {{"tortillas-maiz-1kg", 20}, {"refresco-cola-2l", 17}, {"aceite-1l", 3}, {"jitomate", 5}}},
        {"demo-credito-004",
         "cli-roberto-salinas",
         {12, 40, 100, 4},
         {{"cafe-soluble-120g", 8},
          {"frijol-negro-1kg", 5},
          {"arroz-1kg", 2},
          {"atun-140g", 1},
          {"agua-1l", 1}}},
        {"demo-credito-005",
         "cli-ana-sofia",
         {12, 41, 0, 3},
         {{"huevo-blanco-12", 5}, {"arroz-1kg", 4}, {"aceite-1l", 2}}},
        {"demo-credito-006",
         "cli-taqueria-el-guero",
         {9, 42, 0, 1},
         {{"tortillas-maiz-1kg", 20},
          {"refresco-cola-2l", 20},
          {"aceite-1l", 5},
          {"limon-sin-semilla", 8},
          {"cebolla-blanca", 1},
          {"aguacate-hass", 1}}},
        {"demo-credito-007",
         "cli-dona-lupita",
         {8, 43, 0, 1},
         {{"huevo-blanco-12", 2}, {"frijol-negro-1kg", 3}, {"aceite-1l", 1}}},
        {"demo-credito-008",
         "cli-fonda-dona-meche",
         {6, 44, 0, 2},
         {{"tortillas-maiz-1kg", 24}, {"refresco-cola-2l", 6}, {"aceite-1l", 4}}},
    };
    return sales;
}

// Plain digits without grouping, "1200.00", because numberOf has to read the text back when the
// debts are worked out.
std::string money(const double amount)
{
    return QString::number(amount, 'f', 2).toStdString();
}

// For the payment label only: "$1,200.00" has a sign and a comma that numberOf would read as 0.
QString moneyText(const double amount)
{
    return u"$"_s + QLocale(QLocale::English).toString(amount, 'f', 2);
}

std::string isoOf(const QDateTime &when)
{
    return when.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// A tax's percent from the catalogue ("16.00" for "iva-16"); 0 when unknown.
double taxRateOf(const FakeVendorServer &server, const QString &taxUid)
{
    const Json *tax = taxUid.isEmpty() ? nullptr : server.record(u"impuestos"_s, taxUid);
    return tax ? numberOf(*tax, "porcentaje") : 0;
}

// The sale's line of `quantity` of the product's base presentation at its price; null when the
// catalogue has no such product.
Json lineOf(const FakeVendorServer &server, const CreditLine &line, double &total, double &tax)
{
    const QString uid = u"prod-"_s + QLatin1String(line.product);
    const Json *product = server.record(u"productos"_s, uid);
    // The order of the tests matters: the pointer is checked before it is used and the key before
    // it is indexed, since a const Json must not be indexed by a missing key. Returning here
    // leaves `total` and `tax` as they were.
    if (!product || !product->contains("presentaciones") || (*product)["presentaciones"].empty())
        return nullptr;
    const Json &presentation = (*product)["presentaciones"][0];
    const double price = numberOf(presentation, "precio");
    const double gross = price * line.quantity;
    const double rate = taxRateOf(server, textOf(*product, "impuesto_uid"));
    // The price already includes the tax, so the tax is taken out of it and not added: 116.00 at
    // 16% gives 116 - 116 / 1.16 = 16.00. A rate of 0 gives no tax.
    const double lineTax = gross - gross / (1 + rate / 100);
    // The running sums keep the unrounded amounts; only the texts in the line are cut to cents, so
    // rounding errors do not pile up from line to line.
    total += gross;
    tax += lineTax;
    return {{"producto_uid", uid.toStdString()},
            {"presentacion_uid", textOf(presentation, "uid").toStdString()},
            {"nombre_producto", textOf(*product, "nombre").toStdString()},
            {"cantidad", QString::number(line.quantity, 'f', 3).toStdString()},
            {"precio_unitario", money(price)},
            {"monto_impuesto", money(lineTax)},
            {"factor_conversion", "1.000"}};
}

Json saleOf(const FakeVendorServer &server, const CreditSale &seed, const QDateTime &now)
{
    Json lines = Json::array();
    double total = 0;
    double tax = 0;
    for (const CreditLine &line : seed.lines) {
        Json built = lineOf(server, line, total, tax);
        // A product the catalogue lacks drops its line and the sale goes on with the rest, for a
        // smaller total. A sale left with no lines comes back null and seed() skips it.
        if (!built.is_null())
            lines.push_back(std::move(built));
    }
    if (lines.empty())
        return nullptr;
    // Settled to cents before the debt and the instalment are derived, because "saldo_pendiente"
    // is stored as a number and would otherwise carry a binary remainder.
    total = std::round(total * 100) / 100;
    const QDateTime when = now.addDays(-seed.terms.daysAgo);
    const double owed = total - seed.terms.downPayment;
    // Roberto's 920.00 less 100.00 down leaves 820.00, over 4 months 205.00 each. With no months
    // the whole debt is a single instalment, which also avoids dividing by zero.
    const double monthly = seed.terms.months > 0 ? owed / seed.terms.months : owed;
    Json sale = {{"uid", seed.uid},
                 {"fecha", isoOf(when)},
                 {"detalles", std::move(lines)},
                 {"subtotal", money(total - tax)},
                 {"impuesto", money(tax)},
                 {"descuento_monto", "0.00"},
                 {"total", money(total)},
                 {"metodo_pago", "cash"},
                 {"sucursal_uid", "suc-matriz"},
                 {"caja_uid", "caja-1"},
                 {"numero_serie", seed.terms.serial},
                 {"folio", QStringLiteral("MATRIZ-CAJA1-%1")
                               .arg(seed.terms.serial, 6, 10, QLatin1Char('0'))
                               .toStdString()},
                 {"cliente_uid", seed.customer},
                 {"etiqueta_pago", (u"Crédito ("_s + moneyText(total) + u") - Enganche: "_s +
                                    moneyText(seed.terms.downPayment) + u" (Efectivo)"_s)
                                       .toStdString()},
                 {"monto_recibido", money(seed.terms.downPayment)},
                 {"cambio", "0.00"},
                 {"estado", "activa"},
                 {"credito",
                  {{"enganche", seed.terms.downPayment},
                   {"plazos_meses", seed.terms.months},
                   {"interes_porcentaje", 0.0},
                   {"monto_mensual", std::round(monthly * 100) / 100},
                   {"fecha_vencimiento", isoOf(when.addDays(30))},
                   {"saldo_pendiente", owed},
                   {"estado", "pendiente"}}}};
    // Lists the down payment inside the sale itself, or null when there was none. It is no record
    // of the payments collection, so owedOnCredit subtracts it once, through "enganche".
    sale["pagos"] =
        seed.terms.downPayment > 0
            ? Json::array({{{"metodo_pago", "efectivo"}, {"monto", money(seed.terms.downPayment)}}})
            : Json(nullptr);
    return sale;
}

// What the customer's active credit sales still owe: each sale's total less its down payment
// and the payments on account linked to it, less the payments linked to none.
double owedOnCredit(const FakeVendorServer &server, const QString &customerUid)
{
    // Payments are sorted by sale first, so one linked to a cancelled sale is never looked up
    // below and lowers no other debt.
    QHash<QString, double> linked;
    double unlinked = 0;
    for (const Json &payment : server.records(kPayments)) {
        if (textOf(payment, "cliente_uid") != customerUid)
            continue;
        const QString sale = textOf(payment, "venta_uid");
        if (sale.isEmpty())
            unlinked += numberOf(payment, "monto");
        else
            linked[sale] += numberOf(payment, "monto");
    }
    double owed = 0;
    for (const Json &sale : server.records(kSales)) {
        if (textOf(sale, "cliente_uid") != customerUid ||
            textOf(sale, "estado") == u"cancelada"_s || !sale.contains("credito") ||
            !sale["credito"].is_object())
            continue;
        const double downPayment = numberOf(sale["credito"], "enganche");
        // Floored at zero sale by sale: 50.00 paid too much on one sale does not reduce what
        // another still owes. A sale without payments reads 0 from the hash.
        owed += std::max(0.0,
                         numberOf(sale, "total") - downPayment - linked.value(textOf(sale, "uid")));
    }
    // Unlinked payments come off the sum of all the sales: El Güero's 1,390.50 + 1,850.00 less an
    // unlinked 240.50 would be 3,000.00. An excess ends at 0, never as a negative debt.
    return std::max(0.0, std::round((owed - unlinked) * 100) / 100);
}

} // namespace

namespace DemoCustomersCredit {

void seed(FakeVendorServer &server)
{
    // Read once, so every sale is dated back from the same instant.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<Json> sales;
    for (const CreditSale &credit : creditSales()) {
        Json sale = saleOf(server, credit, now);
        if (!sale.is_null())
            sales.push_back(std::move(sale));
    }
    // Must come before the loop below, which finds the debts by reading these sales back from the
    // server.
    server.seedRecords(kSales, sales);
    // Each debt is what the customer's credit sales still owe, and nothing else.
    for (const Json &stored : server.records(kCustomers)) {
        const QString uid = textOf(stored, "uid");
        const double owed = owedOnCredit(server, uid);
        // An exact comparison works here because `owed` is a whole number of cents divided by 100,
        // the same double that the two-decimal text parses to. A customer without credit sales
        // owes 0, so any other stored balance is reset.
        if (numberOf(stored, "saldo_credito") == owed)
            continue;
        Json customer = stored;
        customer["saldo_credito"] = owed;
        server.seedRecord(kCustomers, customer);
    }
}

} // namespace DemoCustomersCredit
