#pragma once

#include <functional>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include <QString>

#include "app/models/customer.h"
#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/models/rental.h"

class CartProvider;
class ProductProvider;

// Charging a rental at the till: the server's charge lines resolved against the device's
// catalogue and put on the sale screen's open ticket at the server's prices.
namespace rentaltill {

inline const QString kFaltanProductos =
    QStringLiteral("Faltan productos de renta en el catálogo. Sincroniza e intenta de nuevo.");
inline const QString kNoCuadra =
    QStringLiteral("El cobro que preparó el servidor no cuadra con su total. Revisa el contrato e "
                   "intenta de nuevo.");

// The catalogue lookups the resolution needs.
struct Catalogo
{
    std::function<const Product *(const QString &uid)> producto;
    std::function<std::optional<ProductPresentation>(const QString &uid)> presentacion;
    std::function<std::span<const ProductPresentation>(const QString &productUid)> presentacionesDe;

    static Catalogo of(const ProductProvider &products);
};

struct LineaResuelta
{
    RentalChargeLine linea;
    ProductPresentation presentacion;
    Product producto;
    // The contract's deposit: money held until the goods come back, not sold.
    bool deposito = false;
};

// Each charge line with its presentation (by uid, else the product's default or first one) and
// product, in order; none as soon as one line has either missing.
std::optional<std::vector<LineaResuelta>> _resolverCobro(const RentalCharge &charge,
                                                         const Catalogo &catalogo);

// One line of the ticket as it is added.
struct LineaTicket
{
    Product producto; // named after the charge line
    ProductPresentation presentacion;
    double precio = 0;
    double cantidad = 0;
    bool deposito = false;
};

// The ticket lines: one per charge line, in order, each with its own concept, quantity and
// price (a late return and a shortage are two lines even when both sell as the same charge
// product). The lines must add up to the server's total to the cent when it gave one; otherwise
// the refusal is answered and nothing may be charged.
std::variant<std::vector<LineaTicket>, QString>
lineasDeTicket(const std::vector<LineaResuelta> &resueltas, const std::optional<double> &total);

// The open ticket as the charge fills it.
class Ticket
{
public:
    virtual ~Ticket() = default;
    virtual void clear() = 0;
    virtual void setSelectedRegister(const QString &registerUid) = 0;
    virtual void setCustomer(const Customer &customer) = 0;
    virtual void addItem(const LineaTicket &line) = 0;
    virtual void setRental(const QString &uid, const QString &folio) = 0;
};

// The sale screen's open ticket.
class CartTicket final : public Ticket
{
public:
    explicit CartTicket(CartProvider &cart) : m_cart(cart) {}
    void clear() override;
    void setSelectedRegister(const QString &registerUid) override;
    void setCustomer(const Customer &customer) override;
    void addItem(const LineaTicket &line) override;
    void setRental(const QString &uid, const QString &folio) override;

private:
    CartProvider &m_cart;
};

// Empties the ticket, sets its register, its customer when there is one, adds each line as a
// line of its own at its price with no tax, and links it to the contract; in that order.
void llenarTicket(Ticket &ticket, const QString &registerUid,
                  const std::optional<Customer> &cliente, const std::vector<LineaTicket> &lineas,
                  const QString &rentaUid, const QString &folio);

} // namespace rentaltill
