#include "tools/fake-vendor-server/demo_reports.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_rentals.h"
#include "tools/fake-vendor-server/demo_rentals_records.h"

using namespace Qt::StringLiterals;

namespace {

QString text(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key))
        return {};
    const Json &value = object[key];
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    return {};
}

double number(const Json &object, const char *key)
{
    if (!object.is_object() || !object.contains(key))
        return 0;
    const Json &value = object[key];
    double out = 0;
    if (value.is_number())
        out = value.get<double>();
    else if (value.is_string())
        out = QString::fromStdString(value.get<std::string>()).toDouble();
    return std::isfinite(out) ? out : 0;
}

double round2(const double value)
{
    return std::round(value * 100) / 100;
}

std::optional<QDateTime> whenOf(const Json &record, const char *key)
{
    const QString iso = text(record, key);
    if (iso.isEmpty())
        return std::nullopt;
    QDateTime when = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(iso, Qt::ISODate);
    if (!when.isValid())
        return std::nullopt;
    return when.toLocalTime();
}

struct Window
{
    QDateTime from; // inclusive
    QDateTime to;   // exclusive
    bool holds(const QDateTime &when) const { return when >= from && when < to; }
};

// The period and its previous one (none for "historico").
std::pair<Window, std::optional<Window>> windowsOf(const QString &periodo, const QDateTime &now)
{
    const QDate today = now.date();
    const auto at = [](const QDate &d) { return QDateTime(d, QTime(0, 0)); };
    if (periodo == u"hoy")
        return {{at(today), at(today.addDays(1))}, Window{at(today.addDays(-1)), at(today)}};
    if (periodo == u"semana") {
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        return {{at(monday), at(monday.addDays(7))}, Window{at(monday.addDays(-7)), at(monday)}};
    }
    if (periodo == u"anio") {
        const QDate first(today.year(), 1, 1);
        return {{at(first), at(first.addYears(1))}, Window{at(first.addYears(-1)), at(first)}};
    }
    if (periodo == u"historico")
        return {{QDateTime(QDate(1970, 1, 1), QTime(0, 0)), at(today.addDays(1))}, std::nullopt};
    const QDate first(today.year(), today.month(), 1);
    return {{at(first), at(first.addMonths(1))}, Window{at(first.addMonths(-1)), at(first)}};
}

QString methodLabel(const QString &key)
{
    // Devices write the Spanish keys; older records the English ones.
    if (key == u"efectivo" || key == u"cash")
        return u"Efectivo"_s;
    if (key == u"tarjeta" || key == u"card")
        return u"Tarjeta"_s;
    if (key == u"transferencia" || key == u"transfer")
        return u"Transferencia"_s;
    if (key == u"credito" || key == u"credit")
        return u"Crédito"_s;
    return key.isEmpty() ? u"Otro"_s : key.left(1).toUpper() + key.mid(1);
}

struct Named
{
    double ventas = 0;
    double tickets = 0;
    double devoluciones = 0;
};

Json ranking(const std::map<QString, Named> &by)
{
    std::vector<std::pair<QString, Named>> rows(by.begin(), by.end());
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
        return a.second.ventas > b.second.ventas;
    });
    Json out = Json::array();
    for (std::size_t i = 0; i < rows.size() && i < 10; ++i) {
        const auto &[name, n] = rows[i];
        const double net = n.ventas - n.devoluciones;
        out.push_back({{"nombre", name.toStdString()},
                       {"ventas", round2(net)},
                       {"tickets", qint64(n.tickets)},
                       {"ticket_promedio", n.tickets > 0 ? round2(net / n.tickets) : 0.0},
                       {"devoluciones", round2(n.devoluciones)}});
    }
    return out;
}

// Everything the summary reads, loaded once per request.
struct Books
{
    std::vector<Json> sales;
    std::vector<Json> returns;
    std::map<QString, Json> products;
    std::map<QString, Json> saleByUid;
    std::map<QString, QString> customers;
    std::map<QString, QString> registers;
    std::map<QString, QString> branches;
    std::vector<Json> turns;
    std::vector<Json> purchases;
    std::map<QString, QString> suppliers;
    std::vector<Json> rentals;
};

