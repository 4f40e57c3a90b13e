/*
 * Turns what was typed at checkout into a payment, or into a refusal text for the cashier.
 * resolvePayment picks the single, mixed or credit path by mode; each returns a variant holding
 * either the refusal or a CheckoutPayment, and the wallet check then runs over the resulting
 * parts. The other functions suggest cash amounts, gather the ticket's products, add up its taxes
 * and word a failed sale. The current time is passed in as `now`.
 */
#include "app/providers/pos/checkout_rules.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include <QDate>
#include <QStringList>

#include "app/models/product.h"
#include "app/models/tax.h"
#include "app/providers/product_provider.h"
#include "app/utils/app_format.h"
#include "platform/core/double_text.h"
#include "platform/core/fixed_decimal.h"

using namespace Qt::StringLiterals;

namespace {

// Money compared as the receipt shows it: whole cents.
qint64 checkoutCents(const double amount)
{
    return toCents(amount);
}

double checkoutMoney(const double amount)
{
    return roundToDecimals(amount, 2);
}

bool checkoutNearAny(const double value, std::initializer_list<double> candidates, const double tolerance)
{
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const double c) { return std::abs(value - c) <= tolerance; });
}

} // namespace

namespace CheckoutRules {

// A comma is taken as the decimal separator, so "12,50" reads as 12.5. Text that is not a number,
// and infinities or NaN, count as 0. A negative amount passes through: callers that cannot use one
// clamp it or skip it themselves.
double _readAmount(const QString &text)
{
    QString normalized = text.trimmed();
    normalized.replace(u',', u'.');
    const std::optional<double> value = parseDouble(normalized);
    return value && std::isfinite(*value) ? *value : 0;
}

qint64 readWholeNumber(const QString &text)
{
    return parseInteger(text.trimmed()).value_or(0);
}

double readNumber(const QString &text)
{
    return _readAmount(text);
}

double _calculateMixedTotal(const std::vector<std::pair<QString, QString>> &amounts)
{
    double sum = 0;
    for (const auto &[key, text] : amounts)
        sum += _readAmount(text);
    return sum;
}

// Offers up to five amounts in ascending order: the exact total, the next round amount and the
// larger bills. A total of 137 gives 137, 140, 200, 500 and 1000; a total of 7 gives 7, 10, 20, 50
// and 100.
std::vector<double> _suggestCashAmounts(const double total)
{
    // Written as a negation so that NaN also gets the fixed list.
    if (!(total > 0))
        return {20, 50, 100, 200};
    std::vector<double> amounts;
    // Skips an amount already offered within the tolerance: for 40 the next round amount and the
    // bill are both 50, which is shown once.
    const auto add = [&amounts](const double amount) {
        if (std::none_of(amounts.begin(), amounts.end(), [amount](const double a) {
                return std::abs(a - amount) <= kQuickAmountTolerance;
            }))
            amounts.push_back(amount);
    };
    add(total);
    // A total that already matches a coin or bill needs no rounding. Others go up to the next
    // multiple of 10, or of 5 when below 20; 40 goes to 50, since a multiple moves on to the next
    // one.
    if (!checkoutNearAny(total, {5, 10, 20, 50, 100, 200, 500, 1000}, kQuickAmountTolerance)) {
        add(total >= 20 ? std::floor(total / 10) * 10 + 10 : std::floor(total / 5) * 5 + 5);
    }
    for (const double bill : {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0}) {
        if (bill > total)
            add(bill);
    }
    // Every other candidate is above the total, so after sorting the cut to five drops the largest
    // bills and never the exact amount.
    std::sort(amounts.begin(), amounts.end());
    if (amounts.size() > 5)
        amounts.resize(5);
    return amounts;
}

PaymentMethod paymentMethodForKey(const QString &key)
{
    const QString normalized = normalizePaymentKey(key).value_or(QString());
    if (normalized == kCashKey)
        return PaymentMethod::cash;
    if (normalized.startsWith(u"tarjeta"_s))
        return PaymentMethod::card;
    // The fallback: any key that is neither cash nor starts with "tarjeta" after normalising is
    // treated as a transfer.
    return PaymentMethod::transfer;
}

// `debt` is what the customer would owe after the sale, earlier balance included. With a limit of
// 1000 a debt of 1000 passes and 1001 is refused, as long as the tolerance is below 1. A limit of
// zero or less means no credit at all, not unlimited credit.
std::optional<QString> _creditLimitError(const Customer &customer, const double debt)
{
    if (customer.creditLimit > 0) {
        if (debt <= customer.creditLimit + kLimitTolerance)
            return std::nullopt;
        return u"Con esta venta el cliente debería "_s + AppFormat::money(debt) +
               u" y su límite es "_s + AppFormat::money(customer.creditLimit) +
               u". Sube el límite o pide más enganche."_s;
    }
    return customer.name + u" no tiene límite de crédito. Asígnale uno para venderle a crédito."_s;
}

DateTime addMonths(const DateTime &start, const qint64 months)
{
    // Months are counted from zero so that the division carries into the year: November 2024 plus
    // 3 is 24301, which gives year 2025 and remainder 1, February.
    const qint64 monthIndex = qint64(start.year()) * 12 + (start.month() - 1) + months;
    const int year = int(monthIndex / 12);
    const int month = int(monthIndex % 12) + 1;
    // A day the target month lacks falls back to its last one: 31 January 2024 plus one month is
    // 29 February.
    const int day = std::min(start.day(), QDate(year, month, 1).daysInMonth());
    // The result stays UTC or local like `start`, with the same time of day.
    const auto make = start.isUtc() ? &DateTime::utc : &DateTime::local;
    return make(year, month, day, start.hour(), start.minute(), start.second(),
                start.millisecond(), start.microsecond());
}

namespace {

std::variant<QString, CheckoutPayment>
checkoutSinglePayment(const CheckoutInputs &inputs, const double total,
              const std::function<QString(const QString &)> &methodName)
{
    const double amount = _readAmount(inputs.received);
    const bool cash = paymentMethodForKey(inputs.methodKey) == PaymentMethod::cash;
    // Only cash is checked against the total, in whole cents so that floating-point noise cannot
    // refuse an exact payment.
    if (cash && checkoutCents(amount) < checkoutCents(total))
        return u"El monto recibido debe cubrir el total"_s;
    CheckoutPayment payment;
    // Other methods are charged exactly the total, whatever was typed. For cash, 200 received on
    // 137.50 gives 62.50 of change; the clamp covers an amount that equals the total in cents but
    // lies a fraction below it.
    payment.received = cash ? amount : total;
    payment.change = cash ? std::max(0.0, checkoutMoney(amount - total)) : 0;
    payment.label = methodName(inputs.methodKey);
    // The part records the sale's total, not the cash handed over, because the change does not
    // stay in the drawer.
    payment.splits = {PaymentRecord{inputs.methodKey, total}};
    payment.keyInEffect = inputs.methodKey;
    return payment;
}

std::variant<QString, CheckoutPayment>
checkoutMixedPayment(const CheckoutInputs &inputs, const double total,
             const std::function<QString(const QString &)> &methodName)
{
    const double sum = _calculateMixedTotal(inputs.amounts);
    if (checkoutCents(sum) < checkoutCents(total))
        return u"La suma del pago mixto debe cubrir el total de la venta"_s;

    CheckoutPayment payment;
    QStringList parts;
    // Position of the first cash part within the splits. Skipped entries shift positions, so it is
    // taken from payment.splits and not from the inputs.
    std::optional<std::size_t> cashPart;
    double cash = 0;
    for (const auto &[key, text] : inputs.amounts) {
        const double amount = _readAmount(text);
        if (!(amount > 0))
            continue;
        parts.append(methodName(key) + u' ' + AppFormat::money(amount));
        if (key == kCashKey && !cashPart) {
            cashPart = payment.splits.size();
            cash = amount;
        }
        payment.splits.push_back(PaymentRecord{key, amount});
    }
    // Only cash can give change. Without it, an excess could not be returned, so the sum has to
    // match the total within the tolerance.
    if (!cashPart && std::abs(sum - total) > kExactTolerance)
        return u"Cuando no hay efectivo, el pago debe coincidir exactamente con el total"_s;

    payment.label = u"Mixto: "_s + parts.join(u" + "_s);
    payment.received = sum;
    payment.change = cashPart && sum > total ? checkoutMoney(sum - total) : 0;
    // With a total of 100, card 70 and cash 50, the change is 20 and the cash part is stored as
    // 30, so 70 + 30 gives 100. Card 110 with cash 20 is refused, since the card alone passes the
    // total.
    if (payment.change > 0) {
        // Change comes out of the drawer: the cash part records what stayed in it, so that the
        // parts add up to the total. A card cannot be charged more than the sale.
        if (sum - cash > total + kExactTolerance)
            return u"Los pagos que no son en efectivo no pueden pasar del total de la venta"_s;
        payment.splits[*cashPart].amount = checkoutMoney(cash - payment.change);
    }
    // The first part with an amount names the method in effect; cash stands in when there are no
    // parts or that part has no key.
    payment.keyInEffect = payment.splits.empty()
                              ? kCashKey
                              : payment.splits.front().methodKey.value_or(kCashKey);
    return payment;
}

} // namespace

namespace {

std::variant<QString, CheckoutPayment>
checkoutCreditPayment(const CheckoutInputs &inputs, const double total,
                      const std::optional<Customer> &customer,
                      const std::function<QString(const QString &)> &methodName,
                      const DateTime &now)
{
    if (!customer)
        return u"Selecciona un cliente para dar crédito"_s;
    // Negative input is raised to zero in all three fields, so a typed minus sign can neither
    // raise the debt through the down payment nor lower it through the interest.
    const double downPayment = std::max(0.0, _readAmount(inputs.downPayment));
    const qint64 months = std::max<qint64>(0, readWholeNumber(inputs.months));
    const double interest = std::max(0.0, readNumber(inputs.interest));
    // One amount for the sale's total, its terms, the customer's balance and the receipt.
    const double totalWithInterest = checkoutMoney(total * interest / 100 + total);
    // Interest is applied once to the full total, before the down payment and regardless of the
    // months. A sale of 1000 at 10% becomes 1100, and that is the most the down payment may be.
    if (checkoutCents(downPayment) > checkoutCents(totalWithInterest))
        return u"El enganche no puede ser mayor al total de la venta con intereses"_s;
    // The limit is tested against the existing balance plus the new debt: owing 300 and adding
    // 1000 needs a limit of about 1300.
    if (const std::optional<QString> refusal = _creditLimitError(
            *customer, customer->creditBalance + totalWithInterest - downPayment))
        return *refusal;

    // Continuing with 1100 and 100 down, the debt is 1000; over 4 months each payment is 250.
    // Without months the whole debt is a single payment.
    const double debt = checkoutMoney(totalWithInterest - downPayment);
    CreditDetails terms;
    terms.downPayment = downPayment;
    terms.months = months;
    terms.interestRate = interest;
    terms.monthlyPayment = months >= 1 ? debt / double(months) : debt;
    // The last payment falls due when the months run out; without months, in 30 days.
    terms.dueDate = months >= 1 ? addMonths(now, months) : now.addMicroseconds(2'592'000'000'000);
    terms.estado = u"pendiente"_s;
    terms.saldoPendiente = debt;

    CheckoutPayment payment;
    payment.totalWithInterest = totalWithInterest;
    payment.downPayment = downPayment;
    payment.creditDebt = debt;
    payment.credit = terms;
    payment.label = u"Crédito ("_s + AppFormat::money(totalWithInterest) + u") - Enganche: "_s +
                    AppFormat::money(downPayment) + u" ("_s +
                    methodName(inputs.downPaymentMethodKey) + u")"_s;
    // Only the down payment changes hands now; the rest lives in creditDebt and the terms.
    payment.received = downPayment;
    payment.change = 0;
    payment.keyInEffect = inputs.downPaymentMethodKey;
    // Without a down payment the splits stay empty, so no part of zero is recorded.
    if (downPayment > 0)
        payment.splits = {PaymentRecord{inputs.downPaymentMethodKey, downPayment}};
    return payment;
}

} // namespace

std::variant<QString, CheckoutPayment>
resolvePayment(const CheckoutInputs &inputs, const double total,
               const std::optional<Customer> &customer,
               const std::function<QString(const QString &key)> &methodName, const DateTime &now)
{
    std::variant<QString, CheckoutPayment> resolved;
    switch (inputs.mode) {
    case CheckoutMode::single:
        resolved = checkoutSinglePayment(inputs, total, methodName);
        break;
    case CheckoutMode::mixed:
        resolved = checkoutMixedPayment(inputs, total, methodName);
        break;
    case CheckoutMode::credit:
        resolved = checkoutCreditPayment(inputs, total, customer, methodName, now);
        break;
    }
    // Points into `resolved`, so the fields filled in below are part of what is returned. A
    // refusal leaves here unchanged.
    auto *payment = std::get_if<CheckoutPayment>(&resolved);
    if (!payment)
        return resolved;
    // The credit path has already set its own total with interest; the other modes carry none, so
    // theirs is the plain total.
    if (inputs.mode != CheckoutMode::credit)
        payment->totalWithInterest = total;

    // Works on the final parts, so one check covers a single payment, several wallet parts in a
    // mixed one and a down payment taken from the wallet.
    for (const PaymentRecord &part : payment->splits) {
        if (part.methodKey == kWalletKey)
            payment->walletSum += part.amount.value_or(0);
    }
    // Without a customer the balance is 0, which refuses any wallet payment above the tolerance.
    const double balance = customer ? customer->saldoMonedero : 0;
    if (payment->walletSum > balance + kWalletTolerance)
        return u"El monedero tiene "_s + AppFormat::money(balance) + u"; no alcanza para "_s +
               AppFormat::money(payment->walletSum) + u"."_s;
    return resolved;
}

// One copy of each product in the order the cart first names it, however many lines repeat it.
// Lines without a product id, and products the provider no longer finds, are left out.
std::vector<Product> ticketProducts(const std::vector<CartItem> &lines,
                                    const ProductProvider &products)
{
    std::vector<Product> named;
    for (const CartItem &line : lines) {
        if (!line.productId || line.productId->isEmpty())
            continue;
        const Product *product = products.productByUid(*line.productId);
        const bool listed = std::any_of(named.begin(), named.end(), [&line](const Product &p) {
            return p.uid == *line.productId;
        });
        if (product && !listed)
            named.push_back(*product);
    }
    return named;
}

std::vector<TaxBreakdownEntry> _buildTaxBreakdown(const bool pricesIncludeTax,
                                                  const std::vector<CartItem> &lines,
                                                  const std::vector<Product> &products,
                                                  const std::vector<Tax> &taxes)
{
    // The maps point into the argument lists and live only for this call. For a repeated uid
    // emplace keeps the first element.
    std::map<QString, const Product *> productsByUid;
    for (const Product &product : products)
        productsByUid.emplace(product.uid, &product);
    std::map<QString, const Tax *> taxesByUid;
    for (const Tax &tax : taxes)
        taxesByUid.emplace(tax.uid, &tax);

    std::vector<TaxBreakdownEntry> entries;
    for (const CartItem &line : lines) {
        if (!line.productId)
            continue;
        const auto product = productsByUid.find(*line.productId);
        if (product == productsByUid.end() || !product->second->taxId ||
            product->second->taxId->isEmpty())
            continue;
        const auto tax = taxesByUid.find(*product->second->taxId);
        if (tax == taxesByUid.end())
            continue;
        const double rate = tax->second->percentage;
        const double price = line.productPrice.value_or(0);
        // The negated comparisons also drop NaN, so a line counts only with a positive rate, price
        // and quantity.
        if (!(rate > 0) || !(price > 0) || !(line.quantity > 0))
            continue;
        const double gross = price * line.quantity;
        // With tax included, 116 at 16% holds 116 - 116 / 1.16 = 16. Otherwise the line's own tax
        // per unit is used, or price times rate when it has none: 100 at 16% for 2 units gives 32.
        const double amount =
            pricesIncludeTax
                ? gross - gross / (1 + rate / 100)
                : line.taxAmount.value_or(price * rate / 100) * line.quantity;
        if (!(amount > 0))
            continue;
        const QString label = tax->second->name + u" ("_s + doubleToText(rate) + u"%)"_s;
        // Entries are grouped by label, so taxes with the same name and rate share one row even
        // when their uids differ.
        const auto same = std::find_if(entries.begin(), entries.end(),
                                       [&label](const TaxBreakdownEntry &e) {
                                           return e.label == label;
                                       });
        if (same == entries.end())
            entries.push_back({label, amount});
        else
            same->amount += amount;
    }
    // Largest tax first; the stable sort leaves equal amounts in the order the cart produced them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TaxBreakdownEntry &a, const TaxBreakdownEntry &b) {
                         return a.amount > b.amount;
                     });
    return entries;
}

