#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/models/customer.h"
#include "app/models/rental.h"
#include "platform/core/date_time.h"

// The small rules the rental contract screen, its return form, its line editor and its pickers
// share: number readings, texts, ids and the pickers' matching.
namespace rentalform {

// The text trimmed, every "," read as ".", as a decimal number; 0 when it does not read
// ("1,5" is 1.5, "1.234,5" is 0).
double _parse(const QString &text);
// Whole numbers without decimals, any other with three ("2", "1.500").
QString _numero(double value);
// "1 día", "3 días".
QString _diasTexto(qint64 days);
// A random UUID version 4 from the secure source, lower-case, grouped 8-4-4-4-12.
QString _nuevoUid();
// The line with another quantity and, when given, another name and price per unit.
RentalLine _copiar(const RentalLine &line, double cantidad,
                   const std::optional<QString> &nombre = std::nullopt,
                   const std::optional<double> &precio = std::nullopt);

// The trimmed text as a whole number; none when it is not one.
std::optional<qint64> enteroDe(const QString &text);
// The next whole local hour after `now` (23:40 gives 00:00 of the next day).
DateTime siguienteHora(const DateTime &now);

// The line editor's checks: an error text or none.
std::optional<QString> _validarMonto(const QString &text);
std::optional<QString> _validarPositivo(const QString &text);
std::optional<QString> _validarConcepto(const QString &text);

// The customer picker: those whose name contains the trimmed query, both without case or
// accents, or whose phone contains it, in list order, at most `limite`. `nombres` are the names
// already folded (normalizar), one per customer; without them each name is folded here.
std::vector<Customer> clientesQueCoinciden(const std::vector<Customer> &clientes,
                                           const QString &busqueda, int limite = 50,
                                           const std::vector<QString> *nombres = nullptr);

// The article picker: the distinct non-empty categories in ascending order, and the items (by
// index, in server order) of the chosen category whose name holds the query, both without case
// or accents.
QStringList categoriasDe(const std::vector<AvailabilityItem> &items);
std::vector<int> articulosVisibles(const std::vector<AvailabilityItem> &items,
                                   const QString &busqueda,
                                   const std::optional<QString> &categoria);
// Units of the item in the contract's uncharged article lines.
double enRenta(const AvailabilityItem &item, const std::vector<RentalLine> &lineas);
// Units still free for the picker: available minus those in the contract, floored at 0, whole.
double libres(const AvailabilityItem &item, double unidadesEnRenta);

} // namespace rentalform
