// The road of a stock correction, through the real widgets against the demo company: two
// products adjusted in one form (one tracking lots), the movements in the kardex of
// "/inventory", then the adjustment cancelled and the stock back where it was.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/models/movement_type.h"
#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/inventory_provider.h"
#include "app/providers/product_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/screens/adjustments/adjustment_form_page.h"
#include "app/screens/adjustments/adjustment_item_card.h"
#include "app/screens/adjustments/adjustment_product_chooser.h"
#include "app/screens/adjustments/adjustments_screen.h"
#include "app/screens/inventory/inventory_screen.h"
#include "app/screens/inventory/inventory_tab_bar.h"
#include "app/screens/inventory/kardex_tab.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/products/lot_picker.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/form_page.h"
#include "adjustment_test_helpers.h"
#include "tests/app/screens/inventory/catalog_screen_helpers.h"
#include "tests/support/demo_road.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using adjustmenttest::pick;
using adjustmenttest::type;
using catalogscreens::overlayButton;

namespace {

// The product uids do double duty: stockOf looks them up in the catalogue, and the kardex lines
// are compared against them. Stock is read in kWarehouse alone, so the quantities of other
// warehouses never enter the sums.
const QString kMilk = u"prod-leche-entera-1l"_s;
const QString kRice = u"prod-arroz-1kg"_s;
const QString kWarehouse = u"alm-matriz"_s;

// A shown button by its text or, for icon buttons, its accessible name.
QAbstractButton *buttonIn(QWidget *where, const QString &text)
{
    // findChildren descends through the whole tree and also returns hidden widgets, such as those
    // on covered pages, hence the visibility check. The first match wins.
    for (QAbstractButton *b : where->findChildren<QAbstractButton *>()) {
        if ((b->text() == text || b->accessibleName() == text) && b->isVisible())
            return b;
    }
    // Null lets a caller poll with waitUntil until the button appears.
    return nullptr;
}

// The adjustment movements the kardex of "/inventory" shows, as "product: quantity".
QStringList kardexAdjustments(MyApp &root, const QString &uid)
{
    // A wait that times out returns this list still empty, which the caller takes as "not there
    // yet" and tries again.
    QStringList seen;
    AppNav::go(root.pageStack()->currentPage(), u"/inventory"_s);
    InventoryScreen *screen = nullptr;
    if (!waitUntil([&] { return (screen = shownScreen<InventoryScreen>(root)); }))
        return seen;
    KardexTab *kardex = screen->kardexTab();
    screen->tabBar()->setCurrent(1);
    // Rows are read only once the tab is shown and its loading has ended; earlier they could be
    // missing or incomplete.
    if (!waitUntil([&] { return kardex->isVisible() && !kardex->busy(); }))
        return seen;
    for (const StockMovement &m : kardex->rows()) {
        // The reference ties a movement to the one adjustment asked about, so movements the demo
        // company already had are left out.
        if (m.type == MovementType::adjustment && m.referenceId == uid)
            seen << m.productId + u": "_s + QString::number(m.quantity);
    }
    // Sorting makes the result independent of the order in which the kardex lists its rows.
    seen.sort();
    return seen;
}

// Looks the product up anew on each call, so a polling caller sees a reloaded catalogue. A product
// that is not loaded gives -1, which differs from an empty stock of 0.
double stockOf(MyApp &root, const QString &uid)
{
    const Product *p = root.state()->products().productByUid(uid);
    return p ? p->getStockForWarehouse(kWarehouse) : -1;
}

} // namespace

