#include <gtest/gtest.h>

#include <cmath>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/product_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/screens/parking/parking_entry_form.h"
#include "app/screens/parking/parking_screen.h"
#include "app/screens/pos/checkout/checkout_modal.h"
#include "app/screens/pos/checkout/receipt_modal.h"
#include "app/screens/pos/pos_screen.h"
#include "app/services/sync/sync_service.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/cart/cart_ticket_footer.h"
#include "app/widgets/pos/cart_buttons.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/detail_row.h"
#include "tests/app/screens/inventory/catalog_screen_helpers.h"
#include "tests/support/demo_road.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"
#include "tests/support/timed_keys.h"
#include "tools/fake-vendor-server/demo_parking.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The road of a car on the demo car park: log in, open a turn, register the car, and 95 minutes
// later prepare its exit and leave the till unpaid (the car stays inside), prepare it again, pay
// the two started hours at the till (on a person's Enter in the amount, never on a scan) and
// complete it.
TEST(ParkingRoad, ACarEntersLeavesIsChargedAndCompleted)
{
    DemoRoad road({1280, 860});
    ASSERT_TRUE(road.startLoggedIn(DemoParking::kLotSchema));
    MyApp &root = *road.root;
    FakeVendorServer &server = road.server;
    AppState &state = *root.state();
    ASSERT_TRUE(road.waitForTheShop(4));
    // The car park's menu leads to the parking screen.
    AppNav::go(root.pageStack()->currentPage(), u"/parking"_s);
    ParkingScreen *screen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (screen = root.findChild<ParkingScreen *>()); }, 10s));
    ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }));
    const QStringList before = screen->activePlates();
    EXPECT_FALSE(before.isEmpty());

    // The turn of the booth's register, known to the server once synchronised.
    const CashRegister caja = state.cash().registers().front();
    ASSERT_FALSE(
        runTask(state.cash().openCut(std::nullopt, state.auth().currentUser()->uid, caja, 500)));
    runTask(state.sync().sincronizarTodo(), 30s);

    // The entry.
    catalogscreens::SnackLog snacks(screen);
    screen->scaffold()->inputs().primaryAction->onPressed();
    ParkingEntryForm *form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = root.findChild<ParkingEntryForm *>()); }));
    QTest::keyClicks(form->plateEdit(), u"vmr-482-k"_s);
    QTest::keyClick(form->plateEdit(), Qt::Key_Return);
    ASSERT_TRUE(snacks.waitFor(u"Entrada registrada para VMR-482-K"_s));
    ASSERT_TRUE(waitUntil([&] { return screen->activePlates().contains(u"VMR-482-K"_s); }));

    // 95 minutes later on the server's clock: two started hours of "Hora o fracción", shown in
    // the exit sheet before it is charged.
    DemoParking::setClockOffset(std::chrono::minutes(95));
    runTask(screen->_cargarTickets());
    PosScreen *pos = nullptr;
    const auto toTheTill = [&] {
        QTest::mouseClick(screen->rowButton(u"VMR-482-K"_s, u"Preparar salida y cobro"_s),
                          Qt::LeftButton);
        QPushButton *charge = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] { return (charge = catalogscreens::overlayButton(&root, u"Cobrar salida"_s)); }));
        auto *due = root.findChild<DetailRow *>(u"ParkingExitDue"_s);
        ASSERT_TRUE(due);
        EXPECT_EQ(due->value(), u"$40.00"_s);
        QTest::mouseClick(charge, Qt::LeftButton);
        ASSERT_TRUE(waitUntil(
            [&] {
                pos = root.findChild<PosScreen *>();
                return pos && pos->isVisible() && !pos->isBlocked();
            },
            20s));
    };
    CartProvider &cart = state.cart();

    // At the till the cashier goes back without charging: the car is still inside, the exit's
    // lines are off the ticket and nothing can complete it.
    ASSERT_NO_FATAL_FAILURE(toTheTill());
    ASSERT_EQ(cart.items().size(), 1u);
    QTest::mouseClick(
        qobject_cast<QAbstractButton *>(pos->findChild<AppScaffold *>()->backButton()),
        Qt::LeftButton);
    ASSERT_TRUE(snacks.waitFor(
        u"La salida de VMR-482-K no se cobró: el vehículo sigue en Entradas activas."_s));
    ASSERT_TRUE(waitUntil([&] {
        return screen->activePlates().contains(u"VMR-482-K"_s) &&
               !screen->pendingPlates().contains(u"VMR-482-K"_s);
    }));
    EXPECT_TRUE(cart.items().empty());
    EXPECT_EQ(screen->rowButton(u"VMR-482-K"_s, u"Completar salida"_s), nullptr);

    // Prepared again and, this time, paid.
    ASSERT_NO_FATAL_FAILURE(toTheTill());
    ASSERT_EQ(cart.items().size(), 1u);
    EXPECT_EQ(cart.items()[0].quantity, 2);
    EXPECT_NEAR(cart.total(), 40.0, 0.005);
    EXPECT_EQ(cart.selectedRegisterId(), caja.uid);

    // Paid in cash at the till.
    QAbstractButton *ticket = pos->cartBand()->button();
    if (!ticket->isVisible())
        ticket = pos->cartFab();
    QTest::mouseClick(ticket, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return root.findChild<CartModal *>() != nullptr; }));
    QTest::mouseClick(root.findChild<CartModal *>()->footer()->chargeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return root.findChild<CheckoutModal *>() != nullptr; }));
    auto *checkout = root.findChild<CheckoutModal *>();
    const QString saleUid = checkout->saleUid();
    ASSERT_TRUE(timedkeys::activate(&root));
    ASSERT_EQ(QApplication::focusWidget(), checkout->receivedField());
    // A code scanned into the amount, Enter included, charges nothing; a person's Enter does.
    timedkeys::scan(u"7501031311309"_s);
    runEventLoopFor(50ms);
    EXPECT_EQ(root.findChild<ReceiptModal *>(), nullptr);
    EXPECT_EQ(cart.items().size(), 1u);
    checkout->receivedField()->setFocus();
    checkout->receivedField()->selectAll();
    timedkeys::typeByHand(u"50"_s);
    ASSERT_TRUE(waitUntil([&] { return root.findChild<ReceiptModal *>() != nullptr; }));
    EXPECT_TRUE(cart.items().empty());
    for (AppOverlay *overlay : AppOverlay::openIn(&root))
        overlay->finish();
    waitUntil([&] { return AppOverlay::openIn(&root).isEmpty(); });
    root.pageStack()->pop();

    // Back on the parking screen the exit waits to be closed; closing it completes the ticket.
    ASSERT_TRUE(waitUntil([&] { return screen->pendingPlates().contains(u"VMR-482-K"_s); }));
    QTest::mouseClick(screen->rowButton(u"VMR-482-K"_s, u"Completar salida"_s), Qt::LeftButton);
    ASSERT_TRUE(snacks.waitFor(u"Salida finalizada para VMR-482-K"_s));
    ASSERT_TRUE(waitUntil([&] {
        return !screen->pendingPlates().contains(u"VMR-482-K"_s) &&
               !screen->activePlates().contains(u"VMR-482-K"_s);
    }));
    bool completed = false;
    for (const Json &t :
         server.companyStore(DemoParking::kLotSchema)->all(DemoParking::kCollection)) {
        if (t.value("placa", Json("")) == "VMR-482-K")
            completed = t.value("estado", Json("")) == "completado" &&
                        t.value("total_estimado", Json("")) == "40.00" &&
                        t.value("venta_uid", Json("")) == saleUid.toStdString();
    }
    EXPECT_TRUE(completed);
    DemoParking::setClockOffset(0s);
}
