#include "app/providers/rentals/rental_till_charge.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

#include "app/providers/cart_provider.h"
#include "app/providers/product_provider.h"

namespace rentaltill {

namespace {

qint64 tillCents(const double amount)
{
    return std::llround(amount * 100);
}

} // namespace

Catalogo Catalogo::of(const ProductProvider &products)
{
    const ProductProvider *p = &products;
    return {[p](const QString &uid) { return p->productByUid(uid); },
            [p](const QString &uid) { return p->presentationByUid(uid); },
            [p](const QString &uid) { return p->cachedPresentationsFor(uid); }};
}

std::optional<std::vector<LineaResuelta>> _resolverCobro(const RentalCharge &charge,
                                                         const Catalogo &catalogo)
{
    std::vector<LineaResuelta> out;
    out.reserve(charge.lines.size());
    for (const RentalChargeLine &line : charge.lines) {
        std::optional<ProductPresentation> presentation =
            catalogo.presentacion(line.presentationUid);
        if (!presentation) {
            const std::span<const ProductPresentation> cached =
                catalogo.presentacionesDe(line.productUid);
            for (const ProductPresentation &candidate : cached) {
                if (candidate.esPredeterminada) {
                    presentation = candidate;
                    break;
                }
            }
            if (!presentation && !cached.empty())
                presentation = cached.front();
        }
        if (!presentation)
            return std::nullopt;
        const QString productUid =
            presentation->productUid.isEmpty() ? line.productUid : presentation->productUid;
        const Product *product = catalogo.producto(productUid);
        if (!product)
            return std::nullopt;
        out.push_back({line, *presentation, *product,
                       charge.depositProducts.contains(product->uid) ||
                           charge.depositProducts.contains(line.productUid)});
    }
    return out;
}

std::variant<std::vector<LineaTicket>, QString>
lineasDeTicket(const std::vector<LineaResuelta> &resueltas, const std::optional<double> &total)
{
    struct Grupo
    {
        std::vector<const LineaResuelta *> lineas;
    };
    std::vector<Grupo> grupos;
    for (const LineaResuelta &r : resueltas) {
        auto found = std::find_if(grupos.begin(), grupos.end(), [&r](const Grupo &g) {
            return g.lineas.front()->presentacion.uid == r.presentacion.uid;
        });
        if (found == grupos.end())
            grupos.push_back({{&r}});
        else
            found->lineas.push_back(&r);
    }

    std::vector<LineaTicket> out;
    double suma = 0;
    for (const Grupo &grupo : grupos) {
        const LineaResuelta &first = *grupo.lineas.front();
        bool unPrecio = true;
        double cantidad = 0;
        double importe = 0;
        QStringList nombres;
        for (const LineaResuelta *r : grupo.lineas) {
            unPrecio =
                unPrecio && tillCents(r->linea.unitPrice) == tillCents(first.linea.unitPrice);
            cantidad += r->linea.quantity;
            importe += r->linea.quantity * r->linea.unitPrice;
            if (!nombres.contains(r->linea.name))
                nombres.append(r->linea.name);
        }
        LineaTicket line;
        line.producto = first.producto;
        line.presentacion = first.presentacion;
        line.deposito = first.deposito;
        if (unPrecio) {
            line.producto.name = first.linea.name;
            line.precio = first.linea.unitPrice;
            line.cantidad = cantidad;
        } else {
            line.producto.name = nombres.join(QStringLiteral(" + "));
            line.precio = importe;
            line.cantidad = 1;
        }
        suma += line.precio * line.cantidad;
        out.push_back(std::move(line));
    }
    if (total && tillCents(suma) != tillCents(*total))
        return kNoCuadra;
    return out;
}

void CartTicket::clear()
{
    m_cart.clear();
}

void CartTicket::setSelectedRegister(const QString &registerUid)
{
    m_cart.setSelectedRegister(registerUid);
}

void CartTicket::setCustomer(const Customer &customer)
{
    m_cart.setCustomer(customer);
}

void CartTicket::addItem(const LineaTicket &line)
{
    CartProvider::AddItemOptions options;
    options.quantityToAdd = line.cantidad;
    options.deposit = line.deposito;
    m_cart.addItem(line.producto, line.presentacion, line.precio, options);
}

void CartTicket::setRental(const QString &uid, const QString &folio)
{
    m_cart.setRental(uid, folio);
}

void llenarTicket(Ticket &ticket, const QString &registerUid,
                  const std::optional<Customer> &cliente, const std::vector<LineaTicket> &lineas,
                  const QString &rentaUid, const QString &folio)
{
    ticket.clear();
    ticket.setSelectedRegister(registerUid);
    if (cliente)
        ticket.setCustomer(*cliente);
    for (const LineaTicket &line : lineas)
        ticket.addItem(line);
    ticket.setRental(rentaUid, folio);
}

} // namespace rentaltill
