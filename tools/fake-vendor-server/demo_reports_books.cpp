#include "tools/fake-vendor-server/demo_reports_books.h"

#include <algorithm>
#include <cmath>

#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_reports.h"

using namespace Qt::StringLiterals;

namespace demoreports {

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

} // namespace demoreports