TEST(AdjustmentRoad, TwoProductsAreAdjustedSeenInTheKardexAndCancelled)
{
    DemoRoad road;
    ASSERT_TRUE(road.startLoggedIn());
    MyApp &root = *road.root;
    // The steps below need the milk in the catalogue and at least one warehouse, so nothing is
    // measured or opened before both have arrived.
    ASSERT_TRUE(road.waitForTheCompany(
        [](AppState &state) {
            return state.products().productByUid(kMilk) && !state.enterprise().warehouses().empty();
        },
        std::chrono::seconds(30)));
    AppState &state = *root.state();
    // The demo company brings its own stock and adjustments, so every later check is relative to
    // these starting values.
    const double milkBefore = stockOf(root, kMilk);
    const double riceBefore = stockOf(root, kRice);
    const std::size_t adjustmentsBefore = state.inventory().adjustments().size();

    // "/adjustments" → "Nuevo ajuste".
    AppNav::go(root.pageStack()->currentPage(), u"/adjustments"_s);
    AdjustmentsScreen *screen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (screen = shownScreen<AdjustmentsScreen>(root)); }));
    QAbstractButton *create = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (create = buttonIn(&root, u"Nuevo ajuste"_s)); }));
    create->click();
    AdjustmentFormPage *form = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (form = qobject_cast<AdjustmentFormPage *>(root.pageStack()->currentPage()));
    }));

    // Six litres of milk found with their lot, three kilos of rice gone.
    ASSERT_TRUE(pick(form->card()->productChooser(), u"leche"_s, u"Leche entera 1 L"_s));
    // The lot picker exists only once a lot-tracked product is chosen, and the card may be redrawn
    // by that choice, so both are checked on each try.
    ASSERT_TRUE(waitUntil([&] { return form->card() && form->card()->lotPicker(); }));
    type(form->card()->quantityEdit(), u"+6"_s);
    LotPicker *lots = form->card()->lotPicker();
    ASSERT_NE(lots->lotSelect(), nullptr);
    // Choosing a new lot is what brings up the field for its code; an entry, unlike a shrinkage,
    // may name a lot not yet held.
    adjustmenttest::choose(lots->lotSelect(), u"Lote nuevo"_s);
    type(lots->newLotEdit(), u"AJ-ROAD"_s);
    lots->expiryButton()->click();
    QCalendarWidget *calendar = nullptr;
    // The calendar opens in an overlay and not inside the card, so it is searched from the root.
    ASSERT_TRUE(waitUntil([&] { return (calendar = root.findChild<QCalendarWidget *>()); }));
    // Counted from today, the expiry lies ahead on whatever day the test runs.
    calendar->setSelectedDate(QDate::currentDate().addDays(20));
    overlayButton(&root, u"Aceptar"_s)->click();
    // The date must have reached the picker before another item is added, because that replaces
    // the card shown.
    ASSERT_TRUE(waitUntil([&] { return lots->choice().expiry.has_value(); }));
    form->addItemButton()->click();
    ASSERT_EQ(form->current(), 1);
    ASSERT_TRUE(pick(form->card()->productChooser(), u"arroz"_s, u"Arroz blanco 1 kg"_s));
    // From here card() is the second item's card. Its product has to be stored before the quantity
    // is typed, as the choice may redraw the card.
    ASSERT_TRUE(waitUntil([&] { return form->items()[1].productId == kRice; }));
    type(form->card()->quantityEdit(), u"-3"_s);
    type(form->reasonEdit(), u"Conteo del lunes"_s);
    form->formPage()->saveButton()->click();
    ASSERT_TRUE(
        waitUntil([&] { return state.inventory().adjustments().size() == adjustmentsBefore + 1; }));
    QString uid;
    // The new adjustment is found by the reason typed above, with no assumption about its place in
    // the list.
    for (const InventoryAdjustment &a : state.inventory().adjustments()) {
        if (a.reason == u"Conteo del lunes"_s)
            uid = a.uid;
    }
    ASSERT_FALSE(uid.isEmpty());
    // The form must have given way to the list before the test navigates on.
    ASSERT_TRUE(waitUntil([&] { return shownScreen<AdjustmentsScreen>(root) != nullptr; }));

    // The kardex shows both movements, and the stock followed.
    QStringList seen;
    // Each try opens the inventory again and rereads the kardex, until both movements are there.
    // On failure the message shows what the last try saw.
    ASSERT_TRUE(waitUntil([&] {
        seen = kardexAdjustments(root, uid);
        return seen.size() == 2;
    })) << seen.join(u", "_s).toStdString();
    // Rice comes first because "prod-arroz" sorts before "prod-leche". The number is printed
    // without a plus sign, so an entry of 6 reads "6" and the shrinkage "-3".
    EXPECT_EQ(seen, (QStringList{kRice + u": -3"_s, kMilk + u": 6"_s}));
    ASSERT_TRUE(waitUntil([&] {
        return stockOf(root, kMilk) == milkBefore + 6 && stockOf(root, kRice) == riceBefore - 3;
    }));

    // Cancelled from the list: the stock goes back.
    AppNav::go(root.pageStack()->currentPage(), u"/adjustments"_s);
    // The list is looked up again, since the page found at the start may have been replaced while
    // navigating.
    ASSERT_TRUE(waitUntil([&] { return (screen = shownScreen<AdjustmentsScreen>(root)); }));
    for (const InventoryAdjustment &a : state.inventory().adjustments()) {
        if (a.uid == uid)
            screen->_showAdjustmentDetail(a);
    }
    QPushButton *cancel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (cancel = overlayButton(&root, u"Cancelar ajuste"_s)); }));
    cancel->click();
    ReasonPicker *picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = root.findChild<ReasonPicker *>()); }));
    // Takes the second of the offered reasons, so the dialog has one before it is confirmed.
    picker->choices()->buttons().at(1)->click();
    QPushButton *confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = overlayButton(&root, u"Sí, cancelar"_s)); }));
    confirm->click();
    // Both products must return to their starting values: the 6 of milk leave again and the 3 of
    // rice come back.
    ASSERT_TRUE(waitUntil(
        [&] { return stockOf(root, kMilk) == milkBefore && stockOf(root, kRice) == riceBefore; }));
}
