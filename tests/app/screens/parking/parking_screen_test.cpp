#include <memory>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/models/sale_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/cart_provider.h"
#include "app/providers/product_provider.h"
#include "app/providers/sales_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/my_app.h"
#include "app/screens/parking/parking_entry_form.h"
#include "app/screens/parking/parking_screen.h"
#include "app/screens/parking/parking_stats_screen.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/search_field.h"
#include "platform/core/shown_text.h"
#include "tests/app/screens/parking/parking_screen_helpers.h"
#include "tests/app/screens/rentals/till_sale_waiting.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_parking.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace parkingscreens;
using catalogscreens::overlayButton;
using catalogscreens::overlayOpen;
using catalogscreens::SnackLog;

namespace {

class ParkingTest : public ParkingScreenTest
{
protected:
    // The screen with its own sale-screen hook: the page it "opens" is closed at once, or kept
    // open (in `posPage`) as a cashier at the till keeps it.
    ParkingScreen *openWithPos(const bool posStaysOpen = false)
    {
        ParkingScreen::Hooks hooks;
        hooks.openPos = [this, posStaysOpen](ParkingScreen &) -> QWidget * {
            ++posOpened;
            auto *page = new QWidget;
            if (posStaysOpen)
                posPage.reset(page);
            else
                QTimer::singleShot(0, page, [page] { delete page; });
            return page;
        };
        auto *screen = new ParkingScreen(state(), hooks);
        root->pageStack()->push(screen, RouteSettings{u"/parking"_s, {}, {}});
        waitUntil([screen] { return !screen->loading(); });
        return screen;
    }
    // "Preparar salida y cobro" on the car's row; the exit sheet's "Cobrar salida" (null when
    // the sheet did not open).
    QPushButton *exitSheet(ParkingScreen *screen, const QString &placa)
    {
        QTest::mouseClick(screen->rowButton(placa, u"Preparar salida y cobro"_s), Qt::LeftButton);
        QPushButton *charge = nullptr;
        waitUntil([&] { return (charge = overlayButton(root.get(), u"Cobrar salida"_s)); });
        return charge;
    }
    // The exit of ABC-123-D sent to the till, which stays open; null when it did not get there.
    ParkingScreen *exitAtTheTill()
    {
        startLot();
        ParkingScreen *screen = openWithPos(true);
        QPushButton *charge = exitSheet(screen, u"ABC-123-D"_s);
        if (!charge)
            return nullptr;
        QTest::mouseClick(charge, Qt::LeftButton);
        if (!waitUntil([&] { return posOpened == 1 && state().cart().items().size() == 1u; }))
            return nullptr;
        return screen;
    }
    void search(ParkingScreen *screen, const QString &text)
    {
        screen->searchField()->edit()->setText(text);
        waitUntil([&] { return !screen->searchField()->isWaiting(); });
        settleEvents();
    }
    int posts(const QString &path) const { return server.count("POST", path); }

    int posOpened = 0;
    std::unique_ptr<QWidget> posPage;
};

QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *i : items)
        out.append(QString::fromUtf8(i));
    return out;
}

} // namespace

