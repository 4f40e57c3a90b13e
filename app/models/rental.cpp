/*
 * Reads rental contracts, counts, charges and availability from the server's JSON, and writes a
 * contract line in the form sent back. Rental::fromJson() reads the contract and its lines,
 * gathers the lines' flags into its own and then checks that the sums stay finite. Those flags
 * tell whether amounts, texts and dates came through intact, so they must be looked at before a
 * contract is saved. RentalCharge::fromJson() reads the contract the same way to learn which
 * products are deposits. Day counting and folio making stand apart from the reading.
 */
#include "app/models/rental.h"

#include <array>
#include <cmath>

#include <QRandomGenerator>

#include "app/models/record_json.h"
#include "app/models/server_only_json.h"
#include "platform/core/finite_total.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;
using serveronly::_decimal;
using serveronly::_fecha;
using serveronly::_texto;
using serveronly::at;

namespace {

struct RentalStatusText
{
    QString api;
    QString label;
};

// Rows must follow the order of RentalStatus, because api() and label() index by the enum value
// and rentalStatusFromApi() turns a row number back into a status. A status added at the end of
// the enum without a row here would index past the array.
const std::array<RentalStatusText, 4> &rentalStatusTexts()
{
    static const std::array<RentalStatusText, 4> texts = {{
        {u"reservada"_s, u"Reservada"_s},
        {u"entregada"_s, u"Entregada"_s},
        {u"devuelta"_s, u"Devuelta"_s},
        {u"cancelada"_s, u"Cancelada"_s},
    }};
    return texts;
}

// Reads a bad figure as 0 without leaving a mark, unlike amountOrZero(); used for charge lines and
// availability.
double decimalOrZero(const Json &json, const std::string_view key)
{
    return _decimal(at(json, key)).value_or(0.0);
}

// An amount: 0 when missing or null. A present value that does not read ("1,500.00",
// "10 pzas") reads 0 too but clears `readable`: that 0 must never be saved over the server's
// value.
double amountOrZero(const Json &json, const std::string_view key, bool &readable)
{
    const Json &value = at(json, key);
    const std::optional<double> number = _decimal(value);
    if (!number && !value.is_null())
        readable = false;
    return number.value_or(0.0);
}

// A text the screens show and a save sends back: bounded, and a cut one clears `whole`.
QString sentBackText(const Json &json, const std::string_view key, bool &whole)
{
    QString text = _texto(at(json, key));
    if (text.size() > kShownTextLimit)
        whole = false;
    return shownText(std::move(text));
}

// An identifier: kept whole, refused when longer than any is.
QString idAt(const Json &json, const std::string_view key)
{
    return idText(_texto(at(json, key)), key);
}

// The figures the screens make of a contract (a line's amount over the days charged, its
// replacement cost, the sums of units and amounts, what is pending) must all be finite, though
// each value read is.
void requireFiniteFigures(const Rental &r)
{
    FiniteTotal units;
    FiniteTotal amounts;
    FiniteTotal costs;
    const double days = static_cast<double>(r.dias);
    for (const RentalLine &line : r.detalles) {
        units.add(line.cantidad);
        units.add(line.cantidadDevuelta.value_or(0));
        const std::optional<double> perDay = finiteProduct(line.cantidad, line.precioUnitario);
        // A product too large for a double goes in as INFINITY, so that the total fails instead of
        // leaving the line out: 1e200 units at 1e200 each pass the limit of about 1.8e308, though
        // both values are finite.
        amounts.addProduct(perDay.value_or(INFINITY), days);
        amounts.add(line.importe);
        costs.addProduct(line.cantidad, line.costoReposicion);
    }
    amounts.add(r.deposito);
    amounts.add(r.total);
    amounts.add(-r.cobrado);
    amounts.add(r.pendiente);
    requireFinite(units);
    requireFinite(amounts);
    requireFinite(costs);
}

// Only the JSON true is true: "true" or 1 are not.
bool isTrue(const Json &json, const std::string_view key)
{
    const Json &value = at(json, key);
    return value.is_boolean() && value.get<bool>();
}

// Each element must be a JSON object.
template <class T> std::vector<T> readObjects(const Json *list)
{
    std::vector<T> out;
    // A missing list counts as an empty one, but a single element of another kind fails the whole
    // read, so no line is dropped silently.
    if (!list)
        return out;
    out.reserve(list->size());
    for (const Json &element : *list) {
        if (!element.is_object())
            throw JsonTypeError("type '" + std::string(element.type_name()) +
                                "' is not a subtype of type 'Map<String, dynamic>'");
        out.push_back(T::fromJson(element));
    }
    return out;
}

} // namespace

QString api(const RentalStatus status)
{
    return rentalStatusTexts()[static_cast<size_t>(status)].api;
}

QString label(const RentalStatus status)
{
    return rentalStatusTexts()[static_cast<size_t>(status)].label;
}

