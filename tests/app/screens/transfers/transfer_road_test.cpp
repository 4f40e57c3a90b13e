// The road of goods between two warehouses, through the real widgets against the demo company:
// a transfer sent from the main warehouse of "Matriz" to its back store, received with one line
// short, and the stock of both warehouses in "/inventory".

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/models/product.h"
#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/inventory_provider.h"
#include "app/providers/product_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/screens/inventory/inventory_screen.h"
#include "app/screens/inventory/stock_tab.h"
#include "app/screens/purchase_scanner/product_mapper_list.h"
#include "app/screens/transfers/transfer_form_page.h"
#include "app/screens/transfers/transfer_receive_page.h"
#include "app/screens/transfers/transfers_screen.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/form_page.h"
#include "tests/app/screens/inventory/catalog_screen_helpers.h"
#include "tests/support/demo_road.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_transfers.h"

using namespace Qt::StringLiterals;
using catalogscreens::overlayButton;
using catalogscreens::overlayOpen;

namespace {

const QString kCola = u"prod-refresco-cola-600"_s;
const QString kWater = u"prod-agua-1l"_s;
const QString kMain = u"alm-matriz"_s;

// Picks the product in the chooser sheet that the line's button opened.
bool choose(MyApp &root, const QString &productUid)
{
    // The chooser is found by its type anywhere under the root, so the helper works only while a
    // single one is open.
    ProductMapperList *list = nullptr;
    if (!waitUntil([&] { return (list = root.findChild<ProductMapperList *>()) != nullptr; }))
        return false;
    // Each search text must narrow the list to exactly one line, as choose(0) takes the first. Any
    // product other than kCola is searched for as water, so a third product needs its own text
    // here.
    QTest::keyClicks(list->searchEdit(), productUid == kCola ? u"cola 600"_s : u"purificada"_s);
    if (!waitUntil([&] { return list->lines().size() == 1; }))
        return false;
    list->choose(0);
    // Waits for the chooser to be gone, so that a following call cannot pick up the old list.
    return waitUntil([&] { return root.findChild<ProductMapperList *>() == nullptr; });
}

// What "/inventory" shows of a product in one warehouse (0 when not listed under it).
double onScreen(MyApp &root, const QString &product, const QString &warehouse)
{
    // This leaves whatever page was open, so callers must navigate back to "/transfers"
    // afterwards. A page that never appears gives -1, which no expected stock equals.
    AppNav::go(root.pageStack()->currentPage(), u"/inventory"_s);
    InventoryScreen *screen = nullptr;
    if (!waitUntil([&] { return (screen = shownScreen<InventoryScreen>(root)); }))
        return -1;
    StockFilters filters;
    filters.warehouse = warehouse;
    screen->stockTab()->setFilters(filters);
    screen->stockTab()->rebuild();
    const ProductProvider &products = root.state()->products();
    // A row holds an index into the provider's product list, not the product itself. The row
    // proves that the product is listed under the warehouse; the figure comes from the product.
    for (const StockRow &row : screen->stockTab()->view().rows) {
        const Product &p = products.products().at(std::size_t(row.index));
        // Listed under that warehouse, with its stock there.
        if (p.uid == product)
            return p.getStockForWarehouse(warehouse);
    }
    return 0;
}

} // namespace

