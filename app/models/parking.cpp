/*
 * Reads parking tickets and exit checkouts from server JSON. The two records differ in strictness:
 * a ticket fills gaps with defaults, while a checkout throws JsonTypeError when its ticket, its
 * list of lines or a line's quantity is missing. ParkingCheckout::fromJson drives the rest,
 * reading the ticket first and then each line.
 */
#include "app/models/parking.h"

#include <array>

#include "app/models/server_only_json.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;
using serveronly::_decimal;
using serveronly::_fecha;
using serveronly::_texto;
using serveronly::at;

namespace {

// Kept in the order of ParkingTicketStatus, because both conversions use the position as the
// enumerator's value: "por_cobrar" at 1 is porCobrar.
const std::array<QString, 3> &apiTexts()
{
    static const std::array<QString, 3> texts = {u"activo"_s, u"por_cobrar"_s, u"completado"_s};
    return texts;
}

[[noreturn]] void throwMissing(const char *key, const char *expected)
{
    // For "cantidad" and "num" the message reads: type 'Null' is not a subtype of type 'num' (key
    // "cantidad").
    throw JsonTypeError(std::string("type 'Null' is not a subtype of type '") + expected +
                        "' (key \"" + key + "\")");
}

} // namespace

QString api(const ParkingTicketStatus status)
{
    return apiTexts()[static_cast<size_t>(status)];
}

ParkingTicketStatus parkingTicketStatusFromApi(const QString &text)
{
    const auto &texts = apiTexts();
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i] == text)
            return static_cast<ParkingTicketStatus>(i);
    }
    return ParkingTicketStatus::activo;
}

ParkingTicket ParkingTicket::fromJson(const Json &json)
{
    ParkingTicket t;
    t.uid = idText(_texto(at(json, "uid")), "uid");
    // Shown only, never sent back: bounded, or a huge one freezes the ticket lists.
    t.placa = shownText(_texto(at(json, "placa")));
    t.tarifaNombre = shownText(_texto(at(json, "tarifa_nombre")));
    t.tarifaPrecio = _decimal(at(json, "tarifa_precio")).value_or(0.0);
    t.notas = shownText(_texto(at(json, "notas")));
    t.estado = parkingTicketStatusFromApi(_texto(at(json, "estado")));
    // Without a usable entry time the ticket counts as entered now, so reading the same JSON twice
    // can give different times.
    t.entradaEn = _fecha(at(json, "entrada_en")).value_or(DateTime::now());
    t.cobroPreparadoEn = _fecha(at(json, "cobro_preparado_en"));
    t.salidaEn = _fecha(at(json, "salida_en"));
    // Stays null when no amount is given, so an unknown estimate differs from 0; a missing
    // "tarifa_precio" above becomes 0.
    t.totalEstimado = _decimal(at(json, "total_estimado"));
    t.ventaUid = idText(_texto(at(json, "venta_uid")), "venta_uid");
    return t;
}

ParkingLinea ParkingLinea::fromJson(const Json &json)
{
    ParkingLinea line;
    line.productUid = _texto(at(json, "producto_uid"));
    // A missing quantity is an error instead of a default, since a line with a made-up quantity
    // would charge a wrong amount.
    const std::optional<qint64> quantity = serveronly::truncatedInteger(json, "cantidad");
    if (!quantity)
        throwMissing("cantidad", "num");
    line.quantity = *quantity;
    return line;
}

ParkingCheckout ParkingCheckout::fromJson(const Json &json)
{
    // The ticket must be readable even though only the lines are kept.
    const Json *ticket = json::map(json, {"ticket"});
    if (!ticket)
        throwMissing("ticket", "Map<String, dynamic>");
    (void)ParkingTicket::fromJson(*ticket);

    const Json *lineas = json::list(json, {"lineas"});
    if (!lineas)
        throwMissing("lineas", "List<dynamic>");
    ParkingCheckout checkout;
    // May stay null, and is not compared with the lines here; that check is left to the caller.
    checkout.total = _decimal(at(json, "total"));
    checkout.lines.reserve(lineas->size());
    for (const Json &element : *lineas) {
        // One bad element rejects the whole checkout. Skipping it would leave lines that no longer
        // add up to the total.
        if (!element.is_object())
            throw JsonTypeError("type '" + std::string(element.type_name()) +
                                "' is not a subtype of type 'Map<String, dynamic>'");
        checkout.lines.push_back(ParkingLinea::fromJson(element));
    }
    return checkout;
}