// Compares with the table's server words, case included: "devuelta" is found in row 2, while
// "Devuelta" or an unknown word falls through to reservada.
RentalStatus rentalStatusFromApi(const QString &text)
{
    const auto &texts = rentalStatusTexts();
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].api == text)
            return static_cast<RentalStatus>(i);
    }
    return RentalStatus::reservada;
}

RentalLine RentalLine::fromJson(const Json &json)
{
    RentalLine line;
    line.uid = idAt(json, "uid");
    line.tipo = _texto(at(json, "tipo"));
    line.productoUid = idAt(json, "producto_uid");
    line.presentacionUid = idAt(json, "presentacion_uid");
    line.nombre = sentBackText(json, "nombre", line.textosCompletos);
    line.cantidad = amountOrZero(json, "cantidad", line.importesLegibles);
    line.precioUnitario = amountOrZero(json, "precio_unitario", line.importesLegibles);
    line.importe = amountOrZero(json, "importe", line.importesLegibles);
    // Kept optional so that null stays distinct from 0 returned; amountOrZero() would lose that,
    // so its test is repeated here. Null gives no value and leaves the flag alone, while "10 pzas"
    // gives no value and clears it.
    line.cantidadDevuelta = _decimal(at(json, "cantidad_devuelta"));
    if (!line.cantidadDevuelta && !at(json, "cantidad_devuelta").is_null())
        line.importesLegibles = false;
    line.cobrado = isTrue(json, "cobrado");
    line.ventaUid = idAt(json, "venta_uid");
    line.costoReposicion = amountOrZero(json, "costo_reposicion", line.importesLegibles);
    return line;
}

// Leaves out importe, the returned count, the charge data and the replacement cost. Figures go as
// text with fixed decimals: a cantidad of 1.5 is sent as "1.500" and a precio_unitario of 20 as
// "20.00".
Json RentalLine::toInputJson() const
{
    // For the product and presentation ids, where empty means none; the line's own uid is sent as
    // it is, even when empty.
    const auto uidOrNull = [](const QString &value) {
        return value.isEmpty() ? Json(nullptr) : json::fromQString(value);
    };
    Json out = Json::object();
    out["uid"] = json::fromQString(uid);
    out["tipo"] = json::fromQString(tipo);
    out["producto_uid"] = uidOrNull(productoUid);
    out["presentacion_uid"] = uidOrNull(presentacionUid);
    out["nombre"] = json::fromQString(nombre);
    out["cantidad"] = json::fromQString(recordjson::fixed3(cantidad));
    out["precio_unitario"] = json::fromQString(recordjson::money(precioUnitario));
    return out;
}

Rental Rental::fromJson(const Json &json)
{
    Rental r;
    r.uid = idAt(json, "uid");
    r.folio = sentBackText(json, "folio", r.textosCompletos);
    r.clienteUid = idText(json::text(json, {"cliente_uid"}), "cliente_uid");
    r.clienteNombre = sentBackText(json, "cliente_nombre", r.textosCompletos);
    r.clienteTelefono = sentBackText(json, "cliente_telefono", r.textosCompletos);
    r.estado = rentalStatusFromApi(_texto(at(json, "estado")));
    // Held as optionals until fechasLegibles is set: once the current time has been filled in,
    // r.inicio and r.fin no longer show whether the server's dates were read.
    const std::optional<DateTime> inicio = _fecha(at(json, "inicio"));
    const std::optional<DateTime> fin = _fecha(at(json, "fin"));
    r.inicio = inicio.value_or(DateTime::now());
    r.fin = fin.value_or(DateTime::now());
    r.fechasLegibles = inicio.has_value() && fin.has_value();
    r.dias = serveronly::truncatedInteger(json, "dias").value_or(1);
    r.deposito = amountOrZero(json, "deposito", r.importesLegibles);
    r.direccionEntrega = sentBackText(json, "direccion_entrega", r.textosCompletos);
    r.notas = sentBackText(json, "notas", r.textosCompletos);
    r.entregadaEn = _fecha(at(json, "entregada_en"));
    r.devueltaEn = _fecha(at(json, "devuelta_en"));
    r.depositoDevueltoEn = _fecha(at(json, "deposito_devuelto_en"));
    r.detalles = readObjects<RentalLine>(json::list(json, {"detalles"}));
    r.total = amountOrZero(json, "total", r.importesLegibles);
    r.cobrado = amountOrZero(json, "cobrado", r.importesLegibles);
    r.pendiente = amountOrZero(json, "pendiente", r.importesLegibles);
    r.atrasada = isTrue(json, "atrasada");
    r.diasRetraso = serveronly::truncatedInteger(json, "dias_retraso").value_or(0);
    // Each line marks only itself, so one unreadable amount or cut text in a line has to mark the
    // whole contract here.
    for (const RentalLine &line : r.detalles) {
        r.importesLegibles = r.importesLegibles && line.importesLegibles;
        r.textosCompletos = r.textosCompletos && line.textosCompletos;
    }
    // Comes last, since it needs dias, the lines and the totals filled in.
    requireFiniteFigures(r);
    return r;
}

