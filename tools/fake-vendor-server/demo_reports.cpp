/*
 * Builds the report summary as one JSON object from books loaded once per call. The period is
 * turned into a time window, with a previous one where the period has it, and the totals of the
 * current window are worked out first because the sections are measured against them. The sales
 * section adds up the sales, takes the returns off the same rows, and only then writes its lists,
 * adjusted to match net sales. It also fills a shared pass that the customer and stock sections
 * take afterwards, so it has to run before them.
 */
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

// Writes its sections into out and leaves per-product, per-category and per-customer sums in pass.
// Those sums are added to whatever pass already holds, so it must arrive empty. actual supplies
// the net sales that the lists are balanced to; previous is used only for the earlier returns
// figure.
void addSalesSections(const Books &b, const Window &w, const std::optional<Window> &previous,
                      const Totals &actual, Json &out, SalesPass &pass)
{
    // Sales of the period, one pass.
    std::vector<double> dayVentas(7, 0), dayTickets(7, 0), hourVentas(24, 0), hourTickets(24, 0);
    std::map<QString, double> pagos;
    std::map<QString, Named> porSucursal, porCaja, porPersonal;
    std::map<QString, std::pair<double, double>> cancelMotivos, cancelPersonas, descPersonas;
    double cancelMonto = 0, descMonto = 0;
    qint64 cancelCantidad = 0, descCantidad = 0;
    // These names are references into pass, bound by position, so the order of the members of
    // SalesPass matters here.
    auto &[productos, categorias, clientes, conCliente, devueltos] = pass;
    std::map<QString, QString> turnUser;
    for (const Json &t : b.turns)
        turnUser[text(t, "uid")] = text(t, "abierto_por_uid");
    // Who sold it: whoever had its turn open (the administrator without a turn); where and at
    // which register. Its returns count against the same rows.
    const auto personOf = [&](const Json &sale) {
        const auto turn = turnUser.find(text(sale, "corte_uid"));
        return userName(b, turn == turnUser.end() ? QString() : turn->second);
    };
    const auto branchOf = [&](const Json &sale) {
        const auto found = b.branches.find(text(sale, "sucursal_uid"));
        return found == b.branches.end() ? u"Sucursal"_s : found->second;
    };
    // Sales without a register and those whose register is not in the books share one row.
    // Dropping them would leave the list short of net sales.
    const auto registerOf = [&](const Json &sale) {
        const auto found = b.registers.find(text(sale, "caja_uid"));
        return found == b.registers.end() ? u"Sin caja"_s : found->second;
    };
    for (const Json &sale : b.sales) {
        const std::optional<QDateTime> when = whenOf(sale, "fecha");
        if (!when || !w.holds(*when))
            continue;
        const QString customer = text(sale, "cliente_uid");
        const SaleView view = viewOf(b, sale);
        const double total = view.income;
        // A cancelled sale is reported in the period of its sale date, not of its cancellation,
        // and the continue keeps it out of every other figure.
        if (!active(sale)) {
            cancelMonto += total;
            ++cancelCantidad;
            QString motivo = text(sale, "motivo_cancelacion");
            auto &m = cancelMotivos[motivo.isEmpty() ? u"Sin motivo"_s : motivo];
            m.first += 1;
            m.second += total;
            auto &p = cancelPersonas[personOf(sale)];
            p.first += 1;
            p.second += total;
            continue;
        }
        // Qt numbers the days from Monday as 1 to Sunday as 7, so slot 0 is Monday and slot 6 is
        // Sunday.
        const int day = when->date().dayOfWeek() - 1;
        dayVentas[std::size_t(day)] += total;
        dayTickets[std::size_t(day)] += 1;
        hourVentas[std::size_t(when->time().hour())] += total;
        hourTickets[std::size_t(when->time().hour())] += 1;
        // What came in for the sale by method; a rental's deposit is not part of it, whichever
        // method took it.
        for (const auto &[key, amount] : DemoSaleMoney::soldBy(sale))
            pagos[DemoSaleMoney::methodLabel(b.settings, key)] += amount;
        // Indexing creates a missing row, and a std::map never moves its entries, so the pointers
        // hold while the three rows are updated.
        for (Named *row : {&porSucursal[branchOf(sale)], &porCaja[registerOf(sale)],
                           &porPersonal[personOf(sale)]}) {
            row->ventas += total;
            row->tickets += 1;
        }
        // Half a cent is the threshold, so a remainder of floating-point arithmetic does not count
        // as a discount.
        if (const double d = number(sale, "descuento_monto"); d > 0.005) {
            descMonto += d;
            ++descCantidad;
            auto &p = descPersonas[personOf(sale)];
            p.first += 1;
            p.second += d;
        }
        if (!customer.isEmpty()) {
            ++conCliente;
            Customer &c = clientes[customer];
            c.tickets += 1;
            // Net of what came back of it within the period.
            c.ventas += total - returnedBefore(b, text(sale, "uid"), w.to);
            // The sales need not come in date order, so the latest date is kept explicitly; the
            // first sale finds an invalid one.
            if (!c.last.isValid() || *when > c.last)
                c.last = *when;
        }
        const Json lines = sale.value("detalles", Json::array());
        // view.lines is matched to the sale's lines by index, and the loop stops at the shorter of
        // the two.
        for (std::size_t i = 0; i < lines.size() && i < view.lines.size(); ++i) {
            const Json &line = lines[i];
            // A deposit is no sale, so it enters neither products, categories nor what the
            // customer bought.
            if (isDeposit(line))
                continue;
            const QString product = text(line, "producto_uid");
            const double quantity = number(line, "cantidad");
            const double amount = quantity * number(line, "precio_unitario");
            // A rental shop's best sellers are the articles it rents out; a charge is none.
            // Counted in pieces, as its returns are.
            if (!isRentalCharge(line)) {
                // Pieces first, then the amount at the line's unit price, without taking off the
                // sale's discount.
                auto &p = productos[product];
                p.first += view.lines[i].base;
                p.second += amount;
            }
            const QString category = b.products.contains(product)
                                         ? text(b.products.at(product), "categoria")
                                         : QString();
            auto &cat = categorias[category.isEmpty() ? u"Sin categoría"_s : category];
            cat.first += amount;
            // The second figure is the margin, the amount less the line's cost.
            cat.second += amount - view.lines[i].cost;
            // Keyed by the name printed on the line and counted in the units sold, not in pieces
            // as productos is.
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
    // Starting from 24 and -1 makes the loop below run zero times when nothing was sold, which
    // leaves an empty list. With sales at 9 and 13 it lists 9 to 13, the quiet hours between them
    // as zeros.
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

    // Returns of the period.
    double devMonto = 0;
    qint64 devCantidad = 0;
    std::map<QString, std::pair<double, double>> devProductos; // units, amount
    std::map<QString, double> reembolsos;
    for (const Json &ret : b.returns) {
        const std::optional<QDateTime> when = whenOf(ret, "fecha");
        // A return belongs to the period of its own date, even when its sale is older, so a row
        // can end up below zero. Cancelled returns do not count.
        if (!when || !w.holds(*when) || !text(ret, "cancelado_en").isEmpty())
            continue;
        const std::vector<Returned> returned = returnedOf(b, ret);
        if (returned.empty())
            continue;
        const Json &sale = b.saleByUid.find(text(ret, "venta_uid"))->second;
        const Json lines = sale.value("detalles", Json::array());
        double amount = 0;
        for (const Returned &r : returned) {
            amount += r.amount;
            auto &d = devProductos[r.product];
            d.first += r.quantity;
            d.second += r.amount;
            // The units come back at the list price they were sold at, a piece's share of it.
            double listed = 0;
            for (const Json &line : lines) {
                if (text(line, "producto_uid") == r.product) {
                    // For a box of 12 sold at 120.00, 3 returned pieces are worth 3 * 120 / 12 =
                    // 30.00. The floor of 1 avoids dividing by a zero factor, and the first line
                    // with the product decides the price.
                    listed = r.quantity * number(line, "precio_unitario") /
                             std::max(number(line, "factor_conversion"), 1.0);
                    break;
                }
            }
            // Returns are kept apart from productos, which stays gross, so the later sections
            // receive both figures.
            auto &back = devueltos[r.product];
            back.first += r.quantity;
            back.second += listed;
            const QString category = b.products.contains(r.product)
                                         ? text(b.products.at(r.product), "categoria")
                                         : QString();
            auto &cat = categorias[category.isEmpty() ? u"Sin categoría"_s : category];
            cat.first -= listed;
            // The margin falls by the price less the cost that came back: 30.00 listed with a cost
            // of 18.00 takes 30.00 off the sales but 12.00 off the margin.
            cat.second -= listed - r.cost;
        }
        devMonto += amount;
        ++devCantidad;
        // The money goes back the way it came in, and comes off what each method took.
        const double charged = number(sale, "total");
        for (const auto &[key, paid] : DemoSaleMoney::paidBy(sale)) {
            const QString method = DemoSaleMoney::methodLabel(b.settings, key);
            // Shared out in proportion to each payment: on a sale of 100 paid 60 in one method and
            // 40 in another, a return of 50 takes 30 and 20. A sale charged at zero gives nothing
            // back.
            const double back = charged > 0 ? amount * paid / charged : 0;
            reembolsos[method] += back;
            pagos[method] -= back;
        }
        // The sale here is the returned one, so its own branch, register and seller bear the
        // return, and their ticket counts stay as they were.
        for (Named *row : {&porSucursal[branchOf(sale)], &porCaja[registerOf(sale)],
                           &porPersonal[personOf(sale)]})
            row->devoluciones += amount;
    }
    // Every list of sales adds up to net sales.
    const double netSales = actual.brutas - actual.devoluciones;
    // Rows of (name, total) to the cent, adding up to `total`.
    const auto byMethod = [](const std::map<QString, double> &rows, const double total) {
        std::vector<double> amounts;
        for (const auto &[name, amount] : rows)
            amounts.push_back(amount);
        // Rounding each row alone can miss the total: three thirds of 100.00 become 33.33 each,
        // 99.99 together. Both loops walk the same map in the same order, which is what lets
        // cents[i] match its name.
        const std::vector<double> cents = balancedCents(amounts, total);
        Json list = Json::array();
        std::size_t i = 0;
        for (const auto &[name, amount] : rows)
            list.push_back({{"nombre", name.toStdString()}, {"total", cents[i++]}});
        return list;
    };
    out["pagos"] = byMethod(pagos, netSales);
    out["sucursales"] = ranking(balanced(porSucursal, netSales));
    out["personal"] = ranking(balanced(porPersonal, netSales));
    out["cajas"] = ranking(balanced(porCaja, netSales));
    out["comisiones"] = Json::array();
    const auto countAmount = [](const std::map<QString, std::pair<double, double>> &rows) {
        Json list = Json::array();
        for (const auto &[name, m] : rows)
            list.push_back({{"nombre", name.toStdString()},
                            {"cantidad", qint64(m.first)},
                            {"monto", round2(m.second)}});
        return list;
    };
    out["cancelaciones"] = {{"monto", round2(cancelMonto)},
                            {"cantidad", cancelCantidad},
                            {"por_usuario", countAmount(cancelPersonas)},
                            {"por_motivo", countAmount(cancelMotivos)}};
    out["descuentos"] = {{"monto", round2(descMonto)},
                         {"cantidad", descCantidad},
                         {"por_vendedor", countAmount(descPersonas)},
                         {"autorizados_por", Json::array()}};
    Json devProductosJson = Json::array();
    for (const auto &[product, d] : devProductos) {
        // Only pieces sold within the period count, so a return of an older sale may find none
        // sold, or fewer than came back.
        const double sold = productos.contains(product) ? productos.at(product).first : 0;
        Json row = {{"nombre", b.products.contains(product)
                                   ? b.products.at(product).value("nombre", Json(""))
                                   : Json(product.toStdString())},
                    {"unidades", d.first},
                    {"vendidas", sold},
                    {"monto", round2(d.second)}};
        // A percentage with one decimal: 3 returned of 40 sold gives 7.5. With none sold the rate
        // is null, since a zero would read as no returns.
        row["tasa"] = sold > 0 ? Json(std::round(d.first / sold * 1000) / 10) : Json();
        devProductosJson.push_back(std::move(row));
    }
    Json devoluciones = {
        {"monto", round2(devMonto)},
        {"cantidad", devCantidad},
        {"tasa", actual.brutas > 0 ? std::round(devMonto / actual.brutas * 1000) / 10 : 0.0},
        {"productos", devProductosJson},
        {"reembolsos", byMethod(reembolsos, devMonto)}};
    // Without a previous window the key is left out, not set to null.
    if (previous)
        devoluciones["anterior"] = round2(totalsOf(b, *previous).devoluciones);
    out["devoluciones"] = devoluciones;

    // Cash turns closed in the period, by register and by who opened them.
    qint64 turnos = 0, conDiferencia = 0;
    double faltante = 0, sobrante = 0;
    std::map<QString, Json> turnosPorCaja, turnosPorPersona;
    for (const Json &t : b.turns) {
        const std::optional<QDateTime> closed = whenOf(t, "cerrado_en");
        // A turn counts in the period in which it was closed, whenever it was opened; open ones
        // have no difference to report yet.
        if (t.value("esta_abierto", false) || !closed || !w.holds(*closed))
            continue;
        ++turnos;
        const double diff = number(t, "diferencia");
        const QString reg = b.registers.contains(text(t, "caja_uid"))
                                ? b.registers.at(text(t, "caja_uid"))
                                : u"Caja"_s;
        const bool differs = std::fabs(diff) >= 0.005;
        conDiferencia += differs ? 1 : 0;
        // Shortages and surpluses are kept apart and both as positive amounts: turns of -20 and +5
        // give 20 short and 5 over, not a net 15.
        if (diff < 0)
            faltante -= diff;
        else
            sobrante += diff;
        for (Json *row :
             {&turnosPorCaja[reg], &turnosPorPersona[userName(b, text(t, "abierto_por_uid"))]}) {
            // emplace turns a new null row into an object and sets a key only when it is missing.
            // The first turn thus starts the row at zero and later ones keep their sums; without
            // it the reads below would throw on null.
            row->emplace("turnos", 0);
            row->emplace("con_diferencia", 0);
            row->emplace("faltante", 0.0);
            row->emplace("sobrante", 0.0);
            (*row)["turnos"] = (*row)["turnos"].get<qint64>() + 1;
            (*row)["con_diferencia"] = (*row)["con_diferencia"].get<qint64>() + (differs ? 1 : 0);
            if (diff < 0)
                (*row)["faltante"] = round2((*row)["faltante"].get<double>() - diff);
            else
                (*row)["sobrante"] = round2((*row)["sobrante"].get<double>() + diff);
        }
    }
    const auto named = [](const std::map<QString, Json> &rows) {
        Json list = Json::array();
        for (const auto &[name, row] : rows) {
            // The name goes in first and the figures are merged into the same object, giving one
            // flat row per register or person.
            Json named = {{"nombre", name.toStdString()}};
            named.update(row);
            list.push_back(std::move(named));
        }
        return list;
    };
    out["cuadre"] = {{"turnos", turnos},
                     {"con_diferencia", conDiferencia},
                     {"faltante", round2(faltante)},
                     {"sobrante", round2(sobrante)},
                     {"personal", named(turnosPorPersona)},
                     {"cajas", named(turnosPorCaja)}};
}

} // namespace demoreports

namespace DemoReports {

// Works out the whole report for one period as seen at now. Nothing is kept between calls: books,
// totals and pass are local, so each call reflects the records as they stand.
Json summary(const FakeVendorServer &server, const QString &periodo, const QDateTime &now,
             Users users)
{
    using namespace demoreports;
    const Books b = load(server, std::move(users));
    const auto [w, previous] = windowsOf(periodo, now);
    Json out = Json::object();
    const Totals actual = totalsOf(b, w);
    out["actual"] = totalsJson(actual);
    // A period without a previous window answers null here, so the key is present either way.
    out["anterior"] = previous ? totalsJson(totalsOf(b, *previous)) : Json();

    qint64 activeProducts = 0;
    for (const auto &[uid, p] : b.products)
        activeProducts += p.value("es_activo", false) ? 1 : 0;
    out["productos_activos"] = activeProducts;

    SalesPass pass;
    // This call fills pass, which the next two take; moving it below them would leave them with
    // empty sums.
    addSalesSections(b, w, previous, actual, out, pass);
    addCustomerSections(b, w, now, actual, pass, out);
    addStockSections(b, w, now, pass, out);
    addRentalSection(b, w, out);
    return out;
}

} // namespace DemoReports
