#pragma once

#include <optional>
#include <vector>

#include <QHash>
#include <QString>

#include "app/models/customer.h"
#include "app/models/customer_payment.h"
#include "app/models/sale.h"
#include "app/providers/customer_provider.h"
#include "platform/core/json.h"

class SalesProvider;

// The figures and rules of the customers screen, the statement, the credit section and the
// wallet recharge, apart from their widgets.
namespace customer_rules {

// "Platino" from 5000 bought, "Oro" from 1000, "Plata" below (both bounds inclusive).
QString tier(const Customer &customer);
// Bought within the last 30 whole days (the difference rounded toward zero).
bool isRecentBuyer(const Customer &customer, const DateTime &now);
qsizetype recentBuyers(const std::vector<Customer> &customers, const DateTime &now);
// `query` folded (normalizar): in the name or e-mail, which ignore case and accents, or in the
// phone as stored.
bool matches(const Customer &customer, const QString &query);
// The same with the customer's keys folded beforehand.
bool matches(const Customer &customer, const CustomerSearchKey &key, const QString &query);

// "Efectivo", "Tarjeta" or "Transferencia".
QString methodName(PaymentMethod method);
// How a payment's method reads in its history: its label, or the method's name without one.
QString paymentMethodText(const CustomerPayment &payment);

// An amount typed with a point or a comma as the decimal separator; 0 when it does not read.
double amountOf(const QString &text);

// The sale's payments plus its down payment.
double creditPaid(const Sale &sale, const std::vector<CustomerPayment> &payments);
// What is still owed on the sale, never below 0: its total less what was paid and what its
// returns took off the debt (`returned`, SaleRefund::creditReturned).
double creditPending(const Sale &sale, const std::vector<CustomerPayment> &payments,
                     double returned = 0);

// What the returns of each credit sale took off its debt, read from the store now.
QHash<QString, double> returnedCredit(SalesProvider &sales, const std::vector<Sale> &creditSales);

// A statement's pending credit sales: active sales with more than 0.01 owed, in order.
struct StatementFigures
{
    std::vector<Sale> pendingSales;
    QHash<QString, double> pendingBySale;
};
// `returnedBySale`: what each sale's returns took off its debt.
StatementFigures statementFigures(const std::vector<Sale> &creditSales,
                                  const std::vector<CustomerPayment> &payments,
                                  const QHash<QString, double> &returnedBySale = {});
// "Venta #" and the folio, or the first 8 characters of the uid when it has none.
QString saleTitle(const Sale &sale);

// The wallet recharge's request.
QString rechargePath(const QString &customerUid);
Json rechargeBody(const QString &rechargeUid, double amount, const QString &methodKey,
                  const QString &registerUid);
// "saldo_despues" as a number or numeric text; none when it does not read.
std::optional<double> balanceAfter(const Json &answer);

} // namespace customer_rules
