/*
 * Checks the customer rules against fixed inputs and expected results: tiers, recent purchases,
 * search, payment names, typed amounts, credit balances, sale titles and the wallet recharge
 * request with its answer. The rules are called directly, with no window, store or server, and the
 * current time is passed in where it matters. Small builders fill in just the fields a case needs.
 * Where a test walks a table, its expectation runs once for each row, so one wrong row does not
 * hide the others.
 */
#include <gtest/gtest.h>

#include "app/screens/customers/customer_rules.h"
#include "app/utils/normalizar.h"

using namespace Qt::StringLiterals;
namespace rules = customer_rules;

namespace {

Customer bought(const double total)
{
    Customer c;
    c.totalPurchases = total;
    return c;
}

TEST(CustomerRules, TierBoundsAreInclusive)
{
    // Each bound is paired with the value one cent below it: 5000 is already Platino and 4999.99
    // still Oro, 1000 is Oro and 999.99 Plata.
    const std::pair<double, const char *> rows[] = {
        {5000, "Platino"}, {4999.99, "Oro"}, {1000, "Oro"}, {999.99, "Plata"}, {0, "Plata"}};
    for (const auto &[total, tier] : rows)
        EXPECT_EQ(rules::tier(bought(total)), QString::fromUtf8(tier)) << total;
}

TEST(CustomerRules, ARecentBuyerBoughtWithinThirtyWholeDays)
{
    const DateTime now = DateTime::local(2025, 6, 10, 12);
    // An hour in microseconds is 3,600,000,000, too large for a 32-bit int, so the first factor is
    // widened before multiplying.
    const qint64 hour = qint64(3600) * 1000 * 1000;
    // Whole days are what count: 743 hours are 30 days and 23 hours, still recent, while 744 hours
    // make the 31st day.
    const std::pair<qint64, bool> rows[] = {
        {30 * 24 * hour + 23 * hour, true}, {31 * 24 * hour, false}, {0, true}};
    for (const auto &[ago, recent] : rows) {
        Customer c;
        c.lastPurchase = now.addMicroseconds(-ago);
        EXPECT_EQ(rules::isRecentBuyer(c, now), recent) << ago / hour;
    }
}

TEST(CustomerRules, SearchLooksInNameAndMailBlindToCaseAndAccentsAndInThePhoneAsStored)
{
    Customer c;
    c.name = u"María López"_s;
    c.email = u"Mary@Correo.mx"_s;
    c.phone = u"55 1234"_s;
    // The phone keeps its spaces, so "55 12" is found in "55 1234" and "5512" is not. An empty
    // query matches.
    const std::pair<const char *, bool> rows[] = {
        {"maría", true}, {"MARIA", true}, {"lopez", true}, {"LÓPEZ", true}, {"mary@", true},
        {"55 12", true}, {"5512", false}, {"", true},      {"pérez", false}};
    for (const auto &[query, found] : rows)
        EXPECT_EQ(rules::matches(c, normalizar(QString::fromUtf8(query))), found) << query;
}

TEST(CustomerRules, APaymentNamesItsMethod)
{
    CustomerPayment payment;
    // A label made of spaces counts as none and falls back to the method's name; a real label wins
    // over the method, even for cash.
    const std::tuple<PaymentMethod, QString, QString> rows[] = {
        {PaymentMethod::cash, u""_s, u"Efectivo"_s},
        {PaymentMethod::card, u""_s, u"Tarjeta"_s},
        {PaymentMethod::transfer, u"  "_s, u"Transferencia"_s},
        {PaymentMethod::cash, u"Depósito OXXO"_s, u"Depósito OXXO"_s}};
    for (const auto &[method, label, shown] : rows) {
        payment.paymentMethod = method;
        payment.paymentLabel = label;
        EXPECT_EQ(rules::paymentMethodText(payment), shown);
    }
}

TEST(CustomerRules, AmountsReadAPointOrACommaAndNothingElse)
{
    // Empty and unreadable text both give 0, so the result alone does not tell them apart. "inf"
    // is listed because ordinary number parsers accept it as infinity.
    const std::pair<const char *, double> rows[] = {{"150", 150}, {" 12.5 ", 12.5}, {"12,50", 12.5},
                                                    {"", 0},      {"abc", 0},       {"inf", 0}};
    for (const auto &[text, value] : rows)
        EXPECT_EQ(rules::amountOf(QString::fromUtf8(text)), value) << text;
}

Sale creditSale(const QString &uid, const double total, const double downPayment = 0)
{
    Sale sale;
    sale.uid = uid;
    sale.total = total;
    // The details must exist before the down payment is written through them. Without a down
    // payment that field stays unset rather than 0.
    sale.creditDetails = CreditDetails{};
    if (downPayment > 0)
        sale.creditDetails->downPayment = downPayment;
    return sale;
}

CustomerPayment paid(const QString &saleUid, const double amount)
{
    CustomerPayment p;
    p.saleUid = saleUid;
    p.amount = amount;
    return p;
}

TEST(CustomerRules, CreditFiguresOfASale)
{
    const Sale sale = creditSale(u"v-1"_s, 1000, 100);
    // The down payment counts as paid: 1000 - 100 leaves 900, and with a payment of 200 the sum
    // paid is 300. In the last case 100 + 950 exceeds the total.
    EXPECT_EQ(rules::creditPending(sale, {}), 900);
    EXPECT_EQ(rules::creditPaid(sale, {paid(u"v-1"_s, 200)}), 300);
    EXPECT_EQ(rules::creditPending(sale, {paid(u"v-1"_s, 950)}), 0); // never below 0
}

TEST(CustomerRules, TheStatementListsSalesOwingMoreThanOneCentAndNeverCancelledOnes)
{
    // With no payment against it this sale would owe its full 50, so only its status can keep it
    // off the statement.
    Sale cancelled = creditSale(u"v-4"_s, 50);
    cancelled.status = TransactionStatus::cancelled;
    const std::vector<Sale> sales = {creditSale(u"v-1"_s, 100), creditSale(u"v-2"_s, 100),
                                     creditSale(u"v-3"_s, 100, 20), cancelled};
    // v-1 is left owing 0.01 and drops out, v-2 owes 0.02 and stays, and v-3 owes 100 - 20 - 30 =
    // 50.
    const std::vector<CustomerPayment> payments = {
        paid(u"v-1"_s, 99.99), paid(u"v-2"_s, 99.98), paid(u"v-3"_s, 30),
        paid(QString(), 500)}; // not linked to a sale: left out of every sum
    const rules::StatementFigures figures = rules::statementFigures(sales, payments);
    ASSERT_EQ(figures.pendingSales.size(), 2u);
    EXPECT_EQ(figures.pendingSales[0].uid, u"v-2"_s);
    // 99.98 has no exact binary form, so this difference is compared with a tolerance; the whole
    // amounts of v-3 can be compared exactly.
    EXPECT_NEAR(figures.pendingBySale.value(u"v-2"_s), 0.02, 1e-9);
    EXPECT_EQ(figures.pendingSales[1].uid, u"v-3"_s);
    EXPECT_EQ(figures.pendingBySale.value(u"v-3"_s), 50);
}

TEST(CustomerRules, SaleTitleUsesTheFolioOrTheUidsStart)
{
    Sale sale;
    // A long uid is cut to its first eight characters and a shorter one is used whole. Once there
    // is a folio it wins, although the uid is still set.
    sale.uid = u"0123456789abc"_s;
    EXPECT_EQ(rules::saleTitle(sale), u"Venta #01234567"_s);
    sale.uid = u"v-1"_s;
    EXPECT_EQ(rules::saleTitle(sale), u"Venta #v-1"_s);
    sale.folio = u"MATRIZ-000001"_s;
    EXPECT_EQ(rules::saleTitle(sale), u"Venta #MATRIZ-000001"_s);
}

TEST(CustomerRules, TheRechargeRequest)
{
    // The slash and the question mark must be escaped, or the uid would split the path or start a
    // query. The ñ becomes its two UTF-8 bytes, C3 and B1.
    EXPECT_EQ(rules::rechargePath(u"cli 1/ñ?x"_s),
              u"/api/clientes/cli%201%2F%C3%B1%3Fx/monedero/"_s);
    const Json body = rules::rechargeBody(u"17-monedero"_s, 150, u"efectivo"_s, u"caja-1"_s);
    EXPECT_EQ(body, Json({{"uid", "17-monedero"},
                          {"tipo", "recarga"},
                          {"monto", "150.00"},
                          {"metodo_pago", "efectivo"},
                          {"caja_uid", "caja-1"},
                          {"nota", ""}}));
    // The balance may come as text or as a number. Unreadable text and a missing key give no
    // value, which keeps them apart from a real balance of 0.
    const std::pair<Json, std::optional<double>> answers[] = {
        {{{"saldo_despues", "320.5"}}, 320.5},
        {{{"saldo_despues", 80}}, 80.0},
        {{{"saldo_despues", "mucho"}}, std::nullopt},
        {{{"saldo", 1}}, std::nullopt},
    };
    for (const auto &[answer, balance] : answers)
        EXPECT_EQ(rules::balanceAfter(answer), balance) << answer.dump();
}

} // namespace
