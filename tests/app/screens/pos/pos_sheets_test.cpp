/*
 * Drives the sheets that open over the sale screen with real clicks and keys, and checks what each
 * one offers and what it leaves in the shared app state. A test first stores registers, products
 * or users, then calls open() and, where a register is needed, sellOn(), and after that looks up
 * widgets in the topmost overlay. Results are read back from the cart, cash, branch and
 * held-ticket providers, or from the store and preferences behind them. Sheets close and open
 * asynchronously, so a step that changes the overlays is followed by a wait before the next
 * lookup.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/suspended_sales_provider.h"
#include "app/screens/pos/pos_screen.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/pos/opcion_caja.h"
#include "app/widgets/pos/pos_badge_button.h"
#include "app/widgets/pos/pos_empty_state.h"
#include "app/widgets/pos/pos_text.h"
#include "app/widgets/pos/pos_tocable.h"
#include "app/widgets/pos/product_card.h"
#include "app/widgets/pos/variant_matrix.h"
#include "app/utils/app_format.h"
#include "app/widgets/pos/catalogue_grid.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/widgets/pos/quick_action_tile.h"
#include "app/widgets/ui/app_field.h"
#include "pos_screen_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Each helper here looks at the overlay that is topmost at the moment of the call. A widget
// pointer obtained before a sheet closes or a confirmation opens must not be reused for the next
// sheet; look it up again after waiting.
class PosSheetsTest : public PosScreenFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, then the data goes in before a test calls open(). Both
        // products appear in the grid of each test: the variant test names them in its expected
        // titles, so a product added here must be added there too.
        PosScreenFixture::SetUp();
        putShopBranches();
        putProduct(u"p1"_s, u"Tabco"_s, u"Botanas"_s, 15);
        putProduct(u"p2"_s, u"Leche"_s, u"Lácteos"_s, 27);
    }

    // Suspends a ticket with one line without touching the cart on screen: the line goes into a
    // separate CartProvider and only its snapshot is handed over. The product uid doubles as its
    // name, so "p1" is enough to recognise the line after it is recovered.
    void hold(const QString &label, const QString &product)
    {
        // Held on this register, as the snapshot keeps it.
        CartProvider other;
        other.setSelectedRegister(u"r1"_s);
        Product p;
        p.uid = product;
        p.name = product;
        ProductPresentation r;
        // The presentation uid is derived from the product, "p1" giving "p1-pz", and productUid
        // links it back.
        r.uid = product + u"-pz"_s;
        r.productUid = product;
        other.addItem(p, r, 10);
        // runTask waits for the coroutine, so the ticket is already held when hold() returns.
        // Tests read the counts straight afterwards, with no wait of their own.
        runTask(state->suspendedSales().suspendSale(u"b1"_s, 1, label, u"r1"_s, other.toSnapshot(),
                                                    10));
    }

    // Null when nothing is open or the top overlay holds no EntitySheetBody. Callers dereference
    // the result at once, so they wait for the sheet first.
    EntitySheetBody *sheet() const
    {
        AppOverlay *overlay = topOverlay();
        return overlay ? overlay->findChild<EntitySheetBody *>() : nullptr;
    }
    // Needs an open overlay: topOverlay() is dereferenced unchecked here and in buttonNamed().
    QList<OpcionCaja *> options() const { return topOverlay()->findChildren<OpcionCaja *>(); }
    // Gives the first option whose title matches exactly, or null. A title shared by several
    // branches, such as "Sin caja", therefore resolves to the first one found.
    OpcionCaja *option(const QString &title) const
    {
        for (OpcionCaja *o : options()) {
            if (o->title() == title)
                return o;
        }
        return nullptr;
    }
    // Takes the first visible match and skips hidden ones. When several held tickets are listed,
    // that is the button of the first card, and while a confirmation is on top the list below it
    // is not searched.
    QPushButton *buttonNamed(const QString &text) const
    {
        for (QPushButton *b : topOverlay()->findChildren<QPushButton *>()) {
            if (b->text() == text && b->isVisible())
                return b;
        }
        return nullptr;
    }
    // Waits until the overlays are really gone, because a following waitForOverlays(1) could
    // otherwise be satisfied by the old one and the next tile lookup would read the wrong menu.
    void closeAll()
    {
        for (AppOverlay *overlay : AppOverlay::openIn(window.get()))
            overlay->finish();
        waitUntil([this] { return AppOverlay::openIn(window.get()).isEmpty(); });
    }
};

TEST_F(PosSheetsTest, QuickActionsCountHeldTicketsAndTheirTiles)
{
    // The last argument is the user who holds the register's open turn. Left out, the register
    // starts with its turn closed, as other tests here rely on.
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"u-0"_s);
    open();
    sellOn(u"r1"_s);
    // The same product is held three times under different labels, so the count of 3 is one of
    // tickets, not of distinct products.
    for (const QString &label : {u"A"_s, u"B"_s, u"C"_s})
        hold(label, u"p1"_s);
    EXPECT_EQ(screen->quickActionsButton()->count(), 3);

    QTest::mouseClick(screen->quickActionsButton(), Qt::LeftButton);
    waitForOverlays(1);
    ASSERT_NE(tile(u"Ventas suspendidas"_s), nullptr);
    EXPECT_EQ(tile(u"Ventas suspendidas"_s)->subtitle(), u"3 guardadas"_s);
    EXPECT_EQ(tile(u"Ventas suspendidas"_s)->badgeCount(), 3);
    // No online orders: no tile for them. No payment sheet yet: its tile is disabled.
    EXPECT_EQ(tile(u"Pedidos en línea"_s), nullptr);
    EXPECT_FALSE(tile(u"Recibir abono"_s)->isEnabled());
    // The subtitle names the mode a click leads to, not the current one: cards are showing, so it
    // offers the list. After the switch it reads the other way round.
    EXPECT_EQ(tile(u"Vista"_s)->subtitle(), u"Cambiar a lista"_s);
    QTest::mouseClick(tile(u"Vista"_s), Qt::LeftButton);
    // The two checks after this do not wait, so the sheet must already be closed and the focus
    // back in the search field by the time the list mode is on.
    ASSERT_TRUE(waitUntil([this] { return screen->listMode(); }));
    EXPECT_TRUE(AppOverlay::openIn(window.get()).isEmpty());
    EXPECT_TRUE(screen->searchField()->hasFocus());

    QTest::mouseClick(screen->quickActionsButton(), Qt::LeftButton);
    waitForOverlays(1);
    EXPECT_EQ(tile(u"Vista"_s)->subtitle(), u"Cambiar a tarjetas"_s);
    QTest::mouseClick(tile(u"Ventas suspendidas"_s), Qt::LeftButton);
    // The quick actions close and the held tickets open.
    ASSERT_TRUE(waitUntil([this] {
        return topOverlay() && topOverlay()->findChild<QWidget *>(u"HeldTicketsList"_s);
    }));
    // The overlay found here is the held-ticket list, with one card for each ticket held above.
    EXPECT_EQ(topOverlay()->findChildren<QWidget *>(u"HeldTicketCard"_s).size(), 3);
}

TEST_F(PosSheetsTest, ReceivingAPaymentNeedsTheTicketsRegisterOpen)
{
    int payments = 0;
    sheets.customerPaymentSheet = [&payments](QWidget *, CashRegister r) -> QCoro::Task<void> {
        payments += r.uid == u"r1"_s ? 1 : 100;
        co_return;
    };
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"u-0"_s);
    open();
    sellOn(u"r1"_s);
    // The check reads the register as the cash state holds it: closed meanwhile elsewhere.
    CashRegister closed = *state->cash().registerByUid(u"r1"_s);
    QTest::mouseClick(screen->quickActionsButton(), Qt::LeftButton);
    waitForOverlays(1);
    QTest::mouseClick(tile(u"Recibir abono"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&payments] { return payments == 1; }));

    // A close elsewhere ends the turn too (a register without its link but with an open turn
    // would get the turn back).
    closed.currentCutId.reset();
    store::Database &db = *fixture.localStore->store();
    // The register and its turn change in one transaction, so no reader sees a register without
    // its link while the turn still counts as open. The turn's uid is "turno-" followed by the
    // register's uid.
    db.writeTxn([&] {
        db.collection<CashRegister>().put(closed);
        auto turns = db.collection<CashCut>();
        std::optional<CashCut> turn = turns.getByIndex(u"uid", u"turno-r1"_s);
        turn->status = CashCutStatus::closed;
        turn->closedAt = DateTime::now();
        turns.put(*turn);
    });
    // The change went straight into the store, so the cash state has to load again before the
    // screen can notice it.
    runTask(state->cash().loadAll());
    // The task is kept in a local and not passed to runTask, which would wait for a sheet that the
    // following lines still have to click through.
    QCoro::Task<void> quick = screen->_showQuickAccessSheet();
    waitForOverlays(1);
    QTest::mouseClick(tile(u"Recibir abono"_s), Qt::LeftButton);
    EXPECT_TRUE(waitForSnack(u"Abre una caja primero para recibir abonos."_s));
    // The count stays at the 1 from the first half: the refusal comes before the payment sheet is
    // called.
    EXPECT_EQ(payments, 1);
}

// The register's turn decides what is offered: an open turn is closed from the register's menu
// or the quick actions, never opened again; a closed one is only opened.
TEST_F(PosSheetsTest, AnOpenTurnIsOfferedItsCloseNotAnotherOpening)
{
    // Empty until the page is asked for, which tells "not called" apart from "called with some
    // register".
    std::optional<QString> closing;
    sheets.closeTurnPage = [&closing](QWidget *, CashRegister r) { closing = r.uid; };
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"u-0"_s);
    putRegister(u"r3"_s, u"Caja 3"_s, u"b1"_s);
    open();
    sellOn(u"r1"_s);
    QCoro::Task<void> menu = screen->_showCashActionsForRegister(*screen->ticketRegister());
    waitForOverlays(1);
    EXPECT_EQ(tile(u"Abrir turno"_s), nullptr);
    for (const QString &offered :
         {u"Cerrar turno"_s, u"Registrar entrada"_s, u"Registrar salida"_s})
        EXPECT_NE(tile(offered), nullptr) << qPrintable(offered);
    // The first menu has to go before the second opens, since tile() lookups cannot tell two menus
    // apart by their titles.
    closeAll();
    // The ticket still sells on r1 while the menu is asked for r3. What is offered follows the
    // register passed in, not the one of the ticket.
    QCoro::Task<void> other =
        screen->_showCashActionsForRegister(*state->cash().registerByUid(u"r3"_s));
    waitForOverlays(1);
    EXPECT_NE(tile(u"Abrir turno"_s), nullptr);
    for (const QString &refused :
         {u"Cerrar turno"_s, u"Registrar entrada"_s, u"Registrar salida"_s})
        EXPECT_EQ(tile(refused), nullptr) << qPrintable(refused);
    closeAll();

    QTest::mouseClick(screen->quickActionsButton(), Qt::LeftButton);
    waitForOverlays(1);
    ASSERT_NE(tile(u"Cerrar turno"_s), nullptr);
    QTest::mouseClick(tile(u"Cerrar turno"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&closing] { return closing.has_value(); }));
    // The quick actions take no register, so they must pass on the ticket's, r1, although Caja 3
    // exists in the same branch.
    EXPECT_EQ(*closing, u"r1"_s);
}

TEST_F(PosSheetsTest, HeldTicketsAreRecoveredDeletedAndCleared)
{
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"u-0"_s);
    open();
    sellOn(u"r1"_s);
    // The order of the two calls matters: the newest ticket is listed first, so the first
    // "Recuperar" belongs to "Juan". The products differ so that the cart line shows which ticket
    // came back.
    hold(u"Mesa 4"_s, u"p2"_s);
    hold(u"Juan"_s, u"p1"_s);

    // The open ticket is empty: "Recuperar" puts the held one in its place.
    key(Qt::Key_F6);
    waitForOverlays(1);
    QList<QWidget *> cards = topOverlay()->findChildren<QWidget *>(u"HeldTicketCard"_s);
    ASSERT_EQ(cards.size(), 2);
    QTest::mouseClick(buttonNamed(u"Recuperar"_s), Qt::LeftButton); // "Juan", the newest
    ASSERT_TRUE(waitForSnack(u"Juan recuperada"_s));
    EXPECT_TRUE(AppOverlay::openIn(window.get()).isEmpty());
    ASSERT_EQ(state->cart().items().size(), 1u);
    EXPECT_EQ(state->cart().items()[0].productId, u"p1"_s);
    // Recovering takes the ticket off the held list: two were held, "Mesa 4" is left.
    EXPECT_EQ(state->suspendedSales().entries().size(), 1u);

    // With lines in the ticket it asks before replacing them; declined, nothing changes.
    key(Qt::Key_F6);
    waitForOverlays(1);
    QTest::mouseClick(buttonNamed(u"Recuperar"_s), Qt::LeftButton);
    // The confirmation is a second overlay over the list. Declining it leaves the list open, so
    // the same button can be pressed again without F6.
    waitForOverlays(2);
    answerConfirm(false);
    waitForOverlays(1);
    EXPECT_EQ(state->cart().items()[0].productId, u"p1"_s);
    EXPECT_EQ(state->suspendedSales().entries().size(), 1u);
    QTest::mouseClick(buttonNamed(u"Recuperar"_s), Qt::LeftButton);
    waitForOverlays(2);
    answerConfirm(true);
    ASSERT_TRUE(waitForSnack(u"Mesa 4 recuperada"_s));
    EXPECT_EQ(state->cart().items()[0].productId, u"p2"_s);

    // Deleting asks, then the list is built again.
    hold(u"Uno"_s, u"p1"_s);
    // Both earlier tickets have been recovered and the replaced one was not held again, so the
    // list now holds just these two, with "Dos" first as the newest.
    hold(u"Dos"_s, u"p1"_s);
    key(Qt::Key_F6);
    waitForOverlays(1);
    // findChild gives the first delete button, that of "Dos"; "Uno" is the one expected to remain.
    auto *remove = topOverlay()->findChild<QToolButton *>(u"HeldTicketDelete"_s);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), u"Eliminar venta suspendida"_s);
    QTest::mouseClick(remove, Qt::LeftButton);
    waitForOverlays(2);
    answerConfirm(true);
    // The overlay count is checked first because the confirmation, while it is still on top, has
    // no cards. The card count then waits for the rebuilt list.
    ASSERT_TRUE(waitUntil([this] {
        return AppOverlay::openIn(window.get()).size() == 1 &&
               topOverlay()->findChildren<QWidget *>(u"HeldTicketCard"_s).size() == 1;
    }));
    EXPECT_EQ(state->suspendedSales().entries().size(), 1u);
    EXPECT_EQ(state->suspendedSales().entries()[0].label, u"Uno"_s);

    QTest::mouseClick(buttonNamed(u"Vaciar lista"_s), Qt::LeftButton);
    waitForOverlays(2);
    answerConfirm(true);
    // Emptying the list keeps its sheet open and swaps the cards for the empty state, so one
    // overlay is expected here and not none.
    ASSERT_TRUE(waitUntil([this] {
        return AppOverlay::openIn(window.get()).size() == 1 &&
               topOverlay()->findChild<PosEmptyState *>();
    }));
    EXPECT_EQ(topOverlay()->findChild<PosEmptyState *>()->title(), u"Sin ventas suspendidas"_s);
    EXPECT_TRUE(state->suspendedSales().entries().empty());
    closeAll();
    EXPECT_TRUE(waitUntil([this] { return screen->searchField()->hasFocus(); }));
}

TEST_F(PosSheetsTest, TheBranchAndRegisterSheet)
{
    // A cashier who may not use other people's registers; Norte's only register is taken.
    logInCashier({u"pos_vender"_s, u"caja_turno"_s});
    // The cashier logged in above has the uid "u-2", which makes the turn on Caja 1 their own. The
    // one on Caja Norte belongs to "otra".
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"u-2"_s);
    putRegister(u"r2"_s, u"Caja 2"_s, u"b1"_s);
    putRegister(u"rn"_s, u"Caja Norte"_s, u"b2"_s, u"otra"_s);
    open();
    sellOn(u"r1"_s);
    ASSERT_FALSE(screen->isBlocked());
    QTest::mouseClick(screen->branchRegisterButton(), Qt::LeftButton);
    waitForOverlays(1);
    EXPECT_EQ(option(u"Caja 1"_s)->status(), u"Turno abierto"_s);
    EXPECT_TRUE(option(u"Caja 1"_s)->isSelected());
    EXPECT_EQ(option(u"Caja 2"_s)->status(), u"Turno cerrado"_s);
    EXPECT_NE(option(u"Sin caja"_s), nullptr);
    EXPECT_FALSE(option(u"Sin caja"_s)->isSelected());
    // The note counts registers held by others: Caja Norte is the one, Caja 1 is the cashier's own
    // turn and Caja 2 has none.
    EXPECT_EQ(topOverlay()->findChild<PosText *>(u"RegisterNote"_s)->text(),
              u"1 caja tiene el turno abierto de otra persona."_s);
    EXPECT_EQ(topOverlay()->findChild<QPushButton *>(u"TurnAction"_s)->text(),
              u"Turno de Caja 1: cerrar o movimientos"_s);

    // "Sin caja" of Norte: the branch changes first and the ticket loses its register.
    QTest::mouseClick(option(u"Sin caja"_s), Qt::LeftButton);
    // Both conditions are awaited together. The branch changes before the register is cleared, so
    // waiting for the branch alone could read the cart halfway through.
    ASSERT_TRUE(waitUntil([this] {
        return state->branches().currentBranch()->uid == u"b2"_s &&
               !state->cart().selectedRegisterId();
    }));
    EXPECT_EQ(screen->blockedState()->title(), u"Caja no seleccionada"_s);
    EXPECT_EQ(fixture.preferences->getString(BranchProvider::kSelectedBranchKey), u"b2"_s);

    // Choosing a register whose turn is closed leads straight into opening it.
    QTest::mouseClick(screen->branchRegisterButton(), Qt::LeftButton);
    waitForOverlays(1);
    EXPECT_TRUE(option(u"Sin caja"_s)->isSelected());
    QTest::mouseClick(option(u"Caja 2"_s), Qt::LeftButton);
    // Waiting for the amount field and not for an overlay count matters: the branch sheet and the
    // opening sheet each count as one overlay.
    ASSERT_TRUE(waitUntil([this] {
        return topOverlay() && topOverlay()->findChild<QLineEdit *>(u"MontoApertura"_s);
    }));
    // Caja 2 belongs to b1, so choosing it from Norte also switches the branch back.
    EXPECT_EQ(state->branches().currentBranch()->uid, u"b1"_s);
    EXPECT_EQ(state->cart().selectedRegisterId(), u"r2"_s);
    EXPECT_EQ(screen->blockedState()->title(), u"Turno cerrado"_s);
    QLineEdit *amount = topOverlay()->findChild<QLineEdit *>(u"MontoApertura"_s);
    EXPECT_EQ(amount->text(), u"0"_s);
    // A minus sign cannot be typed; 0 is a valid opening.
    QTest::keyClicks(amount, u"-"_s);
    EXPECT_EQ(amount->text(), u"0"_s);
    // The amount is left at 0, so the sheet has to accept it and not treat it as missing.
    QTest::mouseClick(sheet()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !screen->isBlocked(); }));
    EXPECT_EQ(state->cash().currentOpenCutForRegister(u"r2"_s)->openingAmount, 0);
    // The new turn is recorded under the logged-in cashier.
    EXPECT_EQ(state->cash().currentOpenCutForRegister(u"r2"_s)->openedByUserId, u"u-2"_s);
}

// The register chosen on this device stays the device's: after a logout and a login, and
// after a restart, the sale screen sells on it again at once. "Sin caja" forgets it, and so
// does the register going out of use.
TEST_F(PosSheetsTest, TheDeviceKeepsTheRegisterItWasLeftOn)
{
    User cashier = fixture.addLoggedUser(UserRole::cashier);
    cashier.password = u"Caja-Centro-7"_s;
    // The account is saved with its password so that the login after the logout can find it in the
    // local store.
    LocalAuthRepository(*fixture.localStore->store(), *fixture.preferences).saveUser(cashier);
    // The cashier holds the turn on Caja 1. Otherwise choosing it would lead to the opening sheet
    // and the wait for no overlays in choose() would not end well.
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, cashier.uid);
    putRegister(u"r2"_s, u"Caja 2"_s, u"b1"_s);
    // An ASSERT inside this lambda leaves only the lambda, not the test, so the test checks the
    // outcome itself after each call.
    const auto choose = [this](const QString &title) {
        // Tapped once the page is laid out.
        ASSERT_TRUE(waitUntil([this] {
            QWidget *button = screen->branchRegisterButton();
            return button->isVisible() && button->width() > 0;
        }));
        QTest::mouseClick(screen->branchRegisterButton(), Qt::LeftButton);
        waitForOverlays(1);
        ASSERT_TRUE(option(title));
        QTest::mouseClick(option(title), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([this] { return AppOverlay::openIn(window.get()).isEmpty(); }));
    };
    // Both parts are needed: the register can be selected while the screen is still blocked, for
    // instance by a closed turn.
    const auto sellsOnCaja1 = [this] {
        return waitUntil([this] {
            return !screen->isBlocked() && state->cart().selectedRegisterId() == u"r1"_s;
        });
    };

    open();
    EXPECT_EQ(screen->blockedState()->title(), u"Caja no seleccionada"_s);
    choose(u"Caja 1"_s);
    ASSERT_TRUE(sellsOnCaja1());

    runTask(state->auth().logout());
    // The logout empties the cart's register but not the device's remembered choice, which the
    // login below has to bring back.
    ASSERT_TRUE(waitUntil([this] { return !state->cart().selectedRegisterId(); }));
    ASSERT_TRUE(runTask(state->auth().login(cashier.email, u"Caja-Centro-7"_s, QString())));
    EXPECT_TRUE(sellsOnCaja1()) << "after a login";

    // A second open() plays the restart over the same store and preferences, so what survives it
    // must have been stored.
    open();
    EXPECT_TRUE(sellsOnCaja1()) << "after a restart";

    // "Sin caja" (here Norte's, which has no register) forgets it.
    choose(u"Sin caja"_s);
    ASSERT_TRUE(waitUntil([this] { return !state->cart().selectedRegisterId(); }));
    open();
    EXPECT_EQ(screen->blockedState()->title(), u"Caja no seleccionada"_s);

    // Caja 1 again, then put out of use: the next start forgets it.
    choose(u"Caja 1"_s);
    ASSERT_TRUE(sellsOnCaja1());
    store::Database &db = *fixture.localStore->store();
    auto registers = db.collection<CashRegister>().query();
    CashRegister caja1 = *CashRegisterQueryFilter::uidEqualTo(registers, u"r1"_s).findFirst();
    caja1.isActive = false;
    // Written to the store directly, so it is the next open() that has to find the remembered
    // register out of use.
    db.writeTxn([&] { db.collection<CashRegister>().put(caja1); });
    open();
    // The stored key must be gone as well as the screen blocked. If it stayed, the old choice
    // would return as soon as the register was active again.
    EXPECT_TRUE(waitUntil([this] {
        return screen->blockedState()->title() == u"Caja no seleccionada"_s &&
               !fixture.preferences->getString(BranchProvider::kSelectedRegisterKey);
    }));
}

TEST_F(PosSheetsTest, CashMovementsAndTheirChecks)
{
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"u-2"_s);
    putRegister(u"r9"_s, u"Caja 9"_s, u"b1"_s, u"otra"_s);
    // This cashier may record movements but not handle turns, so neither opening nor closing is
    // offered, even though the turn on Caja 1 is their own.
    logInCashier({u"pos_vender"_s, u"caja_movimientos"_s});
    open();
    sellOn(u"r1"_s);

    // The menu lists only what the user may do.
    QCoro::Task<void> menu = screen->_showCashActionsForRegister(*screen->ticketRegister());
    waitForOverlays(1);
    EXPECT_EQ(tile(u"Abrir turno"_s), nullptr);
    EXPECT_EQ(tile(u"Cerrar turno"_s), nullptr);
    ASSERT_NE(tile(u"Registrar entrada"_s), nullptr);
    ASSERT_NE(tile(u"Registrar salida"_s), nullptr);
    QTest::mouseClick(tile(u"Registrar salida"_s), Qt::LeftButton);
    // The menu is one overlay and so is the movement sheet, so the "Motivo" field is what tells
    // that the second has replaced the first.
    ASSERT_TRUE(waitUntil([this] {
        return AppOverlay::openIn(window.get()).size() == 1 &&
               topOverlay()->findChild<QLineEdit *>(u"Motivo"_s);
    }));
    QLineEdit *amount = topOverlay()->findChild<QLineEdit *>(u"Monto"_s);
    QLineEdit *reason = topOverlay()->findChild<QLineEdit *>(u"Motivo"_s);
    // The fields come in the order they were added to the sheet: index 0 is the amount, index 1
    // the reason. The error checks depend on that order.
    const QList<AppField *> fields = topOverlay()->findChildren<AppField *>();
    QTest::mouseClick(sheet()->primaryButton(), Qt::LeftButton);
    // Submitting goes through a busy phase. Both errors are then shown at once, not one per
    // attempt.
    ASSERT_TRUE(waitUntil([&] { return !sheet()->busy(); }));
    EXPECT_EQ(fields[0]->error(), u"Debe ser mayor a cero"_s);
    EXPECT_EQ(fields[1]->error(), u"Escribe el motivo del movimiento"_s);
    amount->clear();
    // The comma counts as a decimal separator: "12,50" must become 12.5 and not 1250.
    QTest::keyClicks(amount, u"12,50"_s);
    reason->setText(u"  Garrafón  "_s);
    QTest::mouseClick(sheet()->primaryButton(), Qt::LeftButton);
    // Reads the turn and its movements again at each call, so it can be polled while the sheet is
    // saving.
    const auto moved = [this] {
        return state->cash().movementsByCut(state->cash().currentOpenCutForRegister(u"r1"_s)->uid);
    };
    ASSERT_TRUE(waitUntil([&] { return !moved().empty(); }));
    EXPECT_EQ(moved().front().amount, 12.5);
    EXPECT_EQ(moved().front().reason, u"Garrafón"_s);
    // The amount stays positive for money taken out; the type alone carries the direction.
    EXPECT_EQ(moved().front().type, CashMovementType::expense);
    ASSERT_TRUE(waitUntil([this] { return AppOverlay::openIn(window.get()).isEmpty(); }));

    // Someone else's turn: the warning and no sheet.
    runTask(screen->_showMovementDialog(*state->cash().registerByUid(u"r9"_s),
                                        CashMovementType::income));
    // No overlay is opened for another person's turn, so the awaited call ends by itself and only
    // the warning is left.
    EXPECT_TRUE(waitForSnack(CashProvider::kNotYourTurn));
    EXPECT_TRUE(AppOverlay::openIn(window.get()).isEmpty());
}

TEST_F(PosSheetsTest, WithoutCashPermissionsTheMenuIsASnack)
{
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s);
    logInCashier({u"pos_vender"_s});
    open();
    sellOn(u"r1"_s);
    ASSERT_EQ(screen->blockedState()->title(), u"Turno cerrado"_s);
    // The blocked screen's button leads to the register's cash actions. With no cash permission
    // there would be nothing to list, so a message takes the menu's place.
    QTest::mouseClick(screen->blockedState()->actionButton(), Qt::LeftButton);
    EXPECT_TRUE(waitForSnack(u"Tu usuario no tiene permisos de caja"_s));
    EXPECT_TRUE(AppOverlay::openIn(window.get()).isEmpty());
}

TEST_F(PosSheetsTest, TheVariantMatrixAddsTheChosenCombination)
{
    fixture.setBusiness(u"ropa"_s);
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"u-0"_s);
    for (const auto &[uid, talla, precio] : std::vector<std::tuple<QString, QString, double>>{
             {u"ch"_s, u"CH"_s, 100}, {u"m"_s, u"M"_s, 120}}) {
        // A reference to the stored product is edited in place, before open() reads the catalogue.
        Product &shirt = putProduct(uid, u"Playera "_s + talla, u"Playeras"_s, precio);
        // The shared modeloUid joins the two products into one card. Each keeps its own size in
        // varianteJson, {"Talla":"CH"} for the first.
        shirt.detail.edit().modeloUid = u"playera"_s;
        shirt.detail.edit().modeloNombre = u"Playera"_s;
        shirt.detail.edit().varianteJson = u"{\"Talla\":\""_s + talla + u"\"}"_s;
    }
    open();
    sellOn(u"r1"_s);
    // One card for the model, with its price range.
    ProductCard *model = nullptr;
    QStringList titles;
    // Four products must give three cards, in this order. A missing grouping would show up as
    // separate "Playera CH" and "Playera M" titles.
    for (const auto &[index, cell] : screen->productsGrid()->builtCells()) {
        auto *card = qobject_cast<ProductCard *>(cell);
        titles.append(card->title());
        if (card->title() == u"Playera"_s)
            model = card;
    }
    EXPECT_EQ(titles, QStringList({u"Tabco"_s, u"Leche"_s, u"Playera"_s}));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->subtitle(), u"2 combinaciones"_s);
    EXPECT_EQ(model->priceText(), AppFormat::money(100) + u" a "_s + AppFormat::money(120));
    EXPECT_EQ(model->stockText(), u"20 en existencia"_s);

    QTest::mouseClick(model->tocable()->button(), Qt::LeftButton);
    waitForOverlays(1);
    auto *matrix = topOverlay()->findChild<VariantMatrix *>();
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->columnHeader(0), u"Existencia"_s);
    // These variants have a single attribute, so the second key is empty and the one column is
    // headed "Existencia" in place of a second attribute's value.
    QTest::mouseClick(matrix->cell(u"M"_s, QString()), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return state->cart().items().size() == 1; }));
    EXPECT_EQ(state->cart().items()[0].productId, u"m"_s);
    // The line takes the price of size M, 120, and not the 100 at which the card's range starts.
    EXPECT_EQ(state->cart().items()[0].productPrice, 120);
    EXPECT_TRUE(AppOverlay::openIn(window.get()).isEmpty());
}

} // namespace