Books load(const FakeVendorServer &server)
{
    Books b;
    b.sales = server.records(u"ventas"_s);
    for (Json &sale : server.records(DemoReports::kHistory))
        b.sales.push_back(std::move(sale));
    for (const Json &sale : b.sales)
        b.saleByUid[text(sale, "uid")] = sale;
    b.returns = server.records(u"devoluciones"_s);
    for (Json &p : server.records(u"productos"_s)) {
        // The key first: the assignment moves the record before its left side is worked out.
        const QString uid = text(p, "uid");
        b.products[uid] = std::move(p);
    }
    for (const Json &c : server.records(u"clientes"_s))
        b.customers[text(c, "uid")] = text(c, "nombre");
    for (const Json &c : server.records(u"cajas"_s))
        b.registers[text(c, "uid")] = text(c, "nombre");
    for (const Json &s : server.records(u"sucursales"_s))
        b.branches[text(s, "uid")] = text(s, "nombre");
    b.turns = server.records(u"cortes"_s);
    b.purchases = server.records(u"compras"_s);
    for (const Json &s : server.records(u"proveedores"_s))
        b.suppliers[text(s, "uid")] = text(s, "nombre");
    b.rentals = server.records(u"rentas"_s);
    return b;
}

bool active(const Json &record)
{
    return text(record, "estado") != u"cancelada" && text(record, "estado") != u"cancelado";
}

// A product's cost per base unit, from its default presentation.
double costOf(const Books &b, const QString &productUid)
{
    const auto it = b.products.find(productUid);
    if (it == b.products.end())
        return 0;
    for (const Json &p : it->second.value("presentaciones", Json::array())) {
        if (p.value("es_predeterminada", false))
            return number(p, "costo") / std::max(1.0, number(p, "factor_conversion"));
    }
    return 0;
}

double priceOf(const Json &product)
{
    for (const Json &p : product.value("presentaciones", Json::array())) {
        if (p.value("es_predeterminada", false))
            return number(p, "precio");
    }
    return 0;
}

// The amount a return gave back: its base units at the sale line's price per base unit.
double returnAmount(const Books &b, const Json &ret, std::vector<std::pair<QString, double>> *units)
{
    const auto sale = b.saleByUid.find(text(ret, "venta_uid"));
    double total = 0;
    for (const Json &item : ret.value("items", Json::array())) {
        const QString product = text(item, "producto_uid");
        const double quantity = number(item, "cantidad_base");
        double price = 0;
        if (sale != b.saleByUid.end()) {
            for (const Json &line : sale->second.value("detalles", Json::array())) {
                if (text(line, "producto_uid") == product) {
                    const double factor = std::max(1.0, number(line, "factor_conversion"));
                    price = number(line, "precio_unitario") / factor;
                    break;
                }
            }
        }
        total += quantity * price;
        if (units)
            units->emplace_back(product, quantity);
    }
    return total;
}

struct Totals
{
    double brutas = 0, devoluciones = 0, costo = 0, articulos = 0, compras = 0;
    qint64 tickets = 0;
};

Totals totalsOf(const Books &b, const Window &w)
{
    Totals t;
    for (const Json &sale : b.sales) {
        const std::optional<QDateTime> when = whenOf(sale, "fecha");
        if (!when || !w.holds(*when) || !active(sale))
            continue;
        t.brutas += number(sale, "total");
        ++t.tickets;
        for (const Json &line : sale.value("detalles", Json::array())) {
            const double base =
                number(line, "cantidad") * std::max(1.0, number(line, "factor_conversion"));
            t.articulos += number(line, "cantidad");
            t.costo += base * costOf(b, text(line, "producto_uid"));
        }
    }
    for (const Json &ret : b.returns) {
        const std::optional<QDateTime> when = whenOf(ret, "fecha");
        if (!when || !w.holds(*when) || !text(ret, "cancelado_en").isEmpty())
            continue;
        std::vector<std::pair<QString, double>> units;
        t.devoluciones += returnAmount(b, ret, &units);
        for (const auto &[product, quantity] : units)
            t.costo -= quantity * costOf(b, product);
    }
    for (const Json &p : b.purchases) {
        const std::optional<QDateTime> when = whenOf(p, "fecha");
        if (when && w.holds(*when) && active(p))
            t.compras += number(p, "total");
    }
    return t;
}

