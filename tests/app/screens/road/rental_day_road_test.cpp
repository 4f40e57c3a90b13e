#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/providers/app_routes.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/customer_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/screens/cash_management/close_turn_page.h"
#include "app/screens/cash_management/close_turn_result.h"
#include "app/screens/home/home_screen.h"
#include "app/screens/pos/checkout/checkout_modal.h"
#include "app/screens/pos/checkout/receipt_modal.h"
#include "app/screens/pos/pos_screen.h"
#include "app/screens/rentals/rental_contract_view.h"
#include "app/screens/rentals/rental_form_screen.h"
#include "app/screens/rentals/rental_form_sections.h"
#include "app/screens/rentals/rental_pickers.h"
#include "app/screens/rentals/rental_return_form.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/screens/rentals/rental_wizard_view.h"
#include "app/screens/rentals/rentals_screen.h"
#include "app/screens/sales_screen.h"
#include "app/services/printing/printer_service.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/navigation/app_navigator.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/pos/cart/cart_item_tile.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/cart/cart_ticket_footer.h"
#include "app/widgets/pos/pos_badge_button.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/form_page.h"
#include "app/widgets/ui/search_field.h"
#include "app/widgets/ui/search_filters_bar.h"
#include "tests/support/demo_road.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_rentals.h"

namespace rentalday {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The rental shop's day, worked out by hand. Prices include tax (IVA 16 % on the articles);
// the deposit and the charges are services at 0 % and the deposit is no income.
//   Contract for Salón Jardín Las Flores, 1 day: 1 Brincolín inflable 900 + 1 Copas de cristal
//   (12 piezas) 60, deposit 500.
//   Sale 1, cash 1,500 received: 900 + 60 + 500 = 1,460, change 40; IVA in it
//     900 − 900 / 1.16 + 60 − 60 / 1.16 = 132.41, none on the deposit.
//   Back a day late without the glasses: late 1 × (900 + 60) = 960, shortage 1 × 480 = 480.
//   Sale 2, cash exact: 960 + 480 = 1,440, two lines, no IVA.
//   Deposit back from the turn: 500.
// Cash: opening 1,000 + 1,460 + 1,440 − 500 = 3,400; in the cut: sales in cash
//   900 + 60 + 1,440 = 2,400, deposits 500, outflows 500.
// Income 960 + 1,440 = 2,400 in 2 tickets; cost: the lost glasses, 480; profit 1,920, margin
// 1,920 / 2,400 = 80 %.
constexpr double kOpening = 1000;
constexpr double kBrincolin = 900;
constexpr double kCopas = 60;
constexpr double kDeposit = 500;
constexpr double kFirstSale = kBrincolin + kCopas + kDeposit;
constexpr double kLate = 1 * (kBrincolin + kCopas);
constexpr double kShortage = 480;
constexpr double kSecondSale = kLate + kShortage;
constexpr double kExpectedCash = kOpening + kFirstSale + kSecondSale - kDeposit;
constexpr double kIncome = kBrincolin + kCopas + kSecondSale;
constexpr double kCost = kShortage;
constexpr double kProfit = kIncome - kCost;
const QString kCustomer = QStringLiteral("Salón Jardín Las Flores");
const QString kBrincolinName = QStringLiteral("Brincolín inflable");
const QString kCopasName = QStringLiteral("Copas de cristal (12 piezas)");

class RentalDay
{
public:
    RentalDay(MyApp &root, FakeVendorServer &server)
        : root(root), server(server), state(*root.state())
    {}

