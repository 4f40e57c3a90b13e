#include "tools/fake-vendor-server/demo_reports.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_reports_books.h"
#include "tools/fake-vendor-server/demo_sale_money.h"

using namespace Qt::StringLiterals;

namespace demoreports {

void addSalesSections(const Books &b, const Window &w, const std::optional<Window> &previous,
                      const Totals &actual, Json &out, SalesPass &pass)
{
    // Sales of the period, one pass.
    std::vector<double> dayVentas(7, 0), dayTickets(7, 0), hourVentas(24, 0), hourTickets(24, 0);
    std::map<QString, double> pagos;
    std::map<QString, Named> porSucursal, porCaja, porPersonal;
    std::map<QString, std::pair<double, double>> cancelMotivos;
    double cancelMonto = 0, descMonto = 0;
    qint64 cancelCantidad = 0, descCantidad = 0;
    auto &[productos, categorias, clientes, firstSale, conCliente] = pass;
    std::map<QString, QString> turnUser;
    for (const Json &t : b.turns)
        turnUser[text(t, "uid")] = text(t, "abierto_por_uid");
    for (const Json &sale : b.sales) {
        const std::optional<QDateTime> when = whenOf(sale, "fecha");
        if (!when)
            continue;
        const QString customer = text(sale, "cliente_uid");
        if (!customer.isEmpty() && active(sale) &&
            (!firstSale.contains(customer) || *when < firstSale[customer]))
            firstSale[customer] = *when;
        if (!w.holds(*when))
            continue;
        const SaleView view = viewOf(b, sale);
        const double total = view.income;
        if (!active(sale)) {
            cancelMonto += total;
            ++cancelCantidad;
            QString motivo = text(sale, "motivo_cancelacion");
            auto &m = cancelMotivos[motivo.isEmpty() ? u"Sin motivo"_s : motivo];
            m.first += 1;
            m.second += total;
            continue;
        }
        const int day = when->date().dayOfWeek() - 1;
        dayVentas[std::size_t(day)] += total;
        dayTickets[std::size_t(day)] += 1;
        hourVentas[std::size_t(when->time().hour())] += total;
        hourTickets[std::size_t(when->time().hour())] += 1;
        // What came in for the sale by method; a rental's deposit is not part of it.
        const double charged = number(sale, "total");
        for (const auto &[key, amount] : DemoSaleMoney::paidBy(sale))
            pagos[DemoSaleMoney::methodLabel(b.settings, key)] +=
                charged > 0 ? amount * total / charged : 0;
        auto &suc = porSucursal[b.branches.contains(text(sale, "sucursal_uid"))
                                    ? b.branches.at(text(sale, "sucursal_uid"))
                                    : u"Sucursal"_s];
        suc.ventas += total;
        suc.tickets += 1;
        auto &caja = porCaja[b.registers.contains(text(sale, "caja_uid"))
                                 ? b.registers.at(text(sale, "caja_uid"))
                                 : u"Sin caja"_s];
        caja.ventas += total;
        caja.tickets += 1;
        const QString user = turnUser.contains(text(sale, "corte_uid"))
                                 ? turnUser.at(text(sale, "corte_uid"))
                                 : u"1"_s;
        auto &person = porPersonal[user == u"1" ? u"Administrador"_s : u"Usuario "_s + user];
        person.ventas += total;
        person.tickets += 1;
        if (const double d = number(sale, "descuento_monto"); d > 0.005) {
            descMonto += d;
            ++descCantidad;
        }
        if (!customer.isEmpty()) {
            ++conCliente;
            Customer &c = clientes[customer];
            c.tickets += 1;
            c.ventas += total;
            if (!c.last.isValid() || *when > c.last)
                c.last = *when;
        }
        const Json lines = sale.value("detalles", Json::array());
        for (std::size_t i = 0; i < lines.size() && i < view.lines.size(); ++i) {
            const Json &line = lines[i];
            if (isDeposit(line))
                continue;
            const QString product = text(line, "producto_uid");
            const double quantity = number(line, "cantidad");
            const double amount = quantity * number(line, "precio_unitario");
            // A rental shop's best sellers are the articles it rents out; a charge is none.
            if (!isRentalCharge(line)) {
                auto &p = productos[product];
                p.first += quantity;
                p.second += amount;
            }
            const QString category = b.products.contains(product)
                                         ? text(b.products.at(product), "categoria")
                                         : QString();
            auto &cat = categorias[category.isEmpty() ? u"Sin categoría"_s : category];
            cat.first += amount;
            cat.second += amount - view.lines[i].cost;
            if (!customer.isEmpty())
                clientes[customer].bought[text(line, "nombre_producto")] += quantity;
        }
    }
    const auto rows7 = [&](const std::vector<double> &v, const std::vector<double> &t) {
        Json out = Json::array();
        for (std::size_t i = 0; i < v.size(); ++i)
            out.push_back({{"ventas", round2(v[i])}, {"tickets", qint64(t[i])}});
        return out;
    };
    out["por_dia"] = rows7(dayVentas, dayTickets);
    Json porHora = Json::array();
    int firstHour = 24, lastHour = -1;
    for (int h = 0; h < 24; ++h) {
        if (hourTickets[std::size_t(h)] > 0) {
            firstHour = std::min(firstHour, h);
            lastHour = std::max(lastHour, h);
        }
    }
    for (int h = firstHour; h <= lastHour; ++h)
        porHora.push_back({{"hora", h},
                           {"ventas", round2(hourVentas[std::size_t(h)])},
                           {"tickets", qint64(hourTickets[std::size_t(h)])}});
    out["por_hora"] = porHora;
    Json pagosJson = Json::array();
    for (const auto &[name, total] : pagos)
        pagosJson.push_back({{"nombre", name.toStdString()}, {"total", round2(total)}});
    out["pagos"] = pagosJson;

    // Returns of the period.
    double devMonto = 0;
    qint64 devCantidad = 0;
    std::map<QString, std::pair<double, double>> devProductos; // units, amount
    std::map<QString, double> reembolsos;
    for (const Json &ret : b.returns) {
        const std::optional<QDateTime> when = whenOf(ret, "fecha");
        if (!when || !w.holds(*when) || !text(ret, "cancelado_en").isEmpty())
            continue;
        const std::vector<Returned> returned = returnedOf(b, ret);
        if (returned.empty())
            continue;
        double amount = 0;
        for (const Returned &r : returned) {
            amount += r.amount;
            auto &d = devProductos[r.product];
            d.first += r.quantity;
            d.second += r.amount;
        }
        devMonto += amount;
        ++devCantidad;
        // The money goes back the way it came in.
        const auto sale = b.saleByUid.find(text(ret, "venta_uid"));
        const double charged = number(sale->second, "total");
        for (const auto &[key, paid] : DemoSaleMoney::paidBy(sale->second))
            reembolsos[DemoSaleMoney::methodLabel(b.settings, key)] +=
                charged > 0 ? amount * paid / charged : 0;
        // Returns count against the staff, register and branch of their sale.
        {
            const QString reg = text(sale->second, "caja_uid");
            if (b.registers.contains(reg))
                porCaja[b.registers.at(reg)].devoluciones += amount;
            const QString branch = text(sale->second, "sucursal_uid");
            if (b.branches.contains(branch))
                porSucursal[b.branches.at(branch)].devoluciones += amount;
        }
    }
    out["sucursales"] = ranking(porSucursal);
    out["personal"] = ranking(porPersonal);
    out["cajas"] = ranking(porCaja);
    out["comisiones"] = Json::array();
    Json motivos = Json::array();
    for (const auto &[name, m] : cancelMotivos)
        motivos.push_back({{"nombre", name.toStdString()},
                           {"cantidad", qint64(m.first)},
                           {"monto", round2(m.second)}});
    out["cancelaciones"] = {{"monto", round2(cancelMonto)},
                            {"cantidad", cancelCantidad},
                            {"por_usuario", cancelCantidad > 0
                                                ? Json::array({{{"nombre", "Administrador"},
                                                                {"cantidad", cancelCantidad},
                                                                {"monto", round2(cancelMonto)}}})
                                                : Json::array()},
                            {"por_motivo", motivos}};
    out["descuentos"] = {{"monto", round2(descMonto)},
                         {"cantidad", descCantidad},
                         {"por_vendedor", descCantidad > 0
                                              ? Json::array({{{"nombre", "Administrador"},
                                                              {"cantidad", descCantidad},
                                                              {"monto", round2(descMonto)}}})
                                              : Json::array()},
                         {"autorizados_por", Json::array()}};
    Json devProductosJson = Json::array();
    for (const auto &[product, d] : devProductos) {
        const double sold = productos.contains(product) ? productos.at(product).first : 0;
        Json row = {{"nombre", b.products.contains(product)
                                   ? b.products.at(product).value("nombre", Json(""))
                                   : Json(product.toStdString())},
                    {"unidades", d.first},
                    {"vendidas", sold},
                    {"monto", round2(d.second)}};
        row["tasa"] = sold > 0 ? Json(std::round(d.first / sold * 1000) / 10) : Json();
        devProductosJson.push_back(std::move(row));
    }
    Json reembolsosJson = Json::array();
    for (const auto &[name, total] : reembolsos)
        reembolsosJson.push_back({{"nombre", name.toStdString()}, {"total", round2(total)}});
    Json devoluciones = {
        {"monto", round2(devMonto)},
        {"cantidad", devCantidad},
        {"tasa", actual.brutas > 0 ? std::round(devMonto / actual.brutas * 1000) / 10 : 0.0},
        {"productos", devProductosJson},
        {"reembolsos", reembolsosJson}};
    if (previous)
        devoluciones["anterior"] = round2(totalsOf(b, *previous).devoluciones);
    out["devoluciones"] = devoluciones;

    // Cash turns closed in the period.
    qint64 turnos = 0, conDiferencia = 0;
    double faltante = 0, sobrante = 0;
    std::map<QString, Json> turnosPorCaja;
    for (const Json &t : b.turns) {
        const std::optional<QDateTime> closed = whenOf(t, "cerrado_en");
        if (t.value("esta_abierto", false) || !closed || !w.holds(*closed))
            continue;
        ++turnos;
        const double diff = number(t, "diferencia");
        const QString reg = b.registers.contains(text(t, "caja_uid"))
                                ? b.registers.at(text(t, "caja_uid"))
                                : u"Caja"_s;
        Json &row = turnosPorCaja[reg];
        if (row.is_null())
            row = {{"nombre", reg.toStdString()},
                   {"turnos", 0},
                   {"con_diferencia", 0},
                   {"faltante", 0.0},
                   {"sobrante", 0.0}};
        row["turnos"] = row["turnos"].get<qint64>() + 1;
        if (std::fabs(diff) >= 0.005) {
            ++conDiferencia;
            row["con_diferencia"] = row["con_diferencia"].get<qint64>() + 1;
        }
        if (diff < 0) {
            faltante -= diff;
            row["faltante"] = round2(row["faltante"].get<double>() - diff);
        } else {
            sobrante += diff;
            row["sobrante"] = round2(row["sobrante"].get<double>() + diff);
        }
    }
    Json cajasCuadre = Json::array();
    Json personalCuadre = Json::array();
    for (const auto &[name, row] : turnosPorCaja) {
        cajasCuadre.push_back(row);
        Json person = row;
        person["nombre"] = "Administrador";
        personalCuadre.push_back(person);
    }
    out["cuadre"] = {{"turnos", turnos},
                     {"con_diferencia", conDiferencia},
                     {"faltante", round2(faltante)},
                     {"sobrante", round2(sobrante)},
                     {"personal", personalCuadre},
                     {"cajas", cajasCuadre}};
}

} // namespace demoreports

namespace DemoReports {

Json summary(const FakeVendorServer &server, const QString &periodo, const QDateTime &now)
{
    using namespace demoreports;
    const Books b = load(server);
    const auto [w, previous] = windowsOf(periodo, now);
    Json out = Json::object();
    const Totals actual = totalsOf(b, w);
    out["actual"] = totalsJson(actual);
    out["anterior"] = previous ? totalsJson(totalsOf(b, *previous)) : Json();

    qint64 activeProducts = 0;
    for (const auto &[uid, p] : b.products)
        activeProducts += p.value("es_activo", false) ? 1 : 0;
    out["productos_activos"] = activeProducts;

    SalesPass pass;
    addSalesSections(b, w, previous, actual, out, pass);
    addCustomerSections(b, w, now, actual, pass, out);
    addStockSections(b, w, now, pass, out);
    addRentalSection(b, w, out);
    return out;
}

} // namespace DemoReports
