#include "tools/fake-vendor-server/demo_cash.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_json.h"
#include "tools/fake-vendor-server/demo_sale_money.h"
#include "tools/fake-vendor-server/demo_sale_stock.h"

namespace DemoCash {

namespace {

const QString kTurns = QStringLiteral("cortes");
const QString kSales = QStringLiteral("ventas");
const QString kMovements = QStringLiteral("movimientos_caja");
const QString kPayments = QStringLiteral("pagos");
const QString kReturns = QStringLiteral("devoluciones");
// Kept by the customers' routes, one record per wallet recharge.
const QString kRecharges = QStringLiteral("recargas_monedero");
const QString kResultPath = QStringLiteral("/api/caja/turnos/");
const QString kLayaways = QStringLiteral("apartados");
const QString kProducts = QStringLiteral("productos");

using demojson::numberOf;
using demojson::textOf;

std::optional<QDateTime> dateOf(const Json &record, const char *key)
{
    const QString text = textOf(record, key);
    if (text.isEmpty())
        return std::nullopt;
    QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!value.isValid())
        value = QDateTime::fromString(text, Qt::ISODate);
    return value.isValid() ? std::optional<QDateTime>(value) : std::nullopt;
}

std::string money(const double value)
{
    return QString::number(value, 'f', 2).toStdString();
}

struct Window
{
    QString uid;
    QString registerUid;
    QDateTime opened;
    QDateTime end;
    // None while the turn is open.
    std::optional<QDateTime> closed;

