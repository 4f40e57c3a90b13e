/*
 * Drives the real app window through one rental's life against a fake server that shares the
 * test's process, so each step can be checked both on screen and in the server's records. A helper
 * class finds the form, contract and topmost overlay now showing and carries a sale through the
 * till; the test calls it twice, for the booking and for the extra charges. The steps depend on
 * each other: the cash turn opened first receives the sales and later the deposit's return, and
 * the contract uid read from the wizard links the form, ticket, server record and calendar. Steps
 * wait on a condition because loading and syncing finish later.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/models/sale_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/screens/pos/checkout/checkout_modal.h"
#include "app/screens/pos/checkout/receipt_modal.h"
#include "app/screens/pos/pos_screen.h"
#include "app/screens/rentals/rental_calendar.h"
#include "app/screens/rentals/rental_contract_view.h"
#include "app/screens/rentals/rental_feed.h"
#include "app/screens/rentals/rental_form_screen.h"
#include "app/screens/rentals/rental_form_sections.h"
#include "app/screens/rentals/rental_pickers.h"
#include "app/screens/rentals/rental_return_form.h"
#include "app/screens/rentals/rental_tile.h"
#include "app/screens/rentals/rental_wizard_view.h"
#include "app/screens/rentals/rentals_screen.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/cart/cart_ticket_footer.h"
#include "app/widgets/pos/cart_buttons.h"
#include "app/widgets/ui/app_scaffold.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/demo_road.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/login_road.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_rentals.h"

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Holds references only, so the app, server and fixture must outlive it. The screens are looked up
// anew on each call instead of being kept, since navigating replaces them: the form found after a
// sale need not be the object seen before it.
class RentalRoad
{
public:
    RentalRoad(MyApp &root, FakeVendorServer &server, ShellFixture &fixture)
        : root(root), server(server), fixture(fixture)
    {}

    AppOverlay *topOverlay() const
    {
        // The last entry of the open list is taken as the one on top; null means that nothing is
        // open.
        const QList<AppOverlay *> open = AppOverlay::openIn(&root);
        return open.isEmpty() ? nullptr : open.last();
    }
    // Searches the top overlay alone. That matters for a label such as "Devolver depósito", which
    // is both on the contract's bar and in the overlay that the bar button opens. Hidden or
    // disabled buttons don't count, so waiting on this also waits until the button can be clicked.
    QPushButton *overlayButton(const QString &text) const
    {
        AppOverlay *top = topOverlay();
        if (!top)
            return nullptr;
        for (QPushButton *b : top->findChildren<QPushButton *>()) {
            if (b->text() == text && b->isVisible() && b->isEnabled())
                return b;
        }
        return nullptr;
    }
    RentalFormScreen *form() const { return root.findChild<RentalFormScreen *>(); }
    // Null while no form is on screen or the form shows no contract, which lets the waits below
    // test it directly.
    RentalContractView *contract() const { return form() ? form()->contract() : nullptr; }
    // The rental shop's records on the server.
    const Json *record(const QString &collection, const QString &uid) const
    {
        // Gives null when the collection has no such record, so callers can poll it until an
        // upload arrives.
        return server.companyStore(DemoRentals::kShopSchema)->get(collection, uid);
    }
    const Json &contractAtServer(const QString &uid) const
    {
        // Dereferences without a check, so call it only once the contract has been saved on the
        // server.
        return *record(DemoRentals::kCollection, uid);
    }

    // Pays the open ticket in cash at the sale screen shown now, and waits for the sale to reach
    // the server.
    bool payAtTheTill(const double expected)
    {
        PosScreen *pos = nullptr;
        // The sale screen can exist before it accepts input, so the wait also needs it visible and
        // not blocked. The pointer is looked up on each try and the last one found is used below.
        if (!waitUntil([&] {
                pos = root.findChild<PosScreen *>();
                return pos && pos->isVisible() && !pos->isBlocked();
            })) {
            ADD_FAILURE() << "the sale screen is not ready";
            return false;
        }
        CartProvider &cart = root.state()->cart();
        EXPECT_NEAR(cart.total(), expected, 0.005);
        // The ticket opens from either the cart band or the floating button, and a click needs
        // whichever of the two is visible.
        QAbstractButton *ticket = pos->cartBand()->button();
        if (!ticket->isVisible())
            ticket = pos->cartFab();
        QTest::mouseClick(ticket, Qt::LeftButton);
        if (!waitUntil([&] { return root.findChild<CartModal *>() != nullptr; })) {
            ADD_FAILURE() << "no ticket sheet";
            return false;
        }
        QTest::mouseClick(root.findChild<CartModal *>()->footer()->chargeButton(), Qt::LeftButton);
        if (!waitUntil([&] { return root.findChild<CheckoutModal *>() != nullptr; })) {
            ADD_FAILURE() << "no checkout";
            return false;
        }
        auto *checkout = root.findChild<CheckoutModal *>();
        // Read before confirming, while the checkout is known to exist; it is the key used below
        // to find the sale on the server.
        const QString saleUid = checkout->saleUid();
        // The cash received is the total rounded up to a whole amount, so it always covers the
        // sale: 750 is typed as "750", and 750.40 would be typed as "751".
        QTest::keyClicks(checkout->receivedField(), QString::number(std::ceil(expected)));
        QTest::mouseClick(checkout->confirmButton(), Qt::LeftButton);
        if (!waitUntil([&] { return root.findChild<ReceiptModal *>() != nullptr; })) {
            ADD_FAILURE() << "no receipt";
            return false;
        }
        EXPECT_TRUE(cart.items().empty());
        // The upload that follows the sale takes it to the server, where it charges the rental;
        // when it joined a run that had pushed already, the next run does.
        for (int run = 0; run < 3 && !record(u"ventas"_s, saleUid); ++run)
            runTask(root.state()->sync().sincronizarTodo(), 30s);
        if (!waitUntil([&] { return record(u"ventas"_s, saleUid) != nullptr; }, 30s)) {
            QStringList last;
            // The last requests go into the failure message, to show whether the sale was ever
            // pushed.
            for (const FakeRequest &r : server.requests().mid(server.requests().size() - 8))
                last.append(QString::fromLatin1(r.method) + u' ' + r.path);
            ADD_FAILURE() << "the sale did not reach the server; last requests: "
                          << last.join(u", "_s).toStdString() << " syncing "
                          << root.state()->sync().sincronizando();
            return false;
        }
        const Json *sale = record(u"ventas"_s, saleUid);
        // The sale must name its rental: that link is what ties the payment to the contract.
        EXPECT_FALSE(sale->value("renta_uid", Json("")).get<std::string>().empty());
        // The receipt and whatever else is still open are closed before leaving the sale screen,
        // so that no overlay stays over the contract.
        for (AppOverlay *overlay : AppOverlay::openIn(&root))
            overlay->finish();
        waitUntil([&] { return AppOverlay::openIn(&root).isEmpty(); });
        // Back to the contract: it loads again.
        root.pageStack()->pop();
        return true;
    }

    MyApp &root;
    FakeVendorServer &server;
    ShellFixture &fixture;
};

// The road of a rental on the demo rental shop: log in, open a turn, book a contract in the
// wizard and charge its rent and deposit at the till, deliver it, take it back late and with a
// tablecloth missing, charge the extra, give the deposit back from the open turn, and find it in
// the calendar.
TEST(RentalRoad, AContractFromBookingToItsDepositBack)
{
    DemoRoad demoRoad({1280, 860});
    ASSERT_TRUE(demoRoad.start());
    MyApp &root = *demoRoad.root;
    RentalRoad road(root, demoRoad.server, demoRoad.fixture);

    ASSERT_TRUE(logInThroughTheScreen(root, DemoRentals::kShopSchema, demoRoad.demo.email,
                                      demoRoad.demo.password));
    AppState &state = *root.state();
    ASSERT_TRUE(demoRoad.waitForTheShop(12));

    // The turn of "Caja 1", known to the server once synchronised.
    const CashRegister caja = state.cash().registers().front();
    // The task yields a value that tests false on success, hence ASSERT_FALSE.
    ASSERT_FALSE(
        runTask(state.cash().openCut(std::nullopt, state.auth().currentUser()->uid, caja, 1000)));
    runTask(state.sync().sincronizarTodo(), 30s);
    // Read after the sync; this turn's uid is compared with the deposit's cash movement near the
    // end.
    const std::optional<CashCut> turn = state.cash().currentOpenCutForRegister(caja.uid);
    ASSERT_TRUE(turn);
    ASSERT_TRUE(road.record(u"cortes"_s, turn->uid));

    // The rentals screen and its "Nueva renta".
    AppNav::go(root.pageStack()->currentPage(), u"/rentals"_s);
    RentalsScreen *rentals = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (rentals = root.findChild<RentalsScreen *>()); }));
    rentals->scaffold()->inputs().primaryAction->onPressed();
    ASSERT_TRUE(waitUntil([&] { return road.form() && road.form()->wizard(); }));
    RentalFormScreen *screen = road.form();
    RentalWizardView *wizard = screen->wizard();
    // Both are taken from the form before it is saved. They must stay the same through saving,
    // because the ticket and the server record are matched against them later.
    const QString uid = screen->form().uid();
    const QString folio = screen->form().folio();
    // An ASSERT inside a lambda returns from the lambda alone, so a missing button is recorded as
    // a failure while the test body goes on.
    const auto click = [&](const QString &text) {
        QPushButton *b = wizard->button(text);
        ASSERT_TRUE(b && b->isEnabled()) << text.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        settleEvents();
    };

    // Dates and customer, articles, deposit, confirmation.
    auto *fechas = wizard->content()->findChild<RentalFechasClienteSection *>();
    QTest::keyClicks(fechas->nombreEdit(), u"Familia Ortega"_s);
    click(u"Siguiente"_s);
    RentalArticuloPicker *picker = nullptr;
    // The articles load after the step appears, so tiles are read only once the picker has
    // finished loading.
    ASSERT_TRUE(waitUntil([&] {
        picker = wizard->content()->findChild<RentalArticuloPicker *>();
        return picker && !picker->cargando();
    }));
    // Finds the tile by article name and reports false when there is none, so the caller's
    // assertion fails instead of clicking nothing.
    const auto tap = [&](const QString &name) {
        for (RentalArticuloTile *tile : picker->tiles()) {
            if (tile->item().name == name) {
                QTest::mouseClick(tile, Qt::LeftButton);
                settleEvents();
                return true;
            }
        }
        return false;
    };
    // Each tap adds one piece, so two rounds give two tables at 90 and two tablecloths at 35,
    // which is 250 a day.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(tap(u"Mesa redonda 10 personas"_s));
        ASSERT_TRUE(tap(u"Mantel blanco redondo"_s));
    }
    click(u"Siguiente"_s);
    auto *entrega = wizard->content()->findChild<RentalEntregaSection *>();
    // Selecting the text first makes the typed amount replace what the field holds instead of
    // being added to it.
    entrega->depositoEdit()->selectAll();
    QTest::keyClicks(entrega->depositoEdit(), u"1000"_s);
    settleEvents();
    click(u"Revisar"_s);
    // The days come from the form, so the expected rent follows its dates. For one day the rent is
    // 250 and the total with the deposit is 1250.
    const qint64 dias = screen->form().diasCobrados();
    const double rent = (2 * 90 + 2 * 35) * static_cast<double>(dias);
    // The summary counts distinct articles, not pieces: four pieces of two kinds read as "2
    // artículos".
    EXPECT_EQ(wizard->summaryText(), u"2 artículos · Total "_s + AppFormat::money(rent + 1000));

    // "Guardar y cobrar": saved, prepared by the server and put on the sale screen's ticket.
    click(u"Guardar y cobrar"_s);
    ASSERT_TRUE(waitUntil([&] { return root.findChild<PosScreen *>() != nullptr; }, 10s));
    CartProvider &cart = state.cart();
    // The ticket has to carry the contract's uid and folio and the register with the open turn, so
    // that the sale is charged to this rental and this turn.
    EXPECT_EQ(cart.rentaUid(), uid);
    EXPECT_EQ(cart.rentaFolio(), folio);
    EXPECT_EQ(cart.selectedRegisterId(), caja.uid);
    ASSERT_TRUE(road.payAtTheTill(rent + 1000));
    // The contract page is back but reloads on its own time. Waiting for a charged amount above
    // zero avoids reading the state from before the sale.
    ASSERT_TRUE(waitUntil(
        [&] {
            return road.contract() && road.form()->form().renta() &&
                   road.form()->form().renta()->cobrado > 0 && !road.form()->form().cargando();
        },
        10s));
    EXPECT_NEAR(road.form()->form().renta()->cobrado, rent + 1000, 0.005);
    EXPECT_EQ(road.form()->form().pendiente(), 0);

    // Deliver.
    settleEvents();
    QPushButton *deliver = road.contract()->barButton(u"Entregar"_s);
    ASSERT_NE(deliver, nullptr);
    QTest::mouseClick(deliver, Qt::LeftButton);
    // Waits for the server's record to change, not just the screen, because the list and the late
    // count that follow depend on it.
    ASSERT_TRUE(waitUntil(
        [&] { return road.contractAtServer(uid).value("estado", Json()) == Json("entregada"); }));

    // Three days later it is late: the list shows it among the late ones.
    DemoRentals::setClockOffset(std::chrono::hours(24 * 3));
    root.pageStack()->pop();
    // The late count is awaited before the tab is opened, which shows that the list has noticed
    // the new date.
    ASSERT_TRUE(waitUntil([&] { return rentals->conteos().atrasadas >= 1; }, 10s));
    rentals->setTab(2);
    RentalFeed *late = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        late = rentals->feed(2);
        // The order of these tests matters: the first view is indexed only after the list is known
        // not to be empty.
        return late && !late->cargando() && !late->vistas().isEmpty() &&
               !late->vistas()[0].tiles.isEmpty();
    }));
    RentalTile *lateTile = nullptr;
    // Kept in a local so that the list being looped over lives until the loop ends.
    const QList<RentalFeed::Vista> lateViews = late->vistas();
    for (RentalTile *tile : lateViews[0].tiles) {
        if (tile->renta().uid == uid)
            lateTile = tile;
    }
    ASSERT_NE(lateTile, nullptr);
    EXPECT_EQ(lateTile->texts()[1], u"Atrasada"_s);
    lateTile->tap();
    ASSERT_TRUE(waitUntil([&] { return road.contract() && !road.form()->form().cargando(); }));
    settleEvents();

    // The return: both tables back, one tablecloth missing; the shortage and the late day are
    // charged.
    QTest::mouseClick(road.contract()->barButton(u"Registrar devolución"_s), Qt::LeftButton);
    RentalDevolucionForm *returning = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return road.topOverlay() &&
               (returning = road.topOverlay()->findChild<RentalDevolucionForm *>());
    }));
    // The return form finds its quantity fields by line uid, so the tablecloth's uid is looked up
    // by name first.
    QString mantel;
    for (const RentalLine &line : returning->draft().articulos()) {
        if (line.nombre == u"Mantel blanco redondo"_s)
            mantel = line.uid;
    }
    QLineEdit *back = returning->devueltoEdit(mantel);
    back->selectAll();
    // Two went out and one is entered as returned, which leaves one missing. The tables' line is
    // left as the form filled it.
    QTest::keyClicks(back, u"1"_s);
    QStringList charges;
    for (const auto &[conceptEdit, amount] : returning->cargoEdits())
        charges.append(conceptEdit->text() + u' ' + amount->text());
    // Due a day after it started (within the next hour), back three days after it was made:
    // between 47 and 48 hours late, two started days.
    const double lateCharge = 2 * (2 * 90 + 2 * 35);
    // The comparison covers order too: the late charge comes first, then the shortage, each with
    // two decimals.
    EXPECT_EQ(charges, QStringList({u"Retraso 2 d "_s + QString::number(lateCharge, 'f', 2),
                                    u"Faltante: Mantel blanco redondo 250.00"_s}));
    QTest::mouseClick(road.topOverlay()->findChild<EntitySheetBody *>()->primaryButton(),
                      Qt::LeftButton);
    // Waits for both the saved state and the closing of the sheet, since an open overlay would
    // cover the contract's buttons used next.
    ASSERT_TRUE(waitUntil([&] {
        return road.contractAtServer(uid).value("estado", Json()) == Json("devuelta") &&
               AppOverlay::openIn(&root).isEmpty();
    }));
    settleEvents();
    const double extra = lateCharge + 250;
    EXPECT_NEAR(road.form()->form().pendiente(), extra, 0.005);

    // The extra is charged at the till.
    QPushButton *chargeExtra = nullptr;
    // The button's label includes the amount, so finding it also proves that the bar shows the 750
    // worked out above.
    ASSERT_TRUE(waitUntil([&] {
        return road.contract() &&
               (chargeExtra = road.contract()->barButton(u"Cobrar $750.00"_s)) != nullptr;
    }));
    QTest::mouseClick(chargeExtra, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return root.findChild<PosScreen *>() != nullptr; }, 10s));
    ASSERT_TRUE(road.payAtTheTill(extra));
    // The deposit can be returned once nothing is pending, so the wait asks for a zero balance and
    // for the button itself.
    ASSERT_TRUE(waitUntil(
        [&] {
            return road.contract() && !road.form()->form().cargando() &&
                   road.form()->form().pendiente() == 0 &&
                   road.contract()->barButton(u"Devolver depósito"_s);
        },
        10s));

    // The deposit goes back from the open turn.
    QTest::mouseClick(road.contract()->barButton(u"Devolver depósito"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return road.overlayButton(u"Devolver depósito"_s); }));
    QTest::mouseClick(road.overlayButton(u"Devolver depósito"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        // A field that is absent falls back to a null value, so an absent and a null date both
        // keep the wait going.
        return !road.contractAtServer(uid).value("deposito_devuelto_en", Json()).is_null();
    }));
    // The movement's uid is built from the contract's uid plus a fixed suffix, so it can be looked
    // up directly without searching the collection.
    const Json *movement = road.record(u"movimientos_caja"_s, uid + u"-deposito-devuelto"_s);
    ASSERT_NE(movement, nullptr);
    EXPECT_EQ(movement->value("corte_uid", Json()), turn->uid.toStdString());
    // The server keeps the amount as text with two decimals, while the app's own movement below
    // compares it as a number.
    EXPECT_EQ(movement->value("monto", Json()), "1000.00");
    // The movement was read on the server above; this sync brings it to the app, where it must
    // appear as an expense of 1000 in the same turn.
    runTask(state.sync().sincronizarTodo(), 30s);
    bool pulled = false;
    for (const CashMovement &m : state.cash().movementsByCut(turn->uid))
        pulled = pulled || (m.cashCutId == turn->uid && m.type == CashMovementType::expense &&
                            m.amount == 1000);
    EXPECT_TRUE(pulled);
    // With the rent and extra paid and the deposit returned, no action is left and the contract
    // shows no bar.
    ASSERT_TRUE(waitUntil([&] { return road.contract() && !road.contract()->hasBar(); }));

    // The calendar shows it on the days it spans.
    root.pageStack()->pop();
    rentals->setTab(4);
    RentalCalendario *calendar = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (calendar = rentals->calendario()) != nullptr; }));
    // The start is read from the server and turned into local time, because near midnight the
    // stored and local dates can fall in different months.
    const DateTime inicio =
        DateTime::parse(
            QString::fromStdString(road.contractAtServer(uid)["inicio"].get<std::string>()))
            .toLocal();
    // Despite its name this is the full start date; the first of its month is built from it where
    // the calendar's month is compared or changed.
    const QDate month(inicio.year(), inicio.month(), inicio.day());
    // A contract that starts next month (booked late at night on the last day) is there.
    if (calendar->mes() != QDate(month.year(), month.month(), 1))
        calendar->_cambiarMes(QDate(month.year(), month.month(), 1), month);
    // Waits for this contract by uid, as the month's rentals load after the calendar appears.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const Rental &r : calendar->rentas()) {
                if (r.uid == uid)
                    return true;
            }
            return false;
        },
        10s));
    settleEvents();
    bool onItsDay = false;
    // Empty slots in the grid are skipped; one day with a count above zero is enough.
    for (const RentalDayCell *cell : calendar->cells())
        onItsDay = onItsDay || (cell && cell->count() > 0);
    EXPECT_TRUE(onItsDay);
    // The offset is set through a static call, not on this test's objects, so it is put back to
    // zero at the end.
    DemoRentals::setClockOffset(std::chrono::seconds(0));
}

} // namespace
