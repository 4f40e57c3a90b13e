/*
 * Drives the bulk quantity dialog, the layaway sheet and the customer payment sheet through their
 * own fields and buttons, the dialog over a bare widget and the sheets over a PosFixture shop. An
 * opener starts one of them, settle() lets it appear and topPanel() finds it. For the dialog and
 * the layaway a coroutine stays suspended meanwhile and writes the answer into a shared slot once
 * the overlay closes, so an empty slot means still open. Outcomes are read from the messages, the
 * cart, the stored payments and the request that reached the fake server.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/models/customer_payment.h"
#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/customer_payment_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/pos/bulk_quantity_dialog.h"
#include "app/widgets/pos/customer_payment_sheet.h"
#include "app/widgets/pos/layaway_sheet.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "tests/app/widgets/pos/pos_test_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/refused_writes.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The animation switch is global, so it is turned back on after each test. With it off, overlays
// open and close within the short settle() calls used here.
class SaleSheetsTest : public ::testing::Test
{
protected:
    void SetUp() override { AppTransitions::setAnimationsDisabled(true); }
    void TearDown() override { AppTransitions::setAnimationsDisabled(false); }
};

// The bulk dialog over `host`, with the answer it gives once closed.
struct OpenBulk
{
    // The outer optional is empty while the dialog is open; the inner one is empty when it was
    // cancelled and holds the weight when it was accepted. The slot is shared because the
    // coroutine writes to it after openBulk() has returned.
    std::shared_ptr<std::optional<std::optional<double>>> answer =
        std::make_shared<std::optional<std::optional<double>>>();
    BulkQuantityDialog *dialog = nullptr;
};

// Takes the presentation and the slot by value: the coroutine outlives the caller's locals, and
// its frame needs copies of its own.
QCoro::Task<void> awaitBulk(QWidget *host, ProductPresentation presentation,
                            std::shared_ptr<std::optional<std::optional<double>>> answer)
{
    *answer = co_await showBulkQuantityDialog(host, presentation, u"Azúcar a granel"_s);
}

OpenBulk openBulk(QWidget *host, std::optional<double> price)
{
    ProductPresentation presentation;
    presentation.uid = u"azucar-kg"_s;
    presentation.precio = price;
    presentation.unitSymbol = u"kg"_s;
    presentation.isBulk = true;
    OpenBulk open;
    // A QCoro task starts at once and runs on when its task object is dropped, so this returns at
    // the first suspension, with the dialog on its way.
    awaitBulk(host, presentation, open.answer);
    settle();
    // Null when no such dialog is on top, which the tests check before they use it.
    open.dialog = topPanel<BulkQuantityDialog>(host);
    return open;
}

TEST_F(SaleSheetsTest, BulkDialogFillsOneFieldFromTheOtherAtThePresentationPrice)
{
    QWidget host;
    host.resize(800, 600);
    host.show();
    {
        OpenBulk open = openBulk(&host, 20);
        ASSERT_TRUE(open.dialog);
        EXPECT_EQ(open.dialog->priceLine()->text(), u"Precio: $20.00 por kg"_s);
        // The comma is taken as a decimal separator: 1.5 × 20 = 30.00.
        QTest::keyClicks(open.dialog->weightField(), u"1,5"_s);
        EXPECT_EQ(open.dialog->amountField()->text(), u"30.00"_s);
        // Emptying one empties the other.
        open.dialog->weightField()->selectAll();
        QTest::keyClick(open.dialog->weightField(), Qt::Key_Backspace);
        EXPECT_EQ(open.dialog->amountField()->text(), QString());
        // The filter refuses a letter and a second separator.
        QTest::keyClicks(open.dialog->weightField(), u"2.5.x"_s);
        EXPECT_EQ(open.dialog->weightField()->text(), u"2.5"_s);
        open.dialog->cancelButton()->click();
        settle();
        // The slot is filled but the weight inside is not: the dialog closed, and it was
        // cancelled.
        ASSERT_TRUE(open.answer->has_value());
        EXPECT_FALSE(**open.answer);
    }
    {
        // 50 at 120 a kilo is 0.417 kg, and that is what the dialog answers.
        OpenBulk open = openBulk(&host, 120);
        QTest::keyClicks(open.dialog->amountField(), u"50"_s);
        // 50 / 120 is 0.41666…, rounded to three decimals. The answer below is this rounded
        // weight, not the quotient.
        EXPECT_EQ(open.dialog->weightField()->text(), u"0.417"_s);
        open.dialog->addButton()->click();
        settle();
        ASSERT_TRUE(open.answer->has_value());
        EXPECT_EQ(**open.answer, 0.417);
    }
}

TEST_F(SaleSheetsTest, BulkDialogRefusesAnEmptyZeroOrUnreadableWeight)
{
    QWidget host;
    host.resize(800, 600);
    host.show();
    OpenBulk open = openBulk(&host, std::nullopt);
    ASSERT_TRUE(open.dialog);
    // No price: no price line, and only the weight can be typed.
    EXPECT_EQ(open.dialog->priceLine(), nullptr);
    EXPECT_FALSE(open.dialog->amountField()->isEnabled());
    // One dialog goes through all three texts, since a refusal leaves it open. The text is set
    // directly, past the key by key typing of the other tests.
    for (const QString &typed : {QString(), u"0"_s, u"."_s}) {
        open.dialog->weightField()->setText(typed);
        open.dialog->addButton()->click();
        settle();
        EXPECT_EQ(open.dialog->errorText(), u"Captura un peso o monto válido."_s)
            << qPrintable(typed);
        // Still no answer, so the dialog did not close on the refused weight.
        EXPECT_FALSE(open.answer->has_value());
    }
    // The next change clears the error.
    open.dialog->weightField()->clear();
    QTest::keyClicks(open.dialog->weightField(), u"1"_s);
    EXPECT_TRUE(open.dialog->errorText().isEmpty());
    open.dialog->addButton()->click();
    settle();
    EXPECT_EQ(**open.answer, 1.0);
}

// The layaway sheet, started from the host as the ticket sheet would.
struct OpenLayaway
{
    // Empty while the sheet is open; true once the layaway was created, false when it was refused
    // beforehand or the sheet was closed.
    std::shared_ptr<std::optional<bool>> answer = std::make_shared<std::optional<bool>>();
    LayawayForm *form = nullptr;
    EntitySheetBody *sheet = nullptr;
};

QCoro::Task<void> awaitLayaway(QWidget *host, std::shared_ptr<std::optional<bool>> answer)
{
    *answer = co_await showLayawaySheet(host);
}

// The form and the sheet body are both looked up in the same top panel. When the checks refuse to
// open the sheet, both are null and the answer is already there.
OpenLayaway openLayaway(QWidget *host)
{
    OpenLayaway open;
    awaitLayaway(host, open.answer);
    settle();
    open.form = topPanel<LayawayForm>(host);
    open.sheet = topPanel<EntitySheetBody>(host);
    return open;
}

class LayawaySheetTest : public SaleSheetsTest
{
protected:
    // Without `serve` the client keeps the fixture's address, where nothing answers.
    void startWithTicket(const bool serve = true)
    {
        server.setAuthRequired(false);
        // The order matters: the server has to be listening before its address is read, and the
        // client has to be replaced before start().
        if (serve) {
            ASSERT_TRUE(server.listen());
            pos.useServer(server.baseUrl());
        }
        pos.start();
        // 10 coffees (1,200 + 16 % tax) and 1.5 kg of sugar at its own 20 (a bulk line added from
        // the sale screen keeps its base price): 1,422.
        pos.add(u"cafe"_s, 10);
        pos.add(u"azucar"_s, 1.5);
        // The customer comes from the loaded provider, so this can only follow start().
        pos.cart().setCustomer(pos.state().customers().getCustomerByUid(u"cli-1"_s));
    }

    // Declared before the shop, so it is destroyed after it and outlives the client that talks to
    // it.
    FakeVendorServer server;
    PosFixture pos;
};

// Each step breaks one condition and mends it before the next, so the message seen belongs to that
// condition alone.
TEST_F(LayawaySheetTest, ChecksBeforeOpeningInTheirOrder)
{
    startWithTicket();
    // A refusal shows in three ways: no form, an answer of false without any click, and a message.
    const auto refusal = [this] {
        OpenLayaway open = openLayaway(pos.host());
        EXPECT_EQ(open.form, nullptr);
        EXPECT_EQ(*open.answer, false);
        return snackText(pos.host());
    };
    pos.cart().setCustomer(std::nullopt);
    EXPECT_EQ(refusal(), u"Elige al cliente para apartar."_s);
    pos.cart().setCustomer(pos.state().customers().getCustomerByUid(u"cli-1"_s));
    pos.cart().applyLoyaltyReward(u"Descuento por puntos"_s, 100, 50);
    EXPECT_EQ(refusal(), u"El apartado no admite descuentos del ticket. Quítalos para apartar."_s);
    pos.cart().clearLoyaltyReward();
    pos.cart().setSelectedRegister(std::nullopt);
    EXPECT_EQ(refusal(), u"Abre el turno de la caja para recibir el anticipo."_s);
}

TEST_F(LayawaySheetTest, MinimumDownPaymentAndTheBodySentToTheServer)
{
    // Both preferences are set before the state tree is built, so the company's settings are
    // loaded with them.
    pos.shell.preferences->setDouble(EnterpriseProvider::kApartadoAnticipoMinimoPctKey, 20.0);
    pos.shell.preferences->setInt(EnterpriseProvider::kApartadoDiasKey, 30);
    startWithTicket();
    FakeRequest sent;
    server.route("POST", u"/api/apartados/"_s, [&sent](const FakeRequest &request) {
        // Kept for the checks on the body further down. Its path stays empty until a request
        // arrives, which is how the test sees that the refused amounts sent nothing.
        sent = request;
        return FakeResponse::json(201, {{"folio", "A-12"}, {"uid", "x"}});
    });
    const double total = pos.cart().total();
    // The total is a sum of floating point products, so it is compared within a tolerance.
    ASSERT_NEAR(total, 1422.0, 1e-9);
    OpenLayaway open = openLayaway(pos.host());
    ASSERT_TRUE(open.form);
    // round(1,422 × 20) / 100.
    EXPECT_EQ(open.form->minimumDownPayment(), 284.4);
    // The field starts out filled with the minimum.
    EXPECT_EQ(open.form->amountField()->text(), u"284.40"_s);
    EXPECT_TRUE(visibleTexts(open.sheet).contains(u"Mínimo $284.40 (20 %)"_s));
    EXPECT_TRUE(
        visibleTexts(open.sheet)
            .contains(
                u"Ana López deja un anticipo; la mercancía se aparta y se entrega al liquidar."_s));

    // One cent under the minimum, then the whole total: refused, the sheet stays.
    open.form->amountField()->setText(u"284,39"_s);
    // 1,422 − 284.39 = 1,137.61. The balance follows the typing even when the amount will be
    // refused.
    EXPECT_EQ(open.form->balanceText(), u"$1,137.61"_s);
    open.sheet->primaryButton()->click();
    settle();
    EXPECT_EQ(snackText(pos.host()), u"El anticipo mínimo es $284.40 (20 %)."_s);
    open.form->amountField()->setText(u"1422"_s);
    EXPECT_EQ(open.form->balanceText(), u"$0.00"_s);
    open.sheet->primaryButton()->click();
    settle();
    EXPECT_EQ(snackText(pos.host()),
              u"El anticipo debe ser menor al total. Si el cliente paga todo, cobra una venta "
              u"normal."_s);
    // Neither refused amount reached the server.
    EXPECT_TRUE(sent.path.isEmpty());

    open.form->amountField()->setText(u"300,5"_s);
    // Read before the click, because the sheet closes on success and the form must not be used
    // after that.
    const QString layawayUid = open.form->layawayUid();
    const QString downPaymentUid = open.form->downPaymentUid();
    // A fixed date keeps the expected fecha_limite independent of the day the test runs.
    const DateTime due = DateTime::local(2031, 1, 15);
    open.form->setDueDate(due);
    open.sheet->primaryButton()->click();
    // The reply comes through the event loop, so the test waits for the answer instead of a set
    // time.
    ASSERT_TRUE(waitUntil([&] { return open.answer->has_value(); }));
    EXPECT_EQ(*open.answer, true);
    EXPECT_TRUE(pos.cart().items().empty());
    EXPECT_EQ(snackText(pos.host()), u"Apartado A-12 creado"_s);

    // In this body quantities travel as numbers and money as text with two decimals: 300,5 as
    // typed becomes "300.50".
    const Json body = sent.json();
    EXPECT_EQ(json::toQString(body["uid"]), layawayUid);
    EXPECT_TRUE(layawayUid.endsWith(u"-apartado"_s));
    EXPECT_EQ(body["cliente_uid"], "cli-1");
    EXPECT_EQ(body["sucursal_uid"], "suc-1");
    EXPECT_EQ(body["caja_uid"], "caja-1");
    EXPECT_EQ(body["fecha_limite"], "2031-01-15");
    EXPECT_EQ(body["notas"], "");
    ASSERT_EQ(body["lineas"].size(), 2u);
    EXPECT_EQ(body["lineas"][0]["presentacion_uid"], "cafe-pz");
    EXPECT_EQ(body["lineas"][0]["cantidad"], 10.0);
    // Each unit as the customer pays it, tax included, so the server's total is the ticket's:
    // 10 × 139.20 + 1.5 × 20 = 1,422.
    EXPECT_EQ(body["lineas"][0]["precio_unitario"], "139.20");
    EXPECT_EQ(body["lineas"][1]["precio_unitario"], "20.00");
    EXPECT_EQ(body["lineas"][1]["cantidad"], 1.5);
    const Json &anticipo = body["anticipo"];
    EXPECT_EQ(json::toQString(anticipo["uid"]), downPaymentUid);
    EXPECT_TRUE(downPaymentUid.endsWith(u"-anticipo"_s));
    EXPECT_EQ(anticipo["monto"], "300.50");
    EXPECT_EQ(anticipo["metodo_pago"], "efectivo");
    EXPECT_EQ(anticipo["etiqueta_pago"], "EFECTIVO");
    EXPECT_EQ(anticipo["referencia"], "");
}

TEST_F(LayawaySheetTest, OfflineKeepsTheSheetAndALateAnswerChangesNothing)
{
    // No server is started, so the request fails by itself and the sheet has to deal with that.
    startWithTicket(false);
    OpenLayaway open = openLayaway(pos.host());
    ASSERT_TRUE(open.form);
    const QString layawayUid = open.form->layawayUid();
    open.form->amountField()->setText(u"500"_s);
    open.sheet->primaryButton()->click();
    // The sheet stops being busy when the attempt is over, which here is the only sign of its end,
    // as no answer is given.
    ASSERT_TRUE(waitUntil([&] { return !open.sheet->busy(); }));
    settle();
    EXPECT_EQ(snackText(pos.host()), u"Apartar requiere conexión. Intenta de nuevo."_s);
    EXPECT_FALSE(open.answer->has_value()); // still open, with what was typed
    EXPECT_EQ(open.form->amountField()->text(), u"500"_s);
    EXPECT_EQ(open.form->layawayUid(), layawayUid); // a retry sends the same layaway
    // Both lines are still on the ticket; it is emptied only when the layaway is created.
    EXPECT_EQ(pos.cart().items().size(), 2u);
}

TEST_F(LayawaySheetTest, AnAnswerAfterTheSheetClosedLeavesTheTicket)
{
    startWithTicket();
    // The delay leaves time to close the sheet while the request is still under way.
    server.route("POST", u"/api/apartados/"_s, [](const FakeRequest &) {
        return FakeResponse::json(201, {{"folio", "A-13"}}).after(400ms);
    });
    OpenLayaway open = openLayaway(pos.host());
    ASSERT_TRUE(open.form);
    open.form->amountField()->setText(u"500"_s);
    open.sheet->primaryButton()->click();
    settle();
    // finish() is called without a result, and the caller then receives false.
    AppOverlay::openIn(pos.host()).last()->finish(); // the cashier closes it meanwhile
    ASSERT_TRUE(waitUntil([&] { return open.answer->has_value(); }));
    EXPECT_EQ(*open.answer, false);
    // 600 ms outlasts the server's 400, so the late reply has had time to arrive before the ticket
    // is checked.
    settle(600);
    EXPECT_EQ(pos.cart().items().size(), 2u);
    EXPECT_NE(snackText(pos.host()), u"Apartado A-13 creado"_s);
}

// The payment sheet for the fixture's register.
CustomerPaymentSheet *openPayments(PosFixture &pos)
{
    openCustomerPaymentSheet(pos.host());
    settle();
    // Null when the sheet was refused, which the test without an open register relies on.
    return topPanel<CustomerPaymentSheet>(pos.host());
}

// Picks the first row of the picker that is open over `context`.
void pickFirst(QWidget *context)
{
    // The picker opens after the click that asked for it, so it needs a turn of the event loop
    // before it can be found.
    settle();
    auto *body = topPanel<EntitySheetBody>(context);
    // A failed ASSERT leaves only this helper; the calling test goes on with nothing picked.
    ASSERT_TRUE(body);
    auto *row = body->content()->findChild<QAbstractButton *>(u"pickRow"_s);
    ASSERT_TRUE(row);
    row->click();
    settle();
}

// Two payments settle one sale: 400 − 150.50 = 249.50, then 249.50 leaves 0. The customer's debt
// is a separate figure that starts at 300, so it moves by its own sums.
TEST_F(SaleSheetsTest, PaymentsLowerTheSaleBalanceUntilNothingIsLeft)
{
    PosFixture pos;
    pos.addCreditSale(u"venta-1"_s, u"F-101"_s, 500, 100);  // 400 left after the down payment
    pos.addCreditSale(u"venta-2"_s, u"F-102"_s, 50, 49.99); // 0.01 left: not offered
    pos.start();
    CustomerPaymentSheet *sheet = openPayments(pos);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->shownTexts().contains(u"Seleccionar cliente"_s));

    sheet->customerSelector()->click();
    pickFirst(sheet);
    EXPECT_EQ(sheet->customer()->uid, u"cli-1"_s);
    // Only venta-1 is offered.
    ASSERT_EQ(sheet->pendingSales().size(), 1u);
    EXPECT_EQ(sheet->pendingSales()[0].uid, u"venta-1"_s);
    sheet->saleSelector()->click();
    pickFirst(sheet);
    EXPECT_EQ(sheet->pending(), 400);
    EXPECT_EQ(sheet->amountField()->text(), u"400.00"_s);
    EXPECT_TRUE(
        sheet->shownTexts().contains(u"Venta #F-101\nTotal: $500.00 · Pendiente: $400.00"_s));

    // More than the balance is refused with the balance in the message.
    sheet->amountField()->setText(u"400.01"_s);
    sheet->processButton()->click();
    settle();
    EXPECT_EQ(sheet->error(), u"El monto no puede superar el saldo pendiente ($400.00)."_s);

    sheet->amountField()->setText(u"150,5"_s);
    // The spaces around the note are there to be trimmed; the stored note has none.
    sheet->notesField()->setText(u"  primer abono "_s);
    sheet->processButton()->click();
    // The sheet closes only when the payment went through, so no open overlay means success.
    ASSERT_TRUE(waitUntil([&] { return AppOverlay::openIn(pos.host()).isEmpty(); }));
    // 300 − 150.50 = 149.50, taken from the customer's debt and not from the 400 of the sale.
    EXPECT_EQ(pos.state().customers().getCustomerByUid(u"cli-1"_s)->creditBalance, 149.5);
    // Read from the store itself, to see what was written and not what the state holds.
    const std::vector<CustomerPayment> stored =
        customerPayments(*pos.shell.localStore->store()).query().findAll();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].saleUid, u"venta-1"_s);
    EXPECT_EQ(stored[0].reference, u"venta-1"_s);
    EXPECT_EQ(stored[0].amount, 150.5);
    EXPECT_EQ(stored[0].registerId, u"caja-1"_s);
    EXPECT_EQ(stored[0].branchId, u"suc-1"_s);
    EXPECT_EQ(stored[0].notes, u"primer abono"_s);
    EXPECT_EQ(stored[0].paymentLabel, u"Efectivo"_s);
    EXPECT_EQ(stored[0].syncStatus, u"pendiente"_s);

    // The second time the sale owes 249.50: "Pagar todo el saldo" pays exactly that.
    sheet = openPayments(pos);
    sheet->customerSelector()->click();
    pickFirst(sheet);
    sheet->saleSelector()->click();
    pickFirst(sheet);
    EXPECT_EQ(sheet->pending(), 249.5);
    // Emptied first, so that the amount found afterwards can only come from the action.
    sheet->amountField()->clear();
    sheet->payAllAction()->trigger();
    EXPECT_EQ(sheet->amountField()->text(), u"249.50"_s);
    // This pays 249.50 while the customer's record owes just 149.50; the debt stops at 0 and does
    // not go down to −100.
    sheet->processButton()->click();
    ASSERT_TRUE(waitUntil([&] { return AppOverlay::openIn(pos.host()).isEmpty(); }));

    // Nothing is left on that sale, and the customer owes nothing more.
    EXPECT_EQ(pos.state().customers().getCustomerByUid(u"cli-1"_s)->creditBalance, 0);
    // The sheet itself still opens; it is the customer selector that finds nobody to offer.
    sheet = openPayments(pos);
    sheet->customerSelector()->click();
    settle();
    EXPECT_EQ(snackText(pos.host()), u"No hay clientes con crédito pendiente"_s);
}

// The payment and the customer's lower debt are one write: when the customer's record cannot
// be written the payment is not kept either, and the sheet stays open with the error.
TEST_F(SaleSheetsTest, APaymentWhoseDebtCannotBeLoweredIsNotKept)
{
    PosFixture pos;
    pos.addCreditSale(u"venta-1"_s, u"F-101"_s, 500, 100);
    pos.start();
    CustomerPaymentSheet *sheet = openPayments(pos);
    ASSERT_TRUE(sheet);
    sheet->customerSelector()->click();
    pickFirst(sheet);
    sheet->saleSelector()->click();
    pickFirst(sheet);
    // Read before the attempt, to compare with the debt after the failure.
    const double debt = pos.state().customers().getCustomerByUid(u"cli-1"_s)->creditBalance;
    store::Database &db = *pos.shell.localStore->store();
    // Starts only here, because the shop's own customer had to be written first. Only customer
    // records are refused, so the payment could have been stored by itself; finding none shows
    // that the two go together.
    refuseWrites(db, "Customer");
    sheet->amountField()->setText(u"150"_s);
    sheet->processButton()->click();
    // The overlay stays open on failure, so the wait is for the error text.
    ASSERT_TRUE(waitUntil([&] { return !sheet->error().isEmpty(); }));
    EXPECT_TRUE(sheet->error().startsWith(u"Error al procesar: "_s));
    EXPECT_TRUE(sheet->isShown());
    // The cashier can try again from the same sheet.
    EXPECT_TRUE(sheet->processButton()->isEnabled());
    EXPECT_TRUE(customerPayments(db).query().findAll().empty());
    EXPECT_EQ(pos.state().customers().getCustomerByUid(u"cli-1"_s)->creditBalance, debt);
}

TEST_F(SaleSheetsTest, PaymentSheetNeedsAnOpenRegisterAndReportsItsChecks)
{
    PosFixture pos;
    pos.start();
    // No register has this uid, so there is no open turn to receive the money.
    pos.cart().setSelectedRegister(u"otra"_s);
    EXPECT_EQ(openPayments(pos), nullptr);
    EXPECT_EQ(snackText(pos.host()), u"Abre una caja primero para recibir abonos."_s);

    pos.cart().setSelectedRegister(u"caja-1"_s);
    CustomerPaymentSheet *sheet = openPayments(pos);
    ASSERT_TRUE(sheet);
    // A customer who owes money but has no credit sale with a balance.
    sheet->customerSelector()->click();
    pickFirst(sheet);
    // The customer's debt of 300 comes from the fixture and no credit sale was added, so there is
    // a debt to show but no sale to pay it against.
    EXPECT_TRUE(sheet->shownTexts().contains(u"No hay ventas a crédito con saldo pendiente."_s));
    // Without a sale to choose there is nothing to process, so the button is hidden.
    EXPECT_FALSE(sheet->processButton()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->shownTexts().contains(u"Ana López\nDeuda total: $300.00"_s));
}

} // namespace
