/*
 * Checks the rules of the checkout as plain functions, with amounts, customer, names and current
 * time all passed in. Small rules come first: suggested cash, reading typed amounts, payment keys,
 * credit limit and due dates. resolvePayment is then tried in each mode; it answers either a
 * refusal text or a CheckoutPayment with what was received, returned and recorded. The tax
 * breakdown and the wording of store failures close the file.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/models/product.h"
#include "app/models/tax.h"
#include "app/providers/pos/checkout_rules.h"
#include "platform/store/local_store_error.h"

namespace {

using namespace Qt::StringLiterals;
namespace rules = CheckoutRules;

TEST(CheckoutRules, QuickCashAmountsRoundUpToTheNextBillsAndKeepFive)
{
    // A positive total comes first, as the exact amount; 0 and -5 have none and get four bills
    // only. 30 is a round number and still leads to 40. 1500 is above the bills offered, so just
    // the exact amount and 1510 remain. 100.00005 is close enough to 100 to be treated as that
    // bill.
    const struct
    {
        double total;
        std::vector<double> expected;
    } cases[] = {
        {0, {20, 50, 100, 200}},
        {-5, {20, 50, 100, 200}},
        {37.5, {37.5, 40, 50, 100, 200}},
        {50, {50, 100, 200, 500, 1000}},
        {3, {3, 5, 20, 50, 100}},
        {30, {30, 40, 50, 100, 200}},
        {1500, {1500, 1510}},
        // A bill's own value offers no rounded-up amount.
        {100, {100, 200, 500, 1000}},
        {100.00005, {100.00005, 200, 500, 1000}},
        // 45 rounds up to 50, which the bills offer too: once.
        {45, {45, 50, 100, 200, 500}},
    };
    // Compares whole vectors, so order, duplicates and the limit of five are checked along with
    // the values.
    for (const auto &c : cases)
        EXPECT_EQ(rules::_suggestCashAmounts(c.total), c.expected) << c.total;
}

TEST(CheckoutRules, AmountsReadACommaAsThePointAndAnythingElseAsZero)
{
    EXPECT_DOUBLE_EQ(rules::_readAmount(u"150,50"_s), 150.5);
    EXPECT_DOUBLE_EQ(rules::_readAmount(u" 12.5 "_s), 12.5);
    EXPECT_DOUBLE_EQ(rules::_readAmount(u"abc"_s), 0);
    EXPECT_DOUBLE_EQ(rules::_readAmount(u""_s), 0);
    // This text can be read as a floating-point number, but an infinite amount must not reach the
    // sums, so it counts as zero.
    EXPECT_DOUBLE_EQ(rules::_readAmount(u"Infinity"_s), 0);
    EXPECT_EQ(rules::readWholeNumber(u" 4 "_s), 4);
    // A fraction is not cut down to 4: the text is no whole number and reads as 0.
    EXPECT_EQ(rules::readWholeNumber(u"4.5"_s), 0);
    // 60 + 40.5 + 0 = 100.5. The part that cannot be read adds nothing and does not spoil the
    // rest.
    EXPECT_DOUBLE_EQ(rules::_calculateMixedTotal({{u"efectivo"_s, u"60"_s},
                                                  {u"tarjeta"_s, u"40,5"_s},
                                                  {u"vales"_s, u"x"_s}}),
                     100.5);
}

TEST(CheckoutRules, CardKeysAreCardTheWalletAndOthersAreNeitherCashNorCard)
{
    // Keys are matched with their case: "Efectivo" is not cash and falls to transfer, as does a
    // key the rules do not know. "tarjeta_regalo" shows that card is not limited to credit and
    // debit.
    const struct
    {
        QString key;
        PaymentMethod expected;
    } cases[] = {
        {u"efectivo"_s, PaymentMethod::cash},
        {u"cash"_s, PaymentMethod::cash},
        {u"tarjeta"_s, PaymentMethod::card},
        {u"tarjeta_credito"_s, PaymentMethod::card},
        {u"tarjeta_debito"_s, PaymentMethod::card},
        {u"credit-card"_s, PaymentMethod::card},
        {u"debit-card"_s, PaymentMethod::card},
        {u"tarjeta_regalo"_s, PaymentMethod::card},
        {u"monedero"_s, PaymentMethod::transfer},
        {u"transferencia"_s, PaymentMethod::transfer},
        {u"vales_despensa"_s, PaymentMethod::transfer},
        {u"Efectivo"_s, PaymentMethod::transfer},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rules::paymentMethodForKey(c.key), c.expected) << c.key.toStdString();
}

TEST(CheckoutRules, TheCreditLimitAllowsHalfACentAndRefusesACustomerWithoutLimit)
{
    Customer customer;
    customer.name = u"Ana Pérez"_s;
    customer.creditLimit = 1000;
    customer.creditBalance = 900;
    // The second argument is the whole debt after the sale, not the amount of the sale. 1000.004
    // is within half a cent of the limit and passes; 1000.006 is not, and the message shows it
    // rounded to 1,000.01.
    EXPECT_EQ(rules::_creditLimitError(customer, 900 + 100.004), std::nullopt);
    EXPECT_EQ(rules::_creditLimitError(customer, 900 + 100.006),
              u"Con esta venta el cliente debería $1,000.01 y su límite es $1,000.00. Sube el "
              u"límite o pide más enganche."_s);
    // A limit of 0 means no credit at all, so even a debt of 0 is refused, with a different text.
    customer.creditLimit = 0;
    EXPECT_EQ(rules::_creditLimitError(customer, 0),
              u"Ana Pérez no tiene límite de crédito. Asígnale uno para venderle a crédito."_s);
}

TEST(CheckoutRules, TheDueDateFollowsTheMonthsOnTheSameDayOrTheMonthsLast)
{
    // Day 31 does not exist in February, so the date is held at the 28th and does not spill into
    // March; the time of day is kept. 13 months also carry the year.
    const DateTime start = DateTime::local(2025, 1, 31, 10, 30);
    EXPECT_EQ(rules::addMonths(start, 1), DateTime::local(2025, 2, 28, 10, 30));
    EXPECT_EQ(rules::addMonths(start, 13), DateTime::local(2026, 2, 28, 10, 30));
    EXPECT_EQ(rules::addMonths(DateTime::local(2024, 11, 15), 3), DateTime::local(2025, 2, 15));
}

// Every payment mode over a ticket of 130: the checks in their order and what a passing
// payment records.
TEST(CheckoutRules, PaymentsByModeRecordWhatStayedAndWhatWasReceived)
{
    // resolvePayment gets the names through this function and uses them in the labels. Keys not
    // listed here come out as "Transferencia".
    const auto names = [](const QString &key) {
        if (key == u"efectivo"_s)
            return u"Efectivo"_s;
        if (key == u"tarjeta"_s)
            return u"Tarjeta"_s;
        if (key == u"monedero"_s)
            return u"Monedero"_s;
        return u"Transferencia"_s;
    };
    // Used by the wallet checks after the loop; the table's own cases run without a customer.
    Customer carla;
    carla.name = u"Carla"_s;
    carla.creditLimit = 5000;
    carla.saldoMonedero = 100;
    const DateTime now = DateTime::local(2025, 3, 10, 12);

    // An empty refusal means that the payment must be accepted. The defaults let a refused case
    // stop at its text.
    struct Case
    {
        const char *name;
        CheckoutInputs inputs;
        std::optional<Customer> customer;
        QString refusal;
        double received = 0;
        double change = 0;
        std::vector<PaymentRecord> splits{};
        QString label{};
        QString key{};
    };
    // Leaves the mode at its default, which the cases below use for a payment with one method.
    const auto single = [](const char *key, const char *received) {
        CheckoutInputs in;
        in.methodKey = QString::fromLatin1(key);
        in.received = QString::fromLatin1(received);
        return in;
    };
    // The order of the pairs counts: splits and label follow it, and the first key becomes
    // keyInEffect.
    const auto mixed = [](std::vector<std::pair<QString, QString>> amounts) {
        CheckoutInputs in;
        in.mode = CheckoutMode::mixed;
        in.amounts = std::move(amounts);
        return in;
    };
    // Change comes out of the cash only: 100 cash + 50 card over 130 returns 20 and records 80
    // cash + 50 card, while the label keeps the 100 handed over. Without cash no change is
    // possible, so the sum may exceed the total by less than a cent: 130.005 passes, 130.02 does
    // not. A card for 200 is refused even with cash beside it. For a single card the typed 200 is
    // ignored and 130 is received.
    const Case cases[] = {
        {"cash with change", single("efectivo", "150"), {}, {}, 150, 20,
         {{u"efectivo"_s, 130.0}}, u"Efectivo"_s, u"efectivo"_s},
        {"card after cash was typed", single("tarjeta", "200"), {}, {}, 130, 0,
         {{u"tarjeta"_s, 130.0}}, u"Tarjeta"_s, u"tarjeta"_s},
        {"cash short", single("efectivo", "129.99"), {}, u"El monto recibido debe cubrir el total"_s},
        {"cash typed with a comma", single("efectivo", "130,00"), {}, {}, 130, 0,
         {{u"efectivo"_s, 130.0}}, u"Efectivo"_s, u"efectivo"_s},
        {"mixed with cash gives change from the cash part",
         mixed({{u"efectivo"_s, u"100"_s}, {u"tarjeta"_s, u"50"_s}}), {}, {}, 150, 20,
         {{u"efectivo"_s, 80.0}, {u"tarjeta"_s, 50.0}}, u"Mixto: Efectivo $100.00 + Tarjeta $50.00"_s,
         u"efectivo"_s},
        {"mixed, card first", mixed({{u"tarjeta"_s, u"30"_s}, {u"efectivo"_s, u"100"_s}}), {}, {},
         130, 0, {{u"tarjeta"_s, 30.0}, {u"efectivo"_s, 100.0}},
         u"Mixto: Tarjeta $30.00 + Efectivo $100.00"_s, u"tarjeta"_s},
        {"mixed short", mixed({{u"efectivo"_s, u"100"_s}, {u"tarjeta"_s, u"29.99"_s}}), {},
         u"La suma del pago mixto debe cubrir el total de la venta"_s},
        {"mixed without cash within a cent",
         mixed({{u"tarjeta"_s, u"100"_s}, {u"transferencia"_s, u"30.005"_s}}), {}, {}, 130.005, 0,
         {{u"tarjeta"_s, 100.0}, {u"transferencia"_s, 30.005}},
         u"Mixto: Tarjeta $100.00 + Transferencia $30.00"_s, u"tarjeta"_s},
        {"mixed without cash over the total",
         mixed({{u"tarjeta"_s, u"100"_s}, {u"transferencia"_s, u"30.02"_s}}), {},
         u"Cuando no hay efectivo, el pago debe coincidir exactamente con el total"_s},
        {"a card over the total with cash change",
         mixed({{u"efectivo"_s, u"10"_s}, {u"tarjeta"_s, u"200"_s}}), {},
         u"Los pagos que no son en efectivo no pueden pasar del total de la venta"_s},
    };
    for (const Case &c : cases) {
        const double total = 130;
        const auto resolved = rules::resolvePayment(c.inputs, total, c.customer, names, now);
        if (!c.refusal.isEmpty()) {
            // Asserted because std::get on the other alternative would throw.
            ASSERT_TRUE(std::holds_alternative<QString>(resolved)) << c.name;
            EXPECT_EQ(std::get<QString>(resolved), c.refusal) << c.name;
            continue;
        }
        // The refusal text is read only when the assertion fails, which is when the variant holds
        // it.
        ASSERT_TRUE(std::holds_alternative<CheckoutPayment>(resolved))
            << c.name << ": " << std::get<QString>(resolved).toStdString();
        const CheckoutPayment &payment = std::get<CheckoutPayment>(resolved);
        // Received and change may come from sums and differences of doubles, hence the tolerance;
        // the splits are compared exactly.
        EXPECT_NEAR(payment.received, c.received, 1e-9) << c.name;
        EXPECT_NEAR(payment.change, c.change, 1e-9) << c.name;
        EXPECT_EQ(payment.splits, c.splits) << c.name;
        EXPECT_EQ(payment.label, c.label) << c.name;
        EXPECT_EQ(payment.keyInEffect, c.key) << c.name;
        // Interest belongs to credit alone, so here the total is the ticket's.
        EXPECT_EQ(payment.totalWithInterest, total) << c.name;
        EXPECT_FALSE(payment.credit) << c.name;
    }

    // Nothing is typed as received: a wallet payment takes its amount from the total.
    CheckoutInputs wallet = single("monedero", "");
    // The balance is 100 and half a cent over it is let through: 100.004 passes with its full
    // value recorded, 100.006 is refused and shown as 100.01.
    const auto fits = rules::resolvePayment(wallet, 100.004, carla, names, now);
    ASSERT_TRUE(std::holds_alternative<CheckoutPayment>(fits));
    EXPECT_NEAR(std::get<CheckoutPayment>(fits).walletSum, 100.004, 1e-9);
    EXPECT_EQ(std::get<CheckoutPayment>(fits).splits,
              (std::vector<PaymentRecord>{{u"monedero"_s, 100.004}}));
    EXPECT_EQ(std::get<QString>(rules::resolvePayment(wallet, 100.006, carla, names, now)),
              u"El monedero tiene $100.00; no alcanza para $100.01."_s);
    // Without a customer the balance counts as zero, so the answer is the ordinary refusal.
    EXPECT_EQ(std::get<QString>(rules::resolvePayment(wallet, 10, std::nullopt, names, now)),
              u"El monedero tiene $0.00; no alcanza para $10.00."_s);
}

TEST(CheckoutRules, CreditWithInterestOwesOneAmountEverywhere)
{
    const auto names = [](const QString &key) {
        return key == u"tarjeta"_s ? u"Tarjeta"_s : u"Efectivo"_s;
    };
    Customer carla;
    carla.name = u"Carla"_s;
    carla.creditLimit = 5000;
    const DateTime now = DateTime::local(2025, 3, 10, 12);

    CheckoutInputs in;
    in.mode = CheckoutMode::credit;
    in.downPayment = u"100"_s;
    in.downPaymentMethodKey = u"tarjeta"_s;
    in.months = u"4"_s;
    in.interest = u"10"_s;
    // 1000 with 10% interest is 1100; less the 100 paid down leaves a debt of 1000, or 250 in each
    // of 4 months. Four months from 10 March is 10 July. Only the down payment was received, so it
    // is the single split, under the card's key.
    auto resolved = rules::resolvePayment(in, 1000, carla, names, now);
    ASSERT_TRUE(std::holds_alternative<CheckoutPayment>(resolved));
    CheckoutPayment payment = std::get<CheckoutPayment>(resolved);
    EXPECT_DOUBLE_EQ(payment.totalWithInterest, 1100);
    EXPECT_DOUBLE_EQ(payment.creditDebt, 1000);
    EXPECT_DOUBLE_EQ(payment.received, 100);
    EXPECT_EQ(payment.change, 0);
    EXPECT_EQ(payment.keyInEffect, u"tarjeta"_s);
    EXPECT_EQ(payment.splits, (std::vector<PaymentRecord>{{u"tarjeta"_s, 100.0}}));
    EXPECT_EQ(payment.label, u"Crédito ($1,100.00) - Enganche: $100.00 (Tarjeta)"_s);
    ASSERT_TRUE(payment.credit);
    EXPECT_EQ(payment.credit->downPayment, 100);
    EXPECT_EQ(payment.credit->months, 4);
    EXPECT_EQ(payment.credit->interestRate, 10);
    EXPECT_EQ(payment.credit->monthlyPayment, 250);
    EXPECT_EQ(payment.credit->saldoPendiente, 1000);
    EXPECT_EQ(payment.credit->estado, u"pendiente"_s);
    EXPECT_EQ(payment.credit->dueDate, DateTime::local(2025, 7, 10, 12));

    // No down payment and no months: the whole debt in 30 days, no payment part.
    in.downPayment = QString();
    // Unreadable months count as 0, and the monthly payment is then the whole debt instead of a
    // division by zero.
    in.months = u"abc"_s;
    in.interest = u"0"_s;
    in.downPaymentMethodKey = u"efectivo"_s;
    payment = std::get<CheckoutPayment>(rules::resolvePayment(in, 1000, carla, names, now));
    EXPECT_TRUE(payment.splits.empty());
    EXPECT_EQ(payment.received, 0);
    EXPECT_EQ(payment.credit->months, 0);
    EXPECT_EQ(payment.credit->monthlyPayment, 1000);
    EXPECT_EQ(payment.credit->dueDate, now.addDays(30));
    // The chosen method stays in effect although no down payment was made with it.
    EXPECT_EQ(payment.keyInEffect, u"efectivo"_s);

    // One cent over the 1100 owed with interest. The limit is that total, not the 1000 of the
    // ticket.
    in.downPayment = u"1100.01"_s;
    in.interest = u"10"_s;
    EXPECT_EQ(std::get<QString>(rules::resolvePayment(in, 1000, carla, names, now)),
              u"El enganche no puede ser mayor al total de la venta con intereses"_s);
    // The down payment is still too large here, yet the missing customer is what gets reported:
    // that check comes first.
    EXPECT_EQ(std::get<QString>(rules::resolvePayment(in, 1000, std::nullopt, names, now)),
              u"Selecciona un cliente para dar crédito"_s);
    // The earlier 4500 plus the new debt of 1100 - 100 = 1000 makes 5500, over the limit of 5000.
    // The down payment goes back to 100 so that its own check does not answer first.
    carla.creditBalance = 4500;
    in.downPayment = u"100"_s;
    EXPECT_EQ(std::get<QString>(rules::resolvePayment(in, 1000, carla, names, now)),
              u"Con esta venta el cliente debería $5,500.00 y su límite es $5,000.00. Sube el "
              u"límite o pide más enganche."_s);
}

TEST(CheckoutRules, TaxBreakdownComesFromTheCatalogueLargestFirst)
{
    std::vector<Product> products(4);
    products[0].uid = u"refresco"_s;
    products[0].taxId = u"iva16"_s;
    products[1].uid = u"vino"_s;
    products[1].taxId = u"ieps"_s;
    products[2].uid = u"pan"_s; // no tax
    products[3].uid = u"agua"_s;
    products[3].taxId = u"iva16"_s;
    Tax iva;
    iva.uid = u"iva16"_s;
    iva.name = u"IVA"_s;
    iva.percentage = 16;
    Tax ieps;
    ieps.uid = u"ieps"_s;
    ieps.name = u"IEPS"_s;
    ieps.percentage = 10.5;
    // The tax is per unit, and nullopt means the line carries none, which is not the same as a tax
    // of 0.
    const auto line = [](const char *product, double price, double quantity,
                         std::optional<double> unitTax) {
        CartItem item;
        item.productId = QString::fromLatin1(product);
        item.productPrice = price;
        item.quantity = quantity;
        item.taxAmount = unitTax;
        return item;
    };
    // IVA gets 2 x 1.6 = 3.2 from the first line and 16% of 10 = 1.6 from the first "agua", which
    // has no tax of its own. IEPS is 10.5% of 100. The line priced at 0 would add 3 but is left
    // out, and so are "pan", which has no tax, and "fantasma", which is not in the catalogue.
    const std::vector<CartItem> lines = {
        line("refresco", 10, 2, 1.6), line("vino", 100, 1, std::nullopt), line("pan", 5, 1, 0),
        line("agua", 10, 1, std::nullopt), line("agua", 0, 3, 1), line("fantasma", 10, 1, 1)};

    // IVA is passed first and comes out second, so the order is by amount and not by the list of
    // taxes.
    const auto added = rules::_buildTaxBreakdown(false, lines, products, {iva, ieps});
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].label, u"IEPS (10.5%)"_s);
    EXPECT_DOUBLE_EQ(added[0].amount, 10.5);
    EXPECT_EQ(added[1].label, u"IVA (16.0%)"_s);
    EXPECT_DOUBLE_EQ(added[1].amount, 3.2 + 1.6);

    // With the tax inside the price it is taken back out: 116 - 116 / 1.16 = 16. The line's own
    // tax of 0 is not used.
    const auto included = rules::_buildTaxBreakdown(true, {line("refresco", 116, 1, 0)}, products,
                                                     {iva});
    ASSERT_EQ(included.size(), 1u);
    EXPECT_NEAR(included[0].amount, 16, 1e-9);
}

TEST(CheckoutRules, AStoreFailureBecomesOneSentence)
{
    // The first four failures are replaced by a sentence, which drops internal ids such as suc-9
    // and p-1. The stock failure names a product, so its text is kept behind a general opening.
    const struct
    {
        QString failure;
        QString message;
    } cases[] = {
        {u"No se encontró almacén para la sucursal suc-9"_s,
         u"No hay almacén configurado para esta sucursal."_s},
        {u"Hay productos inválidos en el carrito."_s,
         u"Hay productos inválidos en el carrito. Elimínalos y vuelve a intentar."_s},
        {u"Hay productos con cantidad inválida en el carrito."_s,
         u"Hay cantidades inválidas en el carrito. Revisa los productos."_s},
        {u"No se encontró el producto p-1 para completar la venta."_s,
         u"Un producto del carrito ya no existe. Elimínalo y vuelve a cobrar."_s},
        {u"Stock insuficiente para Queso."_s,
         u"No se pudo completar la venta. Stock insuficiente para Queso."_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rules::_resolveCheckoutErrorMessage(LocalStoreError(c.failure)), c.message);
    // An out_of_range exception gets its own sentence and its text is not shown. A runtime_error
    // with a similar text is passed on behind the general opening.
    EXPECT_EQ(rules::_resolveCheckoutErrorMessage(std::out_of_range("index 0..7: 8")),
              u"Se detectaron ventas antiguas incompatibles. Intenta cobrar de nuevo."_s);
    EXPECT_EQ(rules::_resolveCheckoutErrorMessage(std::runtime_error("0..7: 8")),
              u"No se pudo completar la venta. 0..7: 8"_s);
}

} // namespace
