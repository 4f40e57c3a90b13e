/*
 * Reads typed text as numbers, writes quantities and ids as text, and narrows customers and
 * articles to a search. The functions keep no state between calls. _parse() underlies the amount
 * checks and turns text it cannot read into 0, while enteroDe() keeps that failure apart from 0.
 * Both pickers fold the query with normalizar() before comparing, and libres() takes the units
 * counted by enRenta() off an item's availability.
 */
#include "app/providers/rentals/rental_form_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include <QRandomGenerator>

#include "app/utils/normalizar.h"
#include "platform/core/double_text.h"
#include "platform/core/fixed_decimal.h"
#include "app/utils/normalizar.h"

using namespace Qt::StringLiterals;

namespace rentalform {

double _parse(const QString &text)
{
    QString normal = text.trimmed();
    normal.replace(u',', u'.');
    const std::optional<double> value = parseDouble(normal);
    // "Infinity" and "NaN" read as numbers but are no quantity or amount anyone typed.
    return value && std::isfinite(*value) ? *value : 0.0;
}

QString _numero(const double value)
{
    // The test is on the exact value, so 2.0004 still gets three decimals and shows as "2.000".
    return toStringAsFixed(value, value == std::trunc(value) ? 0 : 3);
}

QString _diasTexto(const qint64 days)
{
    return QString::number(days) + (days == 1 ? u" día"_s : u" días"_s);
}

QString _nuevoUid()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    std::array<quint8, 16> bytes{};
    // Each word is cut into four bytes, lowest first: byte 5 is bits 8 to 15 of words[1].
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<quint8>(words[i / 4] >> (8 * (i % 4)));
    // The high half of byte 6 becomes the version digit 4, and the top two bits of byte 8 become
    // binary 10, so the fourth group starts with 8, 9, a or b.
    bytes[6] = static_cast<quint8>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<quint8>((bytes[8] & 0x3F) | 0x80);
    QString out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += u'-';
        // Padding to two digits keeps the length at 36: byte 10 must give "0a", not "a".
        out += u"%1"_s.arg(bytes[i], 2, 16, QLatin1Char('0'));
    }
    return out;
}

RentalLine _copiar(const RentalLine &line, const double cantidad,
                   const std::optional<QString> &nombre, const std::optional<double> &precio)
{
    // Starting from a full copy keeps the uid, type and charged flag, so the result can replace
    // the line in its list.
    RentalLine out = line;
    out.cantidad = cantidad;
    if (nombre)
        out.nombre = *nombre;
    if (precio)
        out.precioUnitario = *precio;
    return out;
}

std::optional<qint64> enteroDe(const QString &text)
{
    return parseInteger(text.trimmed());
}

DateTime siguienteHora(const DateTime &now)
{
    const DateTime local = now.toLocal();
    // Hour 24 rolls into the next day, as the calendar's own fields do.
    return DateTime::local(local.year(), local.month(), local.day(), local.hour() + 1);
}

std::optional<QString> _validarMonto(const QString &text)
{
    // Empty text needs its own test because _parse() reads it as 0, which is a valid amount here.
    if (text.trimmed().isEmpty() || _parse(text) < 0)
        return u"Ingresa un monto válido."_s;
    return std::nullopt;
}

std::optional<QString> _validarPositivo(const QString &text)
{
    if (!(_parse(text) > 0))
        return u"Ingresa un número mayor a cero."_s;
    return std::nullopt;
}

std::optional<QString> _validarConcepto(const QString &text)
{
    if (text.trimmed().isEmpty())
        return u"Escribe el concepto."_s;
    return std::nullopt;
}

std::vector<Customer> clientesQueCoinciden(const std::vector<Customer> &clientes,
                                           const QString &busqueda, const int limite,
                                           const std::vector<QString> *nombres)
{
    const QString query = normalizar(busqueda.trimmed());
    // Names are paired with customers by index, so a list of another length is ignored and each
    // name is folded here instead. Only the length is compared: the caller must keep the order
    // equal.
    const bool plegados = nombres && nombres->size() == clientes.size();
    std::vector<Customer> out;
    for (std::size_t i = 0; i < clientes.size(); ++i) {
        if (static_cast<int>(out.size()) >= limite)
            break;
        const Customer &customer = clientes[i];
        // An empty query matches everyone, which gives the first `limite` customers.
        if (query.isEmpty() || customer.phone.contains(query) ||
            (plegados ? (*nombres)[i] : normalizar(customer.name)).contains(query))
            out.push_back(customer);
    }
    return out;
}

QStringList categoriasDe(const std::vector<AvailabilityItem> &items)
{
    std::set<QString> distinct;
    for (const AvailabilityItem &item : items) {
        if (!item.category.isEmpty())
            distinct.insert(item.category);
    }
    return QStringList(distinct.begin(), distinct.end());
}

std::vector<int> articulosVisibles(const std::vector<AvailabilityItem> &items,
                                   const QString &busqueda, const std::optional<QString> &categoria)
{
    const QString query = normalizar(busqueda.trimmed());
    std::vector<int> out;
    for (size_t i = 0; i < items.size(); ++i) {
        const AvailabilityItem &item = items[i];
        // No category lets every item through; a category must match exactly, without folding.
        if (categoria && item.category != *categoria)
            continue;
        if (!query.isEmpty() && !normalizar(item.name).contains(query))
            continue;
        out.push_back(static_cast<int>(i));
    }
    return out;
}

double enRenta(const AvailabilityItem &item, const std::vector<RentalLine> &lineas)
{
    double sum = 0;
    for (const RentalLine &line : lineas) {
        // sumarArticulo() looks for the line to grow with this same condition.
        if (line.tipo == u"articulo"_s && !line.cobrado &&
            line.presentacionUid == item.presentationUid)
            sum += line.cantidad;
    }
    return sum;
}

double libres(const AvailabilityItem &item, const double unidadesEnRenta)
{
    // Half units round down: 5 available with 2.5 in the contract leaves 2.
    return std::floor(std::max(0.0, item.available - unidadesEnRenta));
}

} // namespace rentalform
