/*
 * Reads an order object of the server strictly where the order is identified and leniently
 * elsewhere: absent texts become empty and an absent total becomes 0. onlineOrderFolio() stands
 * apart because the reading of a moved order needs it too.
 */
#include "app/services/online_order_records.h"

#include <cmath>

#include "platform/core/shown_text.h"

qint64 onlineOrderFolio(const Json &object)
{
    const Json *folio = json::firstPresent(object, {"folio"});
    if (!folio || !folio->is_number())
        throw JsonTypeError("\"folio\" is not a number");
    if (folio->is_number_integer())
        return folio->get<qint64>();
    const double value = std::trunc(folio->get<double>());
    // qint64 ends near 9.22e18 and converting a larger double is undefined, so the limit stays
    // below that; NaN and infinity are refused too. 12.9 arrives here as 12.
    if (!std::isfinite(value) || std::abs(value) > 9.0e18)
        throw JsonTypeError("\"folio\" is out of range");
    return static_cast<qint64>(value);
}

PedidoPorCobrar PedidoPorCobrar::fromJson(const Json &json)
{
    if (!json.is_object())
        throw JsonTypeError("the order is not an object");
    PedidoPorCobrar pedido;
    pedido.uid = idText(json::requiredText(json, {"uid"}), "uid");
    pedido.folio = onlineOrderFolio(json);
    pedido.estado = shownText(json::text(json, {"estado"}).value_or(QString()));
    pedido.clienteNombre = shownText(json::text(json, {"cliente_nombre"}).value_or(QString()));
    pedido.total = json::numberFromText(json::firstPresent(json, {"total"})).value_or(0.0);
    pedido.entrega = shownText(json::text(json, {"entrega"}).value_or(QString()));
    pedido.pago = shownText(json::text(json, {"pago"}).value_or(QString()));
    const Json *creado = json::firstPresent(json, {"creado_en"});
    const std::optional<DateTime> instante =
        creado ? DateTime::tryParse(json::textForm(*creado)) : std::nullopt;
    // A date that cannot be parsed is treated like an absent one.
    pedido.creadoEn = instante ? instante->toLocal() : DateTime::now();
    return pedido;
}
