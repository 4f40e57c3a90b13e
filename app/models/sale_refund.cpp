/*
 * Works out how much a refund returns and through which payment method, as lists of key and
 * amount. paidBy finds what was collected, partsOf scales it to the refund and adds the credit
 * share, and settled then limits that share to the debt still open. creditReturned and
 * cancellationAmount start from the per-product amounts of saleReturnAmounts.
 */
#include "app/models/sale_refund.h"

#include <algorithm>

#include "app/models/enums.h"
#include "app/models/sale.h"

using namespace Qt::StringLiterals;

namespace SaleRefund {

namespace {

// Merges repeated keys, so two card payments become one entry, at the place where the key first
// appeared.
void add(Parts &to, const QString &key, const double amount)
{
    for (auto &[known, sum] : to) {
        if (known == key) {
            sum += amount;
            return;
        }
    }
    to.emplace_back(key, amount);
}

QString keyOf(const PaymentMethod method)
{
    switch (method) {
    case PaymentMethod::cash:
        return kCash;
    case PaymentMethod::card:
        return u"tarjeta"_s;
    case PaymentMethod::transfer:
        return u"transferencia"_s;
    }
    return kCash;
}

} // namespace

Parts paidBy(const Sale &sale)
{
    Parts out;
    if (sale.splitPayments && !sale.splitPayments->empty()) {
        for (const PaymentRecord &part : *sale.splitPayments) {
            const double amount = part.amount.value_or(0);
            // Parts of zero or less are skipped, and a method that normalizes to no key counts as
            // cash.
            if (amount > 0)
                add(out, normalizePaymentKey(part.methodKey).value_or(kCash), amount);
        }
        return out;
    }
    // Capped at the total so that change handed back is not counted: 600 received on a credit sale
    // of 500 counts as 500.
    const double paid = sale.creditDetails ? std::min(sale.amountReceived, sale.total) : sale.total;
    if (paid > 0)
        add(out, keyOf(sale.paymentMethod), paid);
    return out;
}

// On a credit sale of 1000 with 400 paid in cash, a refund of 250 gives 100 in cash and 150 off
// the credit.
Parts partsOf(const Sale &sale, const double amount)
{
    Parts out;
    if (!(sale.total > 0) || !(amount > 0))
        return out;
    double paidInAll = 0;
    for (const auto &[key, paid] : paidBy(sale)) {
        out.emplace_back(key, paid * amount / sale.total);
        paidInAll += paid;
    }
    const double owed = sale.creditDetails ? sale.total - paidInAll : 0;
    if (owed > 0)
        out.emplace_back(kCredit, owed * amount / sale.total);
    return out;
}

// With a credit share of 150 and 100 owed, 100 stays as credit and 50 becomes paid on account. A
// negative debt counts as 0.
Parts settled(Parts parts, const double owed)
{
    double paidOnAccount = 0;
    for (auto &[key, amount] : parts) {
        if (key == kCredit && amount > owed) {
            paidOnAccount = amount - std::max(owed, 0.0);
            amount -= paidOnAccount;
        }
    }
    // Added after the loop, because growing the vector inside it would invalidate the references
    // being iterated.
    if (paidOnAccount > 0)
        add(parts, kPaidOnAccount, paidOnAccount);
    return parts;
}

// The returned amounts are summed first and split once, since the proportions depend only on the
// sale.
double creditReturned(const Sale &sale, const ProductAmounts &returned)
{
    if (!sale.creditDetails || returned.empty())
        return 0;
    double amount = 0;
    for (const auto &[product, refund] : saleReturnAmounts(sale, returned))
        amount += refund;
    double credit = 0;
    for (const auto &[key, part] : partsOf(sale, amount)) {
        if (key == kCredit)
            credit += part;
    }
    return credit;
}

// Money under kPaidOnAccount is not included.
double cashOf(const Parts &parts)
{
    double cash = 0;
    for (const auto &[key, amount] : parts) {
        if (key == kCash)
            cash += amount;
    }
    return cash;
}

// A sale of 100 with 30 already refunded leaves 70; refunds beyond the total leave 0.
double cancellationAmount(const Sale &sale, const ProductAmounts &returned)
{
    double refunded = 0;
    for (const auto &[product, amount] : saleReturnAmounts(sale, returned))
        refunded += amount;
    return std::max(0.0, sale.total - refunded);
}

} // namespace SaleRefund
