/*
 * Builds the stock side of a report: best and slowest sellers, margins, items running out or
 * standing still, adjustments, transfers and purchases. addStockSections takes the records
 * gathered in Books and the sales totals of SalesPass, and writes its sections into `out`.
 * Adjustments, purchases and most transfer figures follow the window `w`, while stock levels, last
 * sale dates and transfers in transit are read whatever the window. Money is summed unrounded and
 * rounded as each figure is written, so rounded rows need not add up exactly to a rounded total.
 */
#include "tools/fake-vendor-server/demo_reports_books.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace demoreports {

namespace {

// Falls back to the uid when it is unknown or its name is empty.
QString nameIn(const std::map<QString, QString> &names, const QString &uid)
{
    const auto found = names.find(uid);
    return found == names.end() || found->second.isEmpty() ? uid : found->second;
}

// Rows of (name, count or units, money), most money first, at most ten.
template <typename Count>
Json topRows(const std::map<QString, std::pair<Count, double>> &rows, const char *countKey,
             const char *moneyKey)
{
    std::vector<std::pair<QString, std::pair<Count, double>>> sorted(rows.begin(), rows.end());
    // The map hands its rows over in name order and the stable sort keeps that order among equal
    // amounts, so ties come out the same each time.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
        return a.second.second > b.second.second;
    });
    Json out = Json::array();
    for (std::size_t i = 0; i < sorted.size() && i < 10; ++i)
        out.push_back({{"nombre", sorted[i].first.toStdString()},
                       {countKey, sorted[i].second.first},
                       {moneyKey, round2(sorted[i].second.second)}});
    return out;
}

// Adjustments of the period that were not cancelled, valued at what their units cost when
// they were applied: what went missing, what turned up, the products lost most and why.
Json adjustmentsOf(const Books &b, const Window &w)
{
    // Losses and gains are added apart, not netted: a line of -3 units at 12.50 adds 37.50 to
    // faltante and leaves sobrante alone.
    double faltante = 0, sobrante = 0;
    qint64 cantidad = 0;
    std::map<QString, std::pair<double, double>> lost;    // units, cost
    std::map<QString, std::pair<qint64, double>> reasons; // adjustments, cost
    for (const Json &adjustment : b.adjustments) {
        const std::optional<QDateTime> when = whenOf(adjustment, "fecha");
        if (!when || !w.holds(*when) || !active(adjustment))
            continue;
        ++cantidad;
        const auto book = b.adjustmentBooks.find(text(adjustment, "uid"));
        const Json costs = book == b.adjustmentBooks.end()
                               ? Json::array()
                               : book->second.value("costos", Json::array());
        // The null default makes a missing "detalles" fail the array test too, and then "items" is
        // read instead.
        Json lines = adjustment.value("detalles", Json());
        if (!lines.is_array())
            lines = adjustment.value("items", Json::array());
        double missing = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const QString product = text(lines[i], "producto_uid");
            // cantidad_diferencia wins whenever the key is present, even when it holds 0.
            const double change = lines[i].contains("cantidad_diferencia")
                                      ? number(lines[i], "cantidad_diferencia")
                                      : number(lines[i], "cantidad_cambio");
            // Booked costs are matched by position, so line i must be the same in the adjustment
            // and in its book. A missing or non-numeric entry falls back to costOf.
            const double cost = costs.is_array() && i < costs.size() && costs[i].is_number()
                                    ? costs[i].get<double>()
                                    : costOf(b, product);
            if (change < 0) {
                faltante += -change * cost;
                missing += -change * cost;
                // Keyed by product name, so products that share a name share a row; a product that
                // is not in the books goes by its uid.
                auto &row =
                    lost[b.products.contains(product) ? text(b.products.at(product), "nombre")
                                                      : product];
                row.first += -change;
                row.second += -change * cost;
            } else {
                sobrante += change * cost;
            }
        }
        // An adjustment counts once under its reason, however many lines it has, and just when its
        // lost units had a cost. Gains on its other lines don't reduce `missing`.
        if (missing > 0) {
            const QString reason = text(adjustment, "razon").trimmed();
            auto &row = reasons[reason.isEmpty() ? u"Sin motivo"_s : reason];
            row.first += 1;
            row.second += missing;
        }
    }
    return {{"faltante", round2(faltante)},
            {"sobrante", round2(sobrante)},
            {"cantidad", cantidad},
            {"productos", topRows(lost, "cantidad", "valor")},
            {"por_motivo", topRows(reasons, "cantidad", "monto")}};
}