TEST(TransferRoad, GoodsAreSentToTheBackStoreAndReceivedOneLineShort)
{
    DemoRoad road;
    ASSERT_TRUE(road.startLoggedIn());
    MyApp &root = *road.root;
    // The form needs a product to send, two-step transfers so that goods travel before they are
    // received, and a second warehouse as destination. These come with the company's data, hence
    // the long limit.
    ASSERT_TRUE(road.waitForTheCompany(
        [](AppState &state) {
            return state.products().productByUid(kCola) &&
                   state.enterprise().transferenciasDosPasos() &&
                   state.enterprise().warehouses().size() >= 2;
        },
        std::chrono::minutes(1)));
    AppState &state = *root.state();
    const double colaBefore = onScreen(root, kCola, kMain);
    const double waterBefore = onScreen(root, kWater, kMain);
    // More than the 10 and 5 sent below, so stock remains in the main warehouse and the products
    // stay listed there.
    ASSERT_GT(colaBefore, 10);
    ASSERT_GT(waterBefore, 5);

    // "/transfers" → "Nueva transferencia": from the main warehouse to the back store.
    AppNav::go(root.pageStack()->currentPage(), u"/transfers"_s);
    TransfersScreen *screen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (screen = shownScreen<TransfersScreen>(root)); }));
    screen->_openTransferForm();
    TransferFormPage *form = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (form = qobject_cast<TransferFormPage *>(root.pageStack()->currentPage()));
    }));
    // The form already proposes the main warehouse as origin, so only the destination is chosen.
    ASSERT_EQ(form->fromWarehouseId(), kMain);
    QComboBox *to = form->toSelect()->comboBox();
    const int back = to->findText(u"Bodega trasera"_s);
    // Rules out both -1, the result for a text not found, and the first entry.
    ASSERT_GT(back, 0);
    to->setCurrentIndex(back);
    emit to->activated(back);
    ASSERT_TRUE(waitUntil([&] { return form->toWarehouseId() == DemoTransfers::kSecondWarehouse; }));

    form->findChild<QPushButton *>(u"TransferLineProduct"_s)->click();
    ASSERT_TRUE(choose(root, kCola));
    // Selecting the old text makes the typed figure replace it; with a "1" already there, typing
    // could otherwise give "110".
    form->quantityEdit()->selectAll();
    QTest::keyClicks(form->quantityEdit(), u"10"_s);
    form->addButton()->click();
    form->findChild<QPushButton *>(u"TransferLineProduct"_s)->click();
    ASSERT_TRUE(choose(root, kWater));
    form->quantityEdit()->selectAll();
    QTest::keyClicks(form->quantityEdit(), u"5"_s);
    // The water line is saved without pressing the add button again: the line being edited counts
    // too, which the two items checked below confirm.
    form->page()->saveButton()->click();
    QPushButton *send = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (send = overlayButton(&root, u"Enviar"_s)); }));
    send->click();
    ASSERT_TRUE(waitUntil([&] { return state.inventory().transfers().size() == 1; }));
    // A copy, so later changes to the provider's list do not affect it.
    const Transfer sent = state.inventory().transfers()[0];
    EXPECT_EQ(sent.effectiveState(), u"en_transito"_s);
    ASSERT_EQ(sent.items.size(), 2u);

    // In transit: gone from the main warehouse, not yet in the back store.
    runTask(state.products().loadProducts());
    EXPECT_EQ(onScreen(root, kCola, kMain), colaBefore - 10);
    EXPECT_EQ(onScreen(root, kCola, DemoTransfers::kSecondWarehouse), 0);

    // Received with the water one short.
    AppNav::go(root.pageStack()->currentPage(), u"/transfers"_s);
    // The inventory checks left this page, so the earlier pointer is not reused.
    ASSERT_TRUE(waitUntil([&] { return (screen = shownScreen<TransfersScreen>(root)); }));
    ASSERT_TRUE(waitUntil([&] { return screen->list()->model().rowCount() == 1; }));
    // The click below needs the place of row 0 on the canvas, so it waits until that row lies
    // within the painted range.
    ASSERT_TRUE(waitUntil([&] {
        const auto [first, last] = screen->list()->canvas()->paintedRows();
        return first <= 0 && 0 <= last;
    }));
    QTest::mouseClick(screen->list()->canvas()->viewport(), Qt::LeftButton, {},
                      screen->list()->canvas()->rowRect(0).center() + QPoint(40, 0));
    QPushButton *receive = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (receive = overlayButton(&root, u"Recibir"_s)); }));
    receive->click();
    TransferReceivePage *page = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (page = qobject_cast<TransferReceivePage *>(root.pageStack()->currentPage()));
    }));
    // Cards follow the order in which the lines were added: the cola is 0 and the water is 1. The
    // cola's card is left untouched and counts as fully received.
    QLineEdit *water = page->cards()[1].received;
    water->selectAll();
    QTest::keyClicks(water, u"4"_s);
    AppSelect *why = page->cards()[1].incidence;
    const int missing = why->comboBox()->findText(u"Faltante"_s);
    why->comboBox()->setCurrentIndex(missing);
    emit why->comboBox()->activated(missing);
    // 4 of 5 received and marked "Faltante" previews as partly received, before anything is saved.
    EXPECT_EQ(page->previewState(), u"recibido_parcial"_s);
    page->page()->saveButton()->click();
    QPushButton *confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = overlayButton(&root, u"Registrar"_s)); }));
    confirm->click();
    ASSERT_TRUE(waitUntil([&] {
        return state.inventory().transfers()[0].effectiveState() == u"recibido_parcial"_s;
    }));

    runTask(state.products().loadProducts());
    // The receipt adds to the back store only: the main warehouse keeps the figures it had after
    // sending. Of the water, 5 left and 4 arrived, so the missing one is in neither warehouse.
    EXPECT_EQ(onScreen(root, kCola, kMain), colaBefore - 10);
    EXPECT_EQ(onScreen(root, kCola, DemoTransfers::kSecondWarehouse), 10);
    EXPECT_EQ(onScreen(root, kWater, kMain), waterBefore - 5);
    EXPECT_EQ(onScreen(root, kWater, DemoTransfers::kSecondWarehouse), 4);
}
