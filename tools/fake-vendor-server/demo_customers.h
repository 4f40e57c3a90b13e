#pragma once

#include <QString>

#include "platform/core/json.h"

class FakeVendorServer;

// The vendor server's side of the customer accounts in the demo. Kept in the record store:
// - POST "/api/clientes/<uid>/monedero/" takes a wallet recharge ("recargas_monedero", by the
//   recharge's uid, so a repeated uid answers the first result and charges nothing more) and
//   answers the wallet balance after it;
// - the wallet balance of each customer ("monederos") rides on the customer's record as
//   "saldo_monedero", put back after a device pushes the customer (its form has no wallet);
// - a pushed sale raises its customer's purchases and, on credit, the debt, and takes what the
//   wallet paid; a pushed payment on account lowers the debt. A sale or payment dated before
//   the customer's own last push ("clientes_recibidos") is already in the debt it carried;
// - a sale cancelled after it was taken gives back, once ("creditos_cancelados"), what its
//   returns had not: what it still owed comes off the debt, what the wallet paid goes back;
// - a return gives back each way of payment its share: the wallet's to the wallet, the
//   credit's off the debt; its cancellation takes them back;
// - when each customer came to the server ("clientes_alta"): the first push of one created on a
//   device; the reports' new customers are the ones that came in the period.
namespace DemoCustomers {

inline constexpr const char *kCustomersPrefix = "/api/clientes/";
inline const QString kSince = QStringLiteral("clientes_alta");

// `seed`: a dozen customers of the demo shop across the tiers, one inactive, and a wallet for
// Doña Lupita.
void install(FakeVendorServer &server, bool seed);

// Money given back to the customer's wallet (a layaway cancelled to it).
void addToWallet(FakeVendorServer &server, const QString &customerUid, double amount);
// What a return does to its customer's account (`sign` 1), or its cancellation (-1).
void returnMoved(FakeVendorServer &server, const Json &saleReturn, double sign);

} // namespace DemoCustomers