// The state word of a transfer as its screens name it.
QString transferStateLabel(const QString &state)
{
    static const std::map<QString, QString> labels = {
        {u"activo"_s, u"Aplicada"_s},
        {u"borrador"_s, u"Borrador"_s},
        {u"en_transito"_s, u"En tránsito"_s},
        {u"recibido"_s, u"Recibida"_s},
        {u"recibido_parcial"_s, u"Recibida parcial"_s},
        {u"con_diferencias"_s, u"Con diferencias"_s},
        {u"cancelado"_s, u"Cancelada"_s}};
    // A state outside the table is shown as it is stored.
    const auto found = labels.find(state);
    return found == labels.end() ? state : found->second;
}

// Transfers made in the period by state, and the goods that moved (neither drafts nor
// cancelled ones) by route, valued at what they cost when they moved; in transit is today's.
Json transfersOf(const Books &b, const Window &w)
{
    qint64 enTransito = 0, cantidad = 0;
    double valor = 0;
    std::map<QString, qint64> states;
    std::map<std::pair<QString, QString>, qint64> routes;
    for (const Json &transfer : b.transfers) {
        // A transfer with no state counts as applied.
        const QString state =
            text(transfer, "estado").isEmpty() ? u"activo"_s : text(transfer, "estado");
        // Counted before the window test below, so a transfer sent before the period and still on
        // its way is included.
        enTransito += state == u"en_transito" ? 1 : 0;
        const std::optional<QDateTime> when = whenOf(transfer, "fecha");
        if (!when || !w.holds(*when))
            continue;
        // Drafts and cancelled transfers count here, but the next test keeps them out of cantidad,
        // routes and valor. The state counts can therefore add up to more than cantidad.
        ++states[transferStateLabel(state)];
        if (state == u"cancelado" || state == u"borrador")
            continue;
        ++cantidad;
        // The pair of shown names is the key: warehouses with equal names fall into one route, and
        // A to B stays apart from B to A.
        ++routes[{nameIn(b.warehouses, text(transfer, "almacen_origen_uid")),
                  nameIn(b.warehouses, text(transfer, "almacen_destino_uid"))}];
        const auto book = b.transferBooks.find(text(transfer, "uid"));
        // Here the booked costs are an object keyed by product uid, unlike the per-line list of an
        // adjustment.
        const Json costs = book == b.transferBooks.end()
                               ? Json::object()
                               : book->second.value("costos", Json::object());
        for (const Json &line : transfer.value("detalles", Json::array())) {
            const std::string product = text(line, "producto_uid").toStdString();
            const double cost =
                costs.is_object() && costs.contains(product) && costs[product].is_number()
                    ? costs[product].get<double>()
                    : costOf(b, QString::fromStdString(product));
            valor += number(line, "cantidad") * cost;
        }
    }
    Json porEstado = Json::array();
    for (const auto &[name, count] : states)
        porEstado.push_back({{"nombre", name.toStdString()}, {"cantidad", count}});
    Json rutas = Json::array();
    for (const auto &[route, count] : routes)
        rutas.push_back({{"origen", route.first.toStdString()},
                         {"destino", route.second.toStdString()},
                         {"cantidad", count}});
    return {{"en_transito", enTransito},
            {"cantidad", cantidad},
            {"valor", round2(valor)},
            {"por_estado", porEstado},
            {"rutas", rutas}};
}

} // namespace

