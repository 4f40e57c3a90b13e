#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>
#include <QPointer>
#include <QTest>

#include "app/models/branch_schema.h"
#include "app/models/cash_cut_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/category_schema.h"
#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/company_storage.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/routes/session_gate.h"
#include "app/screens/pos/pos_screen.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/cart_buttons.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;

SessionGate *gateOf(const MyApp &root)
{
    return qobject_cast<SessionGate *>(root.pageStack()->currentPage());
}

// The branch "Centro" chosen on this device, and its "Caja 1" with a turn opened by `cashier`.
void openTurnOnCaja1(ShellFixture &fixture, const QString &cashier)
{
    store::Database &db = *fixture.localStore->store();
    Branch branch;
    branch.uid = u"suc-centro"_s;
    branch.name = u"Centro"_s;
    CashCut turn;
    turn.uid = u"turno-caja-1"_s;
    turn.registerId = u"caja-1"_s;
    turn.branchId = branch.uid;
    turn.openedByUserId = cashier;
    turn.openedAt = DateTime::now();
    CashRegister caja;
    caja.uid = turn.registerId;
    caja.name = u"Caja 1"_s;
    caja.branchId = branch.uid;
    caja.currentCutId = turn.uid;
    db.writeTxn([&] {
        db.collection<Branch>().put(branch);
        db.collection<CashCut>().put(turn);
        db.collection<CashRegister>().put(caja);
    });
    fixture.preferences->setString(BranchProvider::kSelectedBranchKey, branch.uid);
}

// At the till on "Caja 1": a line of rice on the ticket and its sheet opened from the band (or,
// where the band is hidden, the floating button); null when it did not open.
CartModal *openTheTicketWithRice(MyApp &root, PosScreen &pos)
{
    AppState &state = *root.state();
    state.cart().setSelectedRegister(u"caja-1"_s);
    if (!waitUntil([&] { return !pos.isBlocked(); }))
        return nullptr;
    Product rice;
    rice.uid = u"p-arroz"_s;
    rice.name = u"Arroz blanco 1 kg"_s;
    state.cart().addItem(rice, ProductPresentation{}, 32.5);
    QAbstractButton *ticketButton = pos.cartBand()->button();
    if (!ticketButton->isVisible())
        ticketButton = pos.cartFab();
    if (!ticketButton->isVisible())
        return nullptr;
    QTest::mouseClick(ticketButton, Qt::LeftButton);
    waitUntil([&] { return root.findChild<CartModal *>() != nullptr; });
    return root.findChild<CartModal *>();
}

