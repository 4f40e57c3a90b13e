/*
 * Walks two whole sales-counter stories through the running app and a fake server holding the demo
 * company. The fixture logs in, waits for the data and opens a turn at the till, so each test
 * begins ready to sell. One test turns a ticket into a quote, finds it, converts it back and
 * charges it; the other makes a layaway, pays into it and cancels it. The server's records serve
 * as proof that each step arrived, and since the app works asynchronously nearly every step waits
 * for its result before the next.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QPushButton>
#include <QTest>

#include "app/models/cash_cut.h"
#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/product_provider.h"
#include "app/providers/quote_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/screens/layaways/layaway_sheets.h"
#include "app/screens/layaways_screen.h"
#include "app/screens/pos/checkout/checkout_modal.h"
#include "app/screens/pos/checkout/receipt_modal.h"
#include "app/screens/pos/pos_screen.h"
#include "app/screens/quotes_screen.h"
#include "app/services/sync/sync_service.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/cart/cart_suspend_quote.h"
#include "app/widgets/pos/cart/cart_ticket_footer.h"
#include "app/widgets/pos/cart_buttons.h"
#include "app/widgets/pos/layaway_sheet.h"
#include "app/widgets/pos/pos_badge_button.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/search_field.h"
#include "app/widgets/ui/search_filters_bar.h"
#include "tests/app/screens/quotes/counter_test_helpers.h"
#include "tests/support/demo_road.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_quotes_layaways.h"

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The demo company at the counter: logged in, Caja 1's turn open on the sale screen.
class DemoCounterRoad : public ::testing::Test
{
protected:
    // Each step needs the one before: the till can be shown only with the shop loaded, and the
    // turn is opened from the till. A fatal failure here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(road.startLoggedIn());
        // Customers are awaited as well because the layaway test looks one of them up by uid.
        ASSERT_TRUE(road.waitForTheShop(
            41, [](AppState &s) { return s.customers().customers().size() >= 4; }, 60s));
        pos = showTheTill(*root);
        ASSERT_NE(pos, nullptr);
        ASSERT_TRUE(openTurnAtTheTill(*root, *pos, u"Caja 1"_s, 500));
    }

    AppState &state() { return *root->state(); }
    // The last overlay in the list is the topmost; null when none is open, which callers check
    // since overlays come and go between steps.
    AppOverlay *top() const
    {
        const QList<AppOverlay *> open = AppOverlay::openIn(root.get());
        return open.isEmpty() ? nullptr : open.last();
    }
    EntitySheetBody *sheet() const
    {
        return top() ? top()->findChild<EntitySheetBody *>() : nullptr;
    }
    // Found by the search and added with Enter, as a cashier does.
    void sell(const QString &text)
    {
        CartProvider &cart = state().cart();
        // Taken before typing, since one more line in the cart is the sign that the article was
        // added.
        const std::size_t before = cart.items().size();
        // Not while a synchronisation reloads the catalogue under the search.
        ASSERT_TRUE(waitUntil(
            [&] { return !state().sync().sincronizando() && !state().products().isLoading(); },
            30s));
        // Emptied first, so that text left by an earlier search does not mix with the new one.
        pos->searchField()->clear();
        pos->searchField()->insert(text); // as typed (keyClicks takes ASCII only)
        QTest::keyClick(pos->searchField(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return cart.items().size() == before + 1; }))
            << qPrintable(text);
    }
    CartModal *openTicket()
    {
        CartModal *ticket = openTheTicket(*root, *pos);
        EXPECT_NE(ticket, nullptr);
        return ticket;
    }
    template <class T> T *screen(const QString &route)
    {
        T *found = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                // The current page is asked for on each pass, because the navigation may still be
                // under way. A page can exist before it is shown, hence the visibility check.
                found = root->pageStack()->currentPage()->findChild<T *>();
                return found && found->isVisible();
            },
            30s))
            << qPrintable(route);
        return found;
    }
    // Taps the first row of `rows` (the list's) for which `is` holds.
    template <class T>
    void tapRow(DataListView *list, const QList<T> &rows, const std::function<bool(const T &)> &is)
    {
        // The position in `rows` is used as the row number on the canvas, so `rows` must be what
        // the list shows right now. If several rows matched, the last would be tapped; the callers
        // compare ids, which leaves one.
        int index = -1;
        for (int i = 0; i < rows.size(); ++i) {
            if (is(rows[i]))
                index = i;
        }
        ASSERT_GE(index, 0);
        DataListCanvas *canvas = list->canvas();
        // The centre of the row is clicked on the viewport, which is the part of a scroll area
        // that receives the mouse.
        QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, canvas->rowRect(index).center());
    }

    DemoRoad road;
    // Short names for parts of `road`, which has to be declared first because members are
    // initialised in order. `root` refers to the pointer itself and not to the app, so it is valid
    // here although the app is started only in SetUp.
    FakeVendorServer &server = road.server;
    std::unique_ptr<MyApp> &root = road.root;
    PosScreen *pos = nullptr;
};

// Follows one ticket from cart to quote and back to the cart, so the total noted at the start must
// turn up again after the conversion and on the receipt.
TEST_F(DemoCounterRoad, AQuoteMadeAtTheTillIsFoundConvertedAndSold)
{
    CartProvider &cart = state().cart();
    sell(u"arroz blanco"_s);
    sell(u"frijol negro"_s);
    // Noted now, because making the quote empties the cart.
    const double total = cart.total();

    // "Cotizar" on the ticket sheet, then "Ver cotizaciones".
    CartModal *ticket = openTicket();
    ASSERT_NE(ticket, nullptr);
    QTest::mouseClick(ticket->footer()->quoteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return top() && top()->findChild<QuoteForm *>(); }));
    top()->findChild<QuoteForm *>()->notesField()->setPlainText(u"Recoge el viernes"_s);
    QTest::mouseClick(sheet()->primaryButton(), Qt::LeftButton);
    QPushButton *view = nullptr;
    // The button to view the quotes comes up only after the quote is made, so it marks the end of
    // the saving.
    ASSERT_TRUE(waitUntil([&] {
        view = top() ? top()->findChild<QPushButton *>(u"viewQuotes"_s) : nullptr;
        return view != nullptr;
    }));
    EXPECT_TRUE(cart.items().empty());
    // A copy, so it stays valid when the list is reloaded later. The note typed above confirms
    // that the first quote is the new one.
    const Quote made = state().quotes().quotes().front();
    EXPECT_EQ(made.notes, u"Recoge el viernes"_s);
    QTest::mouseClick(view, Qt::LeftButton);

    // Found in "/quotes" among the demo's own, and reached the server.
    auto *quotes = screen<QuotesScreen>(u"/quotes"_s);
    ASSERT_NE(quotes, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !state().quotes().loading(); }, 30s));
    // The quote exists on the device first; the record stays null until it has been sent to the
    // server.
    ASSERT_TRUE(
        waitUntil([&] { return server.record(DemoQuotesLayaways::kQuotes, made.id); }, 30s));
    // Typed in lower case, so the search must find the folio whatever its case.
    QTest::keyClicks(quotes->bar()->search()->edit(), made.folio.toLower());
    // Waits until the search has narrowed the list to one row, or the tap could land on a row
    // about to move.
    ASSERT_TRUE(
        waitUntil([&] { return quotes->visible().size() == 1 && quotes->list()->showsRows(); }));
    tapRow<Quote>(quotes->list(), quotes->visible(),
                  [&](const Quote &q) { return q.id == made.id; });
    QPushButton *convert = waitForButton(root.get(), u"convertQuote"_s);
    ASSERT_NE(convert, nullptr);
    QTest::mouseClick(convert, Qt::LeftButton);

    // Back at the till with the quoted ticket: charged in cash.
    pos = screen<PosScreen>(u"/pos"_s);
    ASSERT_NE(pos, nullptr);
    // Both lines must be back and the screen free to take input before the ticket is opened.
    ASSERT_TRUE(waitUntil([&] { return cart.items().size() == 2u && !pos->isBlocked(); }));
    EXPECT_DOUBLE_EQ(cart.total(), total);
    // On this device the quote is converted at once, before anything is charged.
    EXPECT_EQ(state().quotes().quoteById(made.id)->status, QuoteStatus::converted);
    ticket = openTicket();
    ASSERT_NE(ticket, nullptr);
    QTest::mouseClick(ticket->footer()->chargeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return root->findChild<CheckoutModal *>() != nullptr; }));
    auto *checkout = root->findChild<CheckoutModal *>();
    QTest::keyClicks(checkout->receivedField(), u"1000"_s);
    QTest::mouseClick(checkout->confirmButton(), Qt::LeftButton);
    // The receipt is the sign that the sale went through; the cart is empty only after that.
    ASSERT_TRUE(waitUntil([&] { return root->findChild<ReceiptModal *>() != nullptr; }, 30s));
    EXPECT_DOUBLE_EQ(root->findChild<ReceiptModal *>()->receipt().total, total);
    EXPECT_TRUE(cart.items().empty());
    // The server hears of the conversion with the next run of the quotes.
    state().quotes().load();
    ASSERT_TRUE(waitUntil(
        [&] {
            // Read again on each pass to see the latest state. A record without "estado" compares
            // as null and just keeps the wait going.
            const Json *atServer = server.record(DemoQuotesLayaways::kQuotes, made.id);
            return atServer && atServer->value("estado", Json()) == Json("convertida");
        },
        30s));
}

// Follows one layaway by its uid through creation, payment and cancellation. The amounts are
// derived from the cart's total and the form's down payment, so the test does not depend on the
// demo's prices.
TEST_F(DemoCounterRoad, ALayawayIsMadePaidIntoTheTurnAndCancelledWithItsPenalty)
{
    CartProvider &cart = state().cart();
    sell(u"café soluble"_s);
    sell(u"harina de maíz"_s);
    // The customer is put into the cart directly, without the picker; the assertion after the loop
    // catches a uid that is not there.
    for (const Customer &c : state().customers().customers()) {
        if (c.uid == u"cli-marco-ruiz"_s)
            cart.setCustomer(c);
    }
    ASSERT_TRUE(cart.selectedCustomer());
    const double total = cart.total();

    // "Apartar" on the ticket sheet with the minimum down payment.
    CartModal *ticket = openTicket();
    ASSERT_NE(ticket, nullptr);
    QTest::mouseClick(ticket->layawayButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return top() && top()->findChild<LayawayForm *>(); }));
    // Read while the form is open, as it is the only handle for finding the layaway on the server
    // and in the list later.
    const QString uid = top()->findChild<LayawayForm *>()->layawayUid();
    const double down = top()->findChild<LayawayForm *>()->minimumDownPayment();
    QTest::mouseClick(sheet()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return server.record(DemoQuotesLayaways::kLayaways, uid); }, 30s));
    ASSERT_TRUE(waitUntil([&] { return cart.items().empty(); }));
    const QString folio =
        json::toQString((*server.record(DemoQuotesLayaways::kLayaways, uid))["folio"]);

    // "/layaways": the new one among the open ones; 50 more into Caja 1's turn.
    for (AppOverlay *overlay : AppOverlay::openIn(root.get()))
        overlay->finish();
    ASSERT_TRUE(waitForNoOverlay(root.get()));
    // Navigation starts from the page now shown, which is why the overlays above it had to close
    // first.
    AppNav::go(root->pageStack()->currentPage(), u"/layaways"_s);
    auto *layaways = screen<LayawaysScreen>(u"/layaways"_s);
    ASSERT_NE(layaways, nullptr);
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const Json &row : layaways->rows()) {
                // Despite the local variable of the same name, `layaways::` means the namespace:
                // before `::` the language looks only for namespaces and types.
                if (layaways::text(row, "uid") == uid)
                    return true;
            }
            return false;
        },
        30s));
    // Copied into the list type tapRow() takes, at the moment of the tap, so the index agrees with
    // the rows shown.
    const QList<Json> rows(layaways->rows().begin(), layaways->rows().end());
    tapRow<Json>(layaways->list(), rows,
                 [&](const Json &row) { return layaways::text(row, "uid") == uid; });
    QPushButton *pay = waitForButton(root.get(), u"payLayaway"_s);
    ASSERT_NE(pay, nullptr);
    QTest::mouseClick(pay, Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return sheet() && sheet()->findChild<layaways::PaymentForm *>(); }));
    QLineEdit *amount = sheet()->findChild<layaways::PaymentForm *>()->amountField();
    // The field starts out filled with the balance; selecting it makes the typed 50 replace that
    // figure instead of being added to it.
    amount->selectAll();
    QTest::keyClicks(amount, u"50"_s);
    QTest::mouseClick(sheet()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] {
            const Json *stored = server.record(DemoQuotesLayaways::kLayaways, uid);
            // The down payment is the first entry, so the second one is this payment.
            return stored && (*stored)["abonos"].size() == 2u;
        },
        30s));
    const Json paid = *server.record(DemoQuotesLayaways::kLayaways, uid);
    EXPECT_EQ(paid["abonos"][1]["caja_uid"], "caja-1");
    // With a down payment of 40 on a total of 200, for example, 90 would be paid and 110 left.
    EXPECT_EQ(LayawayApi::monto(paid["pagado"]), down + 50);
    // Half a cent of tolerance, because the expected balance comes from subtracting doubles.
    EXPECT_NEAR(LayawayApi::monto(paid["saldo"]), total - down - 50, 0.005);
    ASSERT_TRUE(waitForNoOverlay(root.get()));

    // Cancelled: 10 % of what was paid stays, the rest goes back in cash.
    ASSERT_TRUE(waitUntil([&] { return !layaways->loading(); }));
    // The payment made the list load again, so the rows are copied anew and not reused from the
    // first tap.
    const QList<Json> again(layaways->rows().begin(), layaways->rows().end());
    tapRow<Json>(layaways->list(), again,
                 [&](const Json &row) { return layaways::text(row, "uid") == uid; });
    QPushButton *cancel = waitForButton(root.get(), u"cancelLayaway"_s);
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ReasonPicker *picker = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (picker = top() ? top()->findChild<ReasonPicker *>() : nullptr); }));
    EXPECT_TRUE(topTexts(root.get())
                    .contains(u"La mercancía de "_s + folio + u" regresa al inventario."_s));
    picker->choices()->buttons().first()->click();
    QTest::mouseClick(waitForButton(root.get(), u"Continuar"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->findChild<layaways::RefundForm *>(); }));
    // The penalty applies to everything paid so far, the down payment included. With 40 down that
    // is 90: 9 is kept and 81 goes back.
    const double paidTotal = down + 50;
    // The wording comes from the app's own function, so what is tested here is that the sheet uses
    // the right paid amount and percentage.
    EXPECT_TRUE(topTexts(root.get()).contains(layaways::refundDescription(paidTotal, 10)));
    QTest::mouseClick(sheet()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] {
            const Json *stored = server.record(DemoQuotesLayaways::kLayaways, uid);
            return stored && (*stored)["estado"] == Json("cancelado");
        },
        30s));
    const Json cancelled = *server.record(DemoQuotesLayaways::kLayaways, uid);
    // The server works out its own refund, so this also shows that app and server agree on it to
    // the cent.
    EXPECT_NEAR(LayawayApi::monto(cancelled["monto_devuelto"]), layaways::refund(paidTotal, 10),
                0.005);
    EXPECT_EQ(cancelled["destino_devolucion"], "efectivo");
}

} // namespace