// The two lists in the server's order, the counts in the subtitle whatever the search, the
// search over plate, tariff and notes, and the empty texts with and without a search.
TEST_F(ParkingTest, ListsCountsAndSearch)
{
    putTicket(u"ABC-123-D"_s, u"activo"_s, 30);
    putTicket(u"XYZ-900-A"_s, u"activo"_s, 200, u"Camioneta abc"_s);
    putTicket(u"LMN-555-C"_s, u"por_cobrar"_s, 90);
    startLot();
    ParkingScreen *screen = openParking();
    ASSERT_NE(screen, nullptr);
    // Newest movement first, as the demo server answers.
    EXPECT_EQ(screen->activePlates(), list({"ABC-123-D", "XYZ-900-A"}));
    EXPECT_EQ(screen->pendingPlates(), list({"LMN-555-C"}));
    EXPECT_EQ(screen->scaffold()->inputs().subtitle, u"2 activas, 1 lista para salida."_s);

    search(screen, u"abc"_s);
    EXPECT_EQ(screen->activePlates(), list({"ABC-123-D", "XYZ-900-A"}));
    EXPECT_TRUE(screen->pendingPlates().isEmpty());
    EXPECT_EQ(screen->scaffold()->inputs().subtitle, u"2 activas, 1 lista para salida."_s);
    const auto shows = [screen](const QString &text) {
        for (QLabel *l : screen->findChildren<QLabel *>())
            if (l->text() == text && l->isVisibleTo(screen))
                return true;
        return false;
    };
    EXPECT_TRUE(waitUntil(
        [&] { return shows(u"No se encontraron salidas pendientes con ese criterio."_s); }));
    search(screen, u"   "_s);
    EXPECT_EQ(screen->activePlates().size(), 2);

    // A state the screen does not know lists the ticket among the cars inside.
    server.enqueue(
        "GET", DemoParking::kPath,
        FakeResponse::json(
            200, {{"tickets",
                   Json::array({{{"uid", "r"}, {"placa", "RAR-000-Z"}, {"estado", "raro"}}})}}));
    runTask(screen->_cargarTickets());
    EXPECT_EQ(screen->activePlates(), list({"RAR-000-Z"}));
}

// A tariff name and notes of 200,000 characters kept the list's layout busy for seconds: the
// rows show them bounded.
TEST_F(ParkingTest, HugeOutsideTextsShowBounded)
{
    startLot();
    ParkingScreen *screen = openParking();
    ASSERT_NE(screen, nullptr);
    const std::string huge = [] {
        std::string words;
        for (int i = 0; i < 25000; ++i)
            words += "palabra ";
        return words;
    }();
    server.enqueue("GET", DemoParking::kPath,
                   FakeResponse::json(200, {{"tickets", Json::array({{{"uid", "t"},
                                                                      {"placa", "ABC-1"},
                                                                      {"estado", "activo"},
                                                                      {"tarifa_nombre", huge},
                                                                      {"notas", huge}}})}}));
    runTask(screen->_cargarTickets());
    ASSERT_EQ(screen->activePlates(), list({"ABC-1"}));
    for (const QLabel *label : screen->findChildren<QLabel *>())
        EXPECT_LT(label->text().size(), 2 * kShownTextLimit)
            << label->text().left(40).toStdString();
}

TEST_F(ParkingTest, EmptyLot)
{
    startLot();
    ParkingScreen *screen = openParking();
    ASSERT_NE(screen, nullptr);
    const auto shows = [screen](const QString &text) {
        for (QLabel *l : screen->findChildren<QLabel *>())
            if (l->text() == text && l->isVisibleTo(screen))
                return true;
        return false;
    };
    EXPECT_TRUE(waitUntil([&] {
        return shows(u"No hay vehículos dentro. Usa \"Registrar entrada\" para comenzar."_s) &&
               shows(u"Aquí aparecerán los tickets cuyo cobro ya fue preparado."_s);
    }));
    EXPECT_TRUE(bool(screen->scaffold()->inputs().primaryAction->onPressed));
}

