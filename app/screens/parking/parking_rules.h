#pragma once

#include <functional>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include <QString>

#include "app/models/cash_register.h"
#include "app/models/parking.h"
#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "platform/core/date_time.h"

class CashProvider;
class ProductProvider;

// What the parking screens compute on the device: tariffs from the catalogue, the time a car
// has been inside, the register an exit is charged on, the sale lines of a prepared exit and
// the statistics' figures.
namespace parking {

inline const QString kSinTarifa =
    QStringLiteral("No se encontró la tarifa del estacionamiento en productos.");
inline const QString kNoCuadra =
    QStringLiteral("El cobro que preparó el servidor no cuadra con las tarifas del catálogo. "
                   "Sincroniza e intenta de nuevo.");

// The catalogue as these rules read it.
struct Catalogo
{
    // Every product, in catalogue order (the one walk over the whole catalogue).
    std::function<void(const std::function<void(const Product &)> &)> forEach;
    std::function<const Product *(const QString &uid)> producto;
    std::function<std::optional<ProductPresentation>(const QString &productUid)> predeterminada;

    static Catalogo of(const ProductProvider &products);
};

// The tariffs offered at an entry: the active "estacionamiento-" products but 002 and 004; when
// there are none, the active products of the categories "Tarifas" and "Pensiones".
std::vector<Product> tarifasDeEntrada(const Catalogo &catalogo);
// The tariffs the statistics list: every active "estacionamiento-" product.
std::vector<Product> tarifasDeEstadisticas(const Catalogo &catalogo);
// The default presentation's price; 0 without a presentation or a price.
double precioDeTarifa(const Catalogo &catalogo, const QString &productUid);

// The search over plate, tariff name and notes, trimmed and in any case.
bool coincide(const ParkingTicket &ticket, const QString &busqueda);

// "N min" below an hour (1 to 59), else "H h MM min". A device clock behind the server's never
// makes the time negative: it reads as just entered.
QString duracion(const DateTime &entrada, const DateTime &ahora);

// The first active register of the branch (by name) with an open cash cut.
std::optional<CashRegister> cajaParaCobrar(const CashProvider &cash, const QString &branchUid);

// One line of the sale ticket as the exit is charged.
struct LineaSalida
{
    qint64 cantidad = 0;
    ProductPresentation presentacion;
    Product producto;
    double precio = 0;
};

// The exit's lines priced from the catalogue, in order. Refused with the sentence to show when a
// product or its presentation is missing, a presentation has no price, or the lines do not add
// up to the server's total to the cent.
std::variant<std::vector<LineaSalida>, QString> lineasDeSalida(const ParkingCheckout &checkout,
                                                               const Catalogo &catalogo);

// The statistics of the last 30 days.
struct Cifras
{
    int dentro = 0;
    int pendientes = 0;
    int cerradas = 0;
    double estimadoAbierto = 0;
    std::vector<ParkingTicket> ultimasSalidas; // the first 10 closed, in the server's order
};
Cifras cifras(const std::vector<ParkingTicket> &tickets);
// The amount a ticket shows: its estimated total, else its base price.
double importe(const ParkingTicket &ticket);

} // namespace parking
