/*
 * Drives the cash management screen from outside: its list of registers, its history of turns, and
 * the sheets that create a register, open a turn, move cash or show a turn's detail. Records go
 * into the local store before start(), then openScreen() gives the screen, whose lists are read
 * through their models rather than from pixels. Sheets and later pages appear through the event
 * loop, so the tests wait for them before touching them. Results are checked on screen, in the app
 * state and, for register changes, in the audit log.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "app/models/audit_log.h"
#include "app/models/branch_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/tax_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/cash_provider.h"
#include "app/repositories/cash_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/my_app.h"
#include "app/screens/cash_management/cash_cut_detail.h"
#include "app/screens/cash_management/cash_management_dialogs.h"
#include "app/screens/cash_management/cash_management_tabs.h"
#include "app/screens/cash_management_screen.h"
#include "app/screens/inventory/inventory_tab_bar.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/app_switch_field.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "platform/store/database.h"
#include "tests/app/screens/cash_management/cash_screen_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using catalogscreens::SnackLog;

namespace {

// A local time in June 2025, the one month these tests use: at(10, 9) is 10 June, 09:00. Two calls
// with the same arguments name the same moment, so expected texts can be built by calling it
// again.
DateTime at(const int day, const int hour, const int minute = 0)
{
    return DateTime::local(2025, 6, day, hour, minute);
}

// Takes one column's cell texts from the model in row order, so a single comparison checks the
// content, the sort order and the number of rows.
QStringList column(const DataListView *list, const int index)
{
    QStringList out;
    for (int row = 0; row < list->model().rowCount(); ++row)
        out.append(list->model().cell(row, index));
    return out;
}

// Looks up a field by the start of its label and returns its error. The first match wins, so a
// short label such as "Monto" also fits "Monto de apertura"; pass the open sheet as root to keep
// other fields out.
QString fieldError(QWidget *root, const QString &label)
{
    for (AppField *field : root->findChildren<AppField *>()) {
        if (field->labelText().startsWith(label))
            return field->error();
    }
    // Different from the empty error of a valid field, so a missing field cannot pass for one
    // without an error.
    return u"(sin campo)"_s;
}

class CashManagementScreenTest : public CashScreenTest
{
protected:
    // Reads the entries from the store itself, not from the screen, so it shows what was really
    // written. The tests look at the last one, right after the action that should have added it.
    std::vector<AuditLog> audit()
    {
        return auditLogs(*fixture.localStore->store()).query().findAll();
    }

    // Null until the test calls openScreen(), which has to come after start().
    CashManagementScreen *screen = nullptr;
};

} // namespace

// Two branches are stored, but the lists may show only the registers of b1; "Caja Norte" of b2 is
// there to be left out. The two registers shown differ in both ways that matter: one is active
// with a turn, the other inactive without.
TEST_F(CashManagementScreenTest, TheRegistersOfTheBranchWithTheirTurn)
{
    // The link is stored on both sides: the register names t1 as its turn, and the cut t1 names r1
    // as its register.
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"t1"_s);
    putCut(u"t1"_s, u"r1"_s, at(10, 9));
    putRegister(u"r2"_s, u"Caja 2"_s, u"b1"_s, std::nullopt, false);
    putBranch(u"b2"_s, u"Norte"_s);
    putRegister(u"r3"_s, u"Caja Norte"_s, u"b2"_s);
    start();
    screen = openScreen();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->showsLoader());
    EXPECT_EQ(screen->tabBar()->labels(),
              (QStringList{u"Catálogo de cajas"_s, u"Cortes de caja"_s}));
    EXPECT_EQ(screen->scaffold()->inputs().primaryAction->label, u"Nueva caja"_s);

    const DataListView *list = screen->registersTab()->list();
    EXPECT_EQ(column(list, 0), (QStringList{u"Caja 1"_s, u"Caja 2"_s}));
    // The second column gives the opening time of the turn, and a fixed sentence where the
    // register has none.
    EXPECT_EQ(column(list, 1), (QStringList{u"Abierta desde "_s + AppFormat::dateTime(at(10, 9)),
                                            u"Sin corte abierto"_s}));
    EXPECT_EQ(column(list, 2), (QStringList{u"Activa"_s, u"Inactiva"_s}));
    EXPECT_EQ(column(list, 3), (QStringList{u"Abierta"_s, u"Cerrada"_s}));
    EXPECT_EQ(list->model().look(0, 3).badge, AppBadgeVariant::success);
    EXPECT_EQ(list->model().look(1, 3).badge, AppBadgeVariant::outline);

    // The details of the busy register: no "Abrir turno", but the register actions.
    CashSheets::showRegisterDetails(screen, *state().cash().registerByUid(u"r1"_s),
                                    state().cash().currentOpenCutForRegister(u"r1"_s));
    // The sheet is not relied on to exist when the call returns, so the test waits before it
    // searches inside.
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    const QStringList expected = {u"Caja con turno abierto"_s, u"Activa para ventas"_s,
                                  AppFormat::dateTime(at(10, 9)), u"Corte t1"_s};
    QStringList values;
    for (const DetailRow *row : sheet()->findChildren<DetailRow *>())
        values.append(row->value());
    // Comparing the whole list also catches a row too many or in another order, which checks on
    // single rows would miss.
    EXPECT_EQ(values, expected);
    EXPECT_EQ(button(u"Abrir turno"_s), nullptr);
    ASSERT_NE(button(u"Desactivar"_s), nullptr);

    // Deactivating a register with a turn open is refused before any question.
    SnackLog snacks(root.get());
    QTest::mouseClick(button(u"Desactivar"_s), Qt::LeftButton);
    EXPECT_TRUE(snacks.waitFor(u"No se puede desactivar una caja con corte abierto."_s));
    // No overlay at all is left: the details sheet has closed too, and no confirmation took its
    // place.
    EXPECT_FALSE(catalogscreens::overlayOpen(root.get()));
    EXPECT_TRUE(state().cash().registerByUid(u"r1"_s)->isActive);

    // Activating asks nothing.
    CashSheets::toggleRegisterActive(screen, *state().cash().registerByUid(u"r2"_s));
    EXPECT_TRUE(snacks.waitFor(u"Caja activada"_s));
    EXPECT_TRUE(state().cash().registerByUid(u"r2"_s)->isActive);
    // A change made here is stored as "pendiente", the same mark a newly created register gets.
    EXPECT_EQ(state().cash().registerByUid(u"r2"_s)->syncStatus, u"pendiente"_s);
}

// One register goes through its life in the form: a refused blank name, creation, then an edit
// that switches it off.
TEST_F(CashManagementScreenTest, CreatingARegisterFromTheHeader)
{
    start();
    screen = openScreen();
    EXPECT_TRUE(screen->registersTab()->list()->showsEmpty());
    EXPECT_EQ(screen->registersTab()->list()->emptyState()->title(), u"Sin cajas registradas"_s);

    // Calls the header action's callback directly, so the test does not depend on where the button
    // is drawn.
    screen->scaffold()->inputs().primaryAction->onPressed();
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    auto *name = sheet()->findChild<QLineEdit *>(u"NombreCaja"_s);
    ASSERT_TRUE(name);
    EXPECT_EQ(sheet()->primaryButton()->text(), u"Crear caja"_s);
    // A blank name stays under its field.
    QTest::keyClicks(name, u"   "_s);
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        return fieldError(sheet(), u"Nombre de caja"_s) == u"Escribe el nombre de la caja"_s;
    }));
    // The three refused blanks are still in the field, and typed keys are added to what is there.
    name->clear();
    QTest::keyClicks(name, u"  Caja 3 "_s);
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !catalogscreens::overlayOpen(root.get()); }));
    // Exactly one register also proves that the blank attempt stored nothing.
    ASSERT_EQ(state().cash().registers().size(), 1u);
    // A copy, so the uid and the old values stay at hand after the edit changes the state's own
    // list.
    const CashRegister created = state().cash().registers().front();
    EXPECT_EQ(created.name, u"Caja 3"_s);
    EXPECT_EQ(created.branchId, u"b1"_s);
    EXPECT_TRUE(created.isActive);
    EXPECT_EQ(created.syncStatus, u"pendiente"_s);
    // The tab may take up the new register later than the state does, so this waits instead of
    // checking at once.
    ASSERT_TRUE(waitUntil([&] { return screen->registersTab()->shown().size() == 1u; }));
    EXPECT_EQ(audit().back().description, u"Caja \"Caja 3\" registrada."_s);

    // Editing keeps the uid; switching "Caja activa" off there stores it inactive.
    CashSheets::showRegisterForm(screen, created);
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    EXPECT_EQ(sheet()->primaryButton()->text(), u"Guardar cambios"_s);
    auto *active = sheet()->findChild<AppSwitchField *>(u"CajaActiva"_s);
    QTest::mouseClick(active, Qt::LeftButton);
    QTest::mouseClick(sheet()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !catalogscreens::overlayOpen(root.get()); }));
    EXPECT_FALSE(state().cash().registerByUid(created.uid)->isActive);
    // Still one register: the form saved over the old record under its uid and did not add a
    // second.
    EXPECT_EQ(state().cash().registers().size(), 1u);
    EXPECT_EQ(audit().back().description, u"Caja \"Caja 3\" actualizada."_s);
}

// The header action is still offered without a branch; the refusal comes only when the form is
// sent.
TEST_F(CashManagementScreenTest, WithoutABranchNothingCanBeCreated)
{
    store::Database &db = *fixture.localStore->store();
    // Has to happen before start(), so that the app comes up with no branch to choose.
    db.writeTxn([&] { branchs(db).clear(); });
    putCut(u"t-otra"_s, u"rx"_s, at(9, 9), at(9, 18));
    start();
    screen = openScreen(false);
    EXPECT_EQ(screen->registersTab()->list()->emptyState()->title(), u"Sin cajas registradas"_s);
    // Every turn, whatever its branch.
    EXPECT_EQ(screen->cutsTab()->shown().size(), 1u);
    SnackLog snacks(root.get());
    screen->scaffold()->inputs().primaryAction->onPressed();
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    QTest::keyClicks(sheet()->findChild<QLineEdit *>(u"NombreCaja"_s), u"Caja 1"_s);
    QTest::mouseClick(sheet()->primaryButton(), Qt::LeftButton);
    EXPECT_TRUE(snacks.waitFor(u"Selecciona una sucursal para crear la caja."_s));
    // The sheet stays open after the refusal, with nothing stored.
    EXPECT_TRUE(sheet() != nullptr);
    EXPECT_TRUE(state().cash().registers().empty());
}

// A cashier given a single permission can look at the register's details but gets neither the
// header action nor the buttons that change a register.
TEST_F(CashManagementScreenTest, ACashierWithoutRegisterRightsSeesNoRegisterActions)
{
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, std::nullopt, false);
    start(UserRole::cashier, {u"usuarios.caja_turno"_s});
    screen = openScreen();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->scaffold()->inputs().primaryAction);
    // The last argument is the register's open turn; nullopt says it has none.
    CashSheets::showRegisterDetails(screen, *state().cash().registerByUid(u"r1"_s), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    // Inactive: no "Abrir turno" either, so no actions at all.
    for (const QString &label : {u"Abrir turno"_s, u"Actualizar"_s, u"Activar"_s})
        EXPECT_EQ(button(label), nullptr) << label.toStdString();
}

// The steps build on each other: the movement form needs the turn opened by the first sheet, and
// the movement is then looked up by that turn's uid.
TEST_F(CashManagementScreenTest, OpeningATurnAndMovingCashFromTheSheets)
{
    putRegister(u"r1"_s, u"Caja 1"_s);
    start();
    screen = openScreen();
    SnackLog snacks(root.get());

    CashSheets::showOpenCutForm(screen, *state().cash().registerByUid(u"r1"_s));
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    auto *amount = sheet()->findChild<QLineEdit *>(u"MontoApertura"_s);
    // The form puts the focus in the amount by itself; typing starts only once that has happened.
    ASSERT_TRUE(waitUntil([&] { return amount->hasFocus(); }));
    // A comma passes the filter but is no number here.
    amount->clear();
    QTest::keyClicks(amount, u"12,50"_s);
    QTest::keyClick(amount, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        return fieldError(sheet(), u"Monto de apertura"_s) == u"Escribe un monto válido"_s;
    }));
    // Zero is a valid opening amount, an empty drawer, while a movement further down must be
    // greater than zero. setText replaces the refused "12,50" instead of adding to it.
    amount->setText(u"0"_s);
    QTest::keyClick(amount, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !catalogscreens::overlayOpen(root.get()); }));
    const std::optional<CashCut> opened = state().cash().currentOpenCutForRegister(u"r1"_s);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->openingAmount, 0);

    CashSheets::showMovementForm(screen, *state().cash().registerByUid(u"r1"_s),
                                 CashMovementType::expense);
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    EXPECT_EQ(sheet()->primaryButton()->text(), u"Registrar salida"_s);
    auto *reason = sheet()->findChild<QLineEdit *>(u"Motivo"_s);
    // Sent while empty, the form reports both fields in one go, not just the first one that fails.
    QTest::mouseClick(sheet()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return fieldError(sheet(), u"Monto"_s) == u"El monto debe ser mayor a cero"_s &&
               fieldError(sheet(), u"Motivo"_s) == u"Escribe el motivo del movimiento"_s;
    }));
    sheet()->findChild<QLineEdit *>(u"Monto"_s)->setText(u"35"_s);
    reason->setText(u"Garrafón"_s);
    QTest::keyClick(reason, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !catalogscreens::overlayOpen(root.get()); }));
    // The movement is confirmed with its amount.
    EXPECT_TRUE(snacks.waitFor(u"Salida registrada: "_s + AppFormat::money(35)));
    const std::vector<CashMovement> moved = state().cash().movementsByCut(opened->uid);
    ASSERT_EQ(moved.size(), 1u);
    // The amount is stored as a positive 35 even for money going out; the type alone carries the
    // direction.
    EXPECT_EQ(moved.front().amount, 35);
    EXPECT_EQ(moved.front().type, CashMovementType::expense);
}

// The history: what each turn sold (a sale made while no turn was open is in none), how it
// closed, and its detail.
TEST_F(CashManagementScreenTest, TheTurnHistoryAndATurnsDetail)
{
    putRegister(u"r1"_s, u"Caja 1"_s, u"b1"_s, u"t3"_s);
    // putCut stores the turn and hands back a copy. The fields set on the copy count only once it
    // is put again, which replaces the record with the same uid.
    CashCut first = putCut(u"corte-000001"_s, u"r1"_s, at(1, 9), at(1, 18));
    // Counted less expected: 500 - 520 = -20, shown as "Faltó" with the amount without its sign.
    first.varianceAmount = -20;
    first.expectedAmount = 520;
    first.closingAmount = 500;
    first.notes = u"  Faltó cambio  "_s;
    putCut(first);
    CashCut second = putCut(u"corte-000002"_s, u"r1"_s, at(2, 9), at(3, 10));
    // Closed with a counted amount but without a variance being set, so the result is a plain
    // "Cerrado" and claims neither a match nor a shortage.
    second.closingAmount = 900;
    putCut(second);
    putCut(u"t3"_s, u"r1"_s, at(4, 9));
    // Its register is never stored, so the list has to name it "Caja eliminada". The variance of
    // 0.003 is under one cent and must read as "Cuadra".
    CashCut gone = putCut(u"t9"_s, u"eliminada"_s, at(1, 8), at(1, 9));
    gone.varianceAmount = 0.003;
    putCut(gone);
    putSale(u"s1"_s, u"r1"_s, at(1, 10), 100, 16, 100);                   // no discount
    // At 20:00 on day 1 the first turn has been closed for two hours and the next opens only at
    // 09:00 on day 2.
    putSale(u"s2"_s, u"r1"_s, at(1, 20), 50);                             // in no turn
    putSale(u"s3"_s, u"r1"_s, at(2, 11), 30, 0, 40, PaymentMethod::card); // discount 10
    putSale(u"s4"_s, u"r1"_s, at(4, 10), 70);
    // Falls within the hours of t3 but at another register, so its 1000 must not show up in the 70
    // of t3.
    putSale(u"s5"_s, u"otra"_s, at(4, 10), 1000);
    // The open turn t3 has no closing time and counts up to this moment, so noon takes in the sale
    // made at 10:00.
    setNow(at(4, 12));
    start();
    screen = openScreen();
    screen->tabBar()->setCurrent(1);
    CashCutsTab *tab = screen->cutsTab();
    ASSERT_TRUE(waitUntil([&] { return tab->list()->showsRows(); }));
    const DataListView *list = tab->list();
    // Ordered by opening, newest first: day 4, day 2, day 1 at 09:00, day 1 at 08:00. The long uid
    // corte-000001 is shortened to 000001, while t3 is short enough to stay whole.
    EXPECT_EQ(column(list, 0),
              (QStringList{u"Corte t3"_s, u"Corte 000002"_s, u"Corte 000001"_s, u"Corte t9"_s}));
    EXPECT_EQ(column(list, 1),
              (QStringList{u"Caja 1"_s, u"Caja 1"_s, u"Caja 1"_s, u"Caja eliminada"_s}));
    EXPECT_EQ(column(list, 3), (QStringList{u"1"_s, u"1"_s, u"1"_s, u"0"_s}));
    EXPECT_EQ(column(list, 4), (QStringList{AppFormat::money(70), AppFormat::money(30),
                                            AppFormat::money(100), AppFormat::money(0)}));
    EXPECT_EQ(column(list, 5), (QStringList{u"Abierto"_s, u"Cerrado"_s,
                                            u"Faltó "_s + AppFormat::money(20), u"Cuadra"_s}));
    EXPECT_EQ(list->model().look(2, 5).badge, AppBadgeVariant::destructive);
    EXPECT_EQ(list->model().look(1, 5).badge, AppBadgeVariant::outline);

    // Opens a turn's detail the way the tab does and returns its body, or null if none appears in
    // time. Close the previous sheet first: with one still open, the wait would end at once and
    // could return the old body.
    const auto detail = [&](const QString &uid) -> CutDetailBody * {
        for (const CashCut &cut : tab->shown()) {
            if (cut.uid == uid)
                tab->openDetail(cut);
        }
        if (!waitUntil([&] { return sheet() && sheet()->findChild<CutDetailBody *>(); }))
            return nullptr;
        return sheet()->findChild<CutDetailBody *>();
    };
    const auto rowOf = [](const CutDetailBody *body, const QString &label) {
        for (const auto &[name, value] : body->rows()) {
            if (name == label)
                return value;
        }
        // Tells a row that is absent from one whose value is empty, which the check for a turn
        // without discounts relies on.
        return u"(sin fila)"_s;
    };
    const QString me = state().auth().currentUser()->name;

    // Closed the day it opened: only the hour.
    CutDetailBody *body = detail(u"corte-000001"_s);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->resultText(), u"Faltó "_s + AppFormat::money(20));
    EXPECT_EQ(rowOf(body, u"Abrió"_s), me + u" · "_s + AppFormat::dateTime(at(1, 9)));
    EXPECT_EQ(rowOf(body, u"Cerró"_s), me + u" · 18:00"_s);
    EXPECT_EQ(rowOf(body, u"Impuestos incluidos"_s), AppFormat::money(16));
    EXPECT_EQ(rowOf(body, u"Descuentos"_s), u"(sin fila)"_s);
    EXPECT_EQ(rowOf(body, u"Debería haber"_s), AppFormat::money(520));
    EXPECT_EQ(rowOf(body, u"Contado"_s), AppFormat::money(500));
    // "Notas" is listed because this turn has a note.
    EXPECT_EQ(body->headings(), (QStringList{u"Turno"_s, u"Ventas"_s, u"Efectivo en caja"_s,
                                             u"Notas"_s, u"Tickets del turno"_s}));
    // The register's present turn is t3: its buttons, not the shown turn's.
    EXPECT_EQ(button(u"Abrir turno"_s), nullptr);
    EXPECT_NE(button(u"Cerrar turno"_s), nullptr);
    EXPECT_NE(button(u"Entrada"_s), nullptr);
    // Closes the topmost overlay. The wait after it matters because the next detail is found by
    // searching for a sheet.
    AppOverlay::openIn(root.get()).last()->finish();
    ASSERT_TRUE(waitUntil([&] { return !catalogscreens::overlayOpen(root.get()); }));

    // Closed the next day: the full date-time; a card sale with its discount.
    body = detail(u"corte-000002"_s);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->resultText(), u"Cerrado"_s);
    EXPECT_EQ(rowOf(body, u"Cerró"_s), me + u" · "_s + AppFormat::dateTime(at(3, 10)));
    EXPECT_EQ(rowOf(body, u"Tickets"_s), u"1"_s);
    // Two articles from a single ticket: the count follows the quantities sold, not the number of
    // sales.
    EXPECT_EQ(rowOf(body, u"Artículos"_s), u"2"_s);
    // The discount is what the lines came to less what was charged: 40 - 30 = 10.
    EXPECT_EQ(rowOf(body, u"Descuentos"_s), AppFormat::money(10));
    ASSERT_TRUE(body->tickets());
    EXPECT_EQ(body->tickets()->model().rowCount(), 1);
    // The sheet is narrow on a wide window too: cards, whose folio and method line have the
    // card's width, not a table column that cut them.
    EXPECT_GE(root->width(), 1000);
    EXPECT_TRUE(body->tickets()->canvas()->compact());
    AppOverlay::openIn(root.get()).last()->finish();
    ASSERT_TRUE(waitUntil([&] { return !catalogscreens::overlayOpen(root.get()); }));

    // An open turn counts up to now; a deleted register leaves a sheet without buttons.
    body = detail(u"t3"_s);
    ASSERT_TRUE(body);
    EXPECT_EQ(rowOf(body, u"Cerró"_s), u"Turno en curso"_s);
    EXPECT_EQ(body->resultText(), u"Abierto"_s);
    AppOverlay::openIn(root.get()).last()->finish();
    ASSERT_TRUE(waitUntil([&] { return !catalogscreens::overlayOpen(root.get()); }));
    body = detail(u"t9"_s);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->resultText(), u"Cuadra"_s);
    for (const QString &label : {u"Abrir turno"_s, u"Cerrar turno"_s, u"Entrada"_s})
        EXPECT_EQ(button(label), nullptr) << label.toStdString();
}

// Each ticket names every way it was paid, and the turn's tax is what its receipts printed:
// with prices that include tax the stored tax is 0, the receipt's IVA is not.
TEST_F(CashManagementScreenTest, ATurnsTicketsNameTheirPaymentsAndTheTaxTheirReceiptsPrinted)
{
    store::Database &db = *fixture.localStore->store();
    // The tax is stored before the app starts; the product below refers to it by uid, and the
    // other product has none.
    Tax iva;
    iva.uid = u"iva"_s;
    iva.name = u"IVA"_s;
    iva.percentage = 16;
    db.writeTxn([&] { taxs(db).put(iva); });
    Product taxed = catalogscreens::product(u"p-iva"_s, u"Refresco"_s);
    taxed.taxId = u"iva"_s;
    putProducts({taxed, catalogscreens::product(u"p-libre"_s, u"Tortilla"_s)});
    putRegister(u"r1"_s, u"Caja 1"_s);
    putCut(u"corte-000001"_s, u"r1"_s, at(1, 9), at(1, 18));
    // Each sale: its lines (taxed and untaxed amounts), how it was paid.
    struct Ticket
    {
        QString uid;
        double taxed;
        double free;
        std::vector<PaymentRecord> parts;
        bool credit;
        double off = 0; // the ticket's discount
    };
    // The parts need not add up to the total when there is credit: s4 costs 16.60, of which 6 is
    // paid in cash and 10.60 stays owed. s2 has no parts at all and is owed in full.
    const std::vector<Ticket> tickets = {
        {u"s1"_s, 116, 10, {{u"efectivo"_s, 126}}, false},
        {u"s2"_s, 58, 0, {}, true},
        {u"s3"_s, 23.2, 0, {{u"efectivo"_s, 10}, {u"tarjeta_debito"_s, 13.2}}, false},
        {u"s4"_s, 11.6, 5, {{u"efectivo"_s, 6}}, true},
        {u"s5"_s, 38, 0, {{u"efectivo"_s, 34.2}}, false, 3.8},
    };
    int minute = 0;
    for (const Ticket &t : tickets) {
        // The minute grows with each sale, so they run from 10:05 to 10:25 and have a fixed order.
        // The stored tax is 0 on purpose. For s5 the total is 38 - 3.80 = 34.20, against 38 before
        // the discount.
        Sale sale = putSale(t.uid, u"r1"_s, at(1, 10, minute += 5), t.taxed + t.free - t.off, 0,
                            t.taxed + t.free);
        CartItem line;
        line.productId = u"p-iva"_s;
        line.productName = u"Refresco"_s;
        line.productPrice = t.taxed;
        line.quantity = 1;
        sale.items = {line};
        if (t.free > 0) {
            line.productId = u"p-libre"_s;
            line.productPrice = t.free;
            // The list holds copies, so changing the line for the untaxed product leaves the taxed
            // one already stored in it as it was.
            sale.items.push_back(line);
        }
        sale.splitPayments = t.parts;
        if (t.credit)
            sale.creditDetails = CreditDetails{};
        // putSale has already stored the sale; this second put replaces it with the one that has
        // its lines and payments.
        db.writeTxn([&] { sales(db).put(sale); });
    }
    start();
    screen = openScreen();
    screen->tabBar()->setCurrent(1);
    CashCutsTab *tab = screen->cutsTab();
    ASSERT_TRUE(waitUntil([&] { return tab->list()->showsRows(); }));
    tab->openDetail(tab->shown().front());
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->findChild<CutDetailBody *>(); }));
    const CutDetailBody *body = sheet()->findChild<CutDetailBody *>();
    // The receipts print IVA of 16.00, 8.00, 3.20 and 1.60 (the price less the price / 1.16),
    // and 4.72 on the 38.00 sold at 10 % off: 34.20 - 34.20 / 1.16 = 4.717, not the 5.24 of the
    // undiscounted price.
    QString taxes;
    for (const auto &[label, value] : body->rows()) {
        if (label == u"Impuestos incluidos"_s)
            taxes = value;
    }
    // 16.00 + 8.00 + 3.20 + 1.60 + 4.72 = 33.52. The untaxed 10 of s1 and 5 of s4 add nothing.
    EXPECT_EQ(taxes, AppFormat::money(33.52));
    const DataListModel &list = body->tickets()->model();
    ASSERT_EQ(list.rowCount(), 5);
    QStringList paid;
    for (int row = 0; row < list.rowCount(); ++row)
        paid << list.look(row, 0).subtitle;
    // Newest first. Credit is named before the cash paid with it, and the debit card is shown
    // simply as "Tarjeta".
    EXPECT_EQ(paid, (QStringList{u"10:25 · Efectivo"_s, u"10:20 · Crédito + Efectivo"_s,
                                 u"10:15 · Efectivo + Tarjeta"_s, u"10:10 · Crédito"_s,
                                 u"10:05 · Efectivo"_s}));
    EXPECT_EQ(list.cell(4, 0), u"F-s1"_s);
    EXPECT_EQ(list.cell(4, 1), AppFormat::money(126));
}

// A turn lists a sale cancelled in it marked and adds nothing of it; one cancelled after its
// close stays sold there; a rental's deposit is its own row, not part of what was sold.
TEST_F(CashManagementScreenTest, ATurnMarksItsCancelledTicketsAndKeepsDepositsApart)
{
    store::Database &db = *fixture.localStore->store();
    putRegister(u"r1"_s, u"Caja 1"_s);
    putCut(u"corte-000001"_s, u"r1"_s, at(1, 9), at(1, 18));
    // Ties the sale to the turn by the turn's uid. What it returns is a copy, so the uid and any
    // later change are kept only after write().
    const auto ofTurn = [&](const QString &uid, const int hour, const double total) {
        Sale sale = putSale(uid, u"r1"_s, at(1, hour), total);
        sale.corteUid = u"corte-000001"_s;
        return sale;
    };
    const auto write = [&](Sale sale) { db.writeTxn([&] { sales(db).put(sale); }); };
    write(ofTurn(u"s1"_s, 10, 100));
    Sale inTurn = ofTurn(u"s2"_s, 11, 50);
    inTurn.status = TransactionStatus::cancelled;
    // Cancelled at 12:00, before the turn closed at 18:00, so its 50 leaves the turn's total.
    inTurn.canceladaEn = at(1, 12);
    write(inTurn);
    Sale later = ofTurn(u"s3"_s, 13, 30);
    later.status = TransactionStatus::cancelled;
    // Cancelled the day after the close: the 30 was in the drawer's count by then and stays in the
    // turn's total.
    later.canceladaEn = at(2, 10);
    write(later);
    // 4 tables at 240 are 960, and the deposit of 500 brings the ticket to 1460. Only the 960
    // counts as sold.
    Sale rental = ofTurn(u"s4"_s, 14, 1460);
    rental.rentaUid = u"renta-1"_s;
    CartItem rent;
    rent.productId = u"mesa"_s;
    rent.productPrice = 240;
    rent.quantity = 4;
    CartItem deposit;
    deposit.productId = u"deposito"_s;
    deposit.productPrice = 500;
    deposit.isDeposit = true;
    rental.items = {rent, deposit};
    write(rental);
    start();
    screen = openScreen();
    screen->tabBar()->setCurrent(1);
    CashCutsTab *tab = screen->cutsTab();
    ASSERT_TRUE(waitUntil([&] { return tab->list()->showsRows(); }));
    // 100 + 30 + 960: three tickets sold.
    EXPECT_EQ(column(tab->list(), 3), (QStringList{u"3"_s}));
    EXPECT_EQ(column(tab->list(), 4), (QStringList{AppFormat::money(1090)}));
    tab->openDetail(tab->shown().front());
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->findChild<CutDetailBody *>(); }));
    const CutDetailBody *body = sheet()->findChild<CutDetailBody *>();
    QHash<QString, QString> rows;
    for (const auto &[label, value] : body->rows())
        rows.insert(label, value);
    // The detail must agree with the list's row for the same turn, both leaving out the cancelled
    // 50 and the deposit.
    EXPECT_EQ(rows.value(u"Total vendido"_s), AppFormat::money(1090));
    EXPECT_EQ(rows.value(u"Tickets"_s), u"3"_s);
    EXPECT_EQ(rows.value(u"Artículos"_s), u"8"_s); // 2 + 2 + 4 tables, not the deposit
    EXPECT_EQ(rows.value(u"Depósitos en garantía"_s), AppFormat::money(500));
    const DataListModel &list = body->tickets()->model();
    ASSERT_EQ(list.rowCount(), 4);
    QStringList tags;
    for (int row = 0; row < list.rowCount(); ++row) {
        const std::optional<DataCellTag> tag = list.look(row, 0).tag;
        tags << (tag ? tag->text : QString());
    }
    // Newest first: the rental at 14:00, then the sales of 13:00, 11:00 and 10:00. The cancelled
    // one is still listed, though only three tickets are counted.
    EXPECT_EQ(tags, (QStringList{QString(), u"Cancelada después del corte"_s, u"Cancelada"_s,
                                 QString()}));
    // Row 2 is the sale cancelled within the turn; its amount is muted because it is not part of
    // the total.
    EXPECT_EQ(list.look(2, 1).tone, DataCellTone::muted);
    EXPECT_EQ(list.look(0, 1).subtitle, u"Depósito: "_s + AppFormat::money(500));
}

// A long history is read a page at a time: the first page at once, the next ones as the list
// is scrolled towards its end.
TEST_F(CashManagementScreenTest, TheHistoryComesAPageAtATime)
{
    putRegister(u"r1"_s, u"Caja 1"_s);
    store::Database &db = *fixture.localStore->store();
    db.writeTxn([&] {
        for (int i = 0; i < 230; ++i) {
            CashCut cut;
            cut.uid = u"t"_s + QString::number(i);
            cut.registerId = u"r1"_s;
            cut.branchId = u"b1"_s;
            // One turn an hour, each open for half of it, so no two overlap or share an opening
            // time and the order is certain. t229 is the newest, opened 229 hours after t0.
            cut.openedAt = at(1, 0).addMicroseconds(qint64(i) * 3600000000LL);
            cut.closedAt = cut.openedAt.addMicroseconds(1800000000LL);
            cut.status = CashCutStatus::closed;
            db.collection<CashCut>().put(cut);
        }
    });
    start();
    screen = openScreen();
    screen->tabBar()->setCurrent(1);
    CashCutsTab *tab = screen->cutsTab();
    // The total covers the whole history from the start, while only the first page has been read.
    EXPECT_EQ(tab->total(), 230);
    EXPECT_EQ(tab->shown().size(), size_t(CashCutsTab::kPage));
    EXPECT_EQ(tab->shown().front().uid, u"t229"_s);
    QScrollBar *bar = tab->list()->canvas()->verticalScrollBar();
    // Until the canvas is laid out its scroll range is 0, and setting the bar to its maximum would
    // move nothing.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
    // The first page is already there, so round 0 waits for two pages, round 1 for three and round
    // 2 for four, or for all 230 if the last page is a short one. The limit of three rounds keeps
    // a list that stops loading from looping for ever.
    for (int round = 0; round < 3 && tab->shown().size() < 230u; ++round) {
        // The maximum is read again in each round because it grows with every page added.
        bar->setValue(bar->maximum());
        waitUntil([&] {
            return tab->shown().size() >= size_t(CashCutsTab::kPage * (round + 2)) ||
                   tab->shown().size() == 230u;
        });
    }
    EXPECT_EQ(tab->shown().size(), 230u);
    // With the count of 230 and t229 at the front, t0 at the back shows that the pages were joined
    // through to the oldest turn.
    EXPECT_EQ(tab->shown().back().uid, u"t0"_s);
}