    bool holds(const Json &record, const char *dateKey) const
    {
        const QString turn = textOf(record, "corte_uid");
        if (!turn.isEmpty())
            return turn == uid;
        const std::optional<QDateTime> when = dateOf(record, dateKey);
        return textOf(record, "caja_uid") == registerUid && when && *when >= opened && *when <= end;
    }
};

bool isOpen(const Json &turn)
{
    const auto it = turn.find("esta_abierto");
    return it != turn.end() && it->is_boolean() && it->get<bool>();
}

std::optional<Window> windowOf(const Json &turn)
{
    const std::optional<QDateTime> opened = dateOf(turn, "abierto_en");
    if (!opened)
        return std::nullopt;
    const bool open = isOpen(turn);
    const std::optional<QDateTime> closed = open ? std::nullopt : dateOf(turn, "cerrado_en");
    return Window{textOf(turn, "uid"), textOf(turn, "caja_uid"), *opened,
                  dateOf(turn, "cerrado_en").value_or(QDateTime::currentDateTimeUtc()), closed};
}

bool isCancelled(const Json &sale)
{
    return textOf(sale, "estado") == QLatin1String("cancelada");
}

// A sale (or a return) cancelled after its turn closed stays in that turn: the turn closed with
// its money in the drawer, and the refund belongs to the turn open when it was made.
bool cancelledAfter(const Json &record, const Window &window)
{
    const std::optional<QDateTime> cancelled = dateOf(record, "cancelado_en");
    return cancelled && window.closed && *cancelled > *window.closed;
}

// The closed turns whose time holds `when` on that register.
std::vector<QString> closedTurnsAt(const FakeVendorServer &server, const QString &registerUid,
                                   const std::optional<QDateTime> &when)
{
    std::vector<QString> out;
    if (!when)
        return out;
    for (const Json &turn : server.records(kTurns)) {
        const std::optional<Window> window = windowOf(turn);
        if (!isOpen(turn) && window && window->registerUid == registerUid &&
            *when >= window->opened && *when <= window->end)
            out.push_back(window->uid);
    }
    return out;
}

// Writes the expected cash and the difference on a closed turn, when they changed.
void refreshTurn(FakeVendorServer &server, const QString &uid)
{
    const Json *stored = server.record(kTurns, uid);
    if (!stored || isOpen(*stored))
        return;
    const std::optional<Json> result = turnResult(server, uid);
    if (!result)
        return;
    const Json &cash = (*result)["resumen"]["efectivo"];
    const double expected = numberOf(cash, "esperado");
    Json turn = *stored;
    turn["efectivo_esperado"] = money(expected);
    turn["total_ventas"] = cash.value("ventas", Json("0.00"));
    turn["diferencia"] = money(numberOf(turn, "monto_final") - expected);
    if (turn != *stored)
        server.seedRecord(kTurns, turn);
}

void refreshTurnsOfRecord(FakeVendorServer &server, const Json &record, const char *dateKey)
{
    const QString turn = textOf(record, "corte_uid");
    if (!turn.isEmpty()) {
        refreshTurn(server, turn);
        return;
    }
    for (const QString &uid :
         closedTurnsAt(server, textOf(record, "caja_uid"), dateOf(record, dateKey)))
        refreshTurn(server, uid);
}

// Chains a reaction after whatever the collection's pushes already do.
void afterPush(FakeVendorServer &server, const QString &collection,
               std::function<void(FakeVendorServer &, const Json &)> then)
{
    FakeVendorServer::PushApplied before = server.pushApplied(collection);
    server.setPushApplied(
        collection, [before, then](FakeVendorServer &s, const Json &record, const bool created) {
            if (before)
                before(s, record, created);
            then(s, record);
        });
}

// A few days of the demo shop's register: turns with their sales and a couple of movements,
// closed with the counted cash, so the history shows results from the first run.
void seedPastTurns(FakeVendorServer &server)
{
    struct Item
    {
        const char *slug;
        const char *name;
        double price;
        double taxRate;
    };
    const Item items[] = {
        {"arroz-1kg", "Arroz blanco 1 kg", 32.50, 0},
        {"frijol-negro-1kg", "Frijol negro 1 kg", 38.00, 0},
        {"refresco-cola-600", "Refresco de cola 600 ml", 19.00, 0.16},
        {"leche-entera-1l", "Leche entera 1 L", 28.50, 0},
        {"agua-1l", "Agua purificada 1 L", 12.00, 0.16},
        {"cafe-soluble-120g", "Café soluble 120 g", 79.00, 0},
    };
    const char *const methods[] = {"cash", "cash", "card", "cash", "transfer", "cash"};
    const double variances[] = {0, -20, 15.5, 0};
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDate today = QDate::currentDate();
    // "Caja 1" numbers its tickets in one series: these follow the sales history (1 to 36)
    // and the credit sales (37 to 44), so no folio is printed twice.
    int serial = 44;
    for (int day = 0; day < 4; ++day) {
        const QDate date = today.addDays(day - 4);
        const QDateTime opened(date, QTime(9, 0), zone);
        const QDateTime closed(date, QTime(20, 30), zone);
        const QString uid = QStringLiteral("demo-corte-%1").arg(date.toString(u"yyyyMMdd"));
        const std::string turnUid = uid.toStdString();
        for (int i = 0; i < 6; ++i) {
            ++serial;
            Json lines = Json::array();
            double total = 0;
            double tax = 0;
            for (int line = 0; line <= (i + day) % 3; ++line) {
                const Item &item = items[size_t(i + line * 2 + day) % std::size(items)];
                const double quantity = 1 + (i + line) % 2;
                const double amount = item.price * quantity;
                const double lineTax = amount - amount / (1 + item.taxRate);
                total += amount;
                tax += lineTax;
                const QString product = QStringLiteral("prod-%1").arg(QLatin1String(item.slug));
                lines.push_back(
                    {{"producto_uid", product.toStdString()},
                     {"presentacion_uid", (product + QStringLiteral("-base")).toStdString()},
                     {"nombre_producto", item.name},
                     {"precio_unitario", money(item.price)},
                     {"cantidad", quantity},
                     {"monto_impuesto", money(lineTax)},
                     {"es_regalo_promo", false}});
            }
            const QDateTime when = opened.addSecs(qint64(i + 1) * 97 * 60);
            server.seedRecord(
                kSales, {{"uid", QStringLiteral("demo-venta-%1-%2").arg(day).arg(i).toStdString()},
                         {"fecha", when.toUTC().toString(Qt::ISODateWithMs).toStdString()},
                         {"detalles", lines},
                         {"subtotal", money(total - tax)},
                         {"impuesto", money(tax)},
                         {"descuento_monto", "0.00"},
                         {"total", money(total)},
                         {"metodo_pago", methods[size_t(i)]},
                         {"sucursal_uid", "suc-matriz"},
                         {"caja_uid", "caja-1"},
                         {"numero_serie", serial},
                         {"folio", QStringLiteral("MATRIZ-CAJA1-%1")
                                       .arg(serial, 6, 10, QLatin1Char('0'))
                                       .toStdString()},
                         {"corte_uid", turnUid},
                         {"etiqueta_pago", ""},
                         {"monto_recibido", money(total)},
                         {"cambio", "0.00"},
                         {"estado", "activa"},
                         {"pagos", nullptr},
                         {"credito", nullptr}});
        }
        if (day == 1 || day == 2) {
            const bool expense = day == 1;
            server.seedRecord(
                kMovements,
                {{"uid", (uid + QStringLiteral("-mov")).toStdString()},
                 {"sucursal_uid", "suc-matriz"},
                 {"caja_uid", "caja-1"},
                 {"corte_uid", turnUid},
                 {"monto", expense ? 120.0 : 200.0},
                 {"razon", expense ? "Pago de garrafones" : "Cambio del banco"},
                 {"tipo", expense ? "salida" : "entrada"},
                 {"creado_por_usuario_uid", "1"},
                 {"creado_en",
                  opened.addSecs(4 * 3600).toUTC().toString(Qt::ISODateWithMs).toStdString()}});
        }
        Json turn = {{"uid", turnUid},
                     {"caja_uid", "caja-1"},
                     {"sucursal_uid", "suc-matriz"},
                     {"monto_inicial", 500.0},
                     {"monto_final", 0.0},
                     {"total_ventas", 0.0},
                     {"abierto_en", opened.toUTC().toString(Qt::ISODateWithMs).toStdString()},
                     {"cerrado_en", closed.toUTC().toString(Qt::ISODateWithMs).toStdString()},
                     {"esta_abierto", false},
                     {"abierto_por_uid", "1"},
                     {"cerrado_por_uid", "1"},
                     {"notas", day == 1 ? "Faltaron 20 pesos: cambio de más a un cliente." : ""}};
        server.seedRecord(kTurns, turn);
        const std::optional<Json> result = turnResult(server, uid);
        turn["monto_final"] =
            numberOf((*result)["resumen"]["efectivo"], "esperado") + variances[day];
        server.seedRecord(kTurns, turn);
        refreshTurn(server, uid);
    }
}

} // namespace

