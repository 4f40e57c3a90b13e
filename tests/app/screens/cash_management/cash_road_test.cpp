/*
 * Drives the app's widgets by mouse and keyboard through one cash turn and checks the same amounts
 * where they surface: result page, closing dialog, bytes received by the fake printer, local
 * database and history table. The steps form a single chain, since the turn's uid and the cart's
 * total, captured early, are what later steps look up and compare against. Screens and data arrive
 * asynchronously, so most actions are followed by a wait for their effect before the next one
 * touches a widget.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/cash_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/screens/cash_management/cash_cut_detail.h"
#include "app/screens/cash_management/cash_management_tabs.h"
#include "app/screens/cash_management/close_turn_page.h"
#include "app/screens/cash_management/close_turn_result.h"
#include "app/screens/cash_management_screen.h"
#include "app/screens/pos/checkout/checkout_modal.h"
#include "app/screens/pos/checkout/receipt_modal.h"
#include "app/screens/pos/pos_screen.h"
#include "app/services/printing/printer_service.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/cart/cart_ticket_footer.h"
#include "app/widgets/pos/cart_buttons.h"
#include "app/widgets/pos/pos_badge_button.h"
#include "app/widgets/pos/quick_action_tile.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/form_page.h"
#include "platform/preferences/preferences.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/demo_road.h"
#include "tests/support/fake_printer.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The whole road of a turn on the demo company, through the real widgets: open the turn of
// "Caja 1" at the sale screen, sell in cash, take money out, close the turn with a count short
// by 20, see the server's figures, print the close ticket, and find the turn in the history with
// the server's variance.
TEST(CashRoad, ATurnFromItsOpeningToItsPlaceInTheHistory)
{
    // Declared first: the printer outlives the application.
    FakePrinter printer;
    // Listening comes before the connection below, which needs the printer's port.
    ASSERT_TRUE(printer.listen());
    DemoRoad road;
    ASSERT_TRUE(road.startLoggedIn());
    MyApp &root = *road.root;
    ShellFixture &fixture = road.fixture;
    AppState &state = *root.state();
    ASSERT_TRUE(road.waitForTheShop(41));
    ASSERT_TRUE(runTask(PrinterService::connectNetwork(*fixture.preferences, u"127.0.0.1"_s,
                                                       std::nullopt, printer.port())));
    // Connecting already reaches the printer once. That is waited for and then cleared, so the
    // single job asserted after printing can only be the close ticket.
    ASSERT_TRUE(printer.waitForConnections(1));
    printer.clear();

    // The last overlay in the list is taken as the one in front. Null when none is open, which
    // lets the waits below poll it while a sheet is still appearing.
    const auto topOverlay = [&]() -> AppOverlay * {
        const QList<AppOverlay *> open = AppOverlay::openIn(&root);
        return open.isEmpty() ? nullptr : open.last();
    };
    // Looks only inside the front overlay, so a tile of the same title elsewhere is not clicked.
    // Null while no overlay is open or the tile is not there yet, which makes it usable as a wait
    // condition.
    const auto tile = [&](const QString &title) -> QuickActionTile * {
        for (QuickActionTile *candidate : topOverlay()
                                              ? topOverlay()->findChildren<QuickActionTile *>()
                                              : QList<QuickActionTile *>()) {
            if (candidate->title() == title)
                return candidate;
        }
        return nullptr;
    };

    // The sale screen: "Caja 1" chosen and its turn opened with 500.
    PosScreen *screen = showTheTill(root);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(openTurnAtTheTill(root, *screen, u"Caja 1"_s, 500));
    // Kept while the turn is open: this lookup goes by open cut, and the uid is still needed after
    // closing to find the movement, the server's variance and the history row.
    const QString turn = state.cash().currentOpenCutForRegister(u"caja-1"_s)->uid;

    // One rice, paid in cash with change.
    CartProvider &cart = state.cart();
    QTest::keyClicks(screen->searchField(), u"arroz blanco"_s);
    QTest::keyClick(screen->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return cart.items().size() == 1u; }));
    // Read before paying, so every later expectation follows from what the cart charged instead of
    // a price written into the test.
    const double total = cart.total();
    CartModal *ticketSheet = openTheTicket(root, *screen);
    ASSERT_NE(ticketSheet, nullptr);
    QTest::mouseClick(ticketSheet->footer()->chargeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return root.findChild<CheckoutModal *>() != nullptr; }));
    auto *checkout = root.findChild<CheckoutModal *>();
    // Typing inserts into whatever the field holds, so a prefilled amount would otherwise mix with
    // the 100.
    checkout->receivedField()->clear();
    QTest::keyClicks(checkout->receivedField(), u"100"_s);
    QTest::mouseClick(checkout->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return root.findChild<ReceiptModal *>() != nullptr; }));
    // The cart sheet must be gone before the front overlay is finished, so that the receipt is
    // what gets closed. The wait after it leaves the sale screen uncovered for the next click.
    ASSERT_TRUE(waitUntil([&] { return root.findChild<CartModal *>() == nullptr; }));
    topOverlay()->finish();
    ASSERT_TRUE(waitUntil([&] { return AppOverlay::openIn(&root).isEmpty(); }));

    // 50 out of the drawer, from the register's cash actions.
    const auto cashActions = [&] {
        // Starts from the bare sale screen, so each use needs all overlays closed first. It goes
        // through the register's sheet to its turn action and ends once the tiles can be clicked.
        QTest::mouseClick(screen->branchRegisterButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] {
            return topOverlay() && topOverlay()->findChild<QPushButton *>(u"TurnAction"_s);
        }));
        QTest::mouseClick(topOverlay()->findChild<QPushButton *>(u"TurnAction"_s), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return tile(u"Cerrar turno"_s) != nullptr; }));
    };
    cashActions();
    QTest::mouseClick(tile(u"Registrar salida"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] { return topOverlay() && topOverlay()->findChild<QLineEdit *>(u"Motivo"_s); }));
    QLineEdit *amount = topOverlay()->findChild<QLineEdit *>(u"Monto"_s);
    // Selecting the text makes the typed 50 replace it.
    amount->selectAll();
    QTest::keyClicks(amount, u"50"_s);
    QTest::keyClicks(topOverlay()->findChild<QLineEdit *>(u"Motivo"_s), u"Pago de garrafones"_s);
    QTest::mouseClick(topOverlay()->findChild<EntitySheetBody *>()->primaryButton(),
                      Qt::LeftButton);
    // Exactly one movement, although a cash sale was also made: the sale is not counted among the
    // turn's movements.
    ASSERT_TRUE(waitUntil([&] { return state.cash().movementsByCut(turn).size() == 1u; }));
    ASSERT_TRUE(waitUntil([&] { return AppOverlay::openIn(&root).isEmpty(); }));

    // "Cerrar turno": 20 short of what the server expects.
    cashActions();
    QTest::mouseClick(tile(u"Cerrar turno"_s), Qt::LeftButton);
    CloseTurnCountPage *count = nullptr;
    // The condition both stores the pointer and tests it, so the wait goes on while the page is
    // missing and leaves it ready to use afterwards. The same form is used for the pages below.
    ASSERT_TRUE(waitUntil([&] { return (count = root.findChild<CloseTurnCountPage *>()); }));
    // Opening cash plus the cash sale minus the withdrawal. With a sale of 30 this gives 480, and
    // the count typed below would be 460.00.
    const double expected = 500 + total - 50;
    QTest::mouseClick(count->modeButton(), Qt::LeftButton);
    QTest::keyClicks(count->totalEdit(), QString::number(expected - 20, 'f', 2));
    QTest::keyClick(count->totalEdit(), Qt::Key_Return);
    CloseTurnResultPage *result = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (result = root.findChild<CloseTurnResultPage *>()); }, 30s));
    EXPECT_EQ(result->title(), u"Resultado del corte"_s);
    ASSERT_TRUE(result->expected());
    // Half a cent of tolerance absorbs floating point error yet still catches a figure that is one
    // cent off.
    EXPECT_NEAR(*result->expected(), expected, 0.005);
    EXPECT_EQ(result->alert()->title(), u"Faltó "_s + AppFormat::money(20));
    // Copied from the page because the printed ticket is compared with these rows after the page
    // has been saved.
    const QList<std::pair<QString, QString>> rows = result->rows();
    const auto row = [&](const QString &label) {
        for (const auto &[name, value] : rows) {
            if (name == label)
                return value;
        }
        // A missing row yields this text instead of a value, so the comparison fails with a
        // readable message.
        return u"(sin fila)"_s;
    };
    EXPECT_EQ(row(u"Fondo inicial"_s), AppFormat::money(500));
    EXPECT_EQ(row(u"Ventas en efectivo"_s), AppFormat::money(total));
    EXPECT_EQ(row(u"Salidas"_s), AppFormat::deduction(50));
    EXPECT_EQ(row(u"Debería haber"_s), AppFormat::money(expected));
    ASSERT_TRUE(result->notesEdit());
    result->notesEdit()->setText(u"Di cambio de más"_s);
    QTest::mouseClick(result->page()->saveButton(), Qt::LeftButton);

    // Done: printed on the shop's printer.
    CloseTurnDoneDialog *done = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (done = root.findChild<CloseTurnDoneDialog *>()); }));
    EXPECT_EQ(done->text(), u"Faltó "_s + AppFormat::money(20) + u". Contaste "_s +
                                AppFormat::money(expected - 20) +
                                u". Guarda el efectivo en un lugar seguro."_s);
    EXPECT_FALSE(state.cash().registerByUid(u"caja-1"_s)->isOpen());
    QTest::mouseClick(done->printButton(), Qt::LeftButton);
    // The second connection is the print job; the first was made while setting up the printer.
    ASSERT_TRUE(printer.waitForConnections(2));
    const QList<QByteArray> jobs = printer.jobs();
    ASSERT_EQ(jobs.size(), 1);
    // Latin-1 maps each byte to one character, so printer control bytes in the job cannot break
    // the decoding.
    const QString ticket = QString::fromLatin1(jobs.front());
    // The ticket carries no accents: the note typed as "más" is expected as "mas", and "Faltó" as
    // "Falto".
    for (const QString &line :
         {u"CORTE DE CAJA"_s, u"Caja: Caja 1"_s, u"Cerro: "_s + state.auth().currentUser()->name,
          u"CONTADO: "_s + AppFormat::money(expected - 20),
          u"ESPERADO: "_s + AppFormat::money(expected), u"RESULTADO: Falto $20.00"_s,
          u"Nota: Di cambio de mas"_s, u"Recibio: ____________________"_s})
        EXPECT_TRUE(ticket.contains(line)) << line.toStdString();
    // Every figure of the page under the count is on paper too, its amount at its line's end.
    for (const auto &[label, value] : rows) {
        // These two are printed under other labels, CONTADO and ESPERADO, and were checked above.
        if (label == u"Contaste"_s || label == u"Debería haber"_s)
            continue;
        QString amount = value;
        // The page writes deductions with the typographic minus U+2212, which Latin-1 lacks; on
        // paper it is a plain hyphen.
        amount.replace(QChar(0x2212), u'-');
        // Label, at least one space of padding, then the amount, filling a whole line. The
        // newlines stop a longer number from matching, and escaping keeps the "$" and "." of an
        // amount like $20.00 from acting as pattern symbols.
        const QRegularExpression line(u"\n"_s +
                                      QRegularExpression::escape(PrinterService::limpio(label)) +
                                      u" +"_s + QRegularExpression::escape(amount) + u"\n"_s);
        EXPECT_TRUE(ticket.contains(line)) << label.toStdString() << ' ' << ticket.toStdString();
    }
    QTest::mouseClick(done->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return AppOverlay::openIn(&root).isEmpty(); }));

    // The server's variance comes back with the synchronisation.
    store::Database &db = *fixture.localStore->store();
    ASSERT_TRUE(waitUntil(
        [&] {
            // The condition runs repeatedly, so a new synchronisation starts only when none is in
            // progress. Rounds are repeated until the stored cut has a variance, since one round
            // may end without it.
            if (!state.sync().sincronizando())
                state.sync().sincronizarTodo();
            const std::optional<CashCut> cut = LocalCashRepository(db).cutByUid(turn);
            return cut && cut->varianceAmount;
        },
        30s));
    // Variance is counted minus expected, so a shortage is negative: 460 against 480 gives -20.
    EXPECT_NEAR(*LocalCashRepository(db).cutByUid(turn)->varianceAmount, -20, 0.005);

    AppNav::go(root.pageStack()->currentPage(), u"/cash-management"_s);
    CashManagementScreen *cash = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (cash = root.findChild<CashManagementScreen *>()); }));
    ASSERT_TRUE(waitUntil([&] { return !cash->cutsTab()->shown().empty(); }));
    const DataListView *history = cash->cutsTab()->list();
    int mine = -1;
    // The index found here is also used as the row of the list's model, so both must keep the same
    // order.
    for (int i = 0; i < int(cash->cutsTab()->shown().size()); ++i) {
        if (cash->cutsTab()->shown()[size_t(i)].uid == turn)
            mine = i;
    }
    // The turn just closed must head the list, ahead of the older ones. A turn that is not listed
    // leaves -1 and fails here too.
    ASSERT_EQ(mine, 0);
    // A turn counts its own sales: the demo's sample sales made before it opened are in none.
    const std::optional<CashCut> closed = LocalCashRepository(db).cutByUid(turn);
    ASSERT_TRUE(closed);
    const std::vector<Sale> inTurn =
        state.cash().salesOfTurn(state.cash().turnWindow(*closed, DateTime::now()));
    ASSERT_EQ(inTurn.size(), 1u);
    EXPECT_NEAR(inTurn.front().total, total, 0.005);
    // Columns 3, 4 and 5 show the number of sales, their total and the result of the count.
    EXPECT_EQ(history->model().cell(mine, 3), u"1"_s);
    EXPECT_EQ(history->model().cell(mine, 4), AppFormat::money(total));
    EXPECT_EQ(history->model().cell(mine, 5), u"Faltó "_s + AppFormat::money(20));
    // The demo's past turns are there too, with the server's results.
    EXPECT_GE(cash->cutsTab()->shown().size(), 5u);
}

} // namespace
