#pragma once

#include <QString>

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
// - a credit sale cancelled after it was taken gives back what it still owed, once
//   ("creditos_cancelados");
// - when each customer came to the server ("clientes_alta"): the first push of one created on a
//   device; the reports' new customers are the ones that came in the period.
namespace DemoCustomers {

inline constexpr const char *kCustomersPrefix = "/api/clientes/";
inline const QString kSince = QStringLiteral("clientes_alta");

// `seed`: a dozen customers of the demo shop across the tiers, one inactive, and a wallet for
// Doña Lupita.
void install(FakeVendorServer &server, bool seed);

} // namespace DemoCustomers
