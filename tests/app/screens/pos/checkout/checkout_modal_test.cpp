/*
 * Drives the checkout as a cashier would, with clicks and typed keys in a real window over a test
 * shop, and checks what the widgets say, what the cart holds and what the store received. A test
 * fills the cart first, then calls open(), changes the inputs and ends with pay() or close().
 * Closing leaves a draft in the cart for the next opening, while a completed sale empties the cart
 * and puts a receipt in the same window. Refusals are looked for in the checkout's error or in the
 * snack bar.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/models/customer_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/pos/sale_completion.h"
#include "app/screens/pos/checkout/checkout_modal.h"
#include "app/screens/pos/checkout/checkout_parts.h"
#include "app/screens/pos/checkout/receipt_modal.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/app_switch_field.h"
#include "platform/store/database.h"
#include "tests/app/providers/pos/checkout_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;
namespace shop = CheckoutShop;

// Holds one shop, one window and at most one tracked checkout. Each test gets a fresh fixture, but
// the animation switch and the after-store hook are static, so the destructor resets them.
class CheckoutModalTest : public ::testing::Test
{
protected:
    // The scope is installed before any checkout opens on the window. Animations are off so that
    // opening and closing don't depend on their timing.
    explicit CheckoutModalTest(const UserRole role = UserRole::admin) : harness(role)
    {
        AppTransitions::setAnimationsDisabled(true);
        AppScope::install(&window, &harness.state());
        window.resize(1024, 760);
        window.show();
    }

    ~CheckoutModalTest() override
    {
        // A hook left in place would also run, and could throw, in the sales of later tests.
        SaleCompletion::setAfterStoreForTesting(nullptr);
        AppTransitions::setAnimationsDisabled(false);
    }

    CheckoutModal *open()
    {
        // Starting the call must already create the modal, since the search on the next line
        // doesn't wait; callers assert on the result. A new opening replaces the task of the one
        // before.
        opened.emplace(showCheckoutModal(&window, [this] { ++completed; }));
        checkout = window.findChild<CheckoutModal *>();
        return checkout;
    }

    void close()
    {
        QTest::mouseClick(checkout->closeButton(), Qt::LeftButton);
        // Waits until the old modal has left the window, otherwise the next open() could find it
        // instead of the new one.
        EXPECT_TRUE(waitUntil([this] { return !window.findChild<CheckoutModal *>(); }));
        checkout = nullptr;
    }

    // Gives null for a method that isn't offered, such as the wallet for a customer without money
    // in it.
    PaymentMethodButton *tile(const QString &key)
    {
        for (PaymentMethodButton *t : checkout->tiles()) {
            if (t->key() == key)
                return t;
        }
        return nullptr;
    }

    QStringList tileNames()
    {
        QStringList names;
        for (PaymentMethodButton *t : checkout->tiles())
            names << t->text();
        return names;
    }

    void type(QLineEdit *field, const QString &text)
    {
        // Key clicks insert into the text already there, so the field is emptied first. Typing,
        // unlike setText, also passes through the field's input checks.
        field->clear();
        QTest::keyClicks(field, text);
    }

    void pay()
    {
        QTest::mouseClick(checkout->confirmButton(), Qt::LeftButton);
        // There are two ways to finish: the modal goes away after a sale, or it stays and stops
        // processing after a refusal. After a sale `checkout` must not be used any more.
        ASSERT_TRUE(waitUntil([this] {
            return !window.findChild<CheckoutModal *>() || !checkout->processing();
        }));
    }

    QString snack() { return AppSnackBar::of(&window)->shownMessage(); }

    // Members are destroyed in reverse order, so the task goes first, then the window, and the
    // harness with its state last.
    CheckoutHarness harness;
    QWidget window;
    std::optional<QCoro::Task<bool>> opened;
    CheckoutModal *checkout = nullptr;
    // Counts runs of the callback given in open(); a refused payment must leave it unchanged.
    int completed = 0;
};

TEST_F(CheckoutModalTest, CashShowsWhatIsCoveredTheChangeAndTheQuickAmounts)
{
    harness.add(u"p-refresco"_s, 2); // 46.40
    ASSERT_TRUE(open());
    EXPECT_EQ(tileNames(), (QStringList{u"Efectivo"_s, u"Tarjeta"_s, u"Transferencia"_s}));
    EXPECT_TRUE(tile(u"efectivo"_s)->highlighted());
    // The first chip is the exact total and the others are round amounts above it, so index 1
    // below is the chip for 50.
    EXPECT_EQ(checkout->quickAmounts(), (QList<double>{46.4, 50, 100, 200, 500}));
    EXPECT_EQ(checkout->confirmButton()->text(), u"Cobrar $46.40"_s);
    EXPECT_EQ(checkout->pendingRow()->label(), u"Pendiente"_s);
    EXPECT_EQ(checkout->pendingRow()->value(), u"$46.40"_s);
    EXPECT_FALSE(checkout->changeRow()->isVisibleTo(checkout));

    // A comma is accepted as the decimal mark: 100.50 received less 46.40 leaves 54.10 of change.
    type(checkout->receivedField(), u"100,5"_s);
    EXPECT_EQ(checkout->coveredRow()->value(), u"$100.50"_s);
    EXPECT_EQ(checkout->pendingRow()->label(), u"Listo"_s);
    EXPECT_EQ(checkout->pendingRow()->value(), u"Total cubierto"_s);
    EXPECT_TRUE(checkout->changeRow()->isVisibleTo(checkout));
    EXPECT_EQ(checkout->changeRow()->value(), u"$54.10"_s);

    // A quick amount fills the field with two decimals.
    auto *chip = checkout->findChildren<QuickAmountChip *>().at(1);
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(checkout->receivedField()->text(), u"50.00"_s);

    // A card covers the total by itself; coming back to cash keeps what was typed.
    QTest::mouseClick(tile(u"tarjeta"_s), Qt::LeftButton);
    EXPECT_FALSE(checkout->receivedField()->isVisibleTo(checkout));
    EXPECT_EQ(checkout->coveredRow()->value(), u"$46.40"_s);
    EXPECT_FALSE(checkout->changeRow()->isVisibleTo(checkout));
    QTest::mouseClick(tile(u"efectivo"_s), Qt::LeftButton);
    EXPECT_EQ(checkout->receivedField()->text(), u"50.00"_s);
    // An amount still in the field survives a change of method, but an empty field is filled with
    // the exact total on the way back to cash.
    checkout->receivedField()->clear();
    QTest::mouseClick(tile(u"tarjeta"_s), Qt::LeftButton);
    QTest::mouseClick(tile(u"efectivo"_s), Qt::LeftButton);
    EXPECT_EQ(checkout->receivedField()->text(), u"46.40"_s);
}

// A refusal of a short cash amount goes once a quick amount replaces it, as it does when the
// amount is typed again: "Total cubierto" never shows beside "debe cubrir el total".
TEST_F(CheckoutModalTest, AQuickAmountClearsTheRefusalOfAShortAmount)
{
    harness.add(u"p-refresco"_s, 2); // 46.40
    ASSERT_TRUE(open());
    type(checkout->receivedField(), u"10"_s);
    pay();
    ASSERT_EQ(checkout->error(), u"El monto recibido debe cubrir el total"_s);

    QTest::mouseClick(checkout->findChildren<QuickAmountChip *>().at(1), Qt::LeftButton);
    EXPECT_EQ(checkout->receivedField()->text(), u"50.00"_s);
    EXPECT_EQ(checkout->pendingRow()->value(), u"Total cubierto"_s);
    EXPECT_FALSE(checkout->error());

    pay();
    // The 50 from the chip covers 46.40, so this second attempt completes the sale.
    EXPECT_EQ(completed, 1);
}

// Choosing another method leaves "Cobrar" where it was, in the dialog of a wide window and in
// the sheet of a compact one: the cash received and the change keep their place while a card is
// chosen.
TEST_F(CheckoutModalTest, CobrarStaysInPlaceWhenAnotherMethodIsChosen)
{
    harness.add(u"p-refresco"_s, 2);
    // Delivering one layout request can post another, so a single round might measure a layout
    // that is still moving.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    };
    for (const int width : {1280, 420}) {
        SCOPED_TRACE(width);
        window.resize(width, 760);
        settle();
        ASSERT_TRUE(open());
        type(checkout->receivedField(), u"100"_s);
        settle();
        // The change row must be showing before the button is measured, because a card hides it
        // and that is what could shift the button.
        ASSERT_TRUE(checkout->changeRow()->isVisibleTo(checkout));
        // Measured in window coordinates, so a move of the whole dialog or sheet counts as well as
        // a move inside it.
        const QRect before(checkout->confirmButton()->mapTo(&window, QPoint()),
                           checkout->confirmButton()->size());
        for (const QString &key : {u"tarjeta"_s, u"transferencia"_s, u"efectivo"_s}) {
            QTest::mouseClick(tile(key), Qt::LeftButton);
            settle();
            EXPECT_EQ(QRect(checkout->confirmButton()->mapTo(&window, QPoint()),
                            checkout->confirmButton()->size()),
                      before)
                << qPrintable(key);
        }
        // The next width needs a checkout opened at that size, not this one resized.
        close();
    }
}

// Beto gets the three basic methods and Ana, who has 100 in her wallet, gets a fourth. Both may
// still buy on credit.
TEST_F(CheckoutModalTest, TheWalletIsOfferedOnlyForACustomerWithMoneyInIt)
{
    harness.add(u"p-arroz"_s);
    harness.setCustomer(u"cli-beto"_s);
    ASSERT_TRUE(open());
    EXPECT_EQ(tileNames().size(), 3);
    EXPECT_TRUE(checkout->creditSwitch()->isVisibleTo(checkout));
    close();

    harness.setCustomer(u"cli-ana"_s);
    ASSERT_TRUE(open());
    EXPECT_EQ(tileNames().last(), u"Monedero"_s);
    EXPECT_EQ(tile(u"monedero"_s)->glyph(), u"account_balance_wallet"_s);
    checkout->setMixedPayment(true);
    EXPECT_TRUE(checkout->amountField(u"monedero"_s));
    // Credit and mixed payment exclude each other: turning either on turns the other off, checked
    // here in both directions.
    checkout->setCreditSale(true);
    EXPECT_FALSE(checkout->mixedPayment());
    const QList<QString> options = [this] {
        QList<QString> keys;
        for (int i = 0; i < checkout->downPaymentSelect()->comboBox()->count(); ++i)
            keys << checkout->downPaymentSelect()->comboBox()->itemText(i);
        return keys;
    }();
    // The wallet is left out of the down payment methods even for a customer who has money in it.
    EXPECT_EQ(options, (QList<QString>{u"Efectivo"_s, u"Tarjeta"_s, u"Transferencia"_s}));
    checkout->setMixedPayment(true);
    EXPECT_FALSE(checkout->creditSale());
    EXPECT_TRUE(checkout->mixedSection()->isVisibleTo(checkout));
    EXPECT_FALSE(checkout->creditSection()->isVisibleTo(checkout));
}

TEST_F(CheckoutModalTest, CreditShowsTheTotalWithInterestTheMonthlyEstimateAndTheLimit)
{
    harness.setCustomer(u"cli-carla"_s);
    harness.add(u"p-arroz"_s, 4); // 130
    ASSERT_TRUE(open());
    QTest::mouseClick(checkout->creditSwitch(), Qt::LeftButton);
    ASSERT_TRUE(checkout->creditSale());
    // Interest applies to the whole ticket: 130 plus 10% is 143. The down payment of 43 leaves
    // 100, which over 2 months gives 50 a month.
    type(checkout->interestField(), u"10"_s);
    EXPECT_EQ(checkout->totalRow()->value(), u"$143.00"_s);
    EXPECT_EQ(checkout->confirmButton()->text(), u"Cobrar $143.00"_s);
    type(checkout->downPaymentField(), u"43"_s);
    type(checkout->monthsField(), u"2"_s);
    EXPECT_EQ(checkout->estimateText(), u"Mensualidad estimada: $50.00"_s);
    EXPECT_EQ(checkout->coveredRow()->label(), u"Enganche capturado"_s);
    EXPECT_EQ(checkout->pendingRow()->label(), u"Deuda restante"_s);
    EXPECT_EQ(checkout->pendingRow()->value(), u"$100.00"_s);
    EXPECT_EQ(checkout->limitLine(), u"Disponible: $5,000.00 · Con esta venta debería $100.00"_s);
    // Without a number of months there is nothing to divide the debt by, so the estimate
    // disappears.
    type(checkout->monthsField(), QString());
    EXPECT_EQ(checkout->estimateText(), QString());

    pay();
    const Customer carla = *shop::customer(harness.db(), u"cli-carla"_s);
    // Only the unpaid 100 becomes the customer's debt, while the receipt carries the full 143 with
    // interest.
    EXPECT_DOUBLE_EQ(carla.creditBalance, 100);
    ASSERT_TRUE(window.findChild<ReceiptModal *>());
    EXPECT_DOUBLE_EQ(window.findChild<ReceiptModal *>()->receipt().total, 143);
}

// Ana's 900 owed plus this ticket's 130 makes 1,030, which is 30 over her limit of 1,000. The sale
// is refused until a higher limit is really stored.
TEST_F(CheckoutModalTest, AnEditedLimitIsSavedForTheNextSyncAndUsedOnlyOnceStored)
{
    harness.setCustomer(u"cli-ana"_s); // limit 1000, owes 900
    harness.add(u"p-arroz"_s, 4);       // 130: over the limit
    ASSERT_TRUE(open());
    checkout->setCreditSale(true);
    EXPECT_EQ(checkout->limitLine(), u"Con esta venta el cliente debería $1,030.00 y su límite es "
                                     u"$1,000.00. Sube el límite o pide más enganche."_s);
    EXPECT_EQ(checkout->limitField()->text(), u"1000.00"_s);
    EXPECT_FALSE(checkout->limitSaveButton()->isVisibleTo(checkout));
    // The button follows the amount rather than the act of typing: the same value entered again
    // offers nothing to save.
    type(checkout->limitField(), u"1000.00"_s); // no change
    EXPECT_FALSE(checkout->limitSaveButton()->isVisibleTo(checkout));
    type(checkout->limitField(), u"1500"_s);
    EXPECT_TRUE(checkout->limitSaveButton()->isVisibleTo(checkout));

    // A store that refuses the write: the failure is shown and the stored limit still holds.
    for (const char *when : {"INSERT", "UPDATE"}) {
        // Both kinds of write are blocked, so the save fails whether the store inserts or updates
        // the row. RAISE(ABORT) makes the statement return an error.
        const QByteArray sql = QByteArray("CREATE TRIGGER falla_") + when + " BEFORE " + when +
                               " ON Customer BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;";
        ASSERT_EQ(sqlite3_exec(harness.db().handle(), sql.constData(), nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    QTest::mouseClick(checkout->limitSaveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !checkout->savingLimit(); }));
    EXPECT_EQ(checkout->error(), u"No se pudo guardar el límite de crédito. Intenta de nuevo."_s);
    EXPECT_EQ(snack(), checkout->error());
    EXPECT_EQ(harness.state().cart().selectedCustomer()->creditLimit, 1000);
    // The field still reads 1500, yet the sale is judged by the stored 1000 and refused.
    pay();
    EXPECT_TRUE(checkout->error()->startsWith(u"Con esta venta el cliente debería"_s));
    EXPECT_EQ(shop::saleCount(harness.db()), 0);

    sqlite3_exec(harness.db().handle(), "DROP TRIGGER falla_INSERT; DROP TRIGGER falla_UPDATE",
                 nullptr, nullptr, nullptr);
    // The typed 1500 survived the failed save, so pressing the same button again is enough.
    QTest::mouseClick(checkout->limitSaveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !checkout->savingLimit(); }));
    EXPECT_FALSE(checkout->error());
    const Customer ana = *shop::customer(harness.db(), u"cli-ana"_s);
    EXPECT_EQ(ana.creditLimit, 1500);
    // The pending status marks the row for the next synchronisation; the wallet's 100 shows that
    // saving the limit left her other money alone.
    EXPECT_EQ(ana.syncStatus, u"pendiente"_s);
    EXPECT_EQ(ana.saldoMonedero, 100);
    EXPECT_EQ(harness.state().cart().selectedCustomer()->creditLimit, 1500);
    EXPECT_FALSE(checkout->limitSaveButton()->isVisibleTo(checkout));
    pay();
    EXPECT_EQ(shop::saleCount(harness.db()), 1);
    // 900 plus 130, now within the limit of 1,500.
    EXPECT_DOUBLE_EQ(shop::customer(harness.db(), u"cli-ana"_s)->creditBalance, 1030);
}

// The same fixture with a cashier signed in, for what depends on the user's role.
class CheckoutCashierTest : public CheckoutModalTest
{
protected:
    CheckoutCashierTest() : CheckoutModalTest(UserRole::cashier) {}
};

TEST_F(CheckoutCashierTest, AUserWhoMayNotEditCustomersSeesTheLimitWithoutSaving)
{
    harness.setCustomer(u"cli-ana"_s);
    harness.add(u"p-arroz"_s);
    ASSERT_TRUE(open());
    // The credit section must be on for this to mean something: the limit field is there but
    // disabled.
    checkout->setCreditSale(true);
    EXPECT_FALSE(checkout->limitField()->isEnabled());
    EXPECT_FALSE(checkout->limitSaveButton()->isVisibleTo(checkout));
}

TEST_F(CheckoutModalTest, TheInputsComeBackWhenTheCheckoutOpensAgain)
{
    harness.add(u"p-arroz"_s, 4);
    ASSERT_TRUE(open());
    checkout->setMixedPayment(true);
    type(checkout->amountField(u"efectivo"_s), u"100"_s);
    type(checkout->amountField(u"tarjeta"_s), u"50"_s);
    close();
    const CartCheckoutDraft draft = *harness.state().cart().checkoutDraft();
    // The draft keeps the text as typed, by method key, and leaves out methods without an amount.
    EXPECT_EQ(draft.amounts, (std::map<QString, QString>{{u"efectivo"_s, u"100"_s},
                                                          {u"tarjeta"_s, u"50"_s}}));
    EXPECT_EQ(draft.months, 0);
    // A checkout closed without a sale ends its task with false. The task is moved from here, and
    // the next open() puts a new one in its place.
    EXPECT_FALSE(runTask(std::move(*opened)));

    ASSERT_TRUE(open());
    EXPECT_TRUE(checkout->mixedPayment());
    EXPECT_EQ(checkout->amountField(u"efectivo"_s)->text(), u"100"_s);
    EXPECT_EQ(checkout->amountField(u"tarjeta"_s)->text(), u"50"_s);
    EXPECT_EQ(checkout->interestField()->text(), u"0.00"_s);
    EXPECT_EQ(checkout->monthsField()->text(), u"0"_s);
    // The restored amounts are counted again: 100 plus 50 against a total of 130 gives 20.
    EXPECT_EQ(checkout->changeRow()->value(), u"$20.00"_s);

    // One amount under the chosen key comes back as a single payment.
    checkout->setMixedPayment(false);
    QTest::mouseClick(tile(u"tarjeta"_s), Qt::LeftButton);
    close();
    ASSERT_TRUE(open());
    EXPECT_FALSE(checkout->mixedPayment());
    EXPECT_EQ(checkout->selectedMethodKey(), u"tarjeta"_s);
    EXPECT_TRUE(tile(u"tarjeta"_s)->highlighted());
    close();

    // One amount under another key comes back as mixed payment.
    harness.state().cart().saveCheckoutDraft(
        CartCheckoutDraft{u"efectivo"_s, {{u"transferencia"_s, u"130"_s}}, false, {}, 3, 2.5});
    // The draft names cash but its only amount is a transfer, and a single payment couldn't show
    // that, so the mixed section opens.
    ASSERT_TRUE(open());
    EXPECT_TRUE(checkout->mixedPayment());
    EXPECT_EQ(checkout->amountField(u"transferencia"_s)->text(), u"130"_s);
    EXPECT_EQ(checkout->monthsField()->text(), u"3"_s);
    EXPECT_EQ(checkout->interestField()->text(), u"2.50"_s);
}

TEST_F(CheckoutModalTest, ACompletedSaleClosesEverythingClearsTheTicketAndShowsTheReceipt)
{
    harness.add(u"p-refresco"_s, 2);
    // The draft supplies the 100 in cash, so the test needs no typing before it completes the
    // sale.
    harness.state().cart().saveCheckoutDraft(
        CartCheckoutDraft{u"efectivo"_s, {{u"efectivo"_s, u"100"_s}}, false, {}, 0, 0});
    ASSERT_TRUE(open());
    const QString uid = checkout->saleUid();
    // Two presses in a row store one sale.
    QCoro::Task<void> first = checkout->_completeCheckout();
    // The first call may already have finished and removed the modal, in which case `checkout`
    // must not be touched. Otherwise the second call arrives while the first is still running.
    if (window.findChild<CheckoutModal *>()) {
        QCoro::Task<void> second = checkout->_completeCheckout();
        runTask(std::move(second));
    }
    runTask(std::move(first));
    ASSERT_TRUE(waitUntil([this] { return window.findChild<ReceiptModal *>() != nullptr; }));
    // The opening's task ends with true when a sale was made.
    EXPECT_TRUE(runTask(std::move(*opened)));
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(harness.state().cart().items().empty());
    EXPECT_FALSE(harness.state().cart().checkoutDraft());
    EXPECT_FALSE(window.findChild<CheckoutModal *>());
    EXPECT_EQ(shop::saleCount(harness.db()), 1);
    const Sale sale = *shop::sale(harness.db(), uid);
    const ReceiptModal *receipt = window.findChild<ReceiptModal *>();
    EXPECT_EQ(receipt->receipt().folio, sale.folio);
    EXPECT_DOUBLE_EQ(receipt->receipt().amountReceived, 100);
    // Compared with a tolerance because 100 less 46.40 has no exact binary value.
    EXPECT_NEAR(receipt->receipt().change, 53.6, 1e-9);
}

TEST_F(CheckoutModalTest, AStoreFailureKeepsTheTicketAndShowsOneSentence)
{
    harness.add(u"p-queso"_s, 7); // 6 kg in stock
    ASSERT_TRUE(open());
    // Enough cash to pass the check on the amount, so that the refusal comes from the stock: 7 kg
    // asked for, 6 kg there.
    type(checkout->receivedField(), u"2000"_s);
    pay();
    const QString message = u"No se pudo completar la venta. Stock insuficiente para Queso Oaxaca."_s;
    EXPECT_EQ(checkout->error(), message);
    EXPECT_EQ(snack(), message);
    EXPECT_FALSE(checkout->processing());
    EXPECT_EQ(harness.state().cart().items().size(), 1u);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(shop::saleCount(harness.db()), 0);

    // The checks before the store refuse in the alert, and a register gone from the device
    // asks for one.
    harness.state().cart().setSelectedRegister(u"caja-que-ya-no-existe"_s);
    pay();
    EXPECT_EQ(checkout->error(), u"Selecciona una caja para completar la venta"_s);
}

TEST_F(CheckoutModalTest, AFailurePastTheStoreStillEndsTheSaleWithAWarning)
{
    harness.add(u"p-refresco"_s);
    // The hook runs once the sale is stored, so its exception can't undo the sale. The ticket is
    // still cleared and the callback still runs, and the exception's text ends the warning.
    SaleCompletion::setAfterStoreForTesting(
        [](const Sale &) { throw std::runtime_error("no se pudo recargar el catálogo"); });
    ASSERT_TRUE(open());
    // A card covers the total by itself, so no amount has to be typed.
    QTest::mouseClick(tile(u"tarjeta"_s), Qt::LeftButton);
    pay();
    ASSERT_TRUE(waitUntil([this] { return window.findChild<ReceiptModal *>() != nullptr; }));
    EXPECT_EQ(shop::saleCount(harness.db()), 1);
    EXPECT_TRUE(harness.state().cart().items().empty());
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(snack(), u"La venta quedó guardada, pero falló un paso posterior: no se pudo "
                       u"recargar el catálogo"_s);
}

TEST_F(CheckoutModalTest, AnEmptyTicketIsToldInASnack)
{
    // Opening is allowed with nothing in the cart; only the attempt to charge is refused, and the
    // checkout's own error stays unset.
    ASSERT_TRUE(open());
    pay();
    EXPECT_EQ(snack(), u"No hay productos en el carrito"_s);
    EXPECT_FALSE(checkout->error());
}

} // namespace
