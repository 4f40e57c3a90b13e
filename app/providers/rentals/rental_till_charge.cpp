/*
 * Takes a rental charge to the open ticket in three steps: its lines are matched with the
 * catalogue, turned into priced ticket lines whose sum is checked, and written to the ticket. The
 * first two only build values and can refuse, so a refusal leaves the ticket as it was. The ticket
 * should be filled only after both succeed, since filling starts by emptying it.
 */
#include "app/providers/rentals/rental_till_charge.h"

#include <cmath>

#include "app/providers/cart_provider.h"
#include "app/providers/product_provider.h"

namespace rentaltill {

namespace {

// Rounds to whole cents so that binary fractions don't matter: 0.1 + 0.2 and 0.3 both give 30.
qint64 tillCents(const double amount)
{
    return std::llround(amount * 100);
}

} // namespace

Catalogo Catalogo::of(const ProductProvider &products)
{
    // The lookups keep this pointer, so the provider must outlive the catalogue made from it.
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
        // With the named presentation gone, the product's default one is taken, else its first; an
        // empty list leaves none and the whole charge is refused.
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
        // The presentation's own product wins over the one the line names, so the two always
        // belong together.
        const QString productUid =
            presentation->productUid.isEmpty() ? line.productUid : presentation->productUid;
        const Product *product = catalogo.producto(productUid);
        if (!product)
            return std::nullopt;
        // Either uid marks a deposit, because the product found may differ from the one the line
        // names. Product and presentation are copied, so the result doesn't lean on the
        // catalogue's pointer.
        out.push_back({line, *presentation, *product,
                       charge.depositProducts.contains(product->uid) ||
                           charge.depositProducts.contains(line.productUid)});
    }
    return out;
}

std::variant<std::vector<LineaTicket>, QString>
lineasDeTicket(const std::vector<LineaResuelta> &resueltas, const std::optional<double> &total)
{
    std::vector<LineaTicket> out;
    out.reserve(resueltas.size());
    double suma = 0;
    for (const LineaResuelta &r : resueltas) {
        LineaTicket line;
        line.producto = r.producto;
        // Renames only this line's copy of the product.
        line.producto.name = r.linea.name;
        line.presentacion = r.presentacion;
        line.deposito = r.deposito;
        line.precio = r.linea.unitPrice;
        line.cantidad = r.linea.quantity;
        suma += line.precio * line.cantidad;
        out.push_back(std::move(line));
    }
    // Lines of 2 x 150.50 and 1 x 99 add up to 400.00, so a total of 400.01 is refused. Without a
    // total there is nothing to compare and the lines pass.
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
    options.ownLine = true;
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
    // Must come first: earlier items would otherwise be charged with the rental, and clearing
    // later would drop the lines just added.
    ticket.clear();
    ticket.setSelectedRegister(registerUid);
    if (cliente)
        ticket.setCustomer(*cliente);
    for (const LineaTicket &line : lineas)
        ticket.addItem(line);
    ticket.setRental(rentaUid, folio);
}

} // namespace rentaltill
