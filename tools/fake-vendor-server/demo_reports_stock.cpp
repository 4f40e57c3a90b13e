#include "tools/fake-vendor-server/demo_reports_books.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace demoreports {

void addStockSections(const Books &b, const Window &w, const QDateTime &now, const SalesPass &pass,
                      Json &out)
{
    const auto &productos = pass.productos;
    const auto &categorias = pass.categorias;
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
}

} // namespace demoreports
