/*
 * Drives the customers screen and what opens from it (form, details, credit section, payment
 * dialog, statement, recharge sheet and row menu) through their widgets. The fixtures share one
 * set of three stored customers and differ in the user's role and in whether a fake server
 * answers; Ana starts with a debt of 900. A test stores what it needs, opens a panel, acts and
 * waits for a condition, since saves and loads finish asynchronously, then checks messages,
 * provider state, the store or the server. Reading the messages also empties them, so a bare call
 * to snacks() before an action drops the older ones.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "app/models/customer_payment.h"
#include "app/models/customer_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/customer_payment_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/sales_provider.h"
#include "app/screens/customers/customer_statement.h"
#include "app/screens/customers/customers_screen.h"
#include "app/screens/customers/sale_credit_section.h"
#include "app/screens/customers/wallet_recharge_sheet.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/customers/customer_form_modal.h"
#include "app/widgets/pos/pos_guard.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/search_field.h"
#include "platform/store/database.h"
#include "tests/app/providers/pos/checkout_test_helpers.h"
#include "tests/app/screens/sales/sales_screen_helpers.h"
#include "tests/support/refused_writes.h"
#include "tests/support/run_task.h"
#include "tests/support/timed_keys.h"
#include "tools/fake-vendor-server/demo_customers.h"

using namespace Qt::StringLiterals;
namespace shop = CheckoutShop;

namespace {

class CustomersTest : public SalesScreensTest
{
protected:
    // The defaults give the plain tests an offline administrator. The derived fixtures choose
    // another role or the fake server.
    explicit CustomersTest(const bool online = false, const UserRole role = UserRole::admin)
        : SalesScreensTest(online, role)
    {
        if (online)
            DemoCustomers::install(server, false);
    }

    CustomersScreen *open() { return show(new CustomersScreen(state())); }

    QStringList names(const CustomersScreen *screen) const
    {
        // Keeps the order of the screen's list, so a comparison checks the order as well as the
        // filter.
        QStringList out;
        for (const Customer &c : screen->visible())
            out << c.name;
        return out;
    }

    // A stored credit sale of `customer`.
    Sale creditSale(const QString &uid, const QString &customer, const double total,
                    const double downPayment = 0, const qint64 months = 0)
    {
        // Goes through the sales provider alone and leaves the customer's debt as it was: after a
        // sale stored this way Ana still owes her original 900.
        Sale sale;
        sale.uid = uid;
        sale.folio = u"F-"_s + uid;
        sale.date = DateTime::now();
        sale.total = total;
        sale.subtotal = total;
        sale.customerId = customer;
        sale.branchId = QString::fromLatin1(shop::kBranch);
        sale.registerId = QString::fromLatin1(shop::kRegister);
        // The details are created even when they stay empty, because a credit sale without down
        // payment or months still needs them.
        sale.creditDetails = CreditDetails{};
        if (downPayment > 0)
            sale.creditDetails->downPayment = downPayment;
        if (months > 0)
            sale.creditDetails->months = months;
        sale.syncStatus = u"pendiente"_s;
        return runTask(state().sales().addSale(sale));
    }

    // The payment dialog of the sale, once it has read the sale's payments; none when it does
    // not get there.
    RegisterAbonoDialog *openPaymentDialog(const Sale &sale)
    {
        // The task behind the dialog is left to the guard so that the test can go on and use the
        // dialog.
        posguard::guard(&window, RegisterAbonoDialog::open(&window, state(), sale), u"abono"_s);
        // The amount owed depends on payments read asynchronously, so finding the dialog is not
        // enough; it must also report itself ready.
        const bool ready = waitUntil([this] {
            auto *d = window.findChild<RegisterAbonoDialog *>();
            return d && d->ready();
        });
        return ready ? window.findChild<RegisterAbonoDialog *>() : nullptr;
    }

    // A payment on account stored earlier against the sale.
    void paidEarlier(const Sale &sale, const double amount)
    {
        CustomerPayment earlier;
        // The uid is fixed, so a test should call this once. Only the payment is stored: the
        // customer's debt is not lowered.
        earlier.uid = u"p-0"_s;
        earlier.customerId = sale.customerId.value_or(QString());
        earlier.saleUid = sale.uid;
        earlier.amount = amount;
        earlier.date = DateTime::now();
        runTask(state().customerPayments().addPayment(earlier));
    }

    QLineEdit *field(const QString &label) const
    {
        // Needs an open overlay. Labels are matched by their start, and null means no such label
        // or a child that is not a line edit.
        for (AppField *f : top()->findChildren<AppField *>()) {
            if (f->labelText().startsWith(label))
                return qobject_cast<QLineEdit *>(f->child());
        }
        return nullptr;
    }

    QStringList fieldErrors() const
    {
        // The messages come in the order the fields are found in the form, and tests compare the
        // whole list in that order.
        QStringList out;
        for (AppField *f : top()->findChildren<AppField *>()) {
            if (!f->error().isEmpty())
                out << f->error();
        }
        return out;
    }

    void openDetails(CustomersScreen *screen, const int row)
    {
        // The row counts within what the list shows, so after a search row 0 is the first match.
        tapRow(screen->list(), row);
        ASSERT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
    }
};

// The same customers and screens for a user with the cashier's role, to check what is withheld
// from it.
class CashierCustomersTest : public CustomersTest
{
protected:
    CashierCustomersTest() : CustomersTest(false, UserRole::cashier) {}
};

class OnlineCustomersTest : public CustomersTest
{
protected:
    OnlineCustomersTest() : CustomersTest(true)
    {
        // The uid is the one the device already has for Ana, so requests and pulls concern the
        // same customer on both sides.
        server.seedRecord(u"clientes"_s, {{"uid", "cli-ana"}, {"nombre", "Ana"}});
    }
};

TEST_F(CustomersTest, SearchNarrowsTheListButNotTheCounts)
{
    CustomersScreen *screen = open();
    const std::vector<Customer> &all = state().customers().customers();
    // Worked out from the provider's whole list, so it is what the header must go on showing
    // whatever the search leaves visible.
    const QString subtitle = CustomersScreen::subtitle(all, DateTime::now());
    EXPECT_EQ(screen->scaffold()->inputs().subtitle, subtitle);
    EXPECT_EQ(screen->visible().size(), qsizetype(all.size()));

    screen->setSearchText(u"ANA"_s);
    EXPECT_EQ(names(screen), QStringList({u"Ana Pérez"_s}));
    EXPECT_EQ(screen->scaffold()->inputs().subtitle, subtitle);

    // Typed without the accent, or in capitals with it.
    screen->setSearchText(u"perez"_s);
    EXPECT_EQ(names(screen), QStringList({u"Ana Pérez"_s}));
    screen->setSearchText(u"PÉREZ"_s);
    EXPECT_EQ(names(screen), QStringList({u"Ana Pérez"_s}));

    // The empty message must quote the search, and so differ from that of a shop without
    // customers.
    screen->setSearchText(u"zzz"_s);
    EXPECT_TRUE(screen->visible().isEmpty());
    EXPECT_EQ(screen->list()->emptyState()->title(), u"Sin resultados"_s);
    EXPECT_EQ(screen->list()->emptyState()->message(), u"Ningún cliente coincide con \"zzz\"."_s);
}

// More customers than the list is first given: it gets the first window, scrolling to its end
// hands it the rest, a search finds a customer past the first window, and the counts above the
// list are the whole list's all along.
TEST_F(CustomersTest, ALongListIsHandedToTheListAWindowAtATime)
{
    const int added = CustomersScreen::kWindow + 10;
    // One transaction stores the whole batch, with a single commit instead of one for each
    // customer.
    db().writeTxn([&] {
        for (int n = 0; n < added; ++n) {
            Customer c;
            c.uid = u"cli-n%1"_s.arg(n);
            c.name = u"Cliente %1"_s.arg(n);
            // The number is padded to eight digits, so customer 7 gets 5500000007 and the phones
            // all have the same form.
            c.phone = u"55%1"_s.arg(n, 8, 10, QChar(u'0'));
            // Purchases grow by 50 for each customer and reach the 5000 of the top tier at number
            // 100, which is why the last row is expected to read Platino.
            c.totalPurchases = n * 50;
            c.lastPurchase = DateTime::now();
            db().collection<Customer>().put(c);
        }
    });
    // The batch went straight into the store. The provider's list, which the screen reads, only
    // has it after a reload.
    runTask(state().customers().loadCustomers());
    const std::vector<Customer> &all = state().customers().customers();
    ASSERT_GT(all.size(), std::size_t(CustomersScreen::kWindow));
    CustomersScreen *screen = open();
    const QString subtitle = CustomersScreen::subtitle(all, DateTime::now());
    EXPECT_EQ(screen->scaffold()->inputs().subtitle, subtitle);
    EXPECT_EQ(screen->list()->model().rowCount(), CustomersScreen::kWindow);

    QScrollBar *bar = screen->list()->canvas()->verticalScrollBar();
    // Without a range to scroll, moving the bar to its maximum would do nothing and the wait below
    // would test nothing.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    EXPECT_TRUE(waitUntil(
        [screen, &all] { return screen->list()->model().rowCount() == int(all.size()); }));
    // The last row reads the last customer, with its tier.
    const int last = screen->list()->model().rowCount() - 1;
    EXPECT_EQ(screen->list()->model().cell(last, 0), all.back().name);
    EXPECT_EQ(screen->list()->model().cell(last, 2), u"Platino"_s);

    // Number 129 exists only while more than 129 customers are added, which ties this search to
    // the window size.
    screen->setSearchText(u"cliente 129"_s);
    EXPECT_EQ(names(screen), QStringList({u"Cliente 129"_s}));
    screen->setSearchText(u"cliente"_s);
    // This search matches all the added customers, ten more than a window, so the list must start
    // again from a first window.
    EXPECT_EQ(screen->list()->model().rowCount(), CustomersScreen::kWindow);
    EXPECT_EQ(screen->scaffold()->inputs().subtitle, subtitle);
}

// Opened while the first load of a long list still runs on the worker: the first customers,
// read from the store at once, show instead of the loader, and the counts wait for the whole
// list; when it lands it takes their place, and a search finds past them.
TEST_F(CustomersTest, TheFirstCustomersShowWhileTheFirstLoadRuns)
{
    // Ten past the threshold, so that the load is one of the whole reads the gate can hold. The
    // search for number 2005 also needs the list to be that long.
    const int added = int(CustomerProvider::kWholeLoadAbove) + 10;
    db().writeTxn([&] {
        for (int n = 0; n < added; ++n) {
            Customer c;
            c.uid = u"cli-n%1"_s.arg(n);
            c.name = u"Cliente %1"_s.arg(n);
            db().collection<Customer>().put(c);
        }
    });
    // Read with the same limit straight from the store, these are the rows the screen must show
    // while the load is held.
    auto stored = db().collection<Customer>().query();
    const std::vector<Customer> first = stored.limit(CustomersScreen::kWindow).findAll();
    QPromise<void> gate;
    // The promise is started but not finished, so whatever waits on its future stays held until
    // the test finishes it.
    gate.start();
    // The call gives back the hold that was in force before, which is kept to be restored
    // afterwards.
    const QFuture<void> held = CustomerProvider::holdWholeReadsUntil(gate.future());
    // Runs on an early exit too: a failed assertion must not leave the load held or the hold in
    // place for later tests. The promise may already be finished by then, hence the check.
    // Declared after the promise, this runs before the promise is destroyed.
    const auto release = qScopeGuard([&] {
        if (!gate.future().isFinished())
            gate.finish();
        CustomerProvider::holdWholeReadsUntil(held);
    });
    AppState &fresh = freshState();
    CustomersScreen *screen = show(new CustomersScreen(fresh));
    // Confirms that the load really is held; otherwise the checks below would pass on a finished
    // list.
    ASSERT_TRUE(fresh.customers().isLoading());
    EXPECT_FALSE(screen->list()->showsSpinner());
    ASSERT_EQ(screen->list()->model().rowCount(), CustomersScreen::kWindow);
    EXPECT_EQ(screen->list()->model().cell(0, 0), first.front().name);
    EXPECT_EQ(screen->list()->model().cell(CustomersScreen::kWindow - 1, 0), first.back().name);
    // The counts cannot be known from the first customers alone, so none are shown rather than
    // wrong ones.
    EXPECT_TRUE(screen->scaffold()->inputs().subtitle.isEmpty());

    gate.finish();
    ASSERT_TRUE(waitUntil([&] { return !fresh.customers().isLoading(); }));
    // The provider may finish before the screen has handled the news, so pending events are run
    // before the header is read.
    settleEvents();
    EXPECT_EQ(screen->scaffold()->inputs().subtitle,
              CustomersScreen::subtitle(fresh.customers().customers(), DateTime::now()));
    // The whole list has landed, yet the rows handed over are still one window, starting with the
    // same customer.
    EXPECT_EQ(screen->list()->model().rowCount(), CustomersScreen::kWindow);
    EXPECT_EQ(screen->list()->model().cell(0, 0), first.front().name);
    screen->setSearchText(u"cliente 2005"_s);
    ASSERT_TRUE(waitUntil([screen] { return screen->searchComplete(); }));
    EXPECT_EQ(names(screen), QStringList({u"Cliente 2005"_s}));
}

// A search compares a slice of customers per turn of the event loop: until it has compared
// everyone it shows the spinner, never "Sin resultados" for a customer it has not reached yet.
TEST_F(CustomersTest, ASearchPastTheFirstSliceShowsTheSpinnerUntilItFindsTheCustomer)
{
    // Ten more than one slice, with the customer sought added last, so that comparing the first
    // slice does not reach her.
    const int added = int(CustomersScreen::kSearchSlice) + 10;
    db().writeTxn([&] {
        for (int n = 0; n < added; ++n) {
            Customer c;
            c.uid = u"cli-n%1"_s.arg(n);
            c.name = n == added - 1 ? u"Zoé Última"_s : u"Cliente %1"_s.arg(n);
            db().collection<Customer>().put(c);
        }
    });
    runTask(state().customers().loadCustomers());
    CustomersScreen *screen = open();

    screen->setSearchText(u"zoe"_s);
    // The event loop has not run since the text was set, so at most the first slice has been
    // compared and these three checks do not depend on timing.
    EXPECT_FALSE(screen->searchComplete());
    EXPECT_TRUE(screen->list()->showsSpinner());
    EXPECT_FALSE(screen->list()->showsEmpty());
    ASSERT_TRUE(waitUntil([screen] { return screen->searchComplete(); }));
    EXPECT_EQ(names(screen), QStringList({u"Zoé Última"_s}));

    // The other half of the rule: once all have been compared without a match, the empty message
    // does appear.
    screen->setSearchText(u"nadie"_s);
    ASSERT_TRUE(waitUntil([screen] { return screen->searchComplete(); }));
    EXPECT_TRUE(screen->list()->showsEmpty());
    EXPECT_EQ(screen->list()->emptyState()->title(), u"Sin resultados"_s);
}

TEST_F(CustomersTest, TheFormChecksItsFieldsThenCreatesAPendingCustomer)
{
    CustomersScreen *screen = open();
    ASSERT_TRUE(screen->scaffold()->inputs().primaryAction);
    screen->scaffold()->inputs().primaryAction->onPressed();
    ASSERT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
    EXPECT_EQ(sheet()->primaryButton()->text(), u"Crear cliente"_s);

    // A phone of spaces only counts as missing, and the address has its @ but no full domain. With
    // the name left empty, three fields are wrong.
    field(u"Teléfono"_s)->setText(u"   "_s);
    field(u"Correo"_s)->setText(u"rosa@correo"_s);
    sheet()->primaryButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !sheet()->busy(); }));
    // One press reports all three problems, in the order of the form, instead of stopping at the
    // first.
    EXPECT_EQ(fieldErrors(),
              QStringList({u"Escribe el nombre del cliente"_s, u"Escribe el teléfono del cliente"_s,
                           u"Revisa el correo, falta @ o el dominio"_s}));

    // The spaces around the name must be gone from both the message and the stored customer. The
    // e-mail is optional, so clearing it removes its error, and the comma in 120,50 is read as a
    // decimal point.
    field(u"Nombre"_s)->setText(u" Rosa Medina "_s);
    field(u"Teléfono"_s)->setText(u"5551234567"_s);
    field(u"Correo"_s)->clear();
    field(u"Saldo pendiente"_s)->setText(u"120,50"_s);
    sheet()->primaryButton()->click();
    ASSERT_TRUE(waitForSnack(u"Rosa Medina agregado"_s));
    // The iterator points into the provider's own list, so it must be used before anything reloads
    // or changes that list.
    const auto rosa =
        std::find_if(state().customers().customers().begin(), state().customers().customers().end(),
                     [](const Customer &c) { return c.name == u"Rosa Medina"_s; });
    ASSERT_NE(rosa, state().customers().customers().end());
    // The limit was left blank and is stored as 0.
    EXPECT_EQ(rosa->creditLimit, 0);
    EXPECT_EQ(rosa->creditBalance, 120.5);
    EXPECT_EQ(rosa->syncStatus, u"pendiente"_s);
    EXPECT_TRUE(rosa->isActive);
    // Three stored customers and the new one. The screen may catch up a little after the message,
    // so this waits.
    EXPECT_TRUE(waitUntil([screen] { return screen->visible().size() == 4; }));
}

TEST_F(CustomersTest, TheNameCapitalisesEachWordAsItIsTypedAndKeepsTheCaret)
{
    Customer stored;
    stored.name = u"rosa medina"_s;
    // Opening the form does not count as typing, so an existing name in small letters is not
    // rewritten.
    CustomerForm editing(stored, QString());
    EXPECT_EQ(editing.nameField()->text(), u"rosa medina"_s); // stored names stay as they are

    CustomerForm form(std::nullopt, QString());
    QLineEdit *name = form.nameField();
    // The two spaces after the first word must survive: the capitals change letters and never the
    // spacing.
    QTest::keyClicks(name, u"maria  de la cruz"_s);
    EXPECT_EQ(name->text(), u"Maria  De La Cruz"_s);
    EXPECT_EQ(name->cursorPosition(), name->text().size());

    // Typed in the middle: the new word starts with a capital, the caret stays after it.
    name->setCursorPosition(6);
    // Position 6 lies between the two spaces. Four characters typed there leave the caret at 10;
    // if rewriting the text sent it to the end, the second letter would already land after Cruz.
    QTest::keyClicks(name, u"fer "_s);
    EXPECT_EQ(name->text(), u"Maria Fer  De La Cruz"_s);
    EXPECT_EQ(name->cursorPosition(), 10);

    // Pasted over a selection (as paste does): every word in it; the rest is left as typed.
    name->setSelection(6, 3);
    // Ten characters replace the three selected, so the caret ends at 6 + 10 = 16. Only the first
    // letter of a word is raised, and the capital K inside McKay stays.
    name->insert(u"josé mcKay"_s);
    EXPECT_EQ(name->text(), u"Maria José McKay  De La Cruz"_s);
    EXPECT_EQ(name->cursorPosition(), 16);
}

TEST_F(CustomersTest, AFailedSaveIsShownAsAFailureAndKeepsTheForm)
{
    CustomersScreen *screen = open();
    screen->scaffold()->inputs().primaryAction->onPressed();
    ASSERT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
    field(u"Nombre"_s)->setText(u"Rosa"_s);
    field(u"Teléfono"_s)->setText(u"555"_s);
    // Set only once the form is open and filled in, so that the save itself is what fails.
    refuseWrites(db(), "Customer");
    snacks();
    sheet()->primaryButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !sheet()->busy(); }));
    const QStringList shown = snacks();
    // Exactly one message: a failed save must not also announce success.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.front().startsWith(u"No se pudo guardar el cliente: "_s));
    EXPECT_NE(sheet(), nullptr);
    // Still the three original customers, so the refused one was not left in the provider's list
    // either.
    EXPECT_EQ(state().customers().customers().size(), 3u);
}

TEST_F(CustomersTest, DeactivatingAsksFirstActivatingDoesNot)
{
    CustomersScreen *screen = open();
    // Narrows the list so that row 0 is the customer this test checks by uid.
    screen->setSearchText(u"beto"_s);
    openDetails(screen, 0);
    EXPECT_TRUE(buttonIn(top(), u"Recargar monedero"_s));
    // The details and the question both have a button called Desactivar. Waiting for an overlay
    // other than the details makes sure the second click answers the question.
    const AppOverlay *details = top();
    buttonIn(top(), u"Desactivar"_s)->click();
    ASSERT_TRUE(waitForOverlay(details));
    ASSERT_TRUE(buttonIn(top(), u"Desactivar"_s));
    buttonIn(top(), u"Desactivar"_s)->click();
    ASSERT_TRUE(waitUntil(
        [this] { return !state().customers().getCustomerByUid(u"cli-beto"_s)->isActive; }));
    EXPECT_TRUE(waitForSnack(state().customers().getCustomerByUid(u"cli-beto"_s)->name +
                             u" desactivado"_s));

    ASSERT_TRUE(waitUntil([this] { return top() == nullptr; }));
    // The details offer Activar only for an inactive customer, so the list has to show the change
    // before the row is opened again.
    ASSERT_TRUE(waitUntil([screen] { return !screen->visible().front().isActive; }));
    openDetails(screen, 0);
    buttonIn(top(), u"Activar"_s)->click();
    // Nothing is confirmed in between: a single click must be enough to activate.
    ASSERT_TRUE(waitUntil(
        [this] { return state().customers().getCustomerByUid(u"cli-beto"_s)->isActive; }));
    EXPECT_EQ(state().customers().getCustomerByUid(u"cli-beto"_s)->syncStatus, u"pendiente"_s);
}

TEST_F(CashierCustomersTest, AUserWhoMayNotEditOrRechargeSeesNeither)
{
    CustomersScreen *screen = open();
    EXPECT_FALSE(screen->scaffold()->inputs().primaryAction);
    openDetails(screen, 0);
    // Finding this button shows that the details did open, which gives the missing buttons below
    // their meaning.
    EXPECT_TRUE(buttonIn(top(), u"Estado de cuenta y abonos"_s));
    for (const QString &text : {u"Recargar monedero"_s, u"Editar"_s, u"Desactivar"_s})
        EXPECT_FALSE(buttonIn(top(), text)) << qPrintable(text);
}

TEST_F(CustomersTest, TheCreditSectionAddsThePaymentsAndTheDownPayment)
{
    // Of 1000, the 100 down and the 250 paid later leave 650 to pay.
    const Sale sale = creditSale(u"v-1"_s, u"cli-ana"_s, 1000, 100, 3);
    paidEarlier(sale, 250);
    auto *section = show(new SaleCreditDetailSection(state(), sale));
    ASSERT_TRUE(waitUntil([section] { return section->loaded(); }));
    // Label and value are joined and compared as one list, so a missing, extra or misplaced row
    // fails as well as a wrong amount.
    QStringList rows;
    for (DetailRow *row : section->findChildren<DetailRow *>())
        rows << row->label() + u": "_s + row->value();
    EXPECT_EQ(rows, QStringList({u"Total venta: $1,000.00"_s, u"Enganche: $100.00"_s,
                                 u"Abonos recibidos: $250.00"_s, u"Saldo pendiente: $650.00"_s,
                                 u"Mensualidades: 3 meses"_s}));
}

TEST_F(CustomersTest, ThePaymentDialogRefusesWhatIsNotOwedAndLowersTheDebt)
{
    const Sale sale = creditSale(u"v-1"_s, u"cli-ana"_s, 1250.5);
    RegisterAbonoDialog *dialog = openPaymentDialog(sale);
    ASSERT_TRUE(dialog);
    snacks();
    // Nothing has been typed yet, and an empty amount must be refused.
    dialog->registerButton()->click();
    EXPECT_TRUE(waitForSnack(u"Ingresa un monto válido"_s));
    dialog->payAllButton()->click();
    // Written with two decimals and no thousands separator, unlike the amounts shown as money.
    EXPECT_EQ(dialog->amountField()->text(), u"1250.50"_s);
    // One cent over the balance is already refused, which sets the limit at exactly 1250.50.
    dialog->amountField()->setText(u"1250.51"_s);
    dialog->registerButton()->click();
    EXPECT_TRUE(waitForSnack(u"El monto no puede superar el saldo pendiente"_s));

    dialog->amountField()->setText(u"250"_s);
    dialog->setMethod(PaymentMethod::card);
    QTest::keyClick(dialog->amountField(), Qt::Key_Return);
    ASSERT_TRUE(waitForSnack(u"Abono de $250.00 registrado correctamente"_s));
    // Read back through the provider to check what was stored with the payment, above all its link
    // to the sale and to the customer.
    const std::vector<CustomerPayment> stored =
        runTask(state().customerPayments().fetchPaymentsForSale(sale.uid));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].amount, 250);
    EXPECT_EQ(stored[0].customerId, u"cli-ana"_s);
    EXPECT_EQ(stored[0].reference, sale.uid);
    EXPECT_EQ(stored[0].paymentMethod, PaymentMethod::card);
    EXPECT_EQ(stored[0].syncStatus, u"pendiente"_s);
    // The debt starts from the 900 Ana already owed, because storing the sale did not add to it,
    // and 250 of it is paid off.
    EXPECT_EQ(state().customers().getCustomerByUid(u"cli-ana"_s)->creditBalance, 900 - 250);
}

// What is owed is worked out in floating point (1000.30 - 100.10 reads 900.1999…): "Pagar todo"
// writes the balance shown, and that amount is accepted, to the cent.
TEST_F(CustomersTest, PayingAllOfABalanceWithCentsIsAccepted)
{
    const Sale sale = creditSale(u"v-1"_s, u"cli-ana"_s, 1000.3);
    paidEarlier(sale, 100.1);
    RegisterAbonoDialog *dialog = openPaymentDialog(sale);
    ASSERT_TRUE(dialog);
    dialog->setMethod(PaymentMethod::card);
    dialog->payAllButton()->click();
    EXPECT_EQ(dialog->amountField()->text(), u"900.20"_s);
    snacks();
    // The 900.20 in the field is slightly more than the balance as computed, so a bare comparison
    // of the two would refuse it.
    dialog->registerButton()->click();
    ASSERT_TRUE(waitForSnack(u"Abono de $900.20 registrado correctamente"_s))
        << snacks().join(u" | "_s).toStdString();
    // The earlier payment and this one.
    EXPECT_EQ(runTask(state().customerPayments().fetchPaymentsForSale(sale.uid)).size(), 2u);
}

// The payment and the customer's lower debt are one write: whichever of the two the store
// refuses, neither lands, and the dialog keeps the amount for another try.
class FailedPaymentTest : public CustomersTest, public ::testing::WithParamInterface<const char *>
{};

// Runs once for each kind of record named at the end, refusing writes of that kind alone.
TEST_P(FailedPaymentTest, KeepsTheDialogWithItsAmountAndStoresNothing)
{
    const Sale sale = creditSale(u"v-1"_s, u"cli-ana"_s, 500);
    // A QPointer turns null when the dialog is deleted, so a dialog that closes by mistake is
    // noticed and not read after its end.
    const QPointer<RegisterAbonoDialog> dialog = openPaymentDialog(sale);
    ASSERT_TRUE(dialog);
    refuseWrites(db(), GetParam());
    dialog->amountField()->setText(u"100"_s);
    dialog->setMethod(PaymentMethod::card);
    snacks();
    dialog->registerButton()->click();
    // Ends either when the button is back to its idle text and enabled or when the dialog is gone.
    // The assertion after it tells the two apart and prints the messages seen.
    ASSERT_TRUE(waitUntil([dialog] {
        return !dialog || (dialog->registerButton()->text() == u"Registrar"_s &&
                           dialog->registerButton()->isEnabled());
    }));
    const QStringList shown = snacks();
    ASSERT_TRUE(dialog) << "closed after: " << shown.join(u" | "_s).toStdString();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.front().startsWith(u"Error: "_s)) << shown.front().toStdString();
    EXPECT_EQ(dialog->amountField()->text(), u"100"_s);
    // The debt held in memory must also be what it was before the attempt.
    EXPECT_EQ(state().customers().getCustomerByUid(u"cli-ana"_s)->creditBalance, 900);
    // Looks in the store itself and then through the provider, since a payment could linger in one
    // and not in the other.
    EXPECT_TRUE(customerPayments(db()).query().findAll().empty());
    EXPECT_TRUE(runTask(state().customerPayments().fetchPaymentsForSale(sale.uid)).empty());
}

// Refusing either record in turn shows that the other one is not left stored on its own.
INSTANTIATE_TEST_SUITE_P(EitherRecord, FailedPaymentTest,
                         ::testing::Values("CustomerPayment", "Customer"));

TEST_F(CustomersTest, TheStatementListsWhatIsStillOwedAndThePayments)
{
    // Ana's first sale owes its full 300, the second 100 - 50 - 49.99 = 0.01, and the third
    // belongs to another customer.
    creditSale(u"v-1"_s, u"cli-ana"_s, 300);
    creditSale(u"v-2"_s, u"cli-ana"_s, 100, 50);
    creditSale(u"v-3"_s, u"cli-beto"_s, 80);
    CustomerPayment payment;
    payment.uid = u"p-1"_s;
    payment.customerId = u"cli-ana"_s;
    payment.saleUid = u"v-2"_s;
    payment.amount = 49.99;
    payment.paymentLabel = u"Efectivo"_s;
    payment.date = DateTime::now();
    runTask(state().customerPayments().addPayment(payment));

    const Customer ana = *state().customers().getCustomerByUid(u"cli-ana"_s);
    posguard::guard(&window, showCustomerStatement(&window, state(), ana), u"estado"_s);
    ASSERT_TRUE(waitUntil([this] {
        auto *s = window.findChild<CustomerStatementModal *>();
        return s && !s->loading();
    }));
    CustomerStatementModal *statement = window.findChild<CustomerStatementModal *>();
    ASSERT_EQ(statement->pendingSales().size(), 1u); // v-2 owes 0.01: not listed
    EXPECT_EQ(statement->pendingSales()[0].uid, u"v-1"_s);
    EXPECT_EQ(statement->pendingOf(u"v-1"_s), 300);
    // The payment of v-2 is still listed, although its sale is no longer among the pending ones.
    ASSERT_EQ(statement->payments().size(), 1u);
    // The figure is the customer's own balance and not a sum of the pending sales, which would
    // give about 300.
    EXPECT_EQ(statement->findChild<KitLabel *>(u"statementDebt"_s)->text(), u"$900.00"_s);
}

TEST_F(OnlineCustomersTest, ARechargeIsSentOnceAndTheWalletTakesTheServersBalance)
{
    state().cart().setSelectedRegister(QString::fromLatin1(shop::kRegister));
    const Customer ana = *state().customers().getCustomerByUid(u"cli-ana"_s);
    const QString path = u"/api/clientes/cli-ana/monedero/"_s;
    // Queued for the first request only; the next one gets the server's normal answer.
    server.enqueue("POST", path, FakeResponse::json(503, {{"detail", "Servicio no disponible."}}));
    posguard::guard(&window, showWalletRechargeSheet(&window, state(), ana), u"recarga"_s);
    ASSERT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
    QLineEdit *amount = field(u"Monto"_s);
    ASSERT_TRUE(amount);
    snacks();
    // With no amount the sheet must refuse by itself, so no request may have reached the server.
    sheet()->primaryButton()->click();
    ASSERT_TRUE(waitForSnack(u"La recarga debe ser mayor a $0.00."_s));
    EXPECT_TRUE(server.requestsTo("POST", path).isEmpty());

    amount->setText(u"150"_s);
    sheet()->primaryButton()->click();
    ASSERT_TRUE(waitForSnack(u"Sin conexión: intenta de nuevo."_s));
    // The second attempt has to start from an idle sheet, after the first has fully ended.
    ASSERT_TRUE(waitUntil([this] { return !sheet()->busy(); }));
    QTest::keyClick(amount, Qt::Key_Return);
    ASSERT_TRUE(waitForSnack(u"Monedero recargado: $150.00 a favor"_s));
    const QList<FakeRequest> sent = server.requestsTo("POST", path);
    ASSERT_EQ(sent.size(), 2);
    // Both attempts carry the same uid, which lets the server tell a repeat from a second
    // recharge.
    EXPECT_EQ(sent[0].json()["uid"], sent[1].json()["uid"]);
    EXPECT_EQ(sent[1].json()["monto"], "150.00");
    EXPECT_EQ(sent[1].json()["caja_uid"], shop::kRegister);
    // Two requests were sent but one recharge is on record, and the wallet holds 150, not 300.
    EXPECT_EQ(server.records(u"recargas_monedero"_s).size(), 1u);
    EXPECT_EQ(state().customers().getCustomerByUid(u"cli-ana"_s)->saldoMonedero, 150);
}

// The server took the recharge but the device could not keep the new balance: that is said,
// the sheet stays, and "Recargar" again stores the server's balance without charging twice.
TEST_F(OnlineCustomersTest, ARechargeTheDeviceCouldNotKeepIsSaidAndTriedAgain)
{
    state().cart().setSelectedRegister(QString::fromLatin1(shop::kRegister));
    const Customer ana = *state().customers().getCustomerByUid(u"cli-ana"_s);
    posguard::guard(&window, showWalletRechargeSheet(&window, state(), ana), u"recarga"_s);
    ASSERT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
    QLineEdit *amount = field(u"Monto"_s);
    ASSERT_TRUE(amount);
    amount->setText(u"150"_s);
    // Only the device's store refuses; the server still takes the recharge, which creates the
    // mixed outcome tested here.
    refuseWrites(db(), "Customer");
    snacks();
    sheet()->primaryButton()->click();
    QStringList shown;
    // Each read empties the messages, so they are gathered across the polls instead of being lost
    // between two of them.
    ASSERT_TRUE(waitUntil([&] {
        shown += snacks();
        return !shown.isEmpty();
    }));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.front().startsWith(u"La recarga quedó registrada, pero no se guardó "_s))
        << shown.front().toStdString();
    ASSERT_TRUE(sheet());
    ASSERT_TRUE(waitUntil([this] { return !sheet()->busy(); }));
    // Compared with the copy taken before the recharge: a balance that could not be stored must
    // not show in memory either.
    EXPECT_EQ(state().customers().getCustomerByUid(u"cli-ana"_s)->saldoMonedero, ana.saldoMonedero);

    allowWrites(db(), "Customer");
    sheet()->primaryButton()->click();
    ASSERT_TRUE(waitForSnack(u"Monedero recargado: $150.00 a favor"_s));
    // The second press went through without adding a second recharge on the server.
    EXPECT_EQ(server.records(u"recargas_monedero"_s).size(), 1u);
    EXPECT_EQ(state().customers().getCustomerByUid(u"cli-ana"_s)->saldoMonedero, 150);
}

// A product scanned while the recharge's amount has the focus types its code there: the
// scanner's own Enter leaves it on screen and charges nothing; the cashier's Enter charges what
// the cashier typed.
TEST_F(OnlineCustomersTest, AScanIntoTheRechargeAmountChargesNothing)
{
    state().cart().setSelectedRegister(QString::fromLatin1(shop::kRegister));
    const Customer ana = *state().customers().getCustomerByUid(u"cli-ana"_s);
    const QString path = u"/api/clientes/cli-ana/monedero/"_s;
    posguard::guard(&window, showWalletRechargeSheet(&window, state(), ana), u"recarga"_s);
    ASSERT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
    QLineEdit *amount = field(u"Monto"_s);
    ASSERT_TRUE(amount);
    // The keys that follow go to whatever has the focus, so the test waits until the amount really
    // has it.
    ASSERT_TRUE(timedkeys::activate(amount));
    ASSERT_TRUE(waitUntil([amount] { return amount->hasFocus(); }));

    timedkeys::scan(u"7501055300075"_s);
    // Gives a request sent by mistake the time to show up before the test checks that there is
    // none.
    settleEvents();
    EXPECT_EQ(amount->text(), u"7501055300075"_s);
    EXPECT_TRUE(server.requestsTo("POST", path).isEmpty());
    ASSERT_TRUE(sheet());

    // Selecting the scanned code lets the typed amount replace it instead of being added to it.
    amount->selectAll();
    snacks();
    timedkeys::typeByHandEnterAtOnce(u"150"_s);
    ASSERT_TRUE(waitForSnack(u"Monedero recargado: $150.00 a favor"_s));
    const QList<FakeRequest> sent = server.requestsTo("POST", path);
    // One request in all, for the typed 150: the scanned number never left the device.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json()["monto"], "150.00");
}

// A payment on account taken while a synchronisation runs is not undone by the balance its pull
// brings from before it: Ana owes 820, the run's pull is on its way, she pays 300; the pull
// lands and she owes 520, here and, after the next run, on the server.
TEST_F(OnlineCustomersTest, APaymentStaysAgainstThePullOfARunUnderWay)
{
    // Gives the server's Ana a debt of 820, and the sync that follows brings the device to the
    // same starting point.
    server.seedRecord(u"clientes"_s,
                      {{"uid", "cli-ana"}, {"nombre", "Ana"}, {"saldo_credito", 820.0}});
    runTask(state().sync().sincronizarTodo());
    ASSERT_EQ(state().customers().getCustomerByUid(u"cli-ana"_s)->creditBalance, 820);

    const QString pull = u"/api/clientes/sync/pull/"_s;
    // Shared because the queued answer and the test both need the gate: the answer waits at it and
    // the test opens it.
    auto gate = std::make_shared<FakeGate>();
    server.enqueue(
        "GET", pull,
        FakeResponse::json(
            200,
            {{"clientes",
              Json::array({{{"uid", "cli-ana"}, {"nombre", "Ana"}, {"saldo_credito", 820.0}}})}})
            .heldUntil(gate));
    // Counted beforehand, so that the pull of the first run is not mistaken for the one awaited
    // now.
    const qsizetype asked = server.requestsTo("GET", pull).size();
    QCoro::Task<void> run = state().sync().sincronizarTodo();
    // The payment must come after the pull has been asked for, or the run would simply start from
    // the new debt.
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("GET", pull).size() > asked; }));

    CustomerPayment payment;
    payment.uid = u"abono-ana"_s;
    payment.customerId = u"cli-ana"_s;
    payment.amount = 300;
    payment.paymentLabel = u"Efectivo"_s;
    payment.date = DateTime::now();
    payment.syncStatus = u"pendiente"_s;
    // Storing the payment and lowering the debt are two separate calls here, and both are needed
    // to bring 820 down to 520.
    runTask(state().customerPayments().addPayment(payment));
    runTask(state().customers().registerCreditPayment(u"cli-ana"_s, 300));
    // Lets the old balance of 820 arrive now that the device already reads 520.
    gate->open();
    runTask(std::move(run));
    EXPECT_EQ(state().customers().getCustomerByUid(u"cli-ana"_s)->creditBalance, 520);

    // This run takes the payment to the server. Both sides must end at 520; 220 would mean it was
    // taken off twice.
    runTask(state().sync().sincronizarTodo());
    EXPECT_EQ(state().customers().getCustomerByUid(u"cli-ana"_s)->creditBalance, 520);
    EXPECT_EQ(server.record(u"clientes"_s, u"cli-ana"_s)->value("saldo_credito", Json()), 520.0);
}

// Another till takes 300 of Ana's 820 and fixes her e-mail while this one edits her phone and
// limit: the save keeps the pulled balance (520) and e-mail, and sends what was typed.
TEST_F(OnlineCustomersTest, AnEditKeepsWhatAPullChangedWhileTheFormWasOpen)
{
    const Json ana = {{"uid", "cli-ana"},       {"nombre", "Ana"},
                      {"telefono", "5550001"},  {"email", "ana@viejo.mx"},
                      {"saldo_credito", 820.0}, {"limite_credito", 1000.0}};
    server.seedRecord(u"clientes"_s, ana);
    runTask(state().sync().sincronizarTodo());
    ASSERT_EQ(state().customers().getCustomerByUid(u"cli-ana"_s)->creditBalance, 820);
    CustomersScreen *screen = open();
    // The form opens on her record as it is before the second pull, with 820 owed and the old
    // e-mail.
    posguard::guard(&window, screen->_edit(*state().customers().getCustomerByUid(u"cli-ana"_s)),
                    u"editar"_s);
    ASSERT_TRUE(waitUntil([this] { return sheet() != nullptr; }));
    // Cleared and typed again with keys, as a user would. These two are the only fields changed in
    // the form.
    field(u"Teléfono"_s)->clear();
    QTest::keyClicks(field(u"Teléfono"_s), u"5559999"_s);
    field(u"Límite de crédito"_s)->clear();
    QTest::keyClicks(field(u"Límite de crédito"_s), u"1500"_s);

    // A copy that differs in the debt and the e-mail alone, so the server still has the old phone
    // and limit.
    Json paid = ana;
    paid["saldo_credito"] = 520.0;
    paid["email"] = "ana@nuevo.mx";
    server.seedRecord(u"clientes"_s, paid);
    runTask(state().sync().sincronizarTodo());
    // The pull has to land while the form is still open; without that the save would have nothing
    // newer to keep.
    ASSERT_EQ(state().customers().getCustomerByUid(u"cli-ana"_s)->creditBalance, 520);

    sheet()->primaryButton()->click();
    ASSERT_TRUE(waitForSnack(u"Ana actualizado"_s));
    const Customer saved = *state().customers().getCustomerByUid(u"cli-ana"_s);
    EXPECT_EQ(saved.phone, u"5559999"_s);
    EXPECT_EQ(saved.creditLimit, 1500);
    // The balance and the e-mail were not edited, so they come from the pulled record and not from
    // what the form was opened with.
    EXPECT_EQ(saved.creditBalance, 520);
    EXPECT_EQ(saved.email, u"ana@nuevo.mx"_s);
    EXPECT_EQ(saved.syncStatus, u"pendiente"_s);
    runTask(state().sync().sincronizarTodo());
    const Json *onServer = server.record(u"clientes"_s, u"cli-ana"_s);
    ASSERT_TRUE(onServer);
    // Sending the edit must not put the debt back to 820 on the server, while the typed phone does
    // arrive there.
    EXPECT_EQ((*onServer)["saldo_credito"], 520.0);
    EXPECT_EQ((*onServer)["telefono"], "5559999");
    EXPECT_EQ((*onServer)["email"], "ana@nuevo.mx");
}

TEST_F(CustomersTest, WithoutAnOpenTurnOnlyTheWarningShows)
{
    const CashRegister till = *state().cash().registerByUid(QString::fromLatin1(shop::kRegister));
    // The turn the fixture leaves open is closed first. If that fails the test stops here, since
    // the sheet would then have a turn to work with.
    ASSERT_FALSE(runTask(state().cash().closeCut(true, user().uid, std::nullopt, till, 0)));
    const Customer ana = *state().customers().getCustomerByUid(u"cli-ana"_s);
    snacks();
    // Awaited to its end, unlike in the recharge tests, because without a turn the call returns
    // without opening a sheet.
    runTask(showWalletRechargeSheet(&window, state(), ana));
    EXPECT_TRUE(waitForSnack(u"Abre un turno de caja para recibir la recarga."_s));
    EXPECT_EQ(top(), nullptr);
}

// A credit sale paid from the customer's own statement, with the sales history's payment sheet:
// the sale's balance and the debt drop in place, and the history names the method.
TEST_F(CustomersTest, TheStatementPaysACreditSaleAndNamesTheMethod)
{
    creditSale(u"v-1"_s, u"cli-ana"_s, 300);
    const Customer ana = *state().customers().getCustomerByUid(u"cli-ana"_s);
    posguard::guard(&window, showCustomerStatement(&window, state(), ana), u"estado"_s);
    ASSERT_TRUE(waitUntil([this] {
        auto *s = window.findChild<CustomerStatementModal *>();
        return s && !s->loading();
    }));
    CustomerStatementModal *statement = window.findChild<CustomerStatementModal *>();
    // One pending sale gives one button to pay it.
    ASSERT_EQ(statement->payButtons().size(), 1);
    QTest::mouseClick(statement->payButtons()[0], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] {
        auto *d = window.findChild<RegisterAbonoDialog *>();
        return d && d->ready();
    }));
    RegisterAbonoDialog *dialog = window.findChild<RegisterAbonoDialog *>();
    dialog->amountField()->setText(u"120"_s);
    dialog->setMethod(PaymentMethod::transfer);
    QTest::mouseClick(dialog->registerButton(), Qt::LeftButton);

    // The same statement is still open and has to update itself: 300 - 120 leaves 180.
    ASSERT_TRUE(waitUntil([statement] { return statement->pendingOf(u"v-1"_s) == 180; }));
    // The customer's whole debt falls by the same 120, from 900 to 780.
    EXPECT_EQ(statement->debtText(), u"$780.00"_s);
    ASSERT_EQ(statement->payments().size(), 1u);
    EXPECT_EQ(statement->payments()[0].paymentMethod, PaymentMethod::transfer);
    EXPECT_EQ(statement->payments()[0].notes, u"Abono desde estado de cuenta"_s);
    // The labels are gathered into one text, so the check does not depend on which of them carries
    // the method.
    QStringList texts;
    for (const KitLabel *label : statement->paymentsView()->findChildren<KitLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.join(u'|').contains(u"Método: Transferencia"_s))
        << texts.join(u'|').toStdString();
    EXPECT_EQ(state().customers().getCustomerByUid(u"cli-ana"_s)->creditBalance, 780);
}

} // namespace

// A row's ⋮ at the window's right edge, and one whose ⋮ is just above the window's foot: the menu
// opens towards the window and stays whole inside it.
TEST_F(CustomersTest, TheRowMenuStaysInsideTheWindow)
{
    // A narrow window placed away from the corner of the screen leaves room outside it, so a menu
    // that ran over its edge would be seen to do so.
    window.move(100, 20);
    window.resize(420, 560);
    CustomersScreen *screen = open();
    DataListCanvas *canvas = screen->list()->canvas();
    ASSERT_TRUE(waitUntil([&] { return screen->list()->model().rowCount() > 2; }));
    // The window's foot 30 px under the second row's ⋮: its menu has no room below it.
    const QPoint second = canvas->viewport()->mapTo(&window, canvas->trailingRect(1).center());
    window.resize(420, second.y() + 30);
    // The smaller window must be laid out with the second row's button still in view, or the click
    // would miss it.
    ASSERT_TRUE(waitUntil(
        [&] { return canvas->viewport()->rect().contains(canvas->trailingRect(1).center()); }));
    for (const int row : {0, 1}) {
        // Measured again for each row, since resizing may have moved the buttons.
        const QPoint at = canvas->trailingRect(row).center();
        // QTest's mouse events do not move the real pointer. It is placed there too, so that both
        // positions agree.
        QCursor::setPos(canvas->viewport()->mapToGlobal(at));
        QTest::mousePress(canvas->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(canvas->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QMenu *menu = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // The menu is a popup window and not a child to look up by type, so it is found as the
            // active popup. It stays null if the popup is something else.
            menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            return menu && menu->isVisible();
        }));
        EXPECT_EQ(menu->objectName(), u"customerActions"_s);
        // Both rectangles are in screen coordinates, so they can be compared directly.
        EXPECT_TRUE(window.geometry().contains(menu->geometry()))
            << "row " << row << ": menu " << menu->geometry().x() << ',' << menu->geometry().y()
            << ' ' << menu->width() << 'x' << menu->height();
        // The first menu must be gone before the next click, or the wait would find it again and
        // check it in place of the second.
        menu->close();
        ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    }
}
