#include "tools/fake-vendor-server/demo_reports_books.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;

namespace demoreports {

void addCustomerSections(const Books &b, const Window &w, const QDateTime &now,
                         const Totals &actual, const SalesPass &pass, Json &out)
{
    const auto &clientes = pass.clientes;
    const auto &firstSale = pass.firstSale;
    // Customers.
    constexpr int kDiasPerdido = 30;
    qint64 recurrentes = 0, nuevos = 0;
    std::vector<std::pair<QString, Customer>> top(clientes.begin(), clientes.end());
    for (const auto &[uid, c] : top) {
        recurrentes += c.tickets >= 2 ? 1 : 0;
        nuevos += firstSale.contains(uid) && w.holds(firstSale.at(uid)) ? 1 : 0;
    }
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
        topJson.push_back({{"nombre", b.customers.contains(uid) ? b.customers.at(uid).toStdString()
                                                                : uid.toStdString()},
                           {"tickets", qint64(c.tickets)},
                           {"ventas", round2(c.ventas)},
                           {"favorito", favorito.toStdString()},
                           {"ultima_compra", c.last.toUTC().toString(Qt::ISODate).toStdString()}});
    }
    // Regulars (two purchases or more) whose last one is older than the limit.
    std::map<QString, Customer> allTime;
    for (const Json &sale : b.sales) {
        const QString customer = text(sale, "cliente_uid");
        const std::optional<QDateTime> when = whenOf(sale, "fecha");
        if (customer.isEmpty() || !when || !active(sale))
            continue;
        Customer &c = allTime[customer];
        c.tickets += 1;
        c.ventas += viewOf(b, sale).income;
        if (!c.last.isValid() || *when > c.last)
            c.last = *when;
    }
    Json perdidos = Json::array();
    for (const auto &[uid, c] : allTime) {
        if (c.tickets >= 2 && c.last.daysTo(now) > kDiasPerdido)
            perdidos.push_back(
                {{"nombre", b.customers.contains(uid) ? b.customers.at(uid).toStdString()
                                                      : uid.toStdString()},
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

    // Open credits, whatever the period.
    double porCobrar = 0, vencido = 0;
    qint64 creditos = 0;
    std::map<QString, std::tuple<qint64, double, double>> deudores;
    for (const Json &sale : b.sales) {
        const Json credit = sale.value("credito", Json());
        if (!credit.is_object() || !active(sale))
            continue;
        const double saldo = number(credit, "saldo_pendiente");
        if (saldo <= 0.005)
            continue;
        const std::optional<QDateTime> when = whenOf(sale, "fecha");
        const bool late = when && when->daysTo(now) > 30;
        porCobrar += saldo;
        vencido += late ? saldo : 0;
        ++creditos;
        auto &[count, owed, overdue] = deudores[text(sale, "cliente_uid")];
        ++count;
        owed += saldo;
        overdue += late ? saldo : 0;
    }
    Json deudoresJson = Json::array();
    for (const auto &[uid, d] : deudores)
        deudoresJson.push_back(
            {{"nombre",
              b.customers.contains(uid) ? b.customers.at(uid).toStdString() : uid.toStdString()},
             {"creditos", std::get<0>(d)},
             {"saldo", round2(std::get<1>(d))},
             {"vencido", round2(std::get<2>(d))}});
    out["cuentas_por_cobrar"] = {{"total", round2(porCobrar)},
                                 {"vencido", round2(vencido)},
                                 {"creditos", creditos},
                                 {"clientes", deudoresJson}};
    // A purchase the device records is paid when it is received: it carries no terms, due date
    // or balance, so nothing the server holds is ever owed to a supplier.
    out["cuentas_por_pagar"] = {{"vencido", 0.0}, {"por_vencer_7d", 0.0}};
}

} // namespace demoreports