// A null body gives the default counts; in an object, a count that is missing reads as 0.
RentalCounts RentalCounts::fromJson(const Json &json)
{
    RentalCounts c;
    if (json.is_null())
        return c;
    c.hoySalen = serveronly::truncatedInteger(json, "hoy_salen").value_or(0);
    c.hoyRegresan = serveronly::truncatedInteger(json, "hoy_regresan").value_or(0);
    c.enCurso = serveronly::truncatedInteger(json, "en_curso").value_or(0);
    c.atrasadas = serveronly::truncatedInteger(json, "atrasadas").value_or(0);
    c.reservadas = serveronly::truncatedInteger(json, "reservadas").value_or(0);
    return c;
}

RentalChargeLine RentalChargeLine::fromJson(const Json &json)
{
    RentalChargeLine line;
    line.presentationUid = idAt(json, "presentacion_uid");
    line.productUid = idAt(json, "producto_uid");
    line.name = shownText(_texto(at(json, "nombre")));
    line.quantity = decimalOrZero(json, "cantidad");
    line.unitPrice = decimalOrZero(json, "precio_unitario");
    return line;
}

RentalCharge RentalCharge::fromJson(const Json &json)
{
    // The rental must be readable even though only the lines are kept.
    const Json *renta = json::map(json, {"renta"});
    if (!renta)
        throw JsonTypeError("type 'Null' is not a subtype of type 'Map<String, dynamic>' "
                            "(key \"renta\")");
    // A contract that Rental::fromJson() refuses, for instance over its sums, fails the charge
    // too.
    const Rental rental = Rental::fromJson(*renta);
    RentalCharge charge;
    charge.lines = readObjects<RentalChargeLine>(json::list(json, {"lineas"}));
    // The contract names its deposit line's product: that charge line is money held, not sold.
    for (const RentalLine &line : rental.detalles) {
        // Each product is kept once, so two deposit lines of the same product give a single entry.
        // A deposit line without a product id has nothing to match a charge line by and is
        // skipped.
        if (line.tipo == u"deposito" && !line.productoUid.isEmpty() &&
            !charge.depositProducts.contains(line.productoUid))
            charge.depositProducts.append(line.productoUid);
    }
    charge.total = _decimal(at(json, "total"));
    // The till multiplies and adds these up.
    FiniteTotal sum;
    for (const RentalChargeLine &line : charge.lines)
        sum.addProduct(line.quantity, line.unitPrice);
    requireFinite(sum);
    return charge;
}

AvailabilityItem AvailabilityItem::fromJson(const Json &json)
{
    AvailabilityItem item;
    item.productUid = idAt(json, "producto_uid");
    item.presentationUid = idAt(json, "presentacion_uid");
    item.name = shownText(_texto(at(json, "nombre")));
    item.category = shownText(_texto(at(json, "categoria")));
    (void)json::text(json, {"imagen"}); // must be a text or null; not kept
    item.price = decimalOrZero(json, "precio");
    item.stock = decimalOrZero(json, "existencia");
    item.available = decimalOrZero(json, "disponible");
    return item;
}

// Any part of a day counts as a whole one, and the least is 1. So 1440 minutes give 1 day and 1441
// give 2, but 1440 minutes and 59 seconds still give 1, as the seconds are dropped first. An end
// before the start also gives 1.
qint64 rentalDays(const DateTime &start, const DateTime &end)
{
    // Whole minutes, the remainder dropped toward zero.
    const qint64 minutes = end.differenceInMicroseconds(start) / 60'000'000;
    // Made a double before dividing; whole-number division would drop the fraction that ceil()
    // needs.
    const auto days = static_cast<qint64>(std::ceil(static_cast<double>(minutes) / 60 / 24));
    return days < 1 ? 1 : days;
}

// Joins "REN-", two digits each for year, month and day, a dash and four drawn characters: year
// 2031, month 3, day 5 starts with "REN-310305-". The alphabet has no I, O, 0 or 1, which are
// easily confused. Its 32 characters allow 1,048,576 endings for one day.
QString newRentalFolio()
{
    static const QString alphabet = u"ABCDEFGHJKLMNPQRSTUVWXYZ23456789"_s;
    const DateTime today = DateTime::now();
    QString folio = u"REN-%1%2%3-"_s.arg(today.year() % 100, 2, 10, QLatin1Char('0'))
                        .arg(today.month(), 2, 10, QLatin1Char('0'))
                        .arg(today.day(), 2, 10, QLatin1Char('0'));
    // Not a secret: a plain pseudo-random draw is enough to tell contracts of one day apart.
    QRandomGenerator *random = QRandomGenerator::global();
    // bounded() excludes its upper limit, so the index runs from 0 to 31 and stays inside the
    // alphabet.
    for (int i = 0; i < 4; ++i)
        folio += alphabet.at(static_cast<qsizetype>(random->bounded(int(alphabet.size()))));
    return folio;
}
