#include "tools/fake-vendor-server/demo_reports_books.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;

namespace demoreports {

namespace {

std::string nameOf(const Books &b, const QString &uid)
{
    return b.customers.contains(uid) ? b.customers.at(uid).toStdString() : uid.toStdString();
}

// An open credit: a credit sale and what is still owed on it.
struct Credit
{
    QString sale;
    QString customer;
    QDateTime when;
    double owed = 0;
};

// What every credit sale still owes today: the credit it was sold with, less its share of what
// came back and the payments on account made for it. A payment tied to no credit of the server's
// pays the customer's oldest ones first. Cancelled sales owe nothing.
std::vector<Credit> openCredits(const Books &b)
{
    std::vector<Credit> credits;
    for (const Json &sale : b.sales) {
        const Json credit = sale.value("credito", Json());
        if (!credit.is_object() || !active(sale))
            continue;
        // Sold on credit: the balance it was sold with, or the total less the down payment.
        const double sold = credit.contains("saldo_pendiente")
                                ? number(credit, "saldo_pendiente")
                                : number(sale, "total") - number(credit, "enganche");
        // What came back of it is no longer owed: each return forgives the credit's share.
        double forgiven = 0;
        const double total = number(sale, "total");
        const auto refunds = b.refunds.find(text(sale, "uid"));
        if (refunds != b.refunds.end() && total > 0) {
            for (const auto &[when, amount] : refunds->second)
                forgiven += amount * sold / total;
        }
        const std::optional<QDateTime> when = whenOf(sale, "fecha");
        credits.push_back({text(sale, "uid"), text(sale, "cliente_uid"), when.value_or(QDateTime()),
                           sold - forgiven});
    }
    std::stable_sort(credits.begin(), credits.end(),
                     [](const Credit &x, const Credit &y) { return x.when < y.when; });
    const auto pay = [](Credit &credit, double &amount) {
        const double taken = std::clamp(amount, 0.0, std::max(credit.owed, 0.0));
        credit.owed -= taken;
        amount -= taken;
    };
    for (const Json &payment : b.payments) {
        double amount = number(payment, "monto");
        const QString sale = !text(payment, "venta_uid").isEmpty() ? text(payment, "venta_uid")
                                                                   : text(payment, "referencia");
        const auto tied = std::find_if(credits.begin(), credits.end(),
                                       [&sale](const Credit &c) { return c.sale == sale; });
        if (tied != credits.end()) {
            pay(*tied, amount);
            continue;
        }
        // A payment of a sale the server has no credit for (a cancelled one) is not owed money.
        if (!sale.isEmpty() && b.saleByUid.contains(sale))
            continue;
        const QString customer = text(payment, "cliente_uid");
        for (Credit &credit : credits) {
            if (amount <= 0.005)
                break;
            if (credit.customer == customer)
                pay(credit, amount);
        }
    }
    return credits;
}

} // namespace

void addCustomerSections(const Books &b, const Window &w, const QDateTime &now,
                         const Totals &actual, const SalesPass &pass, Json &out)
{
    const auto &clientes = pass.clientes;
    // Customers.
    constexpr int kDiasPerdido = 30;
    qint64 recurrentes = 0, nuevos = 0;
    std::vector<std::pair<QString, Customer>> top(clientes.begin(), clientes.end());
    for (const auto &[uid, c] : top)
        recurrentes += c.tickets >= 2 ? 1 : 0;
    // New: the customers that came to the server in the period, whether they bought or not.
    for (const auto &[uid, since] : b.customerSince)
        nuevos += w.holds(since) ? 1 : 0;
    std::stable_sort(top.begin(), top.end(), [](const auto &a, const auto &b) {
        return a.second.ventas > b.second.ventas;
    });
    Json topJson = Json::array();
    for (std::size_t i = 0; i < top.size() && i < 10; ++i) {
        const auto &[uid, c] = top[i];
        QString favorito;
        double most = 0;
        for (const auto &[name, q] : c.bought) {
            if (q > most) {
                most = q;
                favorito = name;
            }
        }
        topJson.push_back({{"nombre", nameOf(b, uid)},
                           {"tickets", qint64(c.tickets)},
                           {"ventas", round2(c.ventas)},
                           {"favorito", favorito.toStdString()},
                           {"ultima_compra", c.last.toUTC().toString(Qt::ISODate).toStdString()}});
    }
    // Regulars (two purchases or more) whose last one is older than the limit; what they spent
    // is net of what they brought back.
    std::map<QString, Customer> allTime;
    for (const Json &sale : b.sales) {
        const QString customer = text(sale, "cliente_uid");
        const std::optional<QDateTime> when = whenOf(sale, "fecha");
        if (customer.isEmpty() || !when || !active(sale))
            continue;
        Customer &c = allTime[customer];
        c.tickets += 1;
        c.ventas += viewOf(b, sale).income - returnedBefore(b, text(sale, "uid"), now);
        if (!c.last.isValid() || *when > c.last)
            c.last = *when;
    }
    Json perdidos = Json::array();
    for (const auto &[uid, c] : allTime) {
        if (c.tickets >= 2 && c.last.daysTo(now) > kDiasPerdido)
            perdidos.push_back(
                {{"nombre", nameOf(b, uid)},
                 {"tickets", qint64(c.tickets)},
                 {"total", round2(c.ventas)},
                 {"ultima_compra", c.last.toUTC().toString(Qt::ISODate).toStdString()}});
    }
    out["clientes"] = {
        {"activos", qint64(clientes.size())},
        {"recurrentes", recurrentes},
        {"nuevos", nuevos},
        {"tickets_con_cliente",
         actual.tickets > 0
             ? std::round(double(pass.conCliente) / double(actual.tickets) * 1000) / 10
             : 0.0},
        {"dias_perdido", kDiasPerdido},
        {"top", topJson},
        {"perdidos", perdidos}};

    // Open credits, whatever the period; in cents, so the customers add up to the total.
    qint64 porCobrar = 0, vencido = 0;
    qint64 creditos = 0;
    std::map<QString, std::tuple<qint64, qint64, qint64>> deudores;
    for (const Credit &credit : openCredits(b)) {
        const qint64 saldo = std::llround(credit.owed * 100);
        if (saldo <= 0)
            continue;
        const bool late = credit.when.isValid() && credit.when.daysTo(now) > 30;
        porCobrar += saldo;
        vencido += late ? saldo : 0;
        ++creditos;
        auto &[count, owed, overdue] = deudores[credit.customer];
        ++count;
        owed += saldo;
        overdue += late ? saldo : 0;
    }
    Json deudoresJson = Json::array();
    for (const auto &[uid, d] : deudores)
        deudoresJson.push_back({{"nombre", nameOf(b, uid)},
                                {"creditos", std::get<0>(d)},
                                {"saldo", double(std::get<1>(d)) / 100},
                                {"vencido", double(std::get<2>(d)) / 100}});
    out["cuentas_por_cobrar"] = {{"total", double(porCobrar) / 100},
                                 {"vencido", double(vencido) / 100},
                                 {"creditos", creditos},
                                 {"clientes", deudoresJson}};
    // A purchase the device records is paid when it is received: it carries no terms, due date
    // or balance, so nothing the server holds is ever owed to a supplier.
    out["cuentas_por_pagar"] = {{"vencido", 0.0}, {"por_vencer_7d", 0.0}};
}

} // namespace demoreports