// The entry sheet: the plate is required, sent trimmed and upper-cased with blank notes as "",
// at the tariff's price; the list loads again and says so.
TEST_F(ParkingTest, RegisteringAnEntry)
{
    startLot();
    ParkingScreen *screen = openParking();
    ASSERT_NE(screen, nullptr);
    SnackLog snacks(screen);
    screen->scaffold()->inputs().primaryAction->onPressed();
    ParkingEntryForm *form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = root->findChild<ParkingEntryForm *>()); }));
    ASSERT_TRUE(waitUntil([&] { return form->plateEdit()->hasFocus(); }));
    // The offered tariffs: the own ones but 002 and 004, priced.
    QComboBox *combo = form->tariffSelect()->comboBox();
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), u"Hora o fracción · "_s + AppFormat::currency().format(20));
    EXPECT_EQ(combo->itemText(1), u"Tarifa nocturna · "_s + AppFormat::currency().format(80));

    QTest::keyClick(form->plateEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !form->plateField()->error().isEmpty(); }));
    EXPECT_EQ(form->plateField()->error(), u"Ingresa la placa o referencia del vehículo."_s);
    EXPECT_EQ(posts(DemoParking::kPath), 0);

    QTest::keyClicks(form->plateEdit(), u"  abc-123 "_s);
    EXPECT_EQ(form->plateEdit()->text(), u"  ABC-123 "_s);
    form->tariffSelect()->setValue(u"estacionamiento-003"_s);
    emit combo->activated(1);
    form->notesEdit()->setPlainText(u"   "_s);
    QTest::keyClick(form->plateEdit(), Qt::Key_Return);
    ASSERT_TRUE(snacks.waitFor(u"Entrada registrada para ABC-123"_s));
    const Json body = server.requestsTo("POST", DemoParking::kPath).last().json();
    EXPECT_EQ(body["placa"], "ABC-123");
    EXPECT_EQ(body["tarifa_uid"], "estacionamiento-003");
    EXPECT_EQ(body["tarifa_nombre"], "Tarifa nocturna");
    EXPECT_EQ(body["tarifa_precio"], "80.00");
    EXPECT_EQ(body["notas"], "");
    EXPECT_EQ(body["sucursal_uid"], kBranch.toStdString());
    EXPECT_TRUE(waitUntil([&] { return !overlayOpen(root.get()); }));
    EXPECT_EQ(screen->activePlates(), list({"ABC-123"}));

    // The server refuses a plate already inside: the sheet stays with what was typed.
    screen->scaffold()->inputs().primaryAction->onPressed();
    ASSERT_TRUE(waitUntil([&] { return (form = root->findChild<ParkingEntryForm *>()); }));
    QTest::keyClicks(form->plateEdit(), u"abc-123"_s);
    QTest::keyClick(form->plateEdit(), Qt::Key_Return);
    ASSERT_TRUE(snacks.waitFor(u"La placa ABC-123 ya tiene un ticket abierto."_s));
    EXPECT_TRUE(overlayOpen(root.get()));
    EXPECT_EQ(form->plateEdit()->text(), u"ABC-123"_s);
}

