/*
 * Computes the customer figures and rules as functions that keep no state: tier, search, typed
 * amounts, credit balances and the wallet recharge's request and answer. Money is held in doubles,
 * so the statement compares debts in whole cents. Input that does not read becomes 0 for typed
 * amounts and an empty optional for the server's balance.
 */
#include "app/screens/customers/customer_rules.h"

#include <algorithm>
#include <cmath>

#include "app/providers/sales_provider.h"
#include "app/services/api_path.h"
#include "platform/core/double_text.h"
#include "platform/core/fixed_decimal.h"

using namespace Qt::StringLiterals;

namespace customer_rules {

QString tier(const Customer &customer)
{
    if (customer.totalPurchases >= 5000)
        return u"Platino"_s;
    if (customer.totalPurchases >= 1000)
        return u"Oro"_s;
    return u"Plata"_s;
}

// Thirty days and 23 hours still count as 30 and pass; a full 31 days does not.
bool isRecentBuyer(const Customer &customer, const DateTime &now)
{
    // The qint64 factor comes first because the product, 86,400,000,000, does not fit in 32 bits.
    constexpr qint64 kMicrosPerDay = qint64(24) * 3600 * 1000 * 1000;
    // Integer division rounds toward zero, as whole days do.
    return now.differenceInMicroseconds(customer.lastPurchase) / kMicrosPerDay <= 30;
}

qsizetype recentBuyers(const std::vector<Customer> &customers, const DateTime &now)
{
    return std::count_if(customers.begin(), customers.end(),
                         [&](const Customer &c) { return isRecentBuyer(c, now); });
}

// Folds the customer's keys on every call; a loop over many customers is cheaper with the overload
// that takes them ready.
bool matches(const Customer &customer, const QString &query)
{
    return matches(customer, CustomerSearchKey::of(customer), query);
}

bool matches(const Customer &customer, const CustomerSearchKey &key, const QString &query)
{
    if (query.isEmpty())
        return true;
    return key.name.contains(query) || key.email.contains(query) || customer.phone.contains(query);
}

QString methodName(const PaymentMethod method)
{
    // Cash leaves the switch for the shared return, so a value outside the three cases also reads
    // "Efectivo".
    switch (method) {
    case PaymentMethod::card:
        return QStringLiteral("Tarjeta");
    case PaymentMethod::transfer:
        return QStringLiteral("Transferencia");
    case PaymentMethod::cash:
        break;
    }
    return QStringLiteral("Efectivo");
}

QString paymentMethodText(const CustomerPayment &payment)
{
    const QString label = payment.paymentLabel.trimmed();
    return label.isEmpty() ? methodName(payment.paymentMethod) : label;
}

double amountOf(const QString &text)
{
    QString normalized = text.trimmed();
    // "12,50" becomes 12.5, but "1,234.50" turns into "1.234.50", which does not parse and gives
    // 0.
    normalized.replace(u',', u'.');
    bool ok = false;
    const double value = normalized.toDouble(&ok);
    // The text "inf" parses successfully, so finiteness is checked as well.
    return ok && std::isfinite(value) ? value : 0.0;
}

// Adds up every payment it is given without looking at the sale uid; the caller must pass only
// those of this sale.
double creditPaid(const Sale &sale, const std::vector<CustomerPayment> &payments)
{
    double paid = 0;
    for (const CustomerPayment &payment : payments)
        paid += payment.amount;
    if (sale.creditDetails)
        paid += sale.creditDetails->downPayment.value_or(0);
    return paid;
}

double creditPending(const Sale &sale, const std::vector<CustomerPayment> &payments,
                     const double returned)
{
    // With a total of 100, 80 paid and 30 returned, the difference is -10 and the result 0.
    return std::max(sale.total - creditPaid(sale, payments) - returned, 0.0);
}

QHash<QString, double> returnedCredit(SalesProvider &sales, const std::vector<Sale> &creditSales)
{
    return sales.returnedCredit(creditSales);
}

StatementFigures statementFigures(const std::vector<Sale> &creditSales,
                                  const std::vector<CustomerPayment> &payments,
                                  const QHash<QString, double> &returnedBySale)
{
    // Payments are summed per sale once, so each sale below needs a single lookup. Payments
    // without a sale uid reduce no sale's debt here.
    QHash<QString, double> paidBySale;
    for (const CustomerPayment &payment : payments) {
        if (payment.saleUid && !payment.saleUid->isEmpty())
            paidBySale[*payment.saleUid] += payment.amount;
    }
    StatementFigures figures;
    for (const Sale &sale : creditSales) {
        if (sale.status == TransactionStatus::cancelled)
            continue;
        const double downPayment =
            sale.creditDetails ? sale.creditDetails->downPayment.value_or(0) : 0;
        // value() gives 0 for a sale with no payments or returns. An overpaid sale goes negative
        // and fails the test below, so stored amounts are always positive.
        const double owed = sale.total - (paidBySale.value(sale.uid) + downPayment) -
                            returnedBySale.value(sale.uid);
        // In cents: 100 - 99.99 is a hair above 0.01 as a double, yet it is one cent owed.
        if (std::llround(owed * 100) > 1) {
            figures.pendingSales.push_back(sale);
            figures.pendingBySale.insert(sale.uid, owed);
        }
    }
    return figures;
}

QString saleTitle(const Sale &sale)
{
    return u"Venta #"_s + (sale.folio.isEmpty() ? sale.uid.left(8) : sale.folio);
}

QString rechargePath(const QString &customerUid)
{
    return u"/api/clientes/"_s + apiPathSegment(customerUid) + u"/monedero/"_s;
}

Json rechargeBody(const QString &rechargeUid, const double amount, const QString &methodKey,
                  const QString &registerUid)
{
    Json body = Json::object();
    body["uid"] = json::fromQString(rechargeUid);
    body["tipo"] = "recarga";
    // The amount travels as text with two decimals, so 50 is sent as "50.00" rather than as a JSON
    // number.
    body["monto"] = json::fromQString(toStringAsFixed(amount, 2));
    body["metodo_pago"] = json::fromQString(methodKey);
    body["caja_uid"] = json::fromQString(registerUid);
    body["nota"] = "";
    return body;
}

std::optional<double> balanceAfter(const Json &answer)
{
    // The key must be known to exist before the lookup below, since indexing a const object does
    // not create a missing one.
    if (!answer.is_object() || !answer.contains("saldo_despues"))
        return std::nullopt;
    const Json &value = answer["saldo_despues"];
    if (value.is_number()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? std::optional(number) : std::nullopt;
    }
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        if (!fitsNumberText(text))
            return std::nullopt;
        bool ok = false;
        // Unlike amountOf(), a comma is not accepted here: "12,50" gives no balance.
        const double number = text.trimmed().toDouble(&ok);
        return ok && std::isfinite(number) ? std::optional(number) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace customer_rules