    AppOverlay *top() const
    {
        const QList<AppOverlay *> open = AppOverlay::openIn(&root);
        return open.isEmpty() ? nullptr : open.last();
    }
    bool noOverlay() const
    {
        return waitUntil([this] { return AppOverlay::openIn(&root).isEmpty(); });
    }
    QPushButton *overlayButton(const QString &text) const
    {
        QPushButton *found = nullptr;
        waitUntil([&] {
            for (QPushButton *b :
                 top() ? top()->findChildren<QPushButton *>() : QList<QPushButton *>()) {
                if ((b->text() == text || b->objectName() == text) && b->isVisible() &&
                    b->isEnabled())
                    found = b;
            }
            return found != nullptr;
        });
        return found;
    }
    const Json *record(const QString &collection, const QString &uid) const
    {
        return server.companyStore(DemoRentals::kShopSchema)->get(collection, uid);
    }
    RentalFormScreen *form() const { return root.findChild<RentalFormScreen *>(); }
    RentalContractView *contract() const { return form() ? form()->contract() : nullptr; }
    bool contractShown() const
    {
        return waitUntil(
            [&] { return contract() && !form()->form().cargando() && !form()->form().ocupado(); },
            10s);
    }

    template <class T> T *open(const QString &route) { return openFromTheMenu<T>(root, route); }

    // The ticket the contract sent to the till, read from the ticket sheet as the cashier sees
    // it (names, amounts, and whether any line can be stepped), then paid in cash with
    // `received`. Answers the receipt (folio empty when the road broke).
    SaleReceipt payAtTheTill(double received, QStringList &lines, bool &stepper)
    {
        PosScreen *pos = nullptr;
        if (!waitUntil(
                [&] {
                    pos = root.findChild<PosScreen *>();
                    return pos && pos->isVisible() && !pos->isBlocked();
                },
                10s)) {
            ADD_FAILURE() << "the sale screen is not ready";
            return {};
        }
        CartModal *ticket = openTheTicket(root, *pos);
        if (!ticket) {
            ADD_FAILURE() << "no ticket sheet";
            return {};
        }
        lines.clear();
        stepper = false;
        for (CartItemTile *tile : ticket->tiles()) {
            lines << tile->nameText() + u" "_s + tile->amountsText();
            stepper = stepper || tile->plusButton() || tile->minusButton();
        }
        QTest::mouseClick(ticket->footer()->chargeButton(), Qt::LeftButton);
        CheckoutModal *checkout = nullptr;
        if (!waitUntil([&] { return (checkout = root.findChild<CheckoutModal *>()); })) {
            ADD_FAILURE() << "no checkout";
            return {};
        }
        checkout->receivedField()->clear();
        QTest::keyClicks(checkout->receivedField(), QString::number(received, 'f', 2));
        QTest::mouseClick(checkout->confirmButton(), Qt::LeftButton);
        ReceiptModal *receipt = nullptr;
        if (!waitUntil([&] { return (receipt = root.findChild<ReceiptModal *>()); }, 10s)) {
            ADD_FAILURE() << "no receipt";
            return {};
        }
        const SaleReceipt paid = receipt->receipt();
        QTest::mouseClick(receipt->doneButton(), Qt::LeftButton);
        if (!noOverlay())
            ADD_FAILURE() << "the receipt stayed";
        // The sale reaches the server, which charges the contract with it.
        runTask(state.sync().sincronizarTodo(), 30s);
        // "Volver": back to the contract, which loads again.
        auto *scaffold = pos->findChild<AppScaffold *>();
        QTest::mouseClick(qobject_cast<QAbstractButton *>(scaffold->backButton()), Qt::LeftButton);
        return paid;
    }

    // The ticket as the receipt printer gets it, line by line.
    QStringList printedLines(const SaleReceipt &receipt) const
    {
        const Branch branch = *state.branches().currentBranch();
        const ReceiptValues values = ReceiptModal::printValues(
            receipt, state.branches().getTicketSettingsForBranch(branch.uid), branch);
        const QByteArray bytes = PrinterService::_buildEscPosReceiptBytes(values, {});
        return QString::fromLatin1(bytes).split(u'\n');
    }

    // The labels and values of the visible detail rows of a widget.
    static QStringList detailRows(const QWidget *parent)
    {
        QStringList rows;
        for (const DetailRow *row : parent->findChildren<DetailRow *>()) {
            if (row->isVisible())
                rows << row->label() + u": "_s + row->value();
        }
        return rows;
    }

