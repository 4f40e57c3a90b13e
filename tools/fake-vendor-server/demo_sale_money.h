#pragma once

#include <utility>
#include <vector>

#include <QString>

#include "platform/core/json.h"

class FakeVendorServer;

// How the money of a sale came in, as the cash turns and the reports of the demo server count
// it. A sale says it three ways: split payments ("pagos", the cash part as handed over, the
// change apart), the credit terms ("credito", the down payment in "pagos" and the rest owed),
// or, for older records, one "metodo_pago" for the whole total.
namespace DemoSaleMoney {

// The business's key of a payment word: "cash" is "efectivo", "card" "tarjeta" and so on.
QString methodKey(const QString &word);
// The label of a key: the business's own name for it, else a built-in one.
QString methodLabel(const Json &settings, const QString &key);

// The sale's total per method key, in the order the sale names them: the cash that stayed in
// the drawer (change given back taken out), the other methods, and "credito" for what the
// customer still owes on a credit sale. The amounts add up to the total.
std::vector<std::pair<QString, double>> paidBy(const Json &sale);
// The cash of `paidBy`.
double cashOf(const Json &sale);
// A line of a rental's deposit: of the deposit product, or marked as one.
bool isDepositLine(const Json &line);
// What of the sale's total is a rental's deposit (its lines of the deposit product, or marked as
// one), tax included: money held until the goods come back, not sold.
double depositOf(const Json &sale);
// Which methods paid the deposit, from `paidBy`: the methods other than cash first, in the
// sale's order (a guarantee is left on a card or sent by transfer while the rent is paid in
// cash), then cash; never what is owed. Only the methods with a share, each once.
std::vector<std::pair<QString, double>> depositBy(const Json &sale);
// `paidBy` less `depositBy`: what each method paid of what was sold. Same order as `paidBy`.
std::vector<std::pair<QString, double>> soldBy(const Json &sale);

// What a return gives back per product, as the device works it out: the sale's total spread
// over its products by their gross on the ticket, the returned share of each product's sold
// base units. `bases` holds each line's base units, in line order. Same order as `items`.
std::vector<double> returnAmounts(const Json &sale, const std::vector<double> &bases,
                                  const std::vector<std::pair<QString, double>> &items);
// What the return `saleReturn` of `sale` gives back in all, with the sale's lines as the server
// took them.
double returnedOf(const FakeVendorServer &server, const Json &sale, const Json &saleReturn);
// `amount` given back of `sale` split as `paidBy`: each method its share of the total. The
// "credito" share is owed money forgiven, the "monedero" share goes back to the wallet.
std::vector<std::pair<QString, double>> refundBy(const Json &sale, double amount);

} // namespace DemoSaleMoney