std::optional<Json> turnResult(const FakeVendorServer &server, const QString &uid)
{
    const Json *turn = server.record(kTurns, uid);
    if (!turn)
        return std::nullopt;
    const std::optional<Window> window = windowOf(*turn);
    if (!window)
        return std::nullopt;
    const auto within = [&window](const std::optional<QDateTime> &when) {
        return when && *when >= window->opened && *when <= window->end;
    };
    const auto isCash = [](const Json &record) {
        return DemoSaleMoney::methodKey(textOf(record, "metodo_pago")) == QLatin1String("efectivo");
    };

    // Sales: the cash that stayed in the drawer; the rest by method, what is owed included. A
    // rental's deposit is held, not sold: it stands apart, by the method that took it. A sale
    // cancelled while the turn was open is out; one cancelled after its close stays in.
    double soldTotal = 0;
    double deposits = 0;
    int tickets = 0;
    std::vector<std::pair<QString, double>> byMethod;
    std::vector<std::pair<QString, double>> depositsByMethod;
    const auto add = [](std::vector<std::pair<QString, double>> &to, const QString &key,
                        const double amount) {
        const auto known = std::find_if(to.begin(), to.end(),
                                        [&key](const auto &entry) { return entry.first == key; });
        if (known == to.end())
            to.emplace_back(key, amount);
        else
            known->second += amount;
    };
    const auto cashIn = [](const std::vector<std::pair<QString, double>> &from) {
        const auto cash = std::find_if(from.begin(), from.end(), [](const auto &entry) {
            return entry.first == QLatin1String("efectivo");
        });
        return cash == from.end() ? 0.0 : cash->second;
    };
    for (const Json &sale : server.records(kSales)) {
        if (!window->holds(sale, "fecha") || (isCancelled(sale) && !cancelledAfter(sale, *window)))
            continue;
        ++tickets;
        const double deposit = DemoSaleMoney::depositOf(sale);
        soldTotal += numberOf(sale, "total") - deposit;
        deposits += deposit;
        for (const auto &[key, amount] : DemoSaleMoney::soldBy(sale))
            add(byMethod, key, amount);
        for (const auto &[key, amount] : DemoSaleMoney::depositBy(sale))
            add(depositsByMethod, key, amount);
    }
    const double cashSales = cashIn(byMethod);
    const double cashDeposits = cashIn(depositsByMethod);

    double income = 0;
    double expense = 0;
    for (const Json &movement : server.records(kMovements)) {
        if (textOf(movement, "corte_uid") != uid)
            continue;
        (textOf(movement, "tipo") == QLatin1String("salida") ? expense : income) +=
            numberOf(movement, "monto");
    }

    // Payments on account taken in cash at the turn's register: credit payments and the
    // payments (down payments included) of layaways.
    double payments = 0;
    for (const Json &payment : server.records(kPayments)) {
        if (textOf(payment, "caja_uid") == window->registerUid &&
            within(dateOf(payment, "fecha")) && isCash(payment))
            payments += numberOf(payment, "monto");
    }
    // Cash that left the drawer: refunds of returned goods and of cancelled layaways.
    double refunds = 0;
    for (const Json &layaway : server.records(kLayaways)) {
        for (const Json &payment : layaway.value("abonos", Json::array())) {
            if (window->holds(payment, "fecha") && isCash(payment))
                payments += numberOf(payment, "monto");
        }
        if (textOf(layaway, "destino_devolucion") == QLatin1String("efectivo") &&
            textOf(layaway, "caja_devolucion_uid") == window->registerUid &&
            within(dateOf(layaway, "cancelado_en")))
            refunds += numberOf(layaway, "monto_devuelto");
    }

    // A wallet recharge paid in cash at the turn's register goes into its drawer.
    double recharges = 0;
    for (const Json &recharge : server.records(kRecharges)) {
        if (window->holds(recharge, "fecha") && isCash(recharge))
            recharges += numberOf(recharge, "monto");
    }

    // A return made at the register gives back the cash share of what the device refunds. The
    // returns of a sale cancelled without a time were undone with it; one cancelled after the
    // turn closed stays in the cut it closed with.
    // A sale cancelled in the turn it was sold in is out of it whole, its returns with it.
    for (const Json &refund : server.records(kReturns)) {
        const Json *sale = server.record(kSales, textOf(refund, "venta_uid"));
        if (!sale ||
            (!textOf(refund, "cancelado_en").isEmpty() && !cancelledAfter(refund, *window)) ||
            (isCancelled(*sale) && textOf(*sale, "cancelado_en").isEmpty()) ||
            (isCancelled(*sale) && window->holds(*sale, "fecha") &&
             !cancelledAfter(*sale, *window)) ||
            textOf(*sale, "caja_uid") != window->registerUid || !within(dateOf(refund, "fecha")))
            continue;
        const double total = numberOf(*sale, "total");
        if (total > 0)
            refunds += DemoSaleMoney::returnedOf(server, *sale, refund) *
                       DemoSaleMoney::cashOf(*sale) / total;
    }

    // A sale cancelled at the register while this turn was open, but sold in another turn,
    // gives back from this drawer the cash share of what its returns had not given back yet.
    for (const Json &sale : server.records(kSales)) {
        const double total = numberOf(sale, "total");
        if (!isCancelled(sale) || textOf(sale, "caja_uid") != window->registerUid ||
            !within(dateOf(sale, "cancelado_en")) || window->holds(sale, "fecha") || !(total > 0))
            continue;
        double returned = 0;
        for (const Json &refund : server.records(kReturns)) {
            if (textOf(refund, "venta_uid") == textOf(sale, "uid") &&
                textOf(refund, "cancelado_en").isEmpty())
                returned += DemoSaleMoney::returnedOf(server, sale, refund);
        }
        refunds += std::max(0.0, total - returned) * DemoSaleMoney::cashOf(sale) / total;
    }

    const double opening = numberOf(*turn, "monto_inicial");
    const double expected =
        opening + cashSales + cashDeposits + payments + recharges + income - expense - refunds;
    const auto perMethod = [&server](const std::vector<std::pair<QString, double>> &amounts) {
        Json list = Json::array();
        for (const auto &[key, amount] : amounts)
            list.push_back(
                {{"metodo", key.toStdString()},
                 {"etiqueta", DemoSaleMoney::methodLabel(server.settings(), key).toStdString()},
                 {"monto", money(amount)}});
        return list;
    };
    Json answer = {{"uid", uid.toStdString()},
                   {"caja_uid", window->registerUid.toStdString()},
                   {"esta_abierto", isOpen(*turn)},
                   {"ver_arqueo", true},
                   {"resumen",
                    {{"efectivo",
                      {{"fondo_inicial", money(opening)},
                       {"ventas", money(cashSales)},
                       {"depositos", money(cashDeposits)},
                       {"abonos", money(payments)},
                       {"recargas_monedero", money(recharges)},
                       {"entradas", money(income)},
                       {"salidas", money(expense)},
                       {"devoluciones", money(refunds)},
                       {"esperado", money(expected)}}},
                     {"ventas",
                      {{"tickets", tickets},
                       {"total", money(soldTotal)},
                       {"por_metodo", perMethod(byMethod)}}},
                     // Held, not sold: by the method that took each, cash included.
                     {"depositos",
                      {{"total", money(deposits)}, {"por_metodo", perMethod(depositsByMethod)}}}}}};
    if (!isOpen(*turn)) {
        answer["contado"] = money(numberOf(*turn, "monto_final"));
        answer["diferencia"] = money(numberOf(*turn, "monto_final") - expected);
    }
    return answer;
}

