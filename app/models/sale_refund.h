#pragma once

#include <utility>
#include <vector>

#include <QString>

#include "app/models/sale_return.h"

struct Sale;

// The money a cancellation or a return of a sale gives back, and how: split over the ways the
// sale was paid, in proportion. What a credit sale still owed was never paid: its share comes
// off the debt, never out of the drawer; the cash part leaves the drawer of a turn that is open
// when the refund is made.
namespace SaleRefund {

// Payment key to amount, in the order the sale names them.
using Parts = std::vector<std::pair<QString, double>>;

inline const QString kCash = QStringLiteral("efectivo");
// The share that comes off a credit sale's debt.
inline const QString kCredit = QStringLiteral("credito");
// The part of the credit share that the customer had paid on account already: owed no more, it
// comes off no debt and is the customer's money.
inline const QString kPaidOnAccount = QStringLiteral("abonado");

// What the shop kept of the sale by payment key: its parts (the cash one net of the change), or
// for a sale without parts its method for the total (a credit sale: for what was received).
Parts paidBy(const Sale &sale);
// A refund of `amount` split over paidBy() by each part's share of the sale's total, and on a
// credit sale the share of what was owed on it (kCredit).
Parts partsOf(const Sale &sale, double amount);
// `parts` with the credit share taken off the debt only up to `owed`, what the sale still owes;
// the rest moves to kPaidOnAccount.
Parts settled(Parts parts, double owed);
// What the returns of `returned` took off the credit sale's debt.
double creditReturned(const Sale &sale, const ProductAmounts &returned);
double cashOf(const Parts &parts);
// What a cancellation gives back: the total less what the returns already made refunded.
double cancellationAmount(const Sale &sale, const ProductAmounts &returned);

} // namespace SaleRefund
