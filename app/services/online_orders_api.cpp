/*
 * Calls the two order endpoints and turns their answers into records before returning. porCobrar()
 * builds one PedidoPorCobrar per element of "results"; aCaja() posts the move and then fills the
 * ticket from the answer, with cartItemDeServidor() for each line. A bad element throws, so no
 * partial list or ticket is returned.
 */
#include "app/services/online_orders_api.h"

#include "app/services/api_path.h"
#include "app/services/api_service.h"
#include "platform/core/shown_text.h"

namespace {

// The result refers into `answer` or to `empty`, so both must outlive it. The callers keep them as
// locals; an empty list made in here would be gone on return.
const Json &onlineOrdersObjectList(const Json &answer, const char *key, const Json &empty)
{
    if (!answer.is_object())
        throw JsonTypeError("the answer is not an object");
    const Json *list = json::list(answer, {key});
    return list ? *list : empty;
}

} // namespace

QCoro::Task<std::vector<PedidoPorCobrar>>
OnlineOrdersApi::porCobrar(std::optional<QString> sucursalUid)
{
    ApiService::QueryParams query;
    if (sucursalUid)
        query.append({QStringLiteral("sucursal_uid"), *sucursalUid});
    QCoro::Task<Json> request = m_api.get(kPorCobrarPath, query);
    const Json answer = co_await request;
    const Json empty = Json::array();
    std::vector<PedidoPorCobrar> pedidos;
    for (const Json &item : onlineOrdersObjectList(answer, "results", empty))
        pedidos.push_back(PedidoPorCobrar::fromJson(item));
    co_return pedidos;
}

QCoro::Task<TicketPedido> OnlineOrdersApi::aCaja(QString pedidoUid, std::optional<QString> cajaUid)
{
    Json body = Json::object();
    if (cajaUid)
        body["caja_uid"] = json::fromQString(*cajaUid);
    QCoro::Task<Json> request = m_api.post(
        kPedidosPath + apiPathSegment(pedidoUid) + QStringLiteral("/a-caja/"), std::move(body));
    // From here on a JsonTypeError means the answer could not be read, not that the request
    // failed: the server has already answered the move.
    const Json answer = co_await request;

    const Json empty = Json::array();
    // The lines and "sucursal_uid" are read from the answer itself, beside "pedido" and not inside
    // it.
    const Json &items = onlineOrdersObjectList(answer, "items", empty);
    const Json *pedido = json::map(answer, {"pedido"});
    if (!pedido)
        throw JsonTypeError("\"pedido\" is not an object");
    TicketPedido ticket;
    ticket.uid = idText(json::requiredText(*pedido, {"uid"}), "uid");
    ticket.folio = onlineOrderFolio(*pedido);
    ticket.clienteNombre = shownText(json::text(*pedido, {"cliente_nombre"}).value_or(QString()));
    ticket.clienteUid = idText(json::text(*pedido, {"cliente_uid"}), "cliente_uid");
    ticket.sucursalUid = idText(json::text(answer, {"sucursal_uid"}), "sucursal_uid");
    for (const Json &item : items) {
        if (!item.is_object())
            throw JsonTypeError("an order line is not an object");
        ticket.items.push_back(cartItemDeServidor(item));
    }
    co_return ticket;
}

CartItem OnlineOrdersApi::cartItemDeServidor(const Json &linea)
{
    CartItem item;
    item.productId = idText(json::text(linea, {"productId"}), "productId");
    // The line's "id" is that of the presentation; the product has its own key.
    item.presentationId = idText(json::text(linea, {"id"}), "id");
    item.productName = shownText(json::text(linea, {"name"}));
    const double price = json::real(linea, {"price"}).value_or(0.0);
    item.productPrice = price;
    item.productImage = json::text(linea, {"image"});
    const bool taxIncluded = json::boolean(linea, {"taxIncluded"}).value_or(true);
    const double taxRate = json::real(linea, {"taxRate"}).value_or(0.0);
    // An included tax adds nothing: price 50 at rate 16 gives 0 when included and 16 * 50 / 100 =
    // 8 when not. Without the flag the tax counts as included.
    item.taxAmount = taxIncluded ? 0.0 : taxRate * price / 100;
    item.isPromoGift = false;
    item.prescriptionRequired = json::boolean(linea, {"requiereReceta"}).value_or(false);
    // Only an absent quantity becomes 1; a 0 that was sent stays 0.
    item.quantity = json::real(linea, {"quantity"}).value_or(1.0);
    item.factorConversion = json::real(linea, {"factorConversion"}).value_or(1.0);
    item.unitSymbol = shownText(json::text(linea, {"unitSymbol"}));
    item.isBulk = json::boolean(linea, {"isBulk"}).value_or(false);
    item.lotAllocations.clear();
    return item;
}
