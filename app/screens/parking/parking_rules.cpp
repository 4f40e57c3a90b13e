/*
 * Derives the parking figures and choices from the catalogue, the tickets and the cash registers,
 * keeping no state between calls. Catalogo::of wraps the product provider in three functions, and
 * the tariff and price rules read products through them. The exit rule is the strict one:
 * lineasDeSalida answers either priced lines or a sentence to show, while precioDeTarifa falls
 * back to 0. cifras and importe work on the tickets alone.
 */
#include "app/screens/parking/parking_rules.h"

#include <cmath>

#include "app/providers/cash_provider.h"
#include "app/providers/product_provider.h"
#include "app/utils/normalizar.h"
#include "platform/core/finite_total.h"

using namespace Qt::StringLiterals;

namespace parking {

Catalogo Catalogo::of(const ProductProvider &products)
{
    Catalogo c;
    // The functions hold a reference to the provider, so a Catalogo must not outlive it.
    c.forEach = [&products](const std::function<void(const Product &)> &visit) {
        for (const Product &product : products.products())
            visit(product);
    };
    c.producto = [&products](const QString &uid) { return products.productByUid(uid); };
    c.predeterminada = [&products](const QString &uid) {
        return products.defaultPresentationFor(uid);
    };
    return c;
}

namespace {

bool esEstacionamiento(const Product &p)
{
    return p.uid.startsWith(u"estacionamiento-"_s);
}

} // namespace

std::vector<Product> tarifasDeEntrada(const Catalogo &catalogo)
{
    std::vector<Product> propias;
    std::vector<Product> porCategoria;
    catalogo.forEach([&](const Product &p) {
        if (!p.isActive)
            return;
        // 002 and 004 are kept out of propias, yet the category test below still applies to them:
        // an active 002 in "Tarifas" is offered when propias ends up empty.
        if (esEstacionamiento(p) && p.uid != u"estacionamiento-002"_s &&
            p.uid != u"estacionamiento-004"_s)
            propias.push_back(p);
        if (p.category == u"Tarifas"_s || p.category == u"Pensiones"_s)
            porCategoria.push_back(p);
    });
    return propias.empty() ? porCategoria : propias;
}

std::vector<Product> tarifasDeEstadisticas(const Catalogo &catalogo)
{
    std::vector<Product> tarifas;
    catalogo.forEach([&](const Product &p) {
        if (p.isActive && esEstacionamiento(p))
            tarifas.push_back(p);
    });
    return tarifas;
}

double precioDeTarifa(const Catalogo &catalogo, const QString &productUid)
{
    const std::optional<ProductPresentation> unidad = catalogo.predeterminada(productUid);
    return unidad && unidad->precio ? *unidad->precio : 0.0;
}

bool coincide(const ParkingTicket &ticket, const QString &busqueda)
{
    // The query and the ticket's texts go through the same normalizar, so they are compared in the
    // same form.
    const QString q = normalizar(busqueda.trimmed());
    if (q.isEmpty())
        return true;
    return normalizar(ticket.placa).contains(q) || normalizar(ticket.tarifaNombre).contains(q) ||
           normalizar(ticket.notas).contains(q);
}

QString duracion(const DateTime &entrada, const DateTime &ahora)
{
    const qint64 micros = std::max<qint64>(0, ahora.differenceInMicroseconds(entrada));
    // Whole minutes, rounded down: 125 minutes and 40 seconds read "2 h 05 min", while 20 seconds
    // give 0, which the clamp below lifts to "1 min".
    const qint64 minutos = micros / 60'000'000;
    const qint64 horas = minutos / 60;
    const qint64 resto = minutos % 60;
    if (horas <= 0)
        return QString::number(std::clamp<qint64>(resto, 1, 59)) + u" min"_s;
    return QString::number(horas) + u" h "_s + QStringLiteral("%1").arg(resto, 2, 10, QChar(u'0')) +
           u" min"_s;
}

std::optional<CashRegister> cajaParaCobrar(const CashProvider &cash, const QString &branchUid)
{
    for (const CashRegister &caja : cash.availableRegistersByBranch(branchUid)) {
        if (cash.currentOpenCutForRegister(caja.uid))
            return caja;
    }
    return std::nullopt;
}

std::variant<std::vector<LineaSalida>, QString> lineasDeSalida(const ParkingCheckout &checkout,
                                                               const Catalogo &catalogo)
{
    std::vector<LineaSalida> lineas;
    FiniteTotal centavos;
    for (const ParkingLinea &linea : checkout.lines) {
        const Product *producto = catalogo.producto(linea.productUid);
        if (!producto)
            return kSinTarifa;
        std::optional<ProductPresentation> unidad = catalogo.predeterminada(producto->uid);
        if (!unidad)
            return kSinTarifa;
        // Comes after the lookups, so a line with quantity 0 still needs a known product and
        // presentation, but not a price.
        if (linea.quantity <= 0)
            continue;
        // A tariff with no price would go to the till at $0.
        if (!unidad->precio)
            return u"La tarifa \""_s + producto->name +
                   u"\" no tiene precio en productos. Revísala e intenta de nuevo."_s;
        const double precio = *unidad->precio;
        // Each figure is finite alone; their product in cents need not fit anywhere.
        centavos.addProduct(std::round(precio * 100.0), double(linea.quantity));
        lineas.push_back({linea.quantity, std::move(*unidad), *producto, precio});
    }
    // Compared in whole cents, so floating-point noise does not count: 2 at 25.50 give 2550 x 2 =
    // 5100, which a server total of 51.00 matches and 51.01 (5101) does not. Without a server
    // total, just the validity of the sum is checked.
    if (!centavos.ok() ||
        (checkout.total && std::round(*checkout.total * 100.0) != centavos.value()))
        return kNoCuadra;
    return lineas;
}

double importe(const ParkingTicket &ticket)
{
    return ticket.totalEstimado.value_or(ticket.tarifaPrecio);
}

Cifras cifras(const std::vector<ParkingTicket> &tickets)
{
    Cifras c;
    for (const ParkingTicket &t : tickets) {
        switch (t.estado) {
        case ParkingTicketStatus::activo:
            ++c.dentro;
            // Cars still inside are the ones that add to the open estimate; prepared and closed
            // tickets are counted without an amount.
            c.estimadoAbierto += importe(t);
            break;
        case ParkingTicketStatus::porCobrar:
            ++c.pendientes;
            break;
        case ParkingTicketStatus::completado:
            ++c.cerradas;
            // cerradas goes on counting past the ten kept here: 12 closed tickets give 12 and a
            // list of 10.
            if (c.ultimasSalidas.size() < 10)
                c.ultimasSalidas.push_back(t);
            break;
        }
    }
    return c;
}

} // namespace parking