void install(FakeVendorServer &server, const bool seed)
{
    server.routePrefix("GET", kResultPath, [&server](const FakeRequest &request) {
        QString uid = request.path.mid(kResultPath.size());
        if (uid.endsWith(QLatin1Char('/')))
            uid.chop(1);
        uid = QUrl::fromPercentEncoding(uid.toUtf8());
        const std::optional<Json> result = turnResult(server, uid);
        if (!result)
            return FakeResponse::json(404, {{"detail", "No encontrado."}});
        return FakeResponse::json(200, *result);
    });
    afterPush(server, kTurns,
              [](FakeVendorServer &s, const Json &turn) { refreshTurn(s, textOf(turn, "uid")); });
    // A cancellation's refund counts in the turn of the sale's register open when it was made.
    afterPush(server, kSales, [](FakeVendorServer &s, const Json &sale) {
        refreshTurnsOfRecord(s, sale, "fecha");
        for (const QString &turn :
             closedTurnsAt(s, textOf(sale, "caja_uid"), dateOf(sale, "cancelado_en")))
            refreshTurn(s, turn);
    });
    afterPush(server, kMovements, [](FakeVendorServer &s, const Json &movement) {
        refreshTurnsOfRecord(s, movement, "creado_en");
    });
    afterPush(server, kPayments, [](FakeVendorServer &s, const Json &payment) {
        refreshTurnsOfRecord(s, payment, "fecha");
    });
    // A refund counts in the turns of its sale's register at the time of the return.
    afterPush(server, kReturns, [](FakeVendorServer &s, const Json &refund) {
        const Json *sale = s.record(kSales, textOf(refund, "venta_uid"));
        if (!sale)
            return;
        for (const QString &turn :
             closedTurnsAt(s, textOf(*sale, "caja_uid"), dateOf(refund, "fecha")))
            refreshTurn(s, turn);
    });
    if (seed)
        seedPastTurns(server);
}

} // namespace DemoCash