// An exit: the sheet shows what it costs before "Cobrar salida"; the register is the first
// active one of the branch (by name) with an open turn; the server's lines go to the sale ticket
// merged per presentation at the catalogue's price, linked to the ticket; paid at the till, the
// exit waits to be closed and is completed.
TEST_F(ParkingTest, AnExitPaidAtTheTillIsCompleted)
{
    const QString uid = putTicket(u"ABC-123-D"_s, u"activo"_s, 95);
    startLot(false);
    putRegister(u"caja-2"_s, u"caja 2"_s, true, true);
    putRegister(u"caja-1"_s, u"Caja 1"_s, true, true);
    putRegister(u"caja-0"_s, u"Caja 0"_s, false, true);
    ParkingScreen *screen = openWithPos(true);
    SnackLog snacks(screen);
    CartProvider &cart = state().cart();

    QPushButton *charge = exitSheet(screen, u"ABC-123-D"_s);
    ASSERT_TRUE(charge);
    // Two started hours at 20.
    auto *due = root->findChild<DetailRow *>(u"ParkingExitDue"_s);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->label(), u"A cobrar"_s);
    EXPECT_EQ(due->value(), AppFormat::money(40));
    QTest::mouseClick(charge, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return posOpened == 1; }));
    EXPECT_TRUE(
        snacks.waitFor(u"Venta preparada para ABC-123-D. Continúa el cobro en Punto de venta."_s));
    EXPECT_EQ(cart.selectedRegisterId(), std::optional<QString>(u"caja-1"_s));
    ASSERT_EQ(cart.items().size(), 1u);
    EXPECT_EQ(cart.items()[0].quantity, 2);
    EXPECT_EQ(cart.items()[0].productPrice, std::optional<double>(20.0));
    EXPECT_DOUBLE_EQ(cart.total(), 40.0);
    EXPECT_EQ(cart.parkingExit(), std::optional(ParkingExitLink{uid, u"ABC-123-D"_s}));
    EXPECT_EQ(cart.addRefusal(), std::optional<QString>(u"Este ticket cobra la salida de "
                                                        u"ABC-123-D. Cóbralo o vacíalo antes de "
                                                        u"agregar productos."_s));

    // The till stores the sale of that ticket, which reaches the server, and is left.
    Sale sale;
    sale.uid = u"venta-1"_s;
    sale.estacionamientoUid = uid;
    emit state().sales().saleStored(sale);
    DemoParking::applySale(server, sale.toJson(), true);
    cart.clear();
    posPage.reset();
    ASSERT_TRUE(waitUntil([&] {
        return screen->pendingPlates() == list({"ABC-123-D"}) && !screen->tickets().empty() &&
               screen->tickets()[0].ventaUid == u"venta-1"_s;
    }));
    EXPECT_EQ(server.count("POST", DemoParking::kPath + uid + u"/reabrir/"_s), 0);

    // A second tap while the first completion runs sends nothing.
    const QString completar = DemoParking::kPath + uid + u"/completar/"_s;
    Json completed = *server.record(DemoParking::kCollection, uid);
    completed["estado"] = "completado";
    server.enqueue("POST", completar, FakeResponse::json(200, completed).after(300ms));
    auto *complete = screen->rowButton(u"ABC-123-D"_s, u"Completar salida"_s);
    QTest::mouseClick(complete, Qt::LeftButton);
    QTest::mouseClick(complete, Qt::LeftButton);
    ASSERT_TRUE(snacks.waitFor(u"Salida finalizada para ABC-123-D"_s));
    EXPECT_EQ(server.count("POST", completar), 1);
}

// Left at the till without paying, the exit's lines leave the sale ticket and the car is back
// among the cars inside; an unpaid prepared exit is never completed.
TEST_F(ParkingTest, AnExitLeftUnpaidPutsTheCarBackInside)
{
    const QString uid = putTicket(u"ABC-123-D"_s, u"activo"_s, 95);
    const QString prepared = putTicket(u"LMN-555-C"_s, u"por_cobrar"_s, 90);
    startLot();
    ParkingScreen *screen = openWithPos(true);
    SnackLog snacks(screen);
    CartProvider &cart = state().cart();
    QPushButton *charge = exitSheet(screen, u"ABC-123-D"_s);
    ASSERT_TRUE(charge);
    QTest::mouseClick(charge, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return posOpened == 1 && cart.items().size() == 1u; }));
    ASSERT_TRUE(waitUntil([&] { return screen->pendingPlates().contains(u"ABC-123-D"_s); }));

    // "Volver" without charging.
    posPage.reset();
    ASSERT_TRUE(snacks.waitFor(
        u"La salida de ABC-123-D no se cobró: el vehículo sigue en Entradas activas."_s));
    ASSERT_TRUE(waitUntil([&] { return screen->activePlates() == list({"ABC-123-D"}); }));
    EXPECT_EQ(screen->pendingPlates(), list({"LMN-555-C"}));
    EXPECT_TRUE(cart.items().empty());
    EXPECT_FALSE(cart.parkingExit());
    EXPECT_EQ(server.record(DemoParking::kCollection, uid)->value("estado", Json()), "activo");

    // An exit prepared and never paid is refused at "Completar salida" and stays to be closed.
    QTest::mouseClick(screen->rowButton(u"LMN-555-C"_s, u"Completar salida"_s), Qt::LeftButton);
    ASSERT_TRUE(snacks.waitFor(u"La salida de LMN-555-C no está cobrada. Cóbrala en caja antes "
                               u"de completarla."_s));
    EXPECT_EQ(server.record(DemoParking::kCollection, prepared)->value("estado", Json()),
              "por_cobrar");
    EXPECT_EQ(screen->pendingPlates(), list({"LMN-555-C"}));
}