// Sets its own keys in `out` and leaves the others alone. `netUnits` and `nameOf` are made first
// for the best sellers; the slowest ones use both again and the purchases use `nameOf`, so they
// must stay ahead of those sections.
void addStockSections(const Books &b, const Window &w, const QDateTime &now, const SalesPass &pass,
                      Json &out)
{
    const auto &productos = pass.productos;
    const auto &categorias = pass.categorias;
    // Products, net of the units the period's returns brought back (their list value with them).
    std::vector<std::pair<QString, std::pair<double, double>>> sold;
    std::map<QString, double> netUnits;
    for (const auto &[uid, p] : productos) {
        const auto back = pass.devueltos.find(uid);
        const auto [units, listed] =
            back == pass.devueltos.end() ? std::pair<double, double>{0, 0} : back->second;
        // What comes back in a period may have been sold before it, so units and value stop at 0:
        // 2 sold and 3 returned gives 0, not -1.
        sold.push_back({uid, {std::max(0.0, p.first - units), std::max(0.0, p.second - listed)}});
        netUnits[uid] = sold.back().second.first;
    }
    // Ranked by net units, not by money.
    std::stable_sort(sold.begin(), sold.end(),
                     [](const auto &a, const auto &b) { return a.second.first > b.second.first; });
    // A product that is not in the books is named by its uid; one without a name gives an empty
    // text.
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
    // The last sale of each product over all the sales in the books, not just those of the window,
    // so that a short period doesn't make a product look idle.
    std::map<QString, QDateTime> lastSold;
    for (const Json &sale : b.sales) {
        const std::optional<QDateTime> when = whenOf(sale, "fecha");
        if (!when || !active(sale))
            continue;
        for (const Json &line : sale.value("detalles", Json::array())) {
            // operator[] adds an invalid date for a product seen for the first time, hence the
            // validity test before the comparison.
            QDateTime &last = lastSold[text(line, "producto_uid")];
            if (!last.isValid() || *when > last)
                last = *when;
        }
    }
    for (const auto &[uid, p] : b.products) {
        // What a rental shop rents out or charges is not stock for sale.
        if (!p.value("es_activo", false) || isRentalStock(p))
            continue;
        // Products without sales in the pass enter with 0, which is how unsold ones reach the
        // slowest list.
        slow.emplace_back(uid, netUnits.contains(uid) ? netUnits.at(uid) : 0);
        const double price = priceOf(p);
        const double cost = costOf(b, uid);
        // Flags a margin on price under 20 % and suggests the price that would leave 30 %. With
        // price 10 and cost 9 the margin is 10.0 and the suggestion 9 / 0.7 = 12.86. Testing the
        // price first keeps the division away from 0.
        if (price > 0 && cost > 0 && (price - cost) / price < 0.2)
            sugerencias.push_back({{"nombre", p.value("nombre", Json(""))},
                                   {"costo", round2(cost)},
                                   {"precio", round2(price)},
                                   {"margen", std::round((price - cost) / price * 1000) / 10},
                                   {"precio_sugerido", round2(cost / 0.7)}});
        // Summed over all the product's warehouses, so plenty in one hides a shortage in another.
        double stock = 0;
        for (const Json &s : p.value("stock_por_almacen", Json::array()))
            stock += number(s, "cantidad");
        const double minimo = number(p, "low_stock_threshold");
        const QDateTime last = lastSold.contains(uid) ? lastSold.at(uid) : QDateTime();
        // Stays null when the product has no dated, active sale.
        const Json lastJson =
            last.isValid() ? Json(last.toUTC().toString(Qt::ISODate).toStdString()) : Json();
        // A minimum of 0 means the product isn't watched; stock equal to the minimum is already
        // listed.
        if (minimo > 0 && stock <= minimo)
            porAgotarse.push_back({{"nombre", p.value("nombre", Json(""))},
                                   {"existencia", stock},
                                   {"minimo", minimo},
                                   {"ultima_venta", lastJson}});
        // daysTo counts calendar days, so a product sold exactly 30 days ago is not listed yet and
        // one sold 31 days ago is. One without any sale is listed as long as it has stock. The 30
        // has to match dias_sin_movimiento below.
        if (stock > 0 && (!last.isValid() || last.daysTo(now) > 30)) {
            valorDetenido += stock * cost;
            sinMovimiento.push_back({{"nombre", p.value("nombre", Json(""))},
                                     {"existencia", stock},
                                     {"valor", round2(stock * cost)},
                                     {"ultima_venta", lastJson}});
        }
    }
    // Fewest units first, so the cut at five below keeps the slowest.
    std::stable_sort(slow.begin(), slow.end(),
                     [](const auto &a, const auto &b) { return a.second < b.second; });
    Json lentos = Json::array();
    for (std::size_t i = 0; i < slow.size() && i < 5; ++i)
        lentos.push_back({{"nombre", nameOf(slow[i].first)}, {"cant", slow[i].second}});
    out["lentos"] = lentos;
    // margen is profit over sales in percent with one decimal: 25 on 80 gives 31.3. A category
    // without sales gives 0.0 instead of a division by zero.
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
    out["ajustes"] = adjustmentsOf(b, w);
    out["transferencias"] = transfersOf(b, w);

    // Purchases.
    qint64 comprasCantidad = 0;
    double comprasTotal = 0;
    // porProveedor holds purchases and money per supplier name, comprados units and cost per
    // product uid.
    std::map<QString, std::pair<double, double>> porProveedor, comprados;
    for (const Json &p : b.purchases) {
        const std::optional<QDateTime> when = whenOf(p, "fecha");
        if (!when || !w.holds(*when) || !active(p))
            continue;
        ++comprasCantidad;
        comprasTotal += number(p, "total");
        const QString supplier = text(p, "proveedor_uid");
        // Suppliers that are not in the books share one row named "Proveedor".
        auto &s = porProveedor[b.suppliers.contains(supplier) ? b.suppliers.at(supplier)
                                                              : u"Proveedor"_s];
        s.first += 1;
        s.second += number(p, "total");
        for (const Json &line : p.value("detalles", Json::array())) {
            auto &c = comprados[text(line, "producto_uid")];
            c.first += number(line, "cantidad");
            // Product values come from the lines, while the total above is the one written on the
            // purchase, so the two need not agree.
            c.second += number(line, "cantidad") * number(line, "costo_unitario");
        }
    }
    Json proveedores = Json::array();
    // Rows come in name order and, unlike the rankings above, without a limit on their number.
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
