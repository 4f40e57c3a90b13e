/*
 * Runs the completion of a sale against a small test shop and checks what it leaves in the store,
 * the receipt and the loaded lists. An attempt has two steps: prepare checks the state and the
 * typed inputs and gives either a refusal or a prepared sale, and complete then stores that sale
 * and returns the outcome. Refusals are expected to write nothing, a failure inside the store is
 * expected to undo the whole sale, and a failure after it becomes a warning. The hook called after
 * the store is shared static state, so it has to be reset between tests.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <sys/stat.h>

#include "app/models/cash_cut_schema.h"
#include "app/models/customer_schema.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/models/tax.h"
#include "app/models/stock_movement_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/loyalty_provider.h"
#include "app/providers/pos/sale_completion.h"
#include "app/providers/printed_tax.h"
#include "app/providers/product_provider.h"
#include "app/providers/sales_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/services/printing/printer_service.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "platform/store/local_store_error.h"
#include "tests/app/providers/pos/checkout_test_helpers.h"
#include "tests/support/catalogue_match.h"
#include "tests/support/log_sync_watch.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;
namespace shop = CheckoutShop;

// Sets the received amount alone. The mode and the method stay at their defaults, which give a
// plain cash sale.
CheckoutInputs cashInputs(const char *received)
{
    CheckoutInputs in;
    in.received = QString::fromLatin1(received);
    return in;
}

class SaleCompletionTest : public ::testing::Test
{
protected:
    // The hook is static and outlives the fixture. Resetting it here keeps a test that stops early
    // from making the sales of later tests fail.
    ~SaleCompletionTest() override { SaleCompletion::setAfterStoreForTesting(nullptr); }

    // One attempt as the checkout makes it: the refusal, or the sale once stored.
    std::variant<SaleCompletion::Refusal, SaleCompletion::Outcome>
    attempt(const CheckoutInputs &inputs, const QString &uid = u"1700000000000"_s)
    {
        const SaleCompletion completion(shop.state());
        auto prepared = completion.prepare(inputs, uid);
        if (auto *refusal = std::get_if<SaleCompletion::Refusal>(&prepared))
            return *refusal;
        // complete is static and gets the state by pointer, so it needs nothing from the
        // completion object, just the prepared sale, which is moved in because this attempt is its
        // last user.
        return runTask(SaleCompletion::complete(
            &shop.state(), std::get<SaleCompletion::Prepared>(std::move(prepared))));
    }

    // For tests that expect a sale: a refusal is thrown with its own message, so the test fails
    // with the reason instead of a bad variant access.
    SaleCompletion::Outcome sold(const CheckoutInputs &inputs,
                                 const QString &uid = u"1700000000000"_s)
    {
        auto result = attempt(inputs, uid);
        if (auto *refusal = std::get_if<SaleCompletion::Refusal>(&result))
            throw std::runtime_error(refusal->message.toStdString());
        return std::get<SaleCompletion::Outcome>(std::move(result));
    }

    // An empty string means that the attempt was not refused, and in that case the sale has really
    // been stored. A failure while storing is not a refusal and comes out as an exception.
    QString refusal(const CheckoutInputs &inputs)
    {
        auto result = attempt(inputs);
        const auto *refused = std::get_if<SaleCompletion::Refusal>(&result);
        return refused ? refused->message : QString();
    }

    // In the tests "shop." is this harness while "shop::" is the namespace alias above, since a
    // name before "::" is looked up among namespaces and types and skips variables. googletest
    // builds a new fixture, and so a new harness, for each test.
    CheckoutHarness shop;
};

TEST_F(SaleCompletionTest, ACashSaleIsStoredWithItsFolioStockMovementsAndReceipt)
{
    // The history is open: the stored sale joins it.
    const std::shared_ptr<void> history = shop.state().sales().holdHistory();
    // The history's own load has to end before the sale. Otherwise the sale found in the list at
    // the end could have come from that load and not from the completion.
    ASSERT_TRUE(waitUntil([this] { return !shop.state().sales().isLoading(); }));
    shop.add(u"p-refresco"_s, 2);
    shop.add(u"p-leche"_s, 6);
    const SaleCompletion::Outcome done = sold(cashInputs("300"));

    const std::optional<Sale> stored = shop::sale(shop.db(), u"1700000000000"_s);
    ASSERT_TRUE(stored);
    // Two p-refresco make 46.40 and six p-leche make 168.00, so the total is 214.40 and the 300
    // received leave 85.60 of change.
    const double total = 2 * 23.2 + 6 * 28;
    EXPECT_DOUBLE_EQ(stored->total, total);
    EXPECT_DOUBLE_EQ(stored->amountReceived, 300);
    EXPECT_NEAR(stored->change, 300 - total, 1e-9);
    // The payment record holds the 214.40 charged and not the 300 handed over, so adding up the
    // records gives the money that stays with the shop.
    EXPECT_EQ(stored->splitPayments, (std::vector<PaymentRecord>{{u"efectivo"_s, total}}));
    EXPECT_EQ(stored->paymentMethod, PaymentMethod::cash);
    EXPECT_EQ(stored->paymentLabel, u"Efectivo"_s);
    EXPECT_EQ(stored->registerId, u"caja-1"_s);
    EXPECT_EQ(stored->corteUid, u"corte-1"_s);
    EXPECT_EQ(stored->syncStatus, u"pendiente"_s);
    EXPECT_FALSE(stored->folio.isEmpty());
    EXPECT_EQ(stored->customerId, std::nullopt);
    // The lots go first-expiring first.
    ASSERT_EQ(stored->items.size(), 2u);
    // L-A gives its 5 units and the sixth comes from another lot, so a single sale line carries
    // two allocations that add up to its quantity.
    ASSERT_EQ(stored->items[1].lotAllocations.size(), 2u);
    EXPECT_EQ(stored->items[1].lotAllocations[0].lotCode, u"L-A"_s);
    EXPECT_EQ(stored->items[1].lotAllocations[0].quantity, 5);
    EXPECT_EQ(stored->items[1].lotAllocations[1].quantity, 1);

    // Stock has to equal the starting stock plus the signed movements, and a sale's movements are
    // negative: 50 - 2 = 48 for p-refresco. p-arroz is not on this ticket and has to obey the same
    // rule.
    for (const char *product : {"p-refresco", "p-leche", "p-arroz"}) {
        const QString uid = QString::fromLatin1(product);
        EXPECT_DOUBLE_EQ(shop::stockOf(shop.db(), uid),
                         shop::startStock(uid) + shop::movementsOf(shop.db(), uid));
    }
    EXPECT_DOUBLE_EQ(shop::stockOf(shop.db(), u"p-refresco"_s), 48);

    EXPECT_EQ(done.receipt.folio, stored->folio);
    EXPECT_DOUBLE_EQ(done.receipt.total, total);
    EXPECT_DOUBLE_EQ(done.receipt.amountReceived, 300);
    EXPECT_NEAR(done.receipt.change, 300 - total, 1e-9);
    // p-refresco carries 3.20 of tax on a price of 20.00, so two units make 6.40. p-leche adds no
    // row.
    ASSERT_EQ(done.receipt.taxBreakdown.size(), 1u);
    EXPECT_EQ(done.receipt.taxBreakdown[0].label, u"IVA (16.0%)"_s);
    EXPECT_NEAR(done.receipt.taxBreakdown[0].amount, 6.4, 1e-9);
    EXPECT_TRUE(done.warnings.isEmpty());

    // Listed first, and the catalogue reloaded with the lower stock.
    const std::shared_ptr<const SaleHistoryIndex> listed = shop.state().sales().history();
    ASSERT_EQ(listed->size(), 1);
    EXPECT_EQ(listed->uid(listed->byDate().front()), u"1700000000000"_s);
    const auto &products = shop.state().products().products();
    const auto refresco = std::find_if(products.begin(), products.end(),
                                       [](const Product &p) { return p.uid == u"p-refresco"_s; });
    ASSERT_NE(refresco, products.end());
    EXPECT_DOUBLE_EQ(refresco->getStockForWarehouse(u"alm-1"_s), 48);
}

TEST_F(SaleCompletionTest, TheChecksBeforeStoringChangeNothing)
{
    // A register that cannot be found is refused like no register at all, and an inactive one like
    // one of another branch, so those pairs share a message. The last case offers 23.19 for a
    // product of 23.20, which tests the limit one centavo below it.
    const struct
    {
        const char *name;
        std::function<void(CheckoutHarness &)> setUp;
        CheckoutInputs inputs;
        QString message;
    } cases[] = {
        {"no register",
         [](CheckoutHarness &h) { h.state().cart().setSelectedRegister(std::nullopt); },
         cashInputs("100"), u"Selecciona una caja para completar la venta"_s},
        {"a register the device does not have",
         [](CheckoutHarness &h) { h.state().cart().setSelectedRegister(u"caja-borrada"_s); },
         cashInputs("100"), u"Selecciona una caja para completar la venta"_s},
        {"another branch's register",
         [](CheckoutHarness &h) { h.state().cart().setSelectedRegister(u"caja-2"_s); },
         cashInputs("100"), u"La caja no pertenece a la sucursal seleccionada"_s},
        {"an inactive register",
         [](CheckoutHarness &h) { h.state().cart().setSelectedRegister(u"caja-4"_s); },
         cashInputs("100"), u"La caja no pertenece a la sucursal seleccionada"_s},
        {"a register without turn",
         [](CheckoutHarness &h) { h.state().cart().setSelectedRegister(u"caja-3"_s); },
         cashInputs("100"), u"Debes abrir turno en la caja seleccionada"_s},
        {"cash short", [](CheckoutHarness &) {}, cashInputs("23.19"),
         u"El monto recibido debe cubrir el total"_s},
    };
    for (const auto &c : cases) {
        // The cases share one harness, so the cart and the register are put back after each of
        // them. The product is added whatever the case, or the empty cart could be the reason for
        // the refusal.
        c.setUp(shop);
        shop.add(u"p-refresco"_s);
        EXPECT_EQ(refusal(c.inputs), c.message) << c.name;
        shop.state().cart().clear();
        shop.state().cart().setSelectedRegister(u"caja-1"_s);
    }
    // Checked once after the loop: a single case that got as far as the store would show up here
    // as a sale or as stock below 50.
    EXPECT_EQ(shop::saleCount(shop.db()), 0);
    EXPECT_DOUBLE_EQ(shop::stockOf(shop.db(), u"p-refresco"_s), 50);

    // An empty ticket is told in a snack.
    const SaleCompletion completion(shop.state());
    // The loop ended by clearing the cart and selecting caja-1 again, so the missing products are
    // what is left to refuse.
    auto empty = completion.prepare(cashInputs("10"), u"1"_s);
    ASSERT_TRUE(std::holds_alternative<SaleCompletion::Refusal>(empty));
    EXPECT_EQ(std::get<SaleCompletion::Refusal>(empty).message, u"No hay productos en el carrito"_s);
    EXPECT_TRUE(std::get<SaleCompletion::Refusal>(empty).asSnack);
}

TEST(SaleCompletionTurn, AnotherCashiersTurnIsRefusedUnlessTheUserMayUseOthersRegisters)
{
    // The role is given when the harness is built, so this test makes its own instead of using the
    // fixture's.
    CheckoutHarness shop(UserRole::cashier);
    auto &db = shop.db();
    // The turn of caja-1 was opened by somebody else.
    db.writeTxn([&db] {
        auto query = cashCuts(db).query();
        // corte-1 has to exist in the harness's store, as the result is dereferenced at once. The
        // cut is read, changed and put back inside one write transaction.
        CashCut cut = *CashCutQueryFilter::uidEqualTo(query, u"corte-1"_s).findFirst();
        cut.openedByUserId = u"otra-persona"_s;
        cashCuts(db).put(cut);
    });
    shop.add(u"p-arroz"_s);
    const SaleCompletion completion(shop.state());
    // 50 covers the 32.50 of one p-arroz, so the amount cannot be what is refused.
    auto prepared = completion.prepare(cashInputs("50"), u"1"_s);
    ASSERT_TRUE(std::holds_alternative<SaleCompletion::Refusal>(prepared));
    EXPECT_EQ(std::get<SaleCompletion::Refusal>(prepared).message,
              u"Este turno lo abrió otra persona. Cobra en tu caja: el dinero y el corte son de "
              u"quien abrió el turno."_s);
}

TEST_F(SaleCompletionTest, CustomerEffectsAreWrittenWithTheSale)
{
    // Ana pays 2 sodas (46.40) from her wallet of 100 and redeems 30 points.
    shop.setCustomer(u"cli-ana"_s);
    shop.add(u"p-refresco"_s, 2);
    // The reward takes 30 points and nothing off the price, so the wallet still has to pay the
    // full 46.40.
    shop.state().cart().applyLoyaltyReward(u"Descuento"_s, 30, 0);
    CheckoutInputs wallet;
    wallet.methodKey = u"monedero"_s;
    const SaleCompletion::Outcome done = sold(wallet);

    // The sale stores a wallet payment under the transfer method, and it is the label that tells
    // it from a bank transfer. Code that looks at the method alone cannot see the difference.
    EXPECT_EQ(done.sale.paymentMethod, PaymentMethod::transfer);
    EXPECT_EQ(done.sale.paymentLabel, u"Monedero"_s);
    EXPECT_EQ(done.sale.customerId, u"cli-ana"_s);
    const Customer ana = *shop::customer(shop.db(), u"cli-ana"_s);
    EXPECT_NEAR(ana.saldoMonedero, 100 - 46.4, 1e-9);
    // 46.40 x 0.1 = 4.64 points, cut down to 4, so the balance goes from 40 to 14. The earned and
    // redeemed totals grow separately, by 4 and by 30, and are not netted against each other.
    EXPECT_EQ(ana.loyaltyPoints, 40 + 4 - 30); // 0.1 points per peso of 46.40
    EXPECT_EQ(ana.totalPointsEarned, 4);
    EXPECT_EQ(ana.totalPointsRedeemed, 30);
    EXPECT_NEAR(ana.totalPurchases, 46.4, 1e-9);
    EXPECT_EQ(ana.lastPurchase, done.sale.date);
    EXPECT_EQ(ana.creditBalance, 900);
    // The customer's record keeps its synced mark although the sale has just changed its balances.
    EXPECT_EQ(ana.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(done.receipt.customerName, u"Ana Pérez"_s);
    // The loaded list has the new balances too.
    const auto &loaded = shop.state().customers().customers();
    const auto listed = std::find_if(loaded.begin(), loaded.end(),
                                     [](const Customer &c) { return c.uid == u"cli-ana"_s; });
    ASSERT_NE(listed, loaded.end());
    EXPECT_NEAR(listed->saldoMonedero, 53.6, 1e-9);
}

TEST_F(SaleCompletionTest, AWalletThatNoLongerCoversTheSaleStoresNothing)
{
    // The ticket still holds Ana with 100 in her wallet; the store says 10 by now.
    shop.setCustomer(u"cli-ana"_s);
    // This write goes straight to the store, past the providers, so the customer held by the
    // ticket is out of date. prepare has to go by the stored 10.00 and refuse before anything is
    // written.
    shop.db().writeTxn([this] {
        Customer ana = *shop::customer(shop.db(), u"cli-ana"_s);
        ana.saldoMonedero = 10;
        customers(shop.db()).put(ana);
    });
    shop.add(u"p-refresco"_s, 2);
    CheckoutInputs wallet;
    wallet.methodKey = u"monedero"_s;
    EXPECT_EQ(refusal(wallet), u"El monedero tiene $10.00; no alcanza para $46.40."_s);

    // Checked again inside the write: a wallet spent between the check and the store.
    const SaleCompletion completion(shop.state());
    shop.db().writeTxn([this] {
        Customer ana = *shop::customer(shop.db(), u"cli-ana"_s);
        ana.saldoMonedero = 100;
        customers(shop.db()).put(ana);
    });
    // The wallet is back at 100 by now, so prepare accepts the sale. Had it refused, std::get
    // would throw and end the test here.
    auto prepared = std::get<SaleCompletion::Prepared>(completion.prepare(wallet, u"77"_s));
    shop.db().writeTxn([this] {
        Customer ana = *shop::customer(shop.db(), u"cli-ana"_s);
        ana.saldoMonedero = 5;
        customers(shop.db()).put(ana);
    });
    // The wallet now holds 5.00 against 46.40. The exception has to take the whole transaction
    // back, which the lines below check on the sale, the stock and the points.
    EXPECT_THROW(runTask(SaleCompletion::complete(&shop.state(), prepared)), LocalStoreError);
    EXPECT_EQ(shop::saleCount(shop.db()), 0);
    EXPECT_DOUBLE_EQ(shop::stockOf(shop.db(), u"p-refresco"_s), 50);
    EXPECT_EQ(shop::customer(shop.db(), u"cli-ana"_s)->loyaltyPoints, 40);
}

TEST_F(SaleCompletionTest, CreditWithInterestChargesTheCustomerWhatTheSaleAndReceiptSay)
{
    // 4 bags at 32.50 = 130; 10 % interest = 143; 43 down in cash, 2 months.
    shop.setCustomer(u"cli-carla"_s);
    shop.add(u"p-arroz"_s, 4);
    CheckoutInputs credit;
    credit.mode = CheckoutMode::credit;
    // The credit fields are text, as typed at the checkout, and prepare turns them into numbers.
    credit.downPayment = u"43"_s;
    credit.months = u"2"_s;
    credit.interest = u"10"_s;
    const SaleCompletion::Outcome done = sold(credit);

    const Sale stored = *shop::sale(shop.db(), done.sale.uid);
    // Interest is part of the total but not of the subtotal: 130 + 13 = 143. The amount received
    // is just the down payment, and the stored method is the one that paid it.
    EXPECT_DOUBLE_EQ(stored.total, 143);
    EXPECT_DOUBLE_EQ(stored.subtotal, 130);
    EXPECT_DOUBLE_EQ(stored.amountReceived, 43);
    EXPECT_EQ(stored.change, 0);
    EXPECT_EQ(stored.paymentMethod, PaymentMethod::cash);
    EXPECT_EQ(stored.splitPayments, (std::vector<PaymentRecord>{{u"efectivo"_s, 43.0}}));
    EXPECT_EQ(stored.paymentLabel, u"Crédito ($143.00) - Enganche: $43.00 (Efectivo)"_s);
    ASSERT_TRUE(stored.creditDetails);
    // 143 - 43 = 100 is still owed, and over 2 months that is 50 a month.
    EXPECT_EQ(stored.creditDetails->saldoPendiente, 100);
    EXPECT_EQ(stored.creditDetails->monthlyPayment, 50);
    ASSERT_TRUE(stored.creditDetails->dueDate);
    // Compared as moments, so that two date values telling the same instant in different time
    // zones still count as equal.
    EXPECT_TRUE(stored.creditDetails->dueDate->isAtSameMomentAs(
        CheckoutRules::addMonths(done.sale.date, 2)));
    EXPECT_DOUBLE_EQ(done.receipt.total, 143);
    // What the sale is still owed (total less the down payment) is what the customer owes.
    const Customer carla = *shop::customer(shop.db(), u"cli-carla"_s);
    // This comes to 100, so Carla is expected to owe nothing before the sale.
    EXPECT_DOUBLE_EQ(carla.creditBalance, stored.total - *stored.creditDetails->downPayment);
    // Her purchases grow by the price of the goods, 130, without the interest, while her debt
    // includes it.
    EXPECT_NEAR(carla.totalPurchases, 130, 1e-9);
    // The total has to survive the trip through JSON with its interest. One worked out again from
    // the lines would be 130.
    EXPECT_EQ(Sale::fromJson(stored.toJson()).total, 143);
}

TEST_F(SaleCompletionTest, AStoreFailureStoresNothingAndTheSameAttemptCanBeRetried)
{
    shop.setCustomer(u"cli-ana"_s);
    shop.add(u"p-queso"_s, 7); // 7 kg of a cheese with 6 in stock
    const SaleCompletion completion(shop.state());
    // prepare accepts the ticket although 7 is more than the 6 in stock: the shortage comes out in
    // complete, as a store error and not as a refusal.
    auto prepared = std::get<SaleCompletion::Prepared>(completion.prepare(cashInputs("2000"), u"9"_s));
    try {
        runTask(SaleCompletion::complete(&shop.state(), prepared));
        FAIL() << "stored a sale without stock";
    } catch (const LocalStoreError &e) {
        // The exception itself is needed to check the message shown to the cashier, which is why
        // the test catches it instead of using EXPECT_THROW.
        EXPECT_EQ(CheckoutRules::_resolveCheckoutErrorMessage(e),
                  u"No se pudo completar la venta. Stock insuficiente para Queso Oaxaca."_s);
    }
    EXPECT_EQ(shop::saleCount(shop.db()), 0);
    EXPECT_EQ(shop::customer(shop.db(), u"cli-ana"_s)->totalPurchases, 0);
    EXPECT_DOUBLE_EQ(shop::movementsOf(shop.db(), u"p-queso"_s), 0);
}

TEST_F(SaleCompletionTest, PastTheStoreTheSaleIsDoneAndARetryNeverStoresItAgain)
{
    shop.setCustomer(u"cli-ana"_s);
    shop.add(u"p-refresco"_s, 1);
    // The hook runs once the sale is in the store, so its exception stands for any trouble in the
    // steps that follow.
    SaleCompletion::setAfterStoreForTesting(
        [](const Sale &) { throw std::runtime_error("disco lleno"); });
    const std::shared_ptr<void> history = shop.state().sales().holdHistory();
    ASSERT_TRUE(waitUntil([this] { return !shop.state().sales().isLoading(); }));
    const SaleCompletion completion(shop.state());
    auto prepared =
        std::get<SaleCompletion::Prepared>(completion.prepare(cashInputs("50"), u"42"_s));
    // prepared is passed without a move, because the second press below has to use the very same
    // one.
    const SaleCompletion::Outcome first = runTask(SaleCompletion::complete(&shop.state(), prepared));
    // The exception's text comes back as a warning and complete returns normally. Letting it out
    // would tell the cashier that a stored sale had failed.
    EXPECT_EQ(first.warnings, QStringList{u"disco lleno"_s});
    EXPECT_FALSE(first.receipt.folio.isEmpty());
    SaleCompletion::setAfterStoreForTesting(nullptr);

    // A second press with the same checkout: the stored sale comes back, nothing moves twice.
    const SaleCompletion::Outcome again = runTask(SaleCompletion::complete(&shop.state(), prepared));
    EXPECT_EQ(again.sale.folio, first.sale.folio);
    EXPECT_EQ(shop::saleCount(shop.db()), 1);
    EXPECT_DOUBLE_EQ(shop::stockOf(shop.db(), u"p-refresco"_s), 49);
    EXPECT_DOUBLE_EQ(shop::movementsOf(shop.db(), u"p-refresco"_s), -1);
    // One sale of 23.20 is counted. Applying the customer's effects on the retry as well would
    // give 46.40.
    EXPECT_NEAR(shop::customer(shop.db(), u"cli-ana"_s)->totalPurchases, 23.2, 1e-9);
    const std::shared_ptr<const SaleHistoryIndex> listed = shop.state().sales().history();
    EXPECT_EQ(listed->size(), 1);
    EXPECT_TRUE(listed->positionOf(u"42"_s));
}

TEST(SaleCompletionPoints, PointsAreTheFloorOfThePointsPerUnitTimesTheTotal)
{
    // 0.1 x 99.99 = 9.999, which gives 9 and is not rounded up to 10.
    EXPECT_EQ(SaleCompletion::pointsEarned(true, 0.1, 99.99), 9);
    // In doubles 0.29 x 100 comes out slightly under 29, so a bare floor would give 28. The
    // calculation has to absorb that error.
    EXPECT_EQ(SaleCompletion::pointsEarned(true, 0.29, 100), 29);
    EXPECT_EQ(SaleCompletion::pointsEarned(false, 0.1, 1000), 0);
    EXPECT_EQ(SaleCompletion::pointsEarned(true, 0, 1000), 0);
    EXPECT_EQ(SaleCompletion::pointsEarned(true, 0.1, 0), 0);
    // A points-per-unit from outside that makes more than a 64-bit count earns nothing rather
    // than an undefined conversion.
    EXPECT_EQ(SaleCompletion::pointsEarned(true, 1e19, 100), 0);
    EXPECT_EQ(SaleCompletion::pointsEarned(true, 1e300, 1e300), 0);
}

TEST_F(SaleCompletionTest, ThePrescriptionOfAPharmacyMustBeCompleteAndTheOnlineOrderIsCarried)
{
    shop.preferences().setString(EnterpriseProvider::kBusinessTypeKey, u"farmacia"_s);
    // The provider has to read the preferences again before it knows that the business is a
    // pharmacy.
    runTask(shop.state().enterprise().init());
    Product product = shop.state().products().products().front();
    ProductPresentation presentation =
        shop.state().products().cachedPresentationsFor(product.uid).front();
    CartProvider::AddItemOptions options;
    options.prescriptionRequired = true;
    shop.state().cart().addItem(product, presentation, 10, options);
    // The refusal leaves the line in the cart, and the rest of the test goes on with it once the
    // prescription is complete.
    EXPECT_EQ(refusal(cashInputs("100")),
              u"Captura médico y folio de receta antes de completar la venta"_s);

    shop.state().cart().setPrescriptionData(u"dr-1"_s, u"Dra. Ruiz"_s, u"R-77"_s);
    // The cart's own lines are handed back as the lines of the online order, so the ticket keeps
    // the product that needs the prescription.
    shop.state().cart().cargarPedidoEnLinea(u"Ana"_s, std::nullopt, 12,
                                            shop.state().cart().items(), u"pedido-12"_s);
    // Given again after the order is loaded, so that the ticket being sold has its prescription
    // whatever the loading does to it.
    shop.state().cart().setPrescriptionData(u"dr-1"_s, u"Dra. Ruiz"_s, u"R-77"_s);
    const SaleCompletion::Outcome done = sold(cashInputs("100"));
    EXPECT_EQ(done.sale.pedidoEnLineaUid, u"pedido-12"_s);
    EXPECT_EQ(done.sale.items.front().prescriptionNumber, u"R-77"_s);
}

// The sale reads its products again, promotion gifts included, and nothing else: the catalogue
// then holds what a full load gives, the alerts of the lower stock included.
TEST_F(SaleCompletionTest, ASaleLeavesTheCatalogueAsAFullLoadWould)
{
    ProductProvider &catalogue = shop.state().products();
    shop.add(u"p-refresco"_s, 2);
    shop.add(u"p-leche"_s, 6);
    // The gift is a line of its own with price 0, so 300 still covers the 214.40 of the paid
    // lines, but its 3 units have to leave the stock like sold ones.
    CartItem gift;
    gift.productId = u"p-arroz"_s;
    gift.presentationId = u"p-arroz-base"_s;
    gift.productPrice = 0;
    gift.quantity = 3;
    gift.isPromoGift = true;
    shop.state().cart().replacePromoGifts({gift});
    // Built before the sale, so that the reload must keep them right.
    ASSERT_TRUE(catalogue.productByUid(u"p-queso"_s));
    ASSERT_FALSE(catalogue.cachedPresentationsFor(u"p-leche"_s).empty());
    sold(cashInputs("300"));

    // The gift's 3 units take p-arroz from 40 to 37, and the 6 sold take p-leche from 10 to 4.
    EXPECT_DOUBLE_EQ(catalogue.productByUid(u"p-arroz"_s)->getStockForWarehouse(u"alm-1"_s), 37);
    EXPECT_DOUBLE_EQ(catalogue.productByUid(u"p-leche"_s)->getStockForWarehouse(u"alm-1"_s), 4);
    expectSameAsFullLoad(catalogue, shop.db(), shop.state().stockAlerts());
    // With no alerts at all the comparison above would hold for two empty lists and prove nothing
    // about them.
    EXPECT_FALSE(shop.state().stockAlerts().alerts().empty());
}

// The tax rows and the prescription check read the ticket's products alone, and answer what
// they answered over the whole catalogue.
TEST_F(SaleCompletionTest, TheTicketsProductsAnswerAsTheWholeCatalogue)
{
    ProductProvider &catalogue = shop.state().products();
    CartProvider &cart = shop.state().cart();
    Product classified = *catalogue.productByUid(u"p-refresco"_s);
    // A copy that kept the id of p-refresco would replace that record when put. kAutoIncrement
    // makes the store give it a new one, and the same goes for the presentation.
    classified.id = store::kAutoIncrement;
    classified.uid = u"p-antibiotico"_s;
    classified.detail.edit().clasificacionSanitaria = u"IV"_s;
    ProductPresentation box = catalogue.cachedPresentationsFor(u"p-refresco"_s).front();
    box.id = store::kAutoIncrement;
    box.uid = u"p-antibiotico-base"_s;
    box.productUid = classified.uid;
    products(shop.db()).put(classified);
    productPresentations(shop.db()).put(box);
    runTask(catalogue.reloadProducts({classified.uid}));
    // This product is not put in the store, so the catalogue does not know it, yet the cart can
    // still hold a line of it.
    Product gone = classified;
    gone.uid = u"p-borrado"_s;
    ProductPresentation goneBox = box;
    goneBox.uid = u"p-borrado-base"_s;
    goneBox.productUid = gone.uid;
    CartItem gift;
    gift.productId = classified.uid;
    gift.productPrice = 5;
    gift.isPromoGift = true;

    const struct
    {
        const char *name;
        std::function<void()> fill;
        bool recipe; // a classified product asks what is done with the prescription
    } cases[] = {
        {"taxed and untaxed", [&] { shop.add(u"p-refresco"_s, 2); shop.add(u"p-arroz"_s); },
         false},
        {"a classified product twice",
         [&] {
             shop.add(u"p-antibiotico"_s);
             shop.add(u"p-antibiotico"_s);
             shop.add(u"p-queso"_s);
         },
         true},
        {"classified only as a gift",
         [&] { shop.add(u"p-refresco"_s); cart.replacePromoGifts({gift}); }, false},
        {"a product no longer loaded",
         [&] { shop.add(u"p-refresco"_s); cart.addItem(gone, goneBox, 10); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cart.clear();
        // Set after the clear and in every case, including those that need no action, so that the
        // last check of the loop can tell whether the sale drops it.
        cart.setRecetaAccion(u"Retener receta"_s);
        c.fill();
        const std::vector<CartItem> lines = cart.items();
        const std::vector<Product> &whole = catalogue.products();
        const std::vector<Product> ticket = CheckoutRules::ticketProducts(lines, catalogue);
        const std::vector<Tax> &taxes = shop.state().enterprise().taxes();
        // Both ways of pricing are tried whatever the shop's own setting is. The receipt is
        // checked further down with the setting in force.
        for (const bool included : {false, true})
            EXPECT_EQ(CheckoutRules::_buildTaxBreakdown(included, lines, ticket, taxes),
                      CheckoutRules::_buildTaxBreakdown(included, lines, whole, taxes));
        EXPECT_EQ(cart.requiereRecetaAccion(whole), c.recipe);
        EXPECT_EQ(cart.requiereRecetaAccion(ticket), c.recipe);

        const SaleCompletion completion(shop.state());
        // The sale is prepared but not completed, so the cases leave the stock alone and can share
        // one uid.
        auto prepared = completion.prepare(cashInputs("1000"), u"1700000000009"_s);
        ASSERT_TRUE(std::holds_alternative<SaleCompletion::Prepared>(prepared));
        const auto &ready = std::get<SaleCompletion::Prepared>(prepared);
        EXPECT_EQ(ready.receipt.taxBreakdown,
                  CheckoutRules::_buildTaxBreakdown(shop.state().enterprise().pricesIncludeTax(),
                                                    lines, whole, taxes));
        // The action chosen in the cart reaches the sale only when a product on the ticket asks
        // for it. In the other cases the sale holds an empty string, which Qt compares as equal to
        // a null one.
        EXPECT_EQ(ready.sale.recetaAccion, c.recipe ? u"Retener receta"_s : QString());
    }
}

} // namespace

namespace {

// The tax of a discounted ticket, on what it charged: 10 % off a refresco of 20.00 at 16 %.
// Without tax in the prices: 3.20 on 20.00 becomes 2.88 on 18.00, and the total is 18.00 +
// 2.88 = 20.88. With tax in the prices: 20.00 - 20.00 / 1.16 = 2.76 becomes 18.00 - 18.00 /
// 1.16 = 2.48, inside a total of 18.00. The ticket, the receipt and the stored sale agree.
TEST_F(SaleCompletionTest, TheTaxIsTakenOnWhatTheDiscountLeftCharged)
{
    struct Case
    {
        bool included;
        double tax;   // the ticket's and the receipt's
        double added; // what the sale stores as added on top
        double total;
    };
    for (const Case &c : {Case{false, 2.88, 2.88, 20.88}, Case{true, 2.48, 0, 18}}) {
        SCOPED_TRACE(c.included);
        shop.preferences().setBool(EnterpriseProvider::kPricesIncludeTaxKey, c.included);
        // Both rounds share one provider, which has to reload to take up the setting just written.
        shop.state().enterprise().reload();
        CartProvider &cart = shop.state().cart();
        cart.clear();
        shop.add(u"p-refresco"_s);
        // With tax in the prices the sale screen puts no tax on the line.
        if (c.included)
            cart.updateItemPricing(cart.items().front().productId,
                                   cart.items().front().presentationId, 0, 20);
        // The discount comes after the repricing, so it works on the line as the sale screen
        // leaves it, 20.00 in both rounds.
        cart.setDiscount(CartDiscountType::percent, 10);
        EXPECT_NEAR(cart.tax(), c.added, 1e-9);
        EXPECT_NEAR(cart.total(), c.total, 1e-9);
        const SaleCompletion completion(shop.state());
        auto prepared = completion.prepare(cashInputs("50"), u"1700000000010"_s);
        ASSERT_TRUE(std::holds_alternative<SaleCompletion::Prepared>(prepared));
        const auto &ready = std::get<SaleCompletion::Prepared>(prepared);
        ASSERT_EQ(ready.receipt.taxBreakdown.size(), 1u);
        EXPECT_EQ(ready.receipt.taxBreakdown.front().label, u"IVA (16.0%)"_s);
        // The printed tax is rounded to 2 decimals: 18.00 - 18.00 / 1.16 = 2.4828 becomes 2.48.
        // The comparison can therefore be tighter than the ones made on unrounded amounts.
        EXPECT_DOUBLE_EQ(PrinterService::printedTax(ready.receipt.taxBreakdown, 2), c.tax);
        EXPECT_NEAR(ready.sale.tax, c.added, 1e-9);
        EXPECT_NEAR(ready.sale.total, c.total, 1e-9);
        // The stored sale tells the same tax to whoever reads it later.
        EXPECT_DOUBLE_EQ(PrintedTax::of(ready.sale.items, ready.sale.tax, shop.state().products(),
                                        shop.state().enterprise(), ready.sale.chargedShare()),
                         c.tax);
    }
}

} // namespace

namespace {

// The word struct is needed because POSIX also has a function called stat, which hides the type of
// the same name.
struct stat settingsFile(const QString &path)
{
    struct stat info = {};
    ::stat(path.toLocal8Bit().constData(), &info);
    return info;
}

// From "Cobrar" to the receipt a sale reaches the disk once: the sale with its folio, its stock
// and movements, its upload mark and its customer's points and wallet go in one synced commit,
// and no setting is rewritten (each rewrite would sync a file of its own).
TEST(SaleCompletionDiskTest, ASaleWithACustomerSyncsTheDiskOnceAndRewritesNoSetting)
{
    const LogSyncWatch watch;
    CheckoutHarness shop;
    // The sales state as any sale after a file's first finds it: the folio counter made.
    shop.state().sales();
    // Both loads have to end first, so that the customer and the product are there and no loading
    // overlaps the measured part.
    ASSERT_TRUE(waitUntil([&shop] {
        return !shop.state().products().isLoading() && !shop.state().customers().isLoading();
    }));
    shop.setCustomer(u"cli-ana"_s);
    shop.add(u"p-refresco"_s, 2);
    shop.state().cart().applyLoyaltyReward(u"Descuento"_s, 30, 0);
    CheckoutInputs wallet;
    wallet.methodKey = u"monedero"_s;
    const SaleCompletion completion(shop.state());
    auto prepared = completion.prepare(wallet, u"1700000000020"_s);
    ASSERT_TRUE(std::holds_alternative<SaleCompletion::Prepared>(prepared));
    // Both measures are taken after prepare, so they cover complete alone. The syncs are compared
    // as a difference because building the shop may cause some of its own.
    const struct stat settingsBefore = settingsFile(shop.preferences().filePath());
    const int syncsBefore = watch.syncs();

    const SaleCompletion::Outcome done = runTask(SaleCompletion::complete(
        &shop.state(), std::get<SaleCompletion::Prepared>(std::move(prepared))));

    EXPECT_EQ(watch.syncs() - syncsBefore, 1);
    const struct stat settingsAfter = settingsFile(shop.preferences().filePath());
    // A settings file replaced by a new one would change its inode, and one rewritten in place
    // would change its modification time, so the two checks together cover both ways of saving.
    EXPECT_EQ(settingsAfter.st_ino, settingsBefore.st_ino);
    EXPECT_EQ(settingsAfter.st_mtim.tv_nsec, settingsBefore.st_mtim.tv_nsec);
    // Trouble after the store would come back as a warning and not as an exception, so an empty
    // list shows that the later steps ran too.
    EXPECT_TRUE(done.warnings.isEmpty()) << done.warnings.join(u"; "_s).toStdString();
    const Customer ana = *shop::customer(shop.db(), u"cli-ana"_s);
    EXPECT_NEAR(ana.saldoMonedero, 100 - 46.4, 1e-9);
    EXPECT_EQ(shop::movementsOf(shop.db(), u"p-refresco"_s), -2);
}

} // namespace