// New business settings that move a cashier's home route (here the shop becomes a rental shop,
// whose start screen is the rentals one) leave the sale screen and its open ticket sheet alone,
// whether they come with a sync's reload or a whole new read; the next login goes to the new
// home.
TEST(SessionGateHome, ANewHomeRouteWaitsForTheNextLoginAndKeepsTheOpenTicket)
{
    const std::vector<std::pair<const char *, std::function<void(EnterpriseProvider &)>>> ways = {
        {"a sync's reload", [](EnterpriseProvider &e) { e.reload(); }},
        {"a whole new read", [](EnterpriseProvider &e) { runTask(e.init()); }},
    };
    AppTransitions::setAnimationsDisabled(true);
    for (const auto &[way, applySettings] : ways) {
        SCOPED_TRACE(way);
        ShellFixture fixture;
        fixture.setBusiness(u"general"_s);
        User cashier = fixture.addLoggedUser(UserRole::cashier);
        cashier.password = u"Caja-Centro-7"_s;
        LocalAuthRepository(*fixture.localStore->store(), *fixture.preferences).saveUser(cashier);
        openTurnOnCaja1(fixture, cashier.uid);
        MyApp root(fixture.services());
        root.resize(1280, 800);
        root.show();
        ASSERT_TRUE(
            waitUntil([&] { return gateOf(root) && gateOf(root)->shown() == u"home:/pos"_s; }));
        SessionGate *gate = gateOf(root);
        AppState &state = *root.state();

        // The ticket sheet open over the sale screen.
        PosScreen *pos = nullptr;
        ASSERT_TRUE(
            waitUntil([&] { return (pos = root.findChild<PosScreen *>()) && pos->isVisible(); }));
        const QPointer<QWidget> page = gate->content();
        const QPointer<PosScreen> screen = pos;
        const QPointer<CartModal> ticket = openTheTicketWithRice(root, *pos);
        ASSERT_FALSE(ticket.isNull());

        // What a sync brings: the business is now a rental shop (a cashier's home moves to the
        // rentals screen), and a new category.
        fixture.preferences->setString(EnterpriseProvider::kBusinessTypeKey, u"alquiladora"_s);
        Category tools;
        tools.uid = u"cat-herramientas"_s;
        tools.name = u"Herramientas"_s;
        store::Database &db = *fixture.localStore->store();
        db.writeTxn([&] { db.collection<Category>().put(tools); });
        applySettings(state.enterprise());
        ASSERT_EQ(state.enterprise().businessType(), u"alquiladora"_s);
        ASSERT_FALSE(state.enterprise().isLoading());
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(gate->shown(), u"home:/pos"_s);
        EXPECT_EQ(gate->content(), page.data());
        EXPECT_FALSE(screen.isNull());
        ASSERT_FALSE(ticket.isNull());
        EXPECT_TRUE(ticket->isVisible());
        EXPECT_EQ(ticket->state().cart().items().size(), 1u);

        // The next login lands on the new home.
        runTask(state.auth().logout());
        ASSERT_TRUE(waitUntil([&] { return gate->shown() == u"login"_s; }));
        ASSERT_TRUE(runTask(state.auth().login(cashier.email, u"Caja-Centro-7"_s, QString())));
        EXPECT_TRUE(waitUntil([&] { return gate->shown() == u"home:/rentals"_s; }));
    }
    AppTransitions::setAnimationsDisabled(false);
}

// The ticket sheet open at the till when the page under it goes (a logout by inactivity or an
// expired session, a notice that opens another module, another company opened): the sheet goes
// with it, answered as dismissed. Left on screen it could still charge the ticket with nobody
// logged in, or draw and charge from a company's state that is gone.
TEST(SessionGateHome, TheTicketSheetGoesWithThePageUnderIt)
{
    struct Way
    {
        const char *name;
        std::function<void(ShellFixture &, MyApp &)> leave;
    };
    const std::vector<Way> ways = {
        {"a logout", [](ShellFixture &, MyApp &root) { runTask(root.state()->auth().logout()); }},
        {"another module",
         [](ShellFixture &, MyApp &root) {
             AppNav::go(root.pageStack()->currentPage(), u"/sales"_s);
         }},
        {"another company",
         [](ShellFixture &fixture, MyApp &) {
             CompanyStorage(*fixture.preferences, *fixture.localStore).cambiarA(u"otra empresa"_s);
             fixture.localStore->reiniciarSiCambioEmpresa();
         }},
    };
    AppTransitions::setAnimationsDisabled(true);
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        ShellFixture fixture;
        fixture.setBusiness(u"general"_s);
        const User cashier = fixture.addLoggedUser(UserRole::cashier);
        openTurnOnCaja1(fixture, cashier.uid);
        MyApp root(fixture.services());
        root.resize(1280, 800);
        root.show();
        PosScreen *pos = nullptr;
        ASSERT_TRUE(
            waitUntil([&] { return (pos = root.findChild<PosScreen *>()) && pos->isVisible(); }));
        const int epoch = root.epoca();
        const QPointer<CartModal> ticket = openTheTicketWithRice(root, *pos);
        ASSERT_FALSE(ticket.isNull());

        way.leave(fixture, root);
        ASSERT_TRUE(waitUntil([&] { return ticket.isNull(); }));
        EXPECT_TRUE(AppOverlay::openIn(&root).isEmpty());
        if (way.name == std::string("a logout")) {
            // Nothing was charged: the login is on screen and the ticket waits for the next one.
            ASSERT_NE(gateOf(root), nullptr);
            EXPECT_EQ(gateOf(root)->shown(), u"login"_s);
            EXPECT_EQ(root.state()->cart().items().size(), 1u);
        } else if (way.name == std::string("another company")) {
            EXPECT_TRUE(waitUntil([&] { return root.epoca() == epoch + 1; }));
        }
    }
    AppTransitions::setAnimationsDisabled(false);
}

} // namespace
