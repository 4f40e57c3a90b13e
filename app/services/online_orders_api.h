#pragma once

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/models/cart_item.h"
#include "app/services/online_order_records.h"
#include "platform/core/json.h"

class ApiService;

// The online store's orders that wait to be charged at the till, and moving one of them to a
// register as a ticket. Holds the shared API client and nothing else. Failures are ApiException
// (request) or JsonTypeError (an answer of the wrong shape).
class OnlineOrdersApi final
{
public:
    static inline const QString kPorCobrarPath = QStringLiteral("/api/tienda/pedidos/por-cobrar/");
    static inline const QString kPedidosPath = QStringLiteral("/api/tienda/pedidos/");

    explicit OnlineOrdersApi(ApiService &api) : m_api(api) {}

    QCoro::Task<std::vector<PedidoPorCobrar>>
    porCobrar(std::optional<QString> sucursalUid = std::nullopt);
    // Sends {"caja_uid": register} or {} without a register.
    QCoro::Task<TicketPedido> aCaja(QString pedidoUid, std::optional<QString> cajaUid);

    // One order line as a ticket line; JsonTypeError on a value of the wrong kind.
    static CartItem cartItemDeServidor(const Json &linea);

private:
    ApiService &m_api;
};