// The first matching phrase decides. The phrases must stay equal to the text of the failures they
// recognise; a reworded failure would drop to the general message at the end, which appends the
// original text.
QString _resolveCheckoutErrorMessage(const QString &failureText, const bool indexOutOfRange)
{
    if (failureText.contains(u"No se encontró almacén"_s))
        return u"No hay almacén configurado para esta sucursal."_s;
    if (failureText.contains(u"productos inválidos en el carrito"_s))
        return u"Hay productos inválidos en el carrito. Elimínalos y vuelve a intentar."_s;
    if (failureText.contains(u"cantidad inválida en el carrito"_s))
        return u"Hay cantidades inválidas en el carrito. Revisa los productos."_s;
    if (failureText.contains(u"No se encontró el producto"_s))
        return u"Un producto del carrito ya no existe. Elimínalo y vuelve a cobrar."_s;
    if (indexOutOfRange && failureText.contains(u"0..7: 8"_s))
        return u"Se detectaron ventas antiguas incompatibles. Intenta cobrar de nuevo."_s;
    return u"No se pudo completar la venta. "_s + failureText;
}

QString _resolveCheckoutErrorMessage(const std::exception &failure)
{
    // The cast recovers the one fact the text lacks, whether the exception is a std::out_of_range,
    // which one of the messages requires.
    return _resolveCheckoutErrorMessage(QString::fromUtf8(failure.what()),
                                        dynamic_cast<const std::out_of_range *>(&failure) != nullptr);
}

} // namespace CheckoutRules