// A car paid at the till whose sale has not reached the server yet is neither put back inside
// nor prepared for another charge: the server still counts its exit as unpaid.
TEST_F(ParkingTest, AnExitPaidButNotUploadedIsNotChargedAgain)
{
    const QString uid = putTicket(u"ABC-123-D"_s, u"por_cobrar"_s, 95);
    startLot();
    tillsale::refuseUploads(server);
    Sale sale =
        tillsale::waiting(u"venta-salida-1"_s, kBranch, kRegister, u"estacionamiento-001"_s, 40);
    sale.estacionamientoUid = uid;
    sales(*fixture.localStore->store()).put(sale);
    ParkingScreen *screen = openWithPos();
    SnackLog snacks(screen);
    const QString warning = u"La salida de ABC-123-D ya se cobró en caja y esa venta aún no llega "
                            u"al servidor. Sincroniza y complétala; no la cobres otra vez."_s;

    QTest::mouseClick(screen->rowButton(u"ABC-123-D"_s, u"Reabrir"_s), Qt::LeftButton);
    ASSERT_TRUE(snacks.waitFor(warning));
    EXPECT_EQ(posts(DemoParking::kPath + uid + u"/reabrir/"_s), 0);
    EXPECT_EQ(server.record(DemoParking::kCollection, uid)->value("estado", Json()), "por_cobrar");

    // Put back inside elsewhere: its exit is not prepared again from here.
    Json ticket = *server.record(DemoParking::kCollection, uid);
    ticket["estado"] = "activo";
    server.store().put(DemoParking::kCollection, uid, ticket);
    EXPECT_FALSE(runTask(screen->_prepareCheckout(ParkingTicket::fromJson(ticket))));
    EXPECT_TRUE(waitUntil([&] { return snacks.messages().count(warning) == 2; }));
    EXPECT_EQ(posts(DemoParking::kPath + uid + u"/preparar-salida/"_s), 0);
    EXPECT_EQ(posOpened, 0);
    EXPECT_TRUE(state().cart().items().empty());
}

// Paid at the till while offline: back on the list the exit still reads unpaid on the server,
// so the user is told it was charged instead of seeing it ready to charge again.
TEST_F(ParkingTest, BackFromTheTillOfflineAPaidExitIsSaidPaid)
{
    const QString uid = putTicket(u"ABC-123-D"_s, u"activo"_s, 95);
    ParkingScreen *screen = exitAtTheTill();
    ASSERT_TRUE(screen);
    SnackLog snacks(screen);

    tillsale::refuseUploads(server);
    Sale sale =
        tillsale::waiting(u"venta-salida-1"_s, kBranch, kRegister, u"estacionamiento-001"_s, 40);
    sale.estacionamientoUid = uid;
    sales(*fixture.localStore->store()).put(sale);
    emit state().sales().saleStored(sale);
    state().cart().clear();
    posPage.reset();
    ASSERT_TRUE(snacks.waitFor(u"La salida de ABC-123-D ya se cobró en caja y esa venta aún no "
                               u"llega al servidor. Sincroniza y complétala; no la cobres otra "
                               u"vez."_s));
    ASSERT_TRUE(waitUntil([&] { return screen->pendingPlates() == list({"ABC-123-D"}); }));
    EXPECT_EQ(posts(DemoParking::kPath + uid + u"/reabrir/"_s), 0);
}

