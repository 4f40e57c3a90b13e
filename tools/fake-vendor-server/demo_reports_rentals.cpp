/*
 * Builds the rental section of the summary and prices the articles lost on rentals.
 * addRentalSection makes one pass with two scopes: late rentals and deposits held describe today,
 * whatever the period, while the count, income, states and articles cover rentals that start in
 * the window. rentalLossCost selects by return date instead, and totalsOf adds its result to the
 * period's cost.
 */
#include "tools/fake-vendor-server/demo_reports_books.h"

#include <map>
#include <tuple>

#include "tools/fake-vendor-server/demo_rentals.h"
#include "tools/fake-vendor-server/demo_rentals_records.h"

using namespace Qt::StringLiterals;

namespace demoreports {

// Rentals, only for a shop that rents.
void addRentalSection(const Books &b, const Window &w, Json &out)
{
    // Without rentals `out` gets no "rentas" key at all, rather than a section of zeros.
    if (b.rentals.empty())
        return;
    using namespace demorentals;
    // Lateness is judged against the rental module's own clock, not against the window.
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
        // The deposits the shop holds today: taken at the till and not handed back yet.
        const bool devuelto = !r.value("deposito_devuelto_en", Json()).is_null();
        // Comes before the window check on purpose: a deposit still held counts even if its rental
        // began in an earlier period.
        for (const Json &line : r.value("detalles", Json::array())) {
            if (text(line, "tipo") == u"deposito" && line.value("cobrado", false) && !devuelto)
                depositos += drImporte(line, dias);
        }
        const std::optional<QDateTime> inicio = whenOf(r, "inicio");
        // Everything below belongs to the period; moving this check up would drop older rentals
        // from the late list and the deposits.
        if (!inicio || !w.holds(*inicio))
            continue;
        ++cantidad;
        ++estados[text(r, "estado")];
        // A cancelled rental is already in the count and the states by now, but brings no income
        // and no articles.
        if (text(r, "estado") == u"cancelada")
            continue;
        for (const Json &line : r.value("detalles", Json::array())) {
            // Deposits are given back, so they are not income. Lines of 300 for an article, 50 of
            // another type and 500 of deposit add 350 to the income and 300 to the article.
            if (text(line, "tipo") == u"deposito")
                continue;
            const double importe = drImporte(line, dias);
            ingresos += importe;
            if (text(line, "tipo") == u"articulo") {
                // The first use of a name creates its tuple with zeros.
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

bool isRentalCharge(const Json &line)
{
    return text(line, "producto_uid") == DemoRentals::kCargoProduct;
}

// A loss falls in the period the rental came back, even if it started earlier; one with no return
// date adds nothing yet. Two lost units at 40 each add 80.
double rentalLossCost(const Books &b, const Window &w)
{
    double cost = 0;
    for (const Json &r : b.rentals) {
        const std::optional<QDateTime> back = whenOf(r, "devuelta_en");
        if (!back || !w.holds(*back) || text(r, "estado") == u"cancelada")
            continue;
        for (const Json &lost : r.value("perdidas", Json::array()))
            cost += number(lost, "cantidad") * number(lost, "costo_unitario");
    }
    return cost;
}

} // namespace demoreports
