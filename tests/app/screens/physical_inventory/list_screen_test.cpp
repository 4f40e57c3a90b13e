/*
 * Runs the physical inventory list against a fake vendor server and checks both what the screen
 * shows and what it sends. The fixture's routes read `listed` and `createAnswer` when a request
 * comes in, so a test sets them before the load or press that needs them, and finds the posted
 * bodies in `created`. Tests of the new sheet hold its task while they work the fields through
 * helpers that search the last open overlay. They await the task at the end, once a press has let
 * the sheet finish.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "app/models/branch_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/screens/physical_inventory/physical_inventory_screen.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/products/catalog_chip.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "physinv_test_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace catalogscreens;
using namespace physinvtest;

namespace {

class ListScreenTest : public CountScreenTest
{
protected:
    void SetUp() override
    {
        CountScreenTest::SetUp();
        // The handler holds `this`, not a copy of the rows, so changing `listed` and loading again
        // gives the new rows.
        server.route("GET", kList, [this](const FakeRequest &) {
            return FakeResponse::json(200, {{"resultados", listed}});
        });
        // The body is kept whatever the answer is, so an attempt refused with 409 or 503 is in
        // `created` too.
        server.route("POST", kList, [this](const FakeRequest &request) {
            created.push_back(request.json());
            return createAnswer;
        });
        // Creating a count leads to its detail screen, which asks for this path.
        server.route("GET", kDetail, [](const FakeRequest &) {
            return FakeResponse::json(200, countMap(u"contando"_s));
        });
        server.route("GET", kCapturas, [](const FakeRequest &) {
            return FakeResponse::json(200, {{"resultados", Json::array()}});
        });
    }

    // The wait covers the first load, so callers can read the rows at once. An ASSERT needs a void
    // function, so a failure is only recorded here and the result may be null: callers check it
    // with ASSERT_NE before they go on.
    PhysicalInventoryScreen *openList(const UserRole role = UserRole::admin,
                                      const QStringList &permissions = {})
    {
        start(role, permissions);
        auto *screen = screenOf<PhysicalInventoryScreen>(open(u"/physical-inventory"_s));
        EXPECT_TRUE(screen && waitUntil([&] { return screen->inventarios().has_value(); }));
        return screen;
    }

    // The open sheet's select labelled `label`, set to the entry `option`.
    void choose(const QString &label, const QString &option)
    {
        // last() needs a non-empty list, so callers wait for overlayOpen() before they use this or
        // the helpers below.
        for (AppSelect *select :
             AppOverlay::openIn(root.get()).last()->findChildren<AppSelect *>()) {
            if (select->field()->labelText() != label)
                continue;
            const int index = select->comboBox()->findText(option);
            ASSERT_GE(index, 0) << option.toStdString();
            select->comboBox()->setCurrentIndex(index);
            // Qt sends activated() only when a user picks an entry, not for setCurrentIndex(), so
            // the user's pick is completed by hand.
            emit select->comboBox()->activated(index);
            return;
        }
        // FAIL and the ASSERT above leave only this helper: the failure is recorded and the
        // calling test goes on.
        FAIL() << "no select " << label.toStdString();
    }
    void toggleChip(const QString &name)
    {
        for (CatalogChip *chip :
             AppOverlay::openIn(root.get()).last()->findChildren<CatalogChip *>()) {
            // Each call flips the chip, so an even number of calls leaves the choice as it was. A
            // name without a chip is passed over in silence.
            if (chip->text() == name)
                chip->click();
        }
    }
    QString fieldError(const QString &label)
    {
        for (AppField *field : AppOverlay::openIn(root.get()).last()->findChildren<AppField *>()) {
            if (field->labelText() == label)
                return field->error();
        }
        // Not empty on purpose of the checks: a test that expects no error fails when the field
        // itself is gone.
        return u"(sin campo)"_s;
    }
    QStringList warehouseLabels()
    {
        for (AppSelect *select :
             AppOverlay::openIn(root.get()).last()->findChildren<AppSelect *>()) {
            if (select->field()->labelText() != u"Almacén"_s)
                continue;
            QStringList out;
            for (int i = 0; i < select->comboBox()->count(); ++i)
                out.append(select->comboBox()->itemText(i));
            return out;
        }
        // Without the select the list is empty, which no caller can take for the expected labels.
        return {};
    }
    void press(const QString &text)
    {
        QPushButton *button = overlayButton(root.get(), text);
        ASSERT_NE(button, nullptr) << text.toStdString();
        button->click();
    }
    // Fills the local store and is called before openList(). Branch "b1" is stored but "b-gone" is
    // not, so the sheet can name the branch of "w1" and not that of "w2".
    void shop()
    {
        putWarehouse(u"w1"_s, u"Bodega"_s, u"b1"_s);
        putWarehouse(u"w2"_s, u"Trastienda"_s, u"b-gone"_s);
        Branch centro;
        centro.uid = u"b1"_s;
        centro.name = u"Centro"_s;
        branchs(*fixture.localStore->store()).put(centro);
        putCategory(u"A"_s, u"Abarrotes"_s);
        putCategory(u"B"_s, u"Bebidas"_s);
        putCategory(u"C"_s, u"Cremería"_s);
    }

    Json listed = Json::array();
    std::vector<Json> created;
    // The uid is the one in kDetail, so the detail request that follows a creation finds its
    // route.
    FakeResponse createAnswer = FakeResponse::json(201, {{"uid", "inv-1"}});
};

TEST_F(ListScreenTest, RowsAsTheServerSentThem)
{
    // A null in the extras makes countMap() drop the key, so the second row has no branch and no
    // summary at all, while its name is present but empty.
    listed = Json::array(
        {countMap(u"contando"_s, {{"nombre", "CAFE"}}),
         countMap(u"aplicado"_s, {{"uid", "inv-2"},
                                  {"folio", 6},
                                  {"nombre", ""},
                                  {"alcance", "categorias"},
                                  {"almacen_nombre", "Trastienda"},
                                  {"sucursal_nombre", nullptr},
                                  {"resumen", nullptr}}),
         countMap(u"cancelado"_s, {{"uid", "inv-3"}, {"folio", 5}, {"nombre", "Café 5"}})});
    PhysicalInventoryScreen *screen = openList();
    ASSERT_NE(screen, nullptr);
    const DataListModel &model = screen->list()->model();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.cell(0, 0), u"#7 · CAFE"_s);
    // countMap() says 15:00 UTC; the row shows local time, six hours behind, hence 09:00.
    EXPECT_EQ(model.look(0, 0).subtitle, u"Todo el almacén · 10 jun 2025, 09:00"_s);
    EXPECT_EQ(model.cell(0, 1), u"Bodega"_s);
    EXPECT_EQ(model.look(0, 1).subtitle, u"Centro"_s);
    EXPECT_EQ(model.cell(0, 2), u"Contando"_s);
    EXPECT_EQ(model.look(0, 2).badge, AppBadgeVariant::warning);
    // From the default summary: 2 counted of 10 in scope, then a shortage worth 45.5, then a
    // surplus of 0, which is shown muted.
    EXPECT_EQ(model.cell(0, 3), u"2 / 10"_s);
    EXPECT_EQ(model.cell(0, 4), u"$45.50"_s);
    EXPECT_EQ(model.look(0, 4).tone, DataCellTone::destructive);
    EXPECT_EQ(model.look(0, 5).tone, DataCellTone::muted);
    // Without a name or a summary.
    EXPECT_EQ(model.cell(1, 0), u"#6 · Sin nombre"_s);
    EXPECT_TRUE(model.look(1, 0).subtitle.startsWith(u"Por categorías · "_s));
    EXPECT_EQ(model.cell(1, 2), u"Aplicado"_s);
    EXPECT_EQ(model.look(1, 2).badge, AppBadgeVariant::success);
    // A missing summary gives dashes, so it can't be mistaken for a count whose figures are zero.
    for (const int column : {3, 4, 5}) {
        EXPECT_EQ(model.cell(1, column), u"\u2014"_s);
    }
    EXPECT_EQ(model.cell(2, 2), u"Cancelado"_s);

    // The search matches names and warehouses, accents and case aside, never the folio.
    const struct
    {
        const char *text;
        int rows;
    } searches[] = {{"café", 2}, {"trastienda", 1}, {"#6", 0}, {"7", 0}, {"", 3}};
    // "café" finds "CAFE" and "Café 5", and "trastienda" finds the nameless row by its warehouse.
    // "#6" and "7" are in folios only, so they find nothing. The empty text brings all three rows
    // back.
    for (const auto &s : searches) {
        screen->setSearchText(QString::fromUtf8(s.text));
        EXPECT_EQ(int(screen->visible().size()), s.rows) << s.text;
    }
    screen->setSearchText(u"zzz"_s);
    EXPECT_EQ(screen->list()->emptyState()->message(),
              u"Ningún inventario coincide con \"zzz\"."_s);
}

TEST_F(ListScreenTest, TheNewSheetChecksAndSendsWhatWasChosen)
{
    shop();
    PhysicalInventoryScreen *screen = openList();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->scaffold()->inputs().primaryAction);

    // The task stays pending while the sheet is open. It has to be kept and finished with
    // runTask() further down, after the press that closes the sheet.
    QCoro::Task<void> sheet = screen->_nuevo();
    ASSERT_TRUE(waitUntil([&] { return overlayOpen(root.get()); }));
    // A warehouse whose branch is not known is named alone.
    EXPECT_EQ(warehouseLabels(), (QStringList{u"Bodega (Centro)"_s, u"Trastienda"_s}));
    choose(u"Alcance"_s, u"Solo algunas categorías"_s);
    press(u"Abrir inventario"_s);
    // Gives a wrongly sent request time to arrive; without it the check that `created` is empty
    // could pass too early.
    settleEvents();
    EXPECT_EQ(fieldError(u"Categorías"_s), u"Elige al menos una categoría."_s);
    EXPECT_TRUE(created.empty());

    // Chosen B, C, A, then A off and on again: sent in that order, B, C, A.
    for (const QString &name :
         {u"Bebidas"_s, u"Cremería"_s, u"Abarrotes"_s, u"Abarrotes"_s, u"Abarrotes"_s})
        toggleChip(name);
    EXPECT_TRUE(fieldError(u"Categorías"_s).isEmpty());
    // The pointer is used again after the refused attempt, which works because the 409 leaves this
    // same sheet open.
    auto *name = AppOverlay::openIn(root.get()).last()->findChild<QLineEdit *>();
    // A name of spaces counts as no name: the expected body below has no "nombre" key.
    name->setText(u"   "_s);
    // A conflict stays in the sheet, under the warehouse.
    createAnswer = FakeResponse::json(
        409, {{"detail", "Ya hay un inventario físico abierto en este almacén (#3)."}});
    press(u"Abrir inventario"_s);
    // No warehouse has been chosen by now, so the "w1" in the body is the one the sheet starts
    // with.
    ASSERT_TRUE(waitUntil([&] { return created.size() == 1; }));
    EXPECT_EQ(created.back(), (Json{{"almacen_uid", "w1"},
                                    {"alcance", "categorias"},
                                    {"categoria_uids", {"B", "C", "A"}}}));
    // The request reaches the server before its answer reaches the sheet, so the error needs a
    // wait of its own.
    ASSERT_TRUE(waitUntil([&] { return !fieldError(u"Almacén"_s).isEmpty(); }));
    EXPECT_EQ(fieldError(u"Almacén"_s),
              u"Ya hay un inventario físico abierto en este almacén (#3)."_s);
    EXPECT_TRUE(overlayOpen(root.get()));
    // Choosing a warehouse clears it; back to the whole warehouse sends no categories.
    choose(u"Almacén"_s, u"Trastienda"_s);
    EXPECT_TRUE(fieldError(u"Almacén"_s).isEmpty());
    choose(u"Alcance"_s, u"Todo el almacén"_s);
    // The spaces around the name are trimmed before sending.
    name->setText(u"  Cierre de mes "_s);
    // Made before the press so that it is in place when the snack comes.
    SnackLog snacks(screen);
    createAnswer = FakeResponse::json(201, {{"uid", "inv-1"}});
    press(u"Abrir inventario"_s);
    // Returns once the sheet's task has ended, so the last body is that of the second attempt.
    runTask(std::move(sheet));
    EXPECT_EQ(created.back(),
              (Json{{"almacen_uid", "w2"}, {"alcance", "todo"}, {"nombre", "Cierre de mes"}}));
    EXPECT_TRUE(snacks.waitFor(u"Inventario físico abierto."_s));
    // The new count opens over the list.
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", kDetail) >= 1; }));
}

TEST_F(ListScreenTest, WithoutWarehousesBothErrorsShowAtOnce)
{
    // One category and no warehouse: the scope can be changed, but the warehouse select has
    // nothing to offer.
    putCategory(u"A"_s, u"Abarrotes"_s);
    PhysicalInventoryScreen *screen = openList();
    ASSERT_NE(screen, nullptr);
    QCoro::Task<void> sheet = screen->_nuevo();
    ASSERT_TRUE(waitUntil([&] { return overlayOpen(root.get()); }));
    // This makes the categories required and also counts as a change, which the question on
    // leaving depends on.
    choose(u"Alcance"_s, u"Solo algunas categorías"_s);
    press(u"Abrir inventario"_s);
    settleEvents();
    EXPECT_EQ(fieldError(u"Almacén"_s), u"Elige un almacén."_s);
    EXPECT_EQ(fieldError(u"Categorías"_s), u"Elige al menos una categoría."_s);
    EXPECT_TRUE(created.empty());
    // The scope was changed: leaving asks first.
    press(u"Cancelar"_s);
    // "Cancelar" alone does not end the task here; the sheet closes only after "Descartar" in the
    // question.
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Descartar"_s); }));
    press(u"Descartar"_s);
    runTask(std::move(sheet));
    EXPECT_TRUE(created.empty());
}

TEST_F(ListScreenTest, OtherCreationFailuresAreSnacks)
{
    shop();
    PhysicalInventoryScreen *screen = openList();
    ASSERT_NE(screen, nullptr);
    SnackLog snacks(screen);
    QCoro::Task<void> sheet = screen->_nuevo();
    ASSERT_TRUE(waitUntil([&] { return overlayOpen(root.get()); }));
    createAnswer = FakeResponse::json(503, {{"detail", "x"}});
    // Pressed with nothing chosen: the starting warehouse and scope are enough to send. Unlike the
    // 409, a 503 belongs to no field, so it is told in a snack and the sheet stays open for
    // another try.
    press(u"Abrir inventario"_s);
    EXPECT_TRUE(snacks.waitFor(u"No se pudo abrir el inventario físico. Revisa la conexión."_s));
    EXPECT_TRUE(overlayOpen(root.get()));
    // Nothing was changed in the sheet, so it closes without the question about discarding.
    press(u"Cancelar"_s);
    runTask(std::move(sheet));
}

TEST_F(ListScreenTest, CountersOpenEveryCountButManageNone)
{
    listed = Json::array({countMap(u"contando"_s)});
    // The counting permission is enough to load the list, which openList() checks, but not to
    // manage it: puede() is false and there is no primary action.
    PhysicalInventoryScreen *screen =
        openList(UserRole::cashier, {u"usuarios.inventario_contar"_s});
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->puede());
    EXPECT_FALSE(screen->scaffold()->inputs().primaryAction);
    // The row menu's "Cancelar inventario" does nothing for them.
    screen->runRowAction(listed[0], u"cancel"_s);
    // Nothing should happen, so there is nothing to wait for; the 50 ms give a wrongly opened
    // dialog time to appear.
    runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_FALSE(overlayOpen(root.get()));
    // The empty list needs a second load, since the first one had a row. The text is shown, but
    // without a button to create a count.
    listed = Json::array();
    runTask(screen->_cargar());
    EXPECT_EQ(screen->list()->emptyState()->title(), u"Aún no hay inventarios físicos"_s);
    EXPECT_EQ(screen->list()->emptyState()->actionButton(), nullptr);
}

TEST_F(ListScreenTest, AFailedLoadKeepsTheRowsAndOffersToTryAgain)
{
    listed = Json::array({countMap(u"contando"_s)});
    PhysicalInventoryScreen *screen = openList();
    ASSERT_NE(screen, nullptr);
    // The queued answer is used once, ahead of the route. The retry below therefore gets the
    // route's 200 again.
    server.enqueue("GET", kList, FakeResponse::json(500, {{"detail", "x"}}));
    runTask(screen->_cargar());
    EXPECT_TRUE(screen->error().has_value());
    EXPECT_TRUE(screen->failureBox()->isVisible());
    // The row from the first load is still there beside the error.
    EXPECT_EQ(screen->list()->model().rowCount(), 1);
    screen->failureBox()->findChild<QPushButton *>()->click();
    // The click only starts the new load, so its result has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return !screen->error().has_value(); }));
    EXPECT_FALSE(screen->failureBox()->isVisible());
}

// A row's ⋮ at the right edge of a narrow window, and one just above the window's foot: the menu
// opens towards the window and stays whole inside it.
TEST_F(ListScreenTest, TheRowMenuStaysInsideTheWindow)
{
    listed = Json::array(
        {countMap(u"contando"_s), countMap(u"contando"_s, {{"uid", "inv-2"}, {"folio", 8}})});
    // openList() can't set a window size, so its steps are repeated here with a narrow window.
    start(UserRole::admin, {}, QSize(420, 640));
    // Away from the screen's left and top edges, the window is smaller than the space a menu could
    // use on the screen, so staying on the screen is not enough to pass.
    root->move(100, 20);
    auto *screen = screenOf<PhysicalInventoryScreen>(open(u"/physical-inventory"_s));
    ASSERT_NE(screen, nullptr);
    DataListCanvas *canvas = screen->list()->canvas();
    ASSERT_TRUE(waitUntil([&] { return screen->list()->model().rowCount() == 2; }));
    // The list's foot 30 px under the second row's ⋮ (the bottom bar under it): its menu has
    // little room below it.
    const QPoint second = canvas->viewport()->mapTo(root.get(), canvas->trailingRect(1).center());
    // The height of what lies between the foot of the list and the foot of the window. It is
    // measured before the resize and taken to stay the same after it.
    const int under =
        root->height() -
        canvas->viewport()->mapTo(root.get(), QPoint(0, canvas->viewport()->height())).y();
    // With the second button at y 300 and 60 px under the list, the window becomes 390 high and
    // the list ends at 330, 30 px below the button.
    root->resize(420, second.y() + 30 + under);
    // The new size reaches the list through its layout, so the click waits until the button is
    // within the visible part.
    ASSERT_TRUE(waitUntil(
        [&] { return canvas->viewport()->rect().contains(canvas->trailingRect(1).center()); }));
    for (const int row : {0, 1}) {
        const QPoint at = canvas->trailingRect(row).center();
        // QTest sends its events to the widget without moving the real cursor, so code that asks
        // for the cursor position needs it put there.
        QCursor::setPos(canvas->viewport()->mapToGlobal(at));
        QTest::mousePress(canvas->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(canvas->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QMenu *menu = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            // The menu is a popup window of its own, so it is looked up through the application
            // and not among the canvas's children.
            menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            return menu && menu->isVisible();
        }));
        // Both are top-level windows, so both geometries are in screen coordinates and can be
        // compared directly.
        EXPECT_TRUE(root->geometry().contains(menu->geometry()))
            << "row " << row << ": menu " << menu->geometry().x() << ',' << menu->geometry().y()
            << ' ' << menu->width() << 'x' << menu->height();
        menu->close();
        // Without this wait the next round could find the closing menu of the first row and
        // measure that one.
        ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    }
}

} // namespace