Json totalsJson(const Totals &t)
{
    const double ventas = t.brutas - t.devoluciones;
    const double utilidad = ventas - t.costo;
    return {{"ventas_brutas", round2(t.brutas)},
            {"devoluciones", round2(t.devoluciones)},
            {"ventas", round2(ventas)},
            {"tickets", t.tickets},
            {"costo", round2(t.costo)},
            {"utilidad", round2(utilidad)},
            {"margen", ventas > 0 ? std::round(utilidad / ventas * 1000) / 10 : 0.0},
            {"ticket_promedio", t.tickets > 0 ? round2(ventas / double(t.tickets)) : 0.0},
            {"articulos", t.articulos},
            {"compras", round2(t.compras)}};
}

} // namespace

namespace DemoReports {

Json summary(const FakeVendorServer &server, const QString &periodo, const QDateTime &now)
{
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

    // Sales of the period, one pass.
    std::vector<double> dayVentas(7, 0), dayTickets(7, 0), hourVentas(24, 0), hourTickets(24, 0);
    std::map<QString, double> pagos;
    std::map<QString, Named> porSucursal, porCaja, porPersonal;
    std::map<QString, std::pair<double, double>> productos;  // units, amount
    std::map<QString, std::pair<double, double>> categorias; // sales, profit
    std::map<QString, std::pair<double, double>> cancelMotivos;
    double cancelMonto = 0, descMonto = 0;
    qint64 cancelCantidad = 0, descCantidad = 0, conCliente = 0;
    struct Customer
    {
        double tickets = 0, ventas = 0;
        QDateTime last;
        std::map<QString, double> bought;
    };
    std::map<QString, Customer> clientes;
    std::map<QString, QDateTime> firstSale;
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
        const double total = number(sale, "total");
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
        const Json splits = sale.value("pagos", Json());
        if (splits.is_array() && !splits.empty()) {
            for (const Json &part : splits)
                pagos[methodLabel(text(part, "metodo_pago"))] += number(part, "monto");
        } else {
            pagos[methodLabel(text(sale, "metodo_pago"))] += total;
        }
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
        for (const Json &line : sale.value("detalles", Json::array())) {
            const QString product = text(line, "producto_uid");
            const double quantity = number(line, "cantidad");
            const double amount = quantity * number(line, "precio_unitario");
            auto &p = productos[product];
            p.first += quantity;
            p.second += amount;
            const double base = quantity * std::max(1.0, number(line, "factor_conversion"));
            const QString category = b.products.contains(product)
                                         ? text(b.products.at(product), "categoria")
                                         : QString();
            auto &cat = categorias[category.isEmpty() ? u"Sin categoría"_s : category];
            cat.first += amount;
            cat.second += amount - base * costOf(b, product);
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
        std::vector<std::pair<QString, double>> units;
        const double amount = returnAmount(b, ret, &units);
        devMonto += amount;
        ++devCantidad;
        const auto sale = b.saleByUid.find(text(ret, "venta_uid"));
        reembolsos[sale != b.saleByUid.end() ? methodLabel(text(sale->second, "metodo_pago"))
                                             : u"Efectivo"_s] += amount;
        for (const auto &[product, quantity] : units) {
            auto &d = devProductos[product];
            d.first += quantity;
            d.second += amount * (quantity / std::max(1e-9, [&] {
                                      double sum = 0;
                                      for (const auto &u : units)
                                          sum += u.second;
                                      return sum;
                                  }()));
        }
        // Returns count against the staff, register and branch of their sale.
        if (sale != b.saleByUid.end()) {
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
        c.ventas += number(sale, "total");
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
    out["clientes"] = {{"activos", qint64(clientes.size())},
                       {"recurrentes", recurrentes},
                       {"nuevos", nuevos},
                       {"tickets_con_cliente",
                        actual.tickets > 0
                            ? std::round(double(conCliente) / double(actual.tickets) * 1000) / 10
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
    out["cuentas_por_pagar"] = {{"vencido", 0.0}, {"por_vencer_7d", 0.0}};

    // Products.
    std::vector<std::pair<QString, std::pair<double, double>>> sold(productos.begin(),
                                                                    productos.end());
    std::stable_sort(sold.begin(), sold.end(),
                     [](const auto &a, const auto &b) { return a.second.first > b.second.first; });
    const auto nameOf = [&b](const QString &uid) {
        return b.products.contains(uid) ? b.products.at(uid).value("nombre", Json(""))
                                        : Json(uid.toStdString());
    };
    Json topProductos = Json::array();
    for (std::size_t i = 0; i < sold.size() && i < 5; ++i)
        topProductos.push_back({{"nombre", nameOf(sold[i].first)},
                                {"cant", sold[i].second.first},
                                {"importe", round2(sold[i].second.second)}});
    out["top"] = topProductos;
    std::vector<std::pair<QString, double>> slow;
    Json sugerencias = Json::array();
    Json porAgotarse = Json::array();
    Json sinMovimiento = Json::array();
    double valorDetenido = 0;
    std::map<QString, QDateTime> lastSold;
    for (const Json &sale : b.sales) {
        const std::optional<QDateTime> when = whenOf(sale, "fecha");
        if (!when || !active(sale))
            continue;
        for (const Json &line : sale.value("detalles", Json::array())) {
            QDateTime &last = lastSold[text(line, "producto_uid")];
            if (!last.isValid() || *when > last)
                last = *when;
        }
    }
    for (const auto &[uid, p] : b.products) {
        if (!p.value("es_activo", false) || text(p, "tipo_producto") == u"renta")
            continue;
        slow.emplace_back(uid, productos.contains(uid) ? productos.at(uid).first : 0);
        const double price = priceOf(p);
        const double cost = costOf(b, uid);
        if (price > 0 && cost > 0 && (price - cost) / price < 0.2)
            sugerencias.push_back({{"nombre", p.value("nombre", Json(""))},
                                   {"costo", round2(cost)},
                                   {"precio", round2(price)},
                                   {"margen", std::round((price - cost) / price * 1000) / 10},
                                   {"precio_sugerido", round2(cost / 0.7)}});
        double stock = 0;
        for (const Json &s : p.value("stock_por_almacen", Json::array()))
            stock += number(s, "cantidad");
        const double minimo = number(p, "low_stock_threshold");
        const QDateTime last = lastSold.contains(uid) ? lastSold.at(uid) : QDateTime();
        const Json lastJson =
            last.isValid() ? Json(last.toUTC().toString(Qt::ISODate).toStdString()) : Json();
        if (minimo > 0 && stock <= minimo)
            porAgotarse.push_back({{"nombre", p.value("nombre", Json(""))},
                                   {"existencia", stock},
                                   {"minimo", minimo},
                                   {"ultima_venta", lastJson}});
        if (stock > 0 && (!last.isValid() || last.daysTo(now) > 30)) {
            valorDetenido += stock * cost;
            sinMovimiento.push_back({{"nombre", p.value("nombre", Json(""))},
                                     {"existencia", stock},
                                     {"valor", round2(stock * cost)},
                                     {"ultima_venta", lastJson}});
        }
    }
    std::stable_sort(slow.begin(), slow.end(),
                     [](const auto &a, const auto &b) { return a.second < b.second; });
    Json lentos = Json::array();
    for (std::size_t i = 0; i < slow.size() && i < 5; ++i)
        lentos.push_back({{"nombre", nameOf(slow[i].first)}, {"cant", slow[i].second}});
    out["lentos"] = lentos;
    Json margenCategoria = Json::array();
    for (const auto &[name, c] : categorias)
        margenCategoria.push_back(
            {{"categoria", name.toStdString()},
             {"ventas", round2(c.first)},
             {"utilidad", round2(c.second)},
             {"margen", c.first > 0 ? std::round(c.second / c.first * 1000) / 10 : 0.0}});
    out["margen_categoria"] = margenCategoria;
    out["sugerencias"] = sugerencias;
    out["inventario"] = {{"total_por_agotarse", qint64(porAgotarse.size())},
                         {"valor_detenido", round2(valorDetenido)},
                         {"dias_sin_movimiento", 30},
                         {"por_agotarse", porAgotarse},
                         {"sobre_stock", Json::array()},
                         {"sin_movimiento", sinMovimiento}};
    out["ajustes"] = {{"faltante", 0.0},
                      {"sobrante", 0.0},
                      {"cantidad", 0},
                      {"productos", Json::array()},
                      {"por_motivo", Json::array()}};
    out["transferencias"] = {{"en_transito", 0},
                             {"cantidad", 0},
                             {"valor", 0.0},
                             {"por_estado", Json::array()},
                             {"rutas", Json::array()}};

    // Purchases.
    qint64 comprasCantidad = 0;
    double comprasTotal = 0;
    std::map<QString, std::pair<double, double>> porProveedor, comprados;
    for (const Json &p : b.purchases) {
        const std::optional<QDateTime> when = whenOf(p, "fecha");
        if (!when || !w.holds(*when) || !active(p))
            continue;
        ++comprasCantidad;
        comprasTotal += number(p, "total");
        const QString supplier = text(p, "proveedor_uid");
        auto &s = porProveedor[b.suppliers.contains(supplier) ? b.suppliers.at(supplier)
                                                              : u"Proveedor"_s];
        s.first += 1;
        s.second += number(p, "total");
        for (const Json &line : p.value("detalles", Json::array())) {
            auto &c = comprados[text(line, "producto_uid")];
            c.first += number(line, "cantidad");
            c.second += number(line, "cantidad") * number(line, "costo_unitario");
        }
    }
    Json proveedores = Json::array();
    for (const auto &[name, s] : porProveedor)
        proveedores.push_back({{"nombre", name.toStdString()},
                               {"cantidad", qint64(s.first)},
                               {"monto", round2(s.second)}});
    Json compradosJson = Json::array();
    for (const auto &[uid, c] : comprados)
        compradosJson.push_back(
            {{"nombre", nameOf(uid)}, {"cantidad", c.first}, {"valor", round2(c.second)}});
    out["compras"] = {{"cantidad", comprasCantidad},
                      {"total", round2(comprasTotal)},
                      {"proveedores", proveedores},
                      {"productos", compradosJson}};

    // Rentals, only for a shop that rents.
    if (!b.rentals.empty()) {
        using namespace demorentals;
        const QDateTime clock = DemoRentals::now().toLocalTime();
        qint64 cantidad = 0, atrasadas = 0;
        double ingresos = 0, depositos = 0;
        std::map<QString, qint64> estados;
        std::map<QString, std::tuple<qint64, double, double>> articulos; // rentas, uds, importe
        Json atrasadasJson = Json::array();
        for (const Json &r : b.rentals) {
            const qint64 dias = drDias(r);
            if (drLate(r, clock)) {
                ++atrasadas;
                atrasadasJson.push_back({{"cliente", r.value("cliente_nombre", Json(""))},
                                         {"folio", r.value("folio", Json(""))},
                                         {"fin", r.value("fin", Json())}});
            }
            for (const Json &line : r.value("detalles", Json::array())) {
                if (text(line, "tipo") == u"deposito" && drActive(r))
                    depositos += drImporte(line, dias);
            }
            const std::optional<QDateTime> inicio = whenOf(r, "inicio");
            if (!inicio || !w.holds(*inicio))
                continue;
            ++cantidad;
            ++estados[text(r, "estado")];
            if (text(r, "estado") == u"cancelada")
                continue;
            for (const Json &line : r.value("detalles", Json::array())) {
                if (text(line, "tipo") == u"deposito")
                    continue;
                const double importe = drImporte(line, dias);
                ingresos += importe;
                if (text(line, "tipo") == u"articulo") {
                    auto &[rentas, uds, total] = articulos[text(line, "nombre")];
                    ++rentas;
                    uds += number(line, "cantidad");
                    total += importe;
                }
            }
        }
        Json porEstado = Json::array();
        for (const auto &[name, n] : estados)
            porEstado.push_back({{"nombre", name.toStdString()}, {"cantidad", n}});
        Json articulosJson = Json::array();
        for (const auto &[name, a] : articulos)
            articulosJson.push_back({{"nombre", name.toStdString()},
                                     {"rentas", std::get<0>(a)},
                                     {"cantidad", std::get<1>(a)},
                                     {"importe", round2(std::get<2>(a))}});
        out["rentas"] = {{"cantidad", cantidad},         {"ingresos", round2(ingresos)},
                         {"total_atrasadas", atrasadas}, {"depositos", round2(depositos)},
                         {"por_estado", porEstado},      {"articulos", articulosJson},
                         {"atrasadas", atrasadasJson}};
    }
    return out;
}

} // namespace DemoReports