// Left at the till unpaid while the server cannot reopen the exit: it is not said to be back
// inside, and it stays among the exits to close.
TEST_F(ParkingTest, AnUnpaidExitThatCannotBeReopenedIsNotSaidToBeInside)
{
    const QString uid = putTicket(u"ABC-123-D"_s, u"activo"_s, 95);
    ParkingScreen *screen = exitAtTheTill();
    ASSERT_TRUE(screen);
    SnackLog snacks(screen);
    server.enqueue("POST", DemoParking::kPath + uid + u"/reabrir/"_s,
                   FakeResponse::json(503, {{"detail", "En mantenimiento."}}));

    posPage.reset();
    ASSERT_TRUE(snacks.waitFor(u"La salida de ABC-123-D no se cobró y sigue en Salidas listas "
                               u"para cerrar: reábrela para regresarla a Entradas activas."_s));
    EXPECT_FALSE(snacks.messages().contains(
        u"La salida de ABC-123-D no se cobró: el vehículo sigue en Entradas activas."_s));
    ASSERT_TRUE(waitUntil([&] { return screen->pendingPlates() == list({"ABC-123-D"}); }));
    EXPECT_TRUE(screen->activePlates().isEmpty());
    EXPECT_TRUE(state().cart().items().empty());
}

// The exit sheet quotes the exit as of when it opens, not as of when the list was read: a list
// left on screen for a while would quote the hours before.
TEST_F(ParkingTest, TheExitSheetQuotesTheExitAsItOpens)
{
    putTicket(u"ABC-123-D"_s, u"activo"_s, 55);
    startLot();
    ParkingScreen *screen = openWithPos();
    ASSERT_EQ(screen->tickets().size(), 1u);
    ASSERT_EQ(screen->tickets()[0].totalEstimado, std::optional<double>(20.0));
    // Ten minutes later on the server: a second started hour.
    DemoParking::setClockOffset(std::chrono::seconds(DemoParking::now().toSecsSinceEpoch() -
                                                     QDateTime::currentSecsSinceEpoch() + 600));
    ASSERT_TRUE(exitSheet(screen, u"ABC-123-D"_s));
    auto *due = root->findChild<DetailRow *>(u"ParkingExitDue"_s);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->value(), AppFormat::money(40));
}

// An exit whose prepared answer never reached the device is prepared again at the retry, as of
// then, and goes to the till once; an exit already paid is not prepared again.
TEST_F(ParkingTest, RetryingAnExitWhoseAnswerWasLost)
{
    const QString uid = putTicket(u"ABC-123-D"_s, u"activo"_s, 95);
    startLot();
    ParkingScreen *screen = openWithPos(true);
    SnackLog snacks(screen);
    QPushButton *charge = exitSheet(screen, u"ABC-123-D"_s);
    ASSERT_TRUE(charge);
    // What the server holds after a first "Cobrar salida" whose answer was lost.
    Json ticket = *server.record(DemoParking::kCollection, uid);
    ticket["estado"] = "por_cobrar";
    ticket["total_estimado"] = "20.00";
    server.store().put(DemoParking::kCollection, uid, ticket);

    QTest::mouseClick(charge, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return posOpened == 1; }));
    ASSERT_EQ(state().cart().items().size(), 1u);
    EXPECT_DOUBLE_EQ(state().cart().total(), 40.0);
    EXPECT_EQ(server.record(DemoParking::kCollection, uid)->value("total_estimado", Json()),
              "40.00");

    // Paid meanwhile: refused, and nothing more goes to the till.
    ticket = *server.record(DemoParking::kCollection, uid);
    ticket["venta_uid"] = "venta-1";
    server.store().put(DemoParking::kCollection, uid, ticket);
    EXPECT_FALSE(runTask(screen->_prepareCheckout(ParkingTicket::fromJson(ticket))));
    EXPECT_TRUE(snacks.waitFor(u"La salida ya está cobrada: complétala."_s));
    EXPECT_EQ(posOpened, 1);
}

// "Cobrar salida" closes the exit sheet as the till opens: nothing of it stays over the till.
TEST_F(ParkingTest, TheExitSheetClosesAsTheTillOpens)
{
    putTicket(u"ABC-123-D"_s, u"activo"_s, 95);
    startLot(false);
    putRegister(u"caja-1"_s, u"Caja 1"_s, true, true);
    ParkingScreen *screen = openWithPos(true);
    QPushButton *charge = exitSheet(screen, u"ABC-123-D"_s);
    ASSERT_TRUE(charge);
    QTest::mouseClick(charge, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return posOpened == 1; }));
    EXPECT_TRUE(waitUntil([&] { return !overlayOpen(root.get()); }))
        << "the exit sheet stayed over the till";
    EXPECT_TRUE(posPage);
    EXPECT_EQ(state().cart().items().size(), 1u);
}