    MyApp &root;
    FakeVendorServer &server;
    AppState &state;
};

// The demo rental shop logged in, its catalogue and customers on the device, its clock now.
::testing::AssertionResult openTheRentalShop(DemoRoad &road)
{
    DemoRentals::setClockOffset(0s);
    if (!road.startLoggedIn(DemoRentals::kShopSchema))
        return ::testing::AssertionFailure() << "no login";
    if (!road.waitForTheShop(12, [](AppState &s) {
            return s.customers().getCustomerByUid(u"cli-salon-jardin"_s).has_value();
        }))
        return ::testing::AssertionFailure() << "the shop did not load";
    return ::testing::AssertionSuccess();
}

// A rental shop's day on the demo rental shop through the real widgets: a turn opened, a
// contract booked and charged at the till with its deposit, delivered, taken back a day late
// with the glasses lost, the extra charged, the deposit given back, the turn closed with the
// exact count, and the day's figures on the home screen. Every figure is the table above.
TEST(RentalDayRoad, EveryFigureOfTheRentalShopsDayIsTheOneWorkedOutByHand)
{
    DemoRoad road({1280, 860});
    ASSERT_TRUE(openTheRentalShop(road));
    MyApp &root = *road.root;
    AppState &state = *root.state();
    RentalDay day(root, road.server);

    // A rental shop has no reports of its own: the home screen is its summary.
    EXPECT_FALSE(AppRoutes::isRouteAllowed(state.auth(), state.enterprise(), u"/reports"_s));
    auto *home = day.open<HomeScreen>(u"/inicio"_s);
    ASSERT_TRUE(home);
    ASSERT_TRUE(
        waitUntil([&] { return !home->loading() && home->summaries().contains(u"hoy"_s); }, 30s));
    const ReportTotals before = home->summaries().at(u"hoy"_s).actual;
    EXPECT_EQ(home->findChild<QPushButton *>(u"HomeVerReportes"_s), nullptr);

    // The turn of "Caja 1", opened at the till.
    PosScreen *till = showTheTill(root);
    ASSERT_TRUE(till);
    ASSERT_TRUE(openTurnAtTheTill(root, *till, u"Caja 1"_s, kOpening));
    const QString turn = state.cash().currentOpenCutForRegister(u"caja-1"_s)->uid;

    // "Rentas" → "Nueva renta": the customer picked from the registered ones, the articles, the
    // deposit, and "Guardar y cobrar".
    auto *rentals = day.open<RentalsScreen>(u"/rentals"_s);
    ASSERT_TRUE(rentals);
    rentals->scaffold()->inputs().primaryAction->onPressed();
    ASSERT_TRUE(waitUntil([&] { return day.form() && day.form()->wizard(); }));
    RentalFormScreen *screen = day.form();
    RentalWizardView *wizard = screen->wizard();
    const QString uid = screen->form().uid();
    const auto click = [&](const QString &text) {
        QPushButton *b = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            b = wizard->button(text);
            return b && b->isEnabled();
        })) << text.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    };
    auto *fechas = wizard->content()->findChild<RentalFechasClienteSection *>();
    QTest::mouseClick(fechas->buscarClienteButton(), Qt::LeftButton);
    RentalClientePicker *customers = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return day.top() && (customers = day.top()->findChild<RentalClientePicker *>()); }));
    customers->setBusqueda(u"jardín"_s);
    ASSERT_TRUE(waitUntil([&] { return customers->rows().size() == 1; }));
    QTest::mouseClick(customers->rows().front(), Qt::LeftButton);
    ASSERT_TRUE(day.noOverlay());
    EXPECT_EQ(screen->form().clienteUid(), std::optional<QString>(u"cli-salon-jardin"_s));
    click(u"Siguiente"_s);
    RentalArticuloPicker *picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return screen->form().paso() == 1; }));
    ASSERT_TRUE(waitUntil([&] {
        picker = wizard->content()->findChild<RentalArticuloPicker *>();
        return picker && !picker->cargando();
    }));
    for (const QString &name : {kBrincolinName, kCopasName}) {
        RentalArticuloTile *found = nullptr;
        for (RentalArticuloTile *tile : picker->tiles()) {
            if (tile->item().name == name)
                found = tile;
        }
        ASSERT_TRUE(found) << name.toStdString();
        const std::size_t before = screen->form().lineas().size();
        QTest::mouseClick(found, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return screen->form().lineas().size() == before + 1; }));
    }
    click(u"Siguiente"_s);
    RentalEntregaSection *entrega = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (entrega = wizard->content()->findChild<RentalEntregaSection *>()); }));
    entrega->depositoEdit()->selectAll();
    QTest::keyClicks(entrega->depositoEdit(), u"500"_s);
    click(u"Revisar"_s);
    ASSERT_EQ(screen->form().diasCobrados(), 1);
    EXPECT_TRUE(waitUntil([&] {
        return wizard->summaryText() == u"2 artículos · Total "_s + AppFormat::money(kFirstSale);
    })) << wizard->summaryText().toStdString();
    click(u"Guardar y cobrar"_s);

    // The till charges the contract as it is: its lines one by one, none to step, its
    // customer, IVA only on the articles.
    QStringList lines;
    bool stepper = true;
    const SaleReceipt first = day.payAtTheTill(1500, lines, stepper);
    ASSERT_FALSE(first.folio.isEmpty());
    EXPECT_EQ(lines, QStringList({u"Brincolín inflable · 1 día $900.00  ·  $900.00 c/u"_s,
                                  u"Copas de cristal (12 piezas) · 1 día $60.00  ·  $60.00 c/u"_s,
                                  u"Depósito en garantía $500.00  ·  $500.00 c/u"_s}));
    EXPECT_FALSE(stepper);
    EXPECT_NEAR(first.total, kFirstSale, 0.005);
    EXPECT_NEAR(first.change, 40, 0.005);
    EXPECT_EQ(first.folio, u"CENTRO-CAJA1-000001"_s);
    EXPECT_EQ(first.customerName, std::optional<QString>(kCustomer));
    ASSERT_EQ(first.taxBreakdown.size(), 1u);
    EXPECT_NEAR(first.taxBreakdown[0].amount, 132.41, 0.005);
    // The printed ticket's bytes: its folio, its customer, one IVA line of the articles alone.
    const QStringList paper = day.printedLines(first);
    EXPECT_TRUE(paper.filter(u"CENTRO-CAJA1-000001"_s).size() == 1)
        << paper.join(u"\n"_s).toStdString();
    const QStringList taxLines = paper.filter(u"IVA"_s);
    ASSERT_EQ(taxLines.size(), 1) << paper.join(u"\n"_s).toStdString();
    EXPECT_TRUE(taxLines[0].endsWith(u"$132.41"_s)) << taxLines[0].toStdString();

    // The contract, loaded again: everything charged, nothing pending.
    ASSERT_TRUE(waitUntil(
        [&] { return day.contractShown() && day.form()->form().renta()->cobrado > 0; }, 10s));
    EXPECT_NEAR(day.form()->form().renta()->cobrado, kFirstSale, 0.005);
    EXPECT_EQ(day.form()->form().pendiente(), 0);

    // Delivered.
    QTest::mouseClick(day.contract()->barButton(u"Entregar"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return day.record(DemoRentals::kCollection, uid)->value("estado", Json()) == "entregada";
    }));
    ASSERT_TRUE(day.contractShown());

    // A day and two hours later it is late by one started day; it comes back without the
    // glasses. The form proposes both charges, each its own line.
    DemoRentals::setClockOffset(26h);
    runTask(day.form()->_cargarRenta(uid));
    ASSERT_TRUE(day.contractShown());
    ASSERT_TRUE(day.form()->form().renta()->atrasada);
    QTest::mouseClick(day.contract()->barButton(u"Registrar devolución"_s), Qt::LeftButton);
    RentalDevolucionForm *returning = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return day.top() && (returning = day.top()->findChild<RentalDevolucionForm *>()); }));
    QString copas;
    for (const RentalLine &line : returning->draft().articulos()) {
        if (line.nombre == kCopasName)
            copas = line.uid;
    }
    QLineEdit *back = returning->devueltoEdit(copas);
    back->selectAll();
    QTest::keyClicks(back, u"0"_s);
    QStringList charges;
    for (const auto &[concepto, amount] : returning->cargoEdits())
        charges << concepto->text() + u" "_s + amount->text();
    EXPECT_EQ(charges, QStringList({u"Retraso 1 d 960.00"_s,
                                    u"Faltante: Copas de cristal (12 piezas) 480.00"_s}));
    // Taken back today: the loss is today's.
    DemoRentals::setClockOffset(0s);
    QTest::mouseClick(day.top()->findChild<EntitySheetBody *>()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return day.record(DemoRentals::kCollection, uid)->value("estado", Json()) == "devuelta" &&
               AppOverlay::openIn(&root).isEmpty();
    }));
    ASSERT_TRUE(day.contractShown());
    EXPECT_NEAR(day.form()->form().pendiente(), kSecondSale, 0.005);

    // The extra at the till: two lines, each with its concept.
    QPushButton *chargeExtra = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (chargeExtra =
                    day.contract()->barButton(u"Cobrar "_s + AppFormat::money(kSecondSale)));
    }));
    QTest::mouseClick(chargeExtra, Qt::LeftButton);
    const SaleReceipt second = day.payAtTheTill(kSecondSale, lines, stepper);
    ASSERT_FALSE(second.folio.isEmpty());
    EXPECT_EQ(lines,
              QStringList({u"Retraso 1 d $960.00  ·  $960.00 c/u"_s,
                           u"Faltante: Copas de cristal (12 piezas) $480.00  ·  $480.00 c/u"_s}));
    EXPECT_FALSE(stepper);
    EXPECT_NEAR(second.total, kSecondSale, 0.005);
    EXPECT_EQ(second.folio, u"CENTRO-CAJA1-000002"_s);
    EXPECT_EQ(second.customerName, std::optional<QString>(kCustomer));
    EXPECT_TRUE(second.taxBreakdown.empty());

    // The deposit goes back from the open turn.
    ASSERT_TRUE(day.contractShown());
    QPushButton *refund = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return day.form()->form().pendiente() == 0 &&
               (refund = day.contract()->barButton(u"Devolver depósito"_s));
    }));
    QTest::mouseClick(refund, Qt::LeftButton);
    QPushButton *confirm = day.overlayButton(u"Devolver depósito"_s);
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return !day.record(DemoRentals::kCollection, uid)
                    ->value("deposito_devuelto_en", Json())
                    .is_null();
    }));
    const Json &stored = *day.record(DemoRentals::kCollection, uid);
    EXPECT_EQ(stored.value("cliente_uid", Json()), "cli-salon-jardin");
    runTask(state.sync().sincronizarTodo(), 30s);
    ASSERT_TRUE(waitUntil([&] { return state.cash().movementsByCut(turn).size() == 1u; }));

    // "Cerrar turno" counting exactly what the table says is in the drawer.
    root.pageStack()->pop();
    till = showTheTill(root);
    ASSERT_TRUE(till);
    CloseTurnResultPage *result = closeTheTurn(root, *till, kExpectedCash);
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->expected());
    EXPECT_NEAR(*result->expected(), kExpectedCash, 0.005);
    EXPECT_EQ(result->alert()->title(), u"La caja cuadra"_s);
    const QStringList rows = closeTurnRows(*result);
    // The deposit taken is its own row, apart from the sales; the one given back left the
    // drawer as an outflow.
    for (const QString &row : {u"Contaste: $3,400.00"_s, u"Debería haber: $3,400.00"_s,
                               u"Fondo inicial: $1,000.00"_s, u"Ventas en efectivo: $2,400.00"_s,
                               u"Depósitos en garantía: $500.00"_s, u"Salidas: −$500.00"_s})
        EXPECT_TRUE(rows.contains(row))
            << row.toStdString() << " not in " << rows.join(u" | "_s).toStdString();
    ASSERT_TRUE(saveTheClose(root, *result));

    // The home screen, refreshed: the charges are the income, the deposit is not; the lost
    // glasses are the day's cost; the articles rented are what sold most.
    home = day.open<HomeScreen>(u"/inicio"_s);
    ASSERT_TRUE(home);
    QTest::keyClick(home, Qt::Key_F5);
    ASSERT_TRUE(waitUntil(
        [&] {
            return !home->loading() && home->summaries().contains(u"hoy"_s) &&
                   home->summaries().at(u"hoy"_s).actual.tickets == before.tickets + 2;
        },
        30s));
    const ReportTotals today = home->summaries().at(u"hoy"_s).actual;
    EXPECT_NEAR(today.ventas, before.ventas + kIncome, 0.005);
    EXPECT_NEAR(today.costo, before.costo + kCost, 0.005);
    EXPECT_NEAR(today.utilidad, before.utilidad + kProfit, 0.005);
    // The demo rental shop had sold nothing before: the day's margin is this day's alone.
    EXPECT_EQ(before.ventas, 0);
    EXPECT_NEAR(today.margen, 80.0, 0.05);
    for (const QString &row : {
             u"Costo: "_s + AppFormat::money(before.costo + kCost),
             u"1. Brincolín inflable · 1 unidad: $900.00"_s,
             u"2. Copas de cristal (12 piezas) · 1 unidad: $60.00"_s,
         })
        EXPECT_TRUE(waitUntil([&] { return RentalDay::detailRows(home).contains(row); }))
            << row.toStdString() << " not in "
            << RentalDay::detailRows(home).join(u" | "_s).toStdString();
}

