#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "app/models/cart_item.h"
#include "platform/core/date_time.h"
#include "platform/core/json.h"

// The "folio" of an order object: a required number, its fraction dropped.
qint64 onlineOrderFolio(const Json &object);

// An order of the online store that waits to be charged at the till.
struct PedidoPorCobrar
{
    QString uid{};
    qint64 folio = 0;
    QString estado{};
    QString clienteNombre{};
    double total = 0;
    QString entrega{};
    QString pago{};
    DateTime creadoEn{}; // local; the reading time when the server gave none

    // JsonTypeError on a missing "uid" or "folio" or a value of the wrong kind.
    static PedidoPorCobrar fromJson(const Json &json);
};

// An online order moved to a register, ready to become the open ticket.
struct TicketPedido
{
    QString uid{};
    qint64 folio = 0;
    QString clienteNombre{};
    std::optional<QString> clienteUid{};
    std::optional<QString> sucursalUid{};
    std::vector<CartItem> items{};
};
