#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <QString>

#include "app/models/cart_item.h"
#include "app/models/credit_details.h"
#include "app/models/customer.h"
#include "app/models/enums.h"
#include "app/models/payment_record.h"
#include "app/services/printing/receipt_values.h"
#include "platform/core/date_time.h"

class ProductProvider;
struct Product;
struct Tax;

// How the checkout is paid: one method, several at once, or on the customer's credit.
enum class CheckoutMode { single, mixed, credit };

// What the cashier typed in the checkout, as text, read only when "Cobrar" is pressed.
struct CheckoutInputs
{
    CheckoutMode mode = CheckoutMode::single;
    // The method shown as chosen (single payment).
    QString methodKey = QStringLiteral("efectivo");
    QString received; // "Monto recibido"
    // The amount fields of a mixed payment, in the order they were made.
    std::vector<std::pair<QString, QString>> amounts;
    QString downPayment; // "Enganche"
    QString downPaymentMethodKey = QStringLiteral("efectivo");
    QString months = QStringLiteral("0");   // "Plazo (meses)"
    QString interest = QStringLiteral("0"); // "Interés (%)"
};

// What a payment comes to once its checks passed.
struct CheckoutPayment
{
    double received = 0;
    double change = 0;
    QString label;
    std::vector<PaymentRecord> splits;
    QString keyInEffect = QStringLiteral("efectivo");
    // The ticket total, plus the interest of a credit sale.
    double totalWithInterest = 0;
    std::optional<CreditDetails> credit;
    double downPayment = 0;
    // What the customer is left owing on credit (0 outside credit).
    double creditDebt = 0;
    // The sum of the parts paid from the customer's wallet.
    double walletSum = 0;
};

// The rules of the checkout: amounts, quick cash amounts, the payment checks, the credit limit,
// the tax breakdown and the sentences of a failed sale. No widget and no store here.
namespace CheckoutRules {

inline constexpr double kLimitTolerance = 0.005;
inline constexpr double kWalletTolerance = 0.005;
inline constexpr double kExactTolerance = 0.01;
inline constexpr double kLimitChangeTolerance = 0.004;
inline constexpr double kQuickAmountTolerance = 0.0001;
inline const QString kWalletKey = QStringLiteral("monedero");
inline const QString kCashKey = QStringLiteral("efectivo");

// The text trimmed, a comma read as the decimal point; what is not a number gives 0.
double _readAmount(const QString &text);
// A whole number ("4"); anything else gives 0.
qint64 readWholeNumber(const QString &text);
// A number ("10.5", "10,5"); anything else gives 0.
double readNumber(const QString &text);

double _calculateMixedTotal(const std::vector<std::pair<QString, QString>> &amounts);

// At most five cash amounts a customer is likely to hand over for `total`, ascending.
std::vector<double> _suggestCashAmounts(double total);

// The class of a payment key for the cash cut: "efectivo" is cash; "tarjeta" and every key
// beginning "tarjeta" (credit and debit cards) are card; the wallet and every other key are
// transfer (neither cash in the drawer nor a card).
PaymentMethod paymentMethodForKey(const QString &key);

// The refusal of a credit sale that would leave the customer owing `debt`, or none.
std::optional<QString> _creditLimitError(const Customer &customer, double debt);

// The months after `start`, on the same day (the last day of a shorter month) and time.
DateTime addMonths(const DateTime &start, qint64 months);

// Works out the payment of a ticket of `total`. `customer` is the ticket's customer as stored;
// `methodName` answers the business's name of a method key. Answers the refusal's sentence or
// the payment.
std::variant<QString, CheckoutPayment>
resolvePayment(const CheckoutInputs &inputs, double total, const std::optional<Customer> &customer,
               const std::function<QString(const QString &key)> &methodName, const DateTime &now);

// The loaded products the lines name, each once, in the order of the lines; each is looked up
// by uid, so the catalogue's size does not matter.
std::vector<Product> ticketProducts(const std::vector<CartItem> &lines,
                                    const ProductProvider &products);

// The tax rows of the sale from the product and tax catalogues, largest first.
std::vector<TaxBreakdownEntry> _buildTaxBreakdown(bool pricesIncludeTax,
                                                  const std::vector<CartItem> &lines,
                                                  const std::vector<Product> &products,
                                                  const std::vector<Tax> &taxes);

// The one sentence shown when storing the sale failed.
QString _resolveCheckoutErrorMessage(const std::exception &failure);
QString _resolveCheckoutErrorMessage(const QString &failureText, bool indexOutOfRange = false);

} // namespace CheckoutRules
