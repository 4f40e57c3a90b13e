#pragma once

#include <QCoro/QCoroTask>

class CartProvider;
class QWidget;

// Asks before the ticket's lines are thrown away ("Vaciar venta"). True when confirmed.
QCoro::Task<bool> confirmEmptyTicket(QWidget *context);
// Asks before another ticket (a held one, an online order, a quote) takes the place of one that
// has lines; true at once when the ticket has none. `message` names what comes in its place.
QCoro::Task<bool> confirmReplaceTicket(QWidget *context, const CartProvider &cart,
                                       QString message = {});