TEST_F(ParkingTest, AnExitIsRefusedBeforeTheServerWithoutABranchOrATurn)
{
    putTicket(u"ABC-123-D"_s, u"activo"_s, 30);
    startLot(false);
    putRegister(u"caja-x"_s, u"Caja inactiva"_s, false, true);
    ParkingScreen *screen = openWithPos();
    SnackLog snacks(screen);
    runTask(screen->_prepareCheckout(screen->tickets()[0]));
    EXPECT_TRUE(
        snacks.waitFor(u"Primero abre un turno en cajas y cortes para poder cobrar la salida."_s));
    EXPECT_EQ(server
                  .requestsTo("POST", DemoParking::kPath + screen->tickets()[0].uid +
                                          u"/preparar-salida/"_s)
                  .size(),
              0);
    EXPECT_EQ(posOpened, 0);
}

// Lines the device cannot price leave the sale ticket as it was; nothing went to the till, so
// the car goes back inside.
TEST_F(ParkingTest, AnExitThatCannotBePricedLeavesTheCartAndReloads)
{
    const QString uid = putTicket(u"ABC-123-D"_s, u"activo"_s, 95);
    startLot();
    ParkingScreen *screen = openWithPos();
    SnackLog snacks(screen);
    CartProvider &cart = state().cart();
    cart.addItem(
        state().products().products().front(),
        *state().products().defaultPresentationFor(state().products().products().front().uid), 7.0);
    const QString path = DemoParking::kPath + uid + u"/preparar-salida/"_s;
    struct Case
    {
        Json lineas;
        const char *total;
        QString message;
    };
    const std::vector<Case> cases = {
        {Json::array({{{"producto_uid", "no-existe"}, {"cantidad", 1}}}), "20.00",
         u"No se encontró la tarifa del estacionamiento en productos."_s},
        {Json::array({{{"producto_uid", "estacionamiento-001"}, {"cantidad", 2}}}), "55.00",
         u"El cobro que preparó el servidor no cuadra con las tarifas del catálogo. Sincroniza e "
         "intenta de nuevo."_s},
    };
    for (const Case &c : cases) {
        Json ticket = *server.record(DemoParking::kCollection, uid);
        server.enqueue("POST", path,
                       FakeResponse::json(
                           200, {{"ticket", ticket}, {"lineas", c.lineas}, {"total", c.total}}));
        // What the server now holds.
        ticket["estado"] = "por_cobrar";
        server.store().put(DemoParking::kCollection, uid, ticket);
        const int reopened = server.count("POST", DemoParking::kPath + uid + u"/reabrir/"_s);
        EXPECT_FALSE(runTask(screen->_prepareCheckout(screen->tickets()[0])));
        EXPECT_TRUE(snacks.waitFor(c.message));
        ASSERT_TRUE(waitUntil([&] { return screen->activePlates() == list({"ABC-123-D"}); }));
        EXPECT_EQ(server.count("POST", DemoParking::kPath + uid + u"/reabrir/"_s), reopened + 1);
        EXPECT_EQ(server.record(DemoParking::kCollection, uid)->value("estado", Json()), "activo");
        EXPECT_EQ(cart.items().size(), 1u);
        EXPECT_DOUBLE_EQ(cart.total(), 7.0);
        EXPECT_EQ(posOpened, 0);
    }
}

// Reopening puts the car back inside; an id is one encoded path segment.
TEST_F(ParkingTest, ReopeningAndEncodedIds)
{
    putTicket(u"ABC-123-D"_s, u"por_cobrar"_s, 95, {}, u"t/1 x"_s);
    startLot();
    ParkingScreen *screen = openParking();
    QTest::mouseClick(screen->rowButton(u"ABC-123-D"_s, u"Reabrir"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->activePlates() == list({"ABC-123-D"}); }));
    ASSERT_EQ(server.requestsTo("POST", DemoParking::kPath + u"t/1 x/reabrir/"_s).size(), 1);
    EXPECT_EQ(server.requestsTo("POST", DemoParking::kPath + u"t/1 x/reabrir/"_s)[0].rawPath,
              DemoParking::kPath + u"t%2F1%20x/reabrir/"_s);
}