// A contract charged at the till whose sale is then cancelled from the sales history: the money
// went back to the customer, so the contract owes it again. By hand: 10 chairs × 15 × 1 day =
// 150, deposit 300, charged 450 (500 received, 50 change); cancelled, 0 charged, 450 pending.
TEST(RentalDayRoad, ASaleCancelledInTheHistoryLeavesTheContractOwingIt)
{
    DemoRoad road({1280, 860});
    ASSERT_TRUE(openTheRentalShop(road));
    MyApp &root = *road.root;
    AppState &state = *root.state();
    RentalDay day(root, road.server);
    PosScreen *till = showTheTill(root);
    ASSERT_TRUE(till);
    ASSERT_TRUE(openTurnAtTheTill(root, *till, u"Caja 1"_s, kOpening));

    const QString uid = u"ren-cancelada"_s;
    const QDateTime inicio = DemoRentals::now().addSecs(3600);
    const auto iso = [](const QDateTime &t) {
        return t.toUTC().toString(Qt::ISODateWithMs).toStdString();
    };
    const auto line = [&](const char *suffix, const char *tipo, const char *product,
                          const char *nombre, const char *cantidad, const char *precio) {
        return Json{{"uid", (uid + QString::fromLatin1(suffix)).toStdString()},
                    {"tipo", tipo},
                    {"producto_uid", product},
                    {"presentacion_uid", std::string(product) + "-base"},
                    {"nombre", nombre},
                    {"cantidad", cantidad},
                    {"precio_unitario", precio},
                    {"cantidad_devuelta", nullptr},
                    {"cobrado", false},
                    {"venta_uid", ""},
                    {"costo_reposicion", "0.00"}};
    };
    road.server.companyStore(DemoRentals::kShopSchema)
        ->put(DemoRentals::kCollection, uid,
              {{"uid", uid.toStdString()},
               {"folio", "REN-T-001"},
               {"sucursal_uid", state.branches().currentBranch()->uid.toStdString()},
               {"cliente_uid", nullptr},
               {"cliente_nombre", "Eva Ruiz"},
               {"estado", "reservada"},
               {"inicio", iso(inicio)},
               {"fin", iso(inicio.addSecs(20 * 3600))},
               {"dias", 1},
               {"deposito", "300.00"},
               {"deposito_devuelto_en", nullptr},
               {"detalles", Json::array({line("-sillas", "articulo", "renta-silla-plegable",
                                              "Silla plegable blanca", "10.000", "15.00"),
                                         line("-deposito", "deposito", "renta-deposito",
                                              "Depósito en garantía", "1.000", "300.00")})}});

    // Its page, as a tap on its tile opens it, and "Cobrar en caja".
    auto *rentals = day.open<RentalsScreen>(u"/rentals"_s);
    ASSERT_TRUE(rentals);
    AppNavigator::of(rentals)->pushWith(rentals, u"/rental-form"_s, uid);
    ASSERT_TRUE(day.contractShown());
    EXPECT_NEAR(day.form()->form().pendiente(), 450, 0.005);
    QPushButton *charge = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        charge = day.contract()->pendingButton();
        return charge && charge->isEnabled();
    }));
    QTest::mouseClick(charge, Qt::LeftButton);
    QStringList lines;
    bool stepper = true;
    const SaleReceipt paid = day.payAtTheTill(500, lines, stepper);
    ASSERT_FALSE(paid.folio.isEmpty());
    EXPECT_NEAR(paid.total, 450, 0.005);
    EXPECT_NEAR(paid.change, 50, 0.005);
    ASSERT_TRUE(waitUntil(
        [&] { return day.contractShown() && day.form()->form().renta()->cobrado > 0; }, 10s));
    EXPECT_NEAR(day.form()->form().renta()->cobrado, 450, 0.005);
    EXPECT_EQ(day.form()->form().pendiente(), 0);

    // "Ventas": the sale found by its folio, "Cancelar venta" with its first reason.
    auto *history = day.open<SalesScreen>(u"/sales"_s);
    ASSERT_TRUE(history);
    QLineEdit *search = history->toolbar()->search()->edit();
    search->clear();
    QTest::keyClicks(search, paid.folio);
    ASSERT_TRUE(waitUntil([&] {
        return history->viewComplete() && !history->queryPending() &&
               history->view().positions.size() == 1;
    }));
    DataListCanvas *canvas = history->list()->canvas();
    const QPoint at = canvas->rowRect(0).center();
    QTest::mousePress(canvas->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(canvas->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QPushButton *cancel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (cancel = day.overlayButton(u"Cancelar venta"_s)); }));
    cancel->click();
    ReasonPicker *picker = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return day.top() && (picker = day.top()->findChild<ReasonPicker *>()); }));
    picker->choices()->button(0)->click();
    QPushButton *confirm = day.overlayButton(u"confirmReason"_s);
    ASSERT_TRUE(confirm);
    confirm->click();
    ASSERT_TRUE(day.noOverlay());
    // The cancellation reaches the server with the next synchronisation.
    const auto cancelledThere = [&] {
        for (const Json &sale :
             road.server.companyStore(DemoRentals::kShopSchema)->all(u"ventas"_s)) {
            if (sale.value("folio", Json("")) == paid.folio.toStdString())
                return sale.value("estado", Json("")) == "cancelada";
        }
        return false;
    };
    runTask(state.sync().sincronizarTodo(), 30s);
    ASSERT_TRUE(cancelledThere());

    // The contract, opened again: nothing charged, all of it owed.
    AppNavigator::of(history)->pushWith(history, u"/rental-form"_s, uid);
    ASSERT_TRUE(waitUntil([&] { return day.form() && day.form()->isVisible(); }));
    ASSERT_TRUE(day.contractShown());
    EXPECT_EQ(day.form()->form().renta()->cobrado, 0);
    EXPECT_NEAR(day.form()->form().pendiente(), 450, 0.005);
    for (const Json &stored : (*day.record(DemoRentals::kCollection, uid))["detalles"])
        EXPECT_FALSE(stored.value("cobrado", true)) << stored.dump();
}

} // namespace rentalday
