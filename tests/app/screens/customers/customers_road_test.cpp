/*
 * Follows one new customer through the real screens and a fake server: she is created, buys on
 * credit, pays part of it, sees her statement, recharges her wallet and buys with it. The steps
 * build on each other and cannot be reordered: her debt goes from 65 to 40 and her wallet from 100
 * to 35. The fixture supplies the till, the form fields and a fresh look at her record. Between
 * stages the test waits for the overlays to close before it removes a screen, so that later
 * lookups find only the current widgets.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/models/product_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/sales_provider.h"
#include "app/screens/customers/customer_statement.h"
#include "app/screens/customers/customers_screen.h"
#include "app/screens/customers/sale_credit_section.h"
#include "app/screens/pos/checkout/checkout_modal.h"
#include "app/screens/pos/checkout/checkout_parts.h"
#include "app/screens/pos/checkout/receipt_modal.h"
#include "app/screens/pos/pos_screen.h"
#include "app/screens/sales_screen.h"
#include "app/services/sync/sync_service.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/pos_guard.h"
#include "app/widgets/pos/cart/cart_ticket_footer.h"
#include "app/widgets/pos/cart_buttons.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/app_switch_field.h"
#include "app/widgets/ui/data_list_view.h"
#include "tests/app/providers/pos/checkout_test_helpers.h"
#include "tests/app/screens/sales/sales_screen_helpers.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_customers.h"

using namespace Qt::StringLiterals;
namespace shop = CheckoutShop;

namespace {

class CustomersRoadTest : public SalesScreensTest
{
protected:
    CustomersRoadTest() : SalesScreensTest(true)
    {
        DemoCustomers::install(server, false);
        // The shop's catalogue and customers are the device's own: only the new ones travel.
        for (Product product : products(db()).query().findAll()) {
            // The loop variable is a copy, so the new status counts only once it is put back in
            // the store.
            product.syncStatus = u"sincronizado"_s;
            products(db()).put(product);
        }
        state().cart().setSelectedRegister(QString::fromLatin1(shop::kRegister));
    }

    // Searches the window at any depth and gives null while no such panel is there, which is why
    // the waits below poll it.
    template <typename Panel> Panel *shown() const { return window.findChild<Panel *>(); }

    void clearWindow()
    {
        // An item taken out of a layout belongs to the caller, and deleting it does not delete its
        // widget, so both are deleted, the widget first because it is reached through the item.
        // Pointers to earlier screens dangle after this.
        while (QLayoutItem *item = window.layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }

    QLineEdit *field(const QString &label) const
    {
        // Only the topmost overlay is searched, so one must be open. The label is compared by its
        // start, which tolerates anything added after it. The result is null when no label fits or
        // the field does not hold a line edit.
        for (AppField *f : top()->findChildren<AppField *>()) {
            if (f->labelText().startsWith(label))
                return qobject_cast<QLineEdit *>(f->child());
        }
        return nullptr;
    }

    // Two bags of rice (65.00) to the customer at the till, paid with `method` or on credit.
    void sellRiceTo(const Customer &customer, const QString &method)
    {
        auto *pos = show(new PosScreen(state(), PosSheets::installed()));
        state().cart().setCustomer(customer);
        QLineEdit *search = pos->searchField();
        // The wait after each Enter keeps the second search from starting before the first bag is
        // in the cart. On the second pass the first line must reach quantity 2, so a separate line
        // for the same product would fail.
        for (int sold = 1; sold <= 2; ++sold) {
            search->clear();
            QTest::keyClicks(search, u"arroz"_s);
            QTest::keyClick(search, Qt::Key_Return);
            ASSERT_TRUE(waitUntil([this, sold] {
                return !state().cart().items().empty() &&
                       state().cart().items().front().quantity == sold;
            }));
        }
        // The band's button may be hidden, depending on the layout; the floating button then opens
        // the same cart.
        QAbstractButton *ticket = pos->cartBand()->button();
        if (!ticket->isVisible())
            ticket = pos->cartFab();
        QTest::mouseClick(ticket, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([this] { return shown<CartModal>() != nullptr; }));
        QTest::mouseClick(shown<CartModal>()->footer()->chargeButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([this] { return shown<CheckoutModal>() != nullptr; }));
        CheckoutModal *checkout = shown<CheckoutModal>();
        // Credit is a switch in the checkout and not one of the method tiles, so it takes its own
        // branch. Any other key must belong to a tile, or the assertion names the one missing.
        if (method == u"credito"_s) {
            QTest::mouseClick(checkout->creditSwitch(), Qt::LeftButton);
            ASSERT_TRUE(checkout->creditSale());
        } else {
            PaymentMethodButton *tile = nullptr;
            for (PaymentMethodButton *t : checkout->tiles()) {
                if (t->key() == method)
                    tile = t;
            }
            ASSERT_TRUE(tile) << qPrintable(method);
            QTest::mouseClick(tile, Qt::LeftButton);
        }
        QTest::mouseClick(checkout->confirmButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([this] { return shown<ReceiptModal>() != nullptr; }));
        QTest::mouseClick(shown<ReceiptModal>()->doneButton(), Qt::LeftButton);
        // Closing the receipt is not enough: the screen may be deleted only when no overlay is
        // left open over it.
        ASSERT_TRUE(waitUntil([this] { return AppOverlay::openIn(&window).isEmpty(); }));
        clearWindow();
    }

    Customer rosa()
    {
        // Read again on each call, and by name because the form gave her a uid the test does not
        // know. The copy returned shows her balances at that moment. ASSERT macros need a void
        // function, so a missing customer is reported with ADD_FAILURE.
        for (const Customer &c : state().customers().customers()) {
            if (c.name == u"Rosa Medina"_s)
                return c;
        }
        ADD_FAILURE() << "Rosa is not a customer";
        return {};
    }
};

} // namespace

TEST_F(CustomersRoadTest, CreateSellOnCreditPayStatementRechargeAndPayWithTheWallet)
{
    // A new customer with credit.
    auto *customers = show(new CustomersScreen(state()));
    customers->scaffold()->inputs().primaryAction->onPressed();
    ASSERT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
    field(u"Nombre"_s)->setText(u"Rosa Medina"_s);
    field(u"Teléfono"_s)->setText(u"5559876543"_s);
    field(u"Límite de crédito"_s)->setText(u"2000"_s);
    sheet()->primaryButton()->click();
    ASSERT_TRUE(waitForSnack(u"Rosa Medina agregado"_s));
    ASSERT_TRUE(waitUntil([this] { return top() == nullptr; }));
    clearWindow();

    // Sold on credit at the till: she owes the sale.
    sellRiceTo(rosa(), u"credito"_s);
    // There was no down payment and she started without debt, so the whole 65 is owed.
    ASSERT_EQ(rosa().creditBalance, 65);

    // A payment from the sale's detail in the history.
    auto *history = show(new SalesScreen(state()));
    // The history fills in asynchronously. Tapping before its query has settled with the one sale
    // could miss the row.
    ASSERT_TRUE(waitUntil([history] {
        return history->viewComplete() && !history->queryPending() &&
               history->view().positions.size() == 1;
    }));
    tapRow(history->list(), 0);
    ASSERT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
    ASSERT_TRUE(waitUntil([this] {
        auto *section = top()->findChild<SaleCreditDetailSection *>();
        return section && section->loaded();
    }));
    ASSERT_TRUE(buttonIn(top(), u"Registrar abono"_s));
    buttonIn(top(), u"Registrar abono"_s)->click();
    ASSERT_TRUE(waitUntil([this] {
        auto *dialog = shown<RegisterAbonoDialog>();
        return dialog && dialog->ready();
    }));
    RegisterAbonoDialog *dialog = shown<RegisterAbonoDialog>();
    EXPECT_EQ(dialog->pending(), 65);
    QTest::keyClicks(dialog->amountField(), u"25"_s);
    QTest::keyClick(dialog->amountField(), Qt::Key_Return);
    ASSERT_TRUE(waitForSnack(u"Abono de $25.00 registrado correctamente"_s));
    EXPECT_EQ(rosa().creditBalance, 40);
    ASSERT_TRUE(waitUntil([this] { return AppOverlay::openIn(&window).isEmpty(); }));
    clearWindow();

    // The statement agrees: the debt is what the pending sale still owes.
    customers = show(new CustomersScreen(state()));
    // The statement's task is handed to the guard and not awaited, since the test has to work with
    // the statement while it is open.
    posguard::guard(customers, customers->_showStatement(rosa()), u"estado"_s);
    ASSERT_TRUE(waitUntil([this] {
        auto *s = shown<CustomerStatementModal>();
        return s && !s->loading();
    }));
    CustomerStatementModal *statement = shown<CustomerStatementModal>();
    // 65 - 25 leaves 40. The amount owed on the sale and the debt shown for the customer must
    // agree.
    ASSERT_EQ(statement->pendingSales().size(), 1u);
    EXPECT_EQ(statement->pendingOf(statement->pendingSales()[0].uid), 40);
    EXPECT_EQ(statement->findChild<KitLabel *>(u"statementDebt"_s)->text(), u"$40.00"_s);
    ASSERT_EQ(statement->payments().size(), 1u);
    // Only the statement is closed here. The screen under it stays, because its list is tapped
    // again below.
    top()->finish();
    ASSERT_TRUE(waitUntil([this] { return AppOverlay::openIn(&window).isEmpty(); }));

    // Her record reaches the server, which keeps her debt from the pushed sale and payment.
    runTask(state().sync().sincronizarTodo());
    // The recharge is posted under her uid, so the server has to know her before the next stage.
    const Json *onServer = server.record(u"clientes"_s, rosa().uid);
    ASSERT_TRUE(onServer);

    // A wallet recharge from her details, against the open turn.
    tapRow(customers->list(), int(customers->visible().size()) - 1);
    ASSERT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
    // Kept so that the wait can tell the recharge sheet from the details that were already on top.
    const AppOverlay *details = top();
    buttonIn(top(), u"Recargar monedero"_s)->click();
    ASSERT_TRUE(waitForOverlay(details));
    // The sheet is tested first because the field lookup needs an open overlay.
    ASSERT_TRUE(waitUntil([this] { return sheet() && field(u"Monto"_s); }));
    QTest::keyClicks(field(u"Monto"_s), u"100"_s);
    sheet()->primaryButton()->click();
    ASSERT_TRUE(waitForSnack(u"Monedero recargado: $100.00 a favor"_s));
    EXPECT_EQ(rosa().saldoMonedero, 100);
    ASSERT_TRUE(waitUntil([this] { return AppOverlay::openIn(&window).isEmpty(); }));
    clearWindow();

    // Paid with the wallet at the till; the server takes it from the wallet too.
    sellRiceTo(rosa(), u"monedero"_s);
    // 100 - 65 leaves 35 on the device even before the sync. After it the server holds the same
    // amount as text, and the device still reads 35, so the purchase was not taken twice. The
    // credit debt of 40 is untouched.
    EXPECT_EQ(rosa().saldoMonedero, 35);
    runTask(state().sync().sincronizarTodo());
    EXPECT_EQ(server.record(u"clientes"_s, rosa().uid)->value("saldo_monedero", Json()), "35.00");
    EXPECT_EQ(rosa().saldoMonedero, 35);
    EXPECT_EQ(rosa().creditBalance, 40);
}