// A load started later owns the list even when an earlier one answers after it.
TEST_F(ParkingTest, AStaleAnswerNeverOverwritesANewerOne)
{
    putTicket(u"NEW-000-A"_s, u"activo"_s, 10);
    startLot();
    ParkingScreen *screen = openParking();
    Json stale = {
        {"tickets", Json::array({{{"uid", "old"}, {"placa", "OLD-111-B"}, {"estado", "activo"}}})}};
    const auto gate = std::make_shared<FakeGate>();
    server.enqueue("GET", DemoParking::kPath, FakeResponse::json(200, stale).heldUntil(gate));
    QCoro::Task<void> earlier = screen->_cargarTickets();
    runTask(screen->_cargarTickets());
    EXPECT_EQ(screen->activePlates(), list({"NEW-000-A"}));
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", DemoParking::kPath) >= 3; }));
    // The earlier load's answer comes last.
    gate->open();
    runTask(std::move(earlier));
    EXPECT_EQ(screen->activePlates(), list({"NEW-000-A"}));
}

// The statistics: counts, the open estimate over the cars inside, the tariffs (002 and 004
// included) and the last 10 closed exits.
TEST_F(ParkingTest, Statistics)
{
    putTicket(u"IN1"_s, u"activo"_s, 95); // 2 h at 20
    putTicket(u"IN2"_s, u"activo"_s, 30); // 1 h at 20
    putTicket(u"PEN"_s, u"por_cobrar"_s, 95);
    for (int i = 0; i < 12; ++i) {
        const QString uid =
            putTicket(u"OUT-%1"_s.arg(i, 2, 10, QChar(u'0')), u"completado"_s, 300 + i);
        Json t = *server.record(DemoParking::kCollection, uid);
        if (i != 0)
            t["salida_en"] = DemoParking::now()
                                 .addSecs(-60 * (10 + i))
                                 .toString(Qt::ISODateWithMs)
                                 .toStdString();
        else
            t["cobro_preparado_en"] =
                DemoParking::now().addSecs(-60 * 5).toString(Qt::ISODateWithMs).toStdString();
        t["total_estimado"] = "60.00";
        server.store().put(DemoParking::kCollection, uid, t);
    }
    startLot();
    ParkingStatsScreen *stats = openStats();
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->shownValue(u"Vehículos dentro"_s), u"2"_s);
    EXPECT_EQ(stats->shownValue(u"Pendientes de cobro"_s), u"1"_s);
    EXPECT_EQ(stats->shownValue(u"Salidas cerradas"_s), u"12"_s);
    EXPECT_EQ(stats->shownValue(u"Cobro estimado abierto"_s), AppFormat::money(60));
    EXPECT_EQ(stats->shownValue(u"Boleto perdido"_s), AppFormat::currency().format(150));
    EXPECT_EQ(stats->shownValue(u"Pensión mensual"_s), AppFormat::currency().format(1200));
    const QStringList closed = stats->closedPlates();
    ASSERT_EQ(closed.size(), 10);
    // The one without an exit time shows its tariff alone.
    EXPECT_EQ(stats->closedSubtitle(u"OUT-00"_s), u"Hora o fracción"_s);
    EXPECT_TRUE(stats->closedSubtitle(u"OUT-01"_s).startsWith(u"Hora o fracción · "_s));
    const QString since =
        server.requestsTo("GET", DemoParking::kPath).last().queryValue(u"desde"_s);
    EXPECT_EQ(DateTime::parse(since).microsecondsSinceEpoch(),
              catalogscreens::fixedNow().addDays(-30).microsecondsSinceEpoch());
}
