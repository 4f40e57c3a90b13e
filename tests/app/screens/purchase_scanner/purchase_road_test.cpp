// The road by which stock arrives, through the real widgets against the demo company: an open
// purchase order received through the wizard with a lot-tracked product, the stock and the
// lot up in "/inventory", the purchase cancelled, and both back where they were.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/inventory_provider.h"
#include "app/providers/product_provider.h"
#include "app/services/sync/sync_service.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/screens/inventory/inventory_screen.h"
#include "app/screens/inventory/stock_tab.h"
#include "app/screens/purchase_orders_screen.h"
#include "app/screens/purchase_scanner/purchase_row_editor.h"
#include "app/screens/purchase_scanner_wizard.h"
#include "app/screens/purchases_screen.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "tests/app/screens/inventory/catalog_screen_helpers.h"
#include "tests/support/demo_road.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_purchases.h"

using namespace Qt::StringLiterals;
using catalogscreens::overlayButton;
using catalogscreens::overlayOpen;

namespace {

const QString kMilk = u"prod-leche-entera-1l"_s;
const QString kWarehouse = u"alm-matriz"_s;

// Hidden buttons are passed over, since a caption may also exist on a part that isn't showing.
// Returns null when there is no match, which lets callers poll it.
QPushButton *buttonIn(QWidget *where, const QString &text)
{
    for (QPushButton *b : where->findChildren<QPushButton *>()) {
        if (b->text() == text && b->isVisible())
            return b;
    }
    return nullptr;
}

// A tap on a row, once the list has painted it (as a user sees it before touching it).
void tapRow(DataListView *list, const int row)
{
    // A failed ASSERT leaves only this function; the calling test goes on after it.
    ASSERT_TRUE(waitUntil([&] {
        const auto [first, last] = list->canvas()->paintedRows();
        return first <= row && row <= last;
    }));
    // The click goes to the viewport because that is the widget of a scroll area that receives the
    // mouse.
    QTest::mouseClick(list->canvas()->viewport(), Qt::LeftButton, {},
                      list->canvas()->rowRect(row).center() + QPoint(40, 0));
}

// What "/inventory" shows of the milk: its stock in the warehouse and the lot.
struct MilkOnScreen
{
    // -1 means that the milk was not found, which keeps it apart from a real stock of zero.
    double stock = -1;
    double lot = -1;
};

// Navigates, waits for the screen and reads it once. If the screen doesn't come, both values stay
// at -1, so a caller that polls simply tries again.
MilkOnScreen milkOnScreen(MyApp &root, const QString &lotCode)
{
    AppNav::go(root.pageStack()->currentPage(), u"/inventory"_s);
    MilkOnScreen seen;
    InventoryScreen *screen = nullptr;
    if (!waitUntil([&] { return (screen = shownScreen<InventoryScreen>(root)); }))
        return seen;
    // The tab's view is computed anew before reading it, so that the rows and lots reflect the
    // current state.
    screen->stockTab()->rebuild();
    const ProductProvider &products = root.state()->products();
    for (const StockRow &row : screen->stockTab()->view().rows) {
        // The row's index is a position in the provider's product list, not in the rows shown. The
        // milk must have a row for its stock to be read, but the figure itself comes from the
        // product.
        const Product &p = products.products().at(std::size_t(row.index));
        if (p.uid == kMilk)
            seen.stock = p.getStockForWarehouse(kWarehouse);
    }
    for (const LotExpiryRow &lot : screen->stockTab()->view().lots) {
        if (lot.lotLabel.contains(lotCode))
            seen.lot = lot.quantity;
    }
    // A lot that isn't listed counts as zero, so the last check of the test holds whether the
    // cancelled lot disappears or stays with nothing left.
    if (seen.lot < 0)
        seen.lot = 0;
    return seen;
}

} // namespace

// The milk is followed by its difference and not by fixed figures: the stock at the start, the
// same plus 24 once received, and the start again after cancelling. Each stage needs the one
// before it, which is why nearly every wait is an ASSERT.
TEST(PurchaseRoad, AnOrderIsReceivedWithALotAndTheStockGoesUpThenBack)
{
    DemoRoad road;
    ASSERT_TRUE(road.startLoggedIn());
    MyApp &root = *road.root;
    // The first synchronisation brings the shop: its catalogue and its settings.
    ASSERT_TRUE(road.waitForTheCompany(
        [](AppState &state) {
            // The three purchases of the start matter later: receiving the order makes four, and
            // the new one is then looked for in row 3.
            return state.products().productByUid(kMilk) && state.enterprise().comprasConOrden() &&
                   !state.enterprise().warehouses().empty() &&
                   state.inventory().purchases().size() == 3;
        },
        std::chrono::seconds(30)));
    AppState &state = *root.state();
    const double stockBefore =
        state.products().productByUid(kMilk)->getStockForWarehouse(kWarehouse);

    // "/purchases" → "Órdenes de compra" → the order sent to Lácteos del Valle.
    AppNav::go(root.pageStack()->currentPage(), u"/purchases"_s);
    PurchasesScreen *purchases = nullptr;
    // The assignment inside the condition is intended: the pointer found is kept for the test and
    // also ends the wait once it isn't null.
    ASSERT_TRUE(waitUntil([&] { return (purchases = shownScreen<PurchasesScreen>(root)); }));
    QPushButton *ordersButton = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (ordersButton = buttonIn(purchases, u"Órdenes de compra"_s)); }));
    ordersButton->click();
    PurchaseOrdersScreen *orders = nullptr;
    // The page has to be the right one, have finished loading and hold orders; reading earlier
    // would search an empty list.
    ASSERT_TRUE(waitUntil([&] {
        orders = qobject_cast<PurchaseOrdersScreen *>(root.pageStack()->currentPage());
        return orders && !orders->loading() && !orders->ordenes().empty();
    }));
    int row = -1;
    // The position in ordenes() is used as the row to tap, which relies on the list showing the
    // orders in that same sequence.
    for (int i = 0; i < int(orders->ordenes().size()); ++i) {
        if (orders->ordenes()[std::size_t(i)]["folio"] == "OC-0003")
            row = i;
    }
    ASSERT_GE(row, 0);
    tapRow(orders->list(), row);
    QPushButton *receive = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (receive = overlayButton(&root, u"Recibir mercancía"_s)); }));
    receive->click();

    // The wizard: the order's pending lines in base units, each with its lot and expiry.
    PurchaseScannerWizard *wizard = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        wizard = qobject_cast<PurchaseScannerWizard *>(root.pageStack()->currentPage());
        return wizard && wizard->items().size() == 2;
    }));
    // Two boxes of 12 pieces become 24 base units, and the cost is likewise that of one piece.
    EXPECT_EQ(wizard->items()[0]->quantity, 24);
    EXPECT_EQ(wizard->items()[0]->unitCost, 22);
    const QDate expiry = QDate::currentDate().addDays(10);
    for (int i = 0; i < 2; ++i) {
        // The item is made the current one before its editor is asked for.
        wizard->_goToItem(i);
        PurchaseRowEditor *editor = wizard->editorOf(wizard->items()[std::size_t(i)].get());
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->trackingRow()->isVisible());
        // Typing key by key goes through the same signals as a user, while setText() would not
        // emit textEdited. The first item is the milk, so "LOTE-OC3" is the code looked for in the
        // inventory later.
        QTest::keyClicks(editor->lotEdit(), i == 0 ? u"LOTE-OC3"_s : u"YOG-OC3"_s);
        editor->expiryButton()->click();
        QCalendarWidget *calendar = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (calendar = root.findChild<QCalendarWidget *>()); }));
        calendar->setSelectedDate(expiry);
        overlayButton(&root, u"Aceptar"_s)->click();
        // The date reaches the item only after "Aceptar", so the loop waits for it before moving
        // to the next line.
        ASSERT_TRUE(waitUntil([&] { return wizard->items()[std::size_t(i)]->expiry == expiry; }));
    }
    // The same button serves twice: this press leads to the summary, and the one after the checks
    // saves the purchase.
    wizard->primaryButton()->click();
    ASSERT_EQ(wizard->step(), PurchaseScannerWizard::stepSummary);
    EXPECT_EQ(wizard->supplierUid(), u"prov-lacteos"_s);
    EXPECT_EQ(wizard->warehouseUid(), kWarehouse);
    wizard->primaryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return state.inventory().purchases().size() == 4; }));
    // A copy, so it stays valid when the provider's list changes. The newest purchase is the last
    // one.
    const Purchase received = state.inventory().purchases().back();
    EXPECT_EQ(received.ordenCompraUid, u"oc-demo-0003"_s);

    // Back on the orders, which still say "Enviada" until the purchase reaches the server: once
    // a synchronisation has taken it, the list reads "Recibida" without being asked again, and
    // the order's detail counts the milk in its boxes and in pieces.
    ASSERT_TRUE(waitUntil([&] {
        return qobject_cast<PurchaseOrdersScreen *>(root.pageStack()->currentPage()) == orders;
    }));
    // Reads the state as the list shows it: column 0 begins with the folio and column 2 holds the
    // state. An order that isn't listed gives an empty text, which the wait treats as not ready.
    const auto stateOf = [&](const char *folio) {
        for (int i = 0; i < orders->list()->model().rowCount(); ++i) {
            if (orders->list()->model().cell(i, 0).startsWith(QLatin1String(folio)))
                return orders->list()->model().cell(i, 2);
        }
        return QString();
    };
    runTask(state.sync().sincronizarTodo(), std::chrono::seconds(60));
    ASSERT_TRUE(waitUntil([&] { return stateOf("OC-0003") == u"Recibida"_s; }))
        << stateOf("OC-0003").toStdString();
    for (const Json &o : orders->ordenes()) {
        if (o["folio"] == "OC-0003")
            orders->_detalle(o, true);
    }
    QStringList lines;
    ASSERT_TRUE(waitUntil([&] {
        // Emptied at each poll, or the lines of earlier tries would pile up.
        lines.clear();
        for (AppOverlay *overlay : AppOverlay::openIn(&root)) {
            for (QWidget *row : overlay->findChildren<QWidget *>(u"OrderLineRow"_s)) {
                const QList<KitLabel *> texts = row->findChildren<KitLabel *>();
                // Joins the row's first two labels, the product and its quantities, into one text
                // that can be compared whole.
                lines << texts.value(0)->text() + u": "_s + texts.value(1)->text();
            }
        }
        return !lines.isEmpty();
    }));
    EXPECT_TRUE(lines.contains(u"Leche entera 1 L: 2 / 2 Caja con 12 (24 / 24 pz)"_s))
        << lines.join(u" | "_s).toStdString();
    // The detail is closed, and its closing awaited, before navigating away.
    AppOverlay::openIn(&root).last()->finish();
    ASSERT_TRUE(waitUntil([&] { return !overlayOpen(&root); }));

    // The stock and the lot up in "/inventory".
    MilkOnScreen seen;
    // The whole reading is repeated at each try, navigation included. The last one stays in seen,
    // so the lot checked below belongs to the same pass as the stock.
    ASSERT_TRUE(waitUntil([&] {
        seen = milkOnScreen(root, u"LOTE-OC3"_s);
        return seen.stock == stockBefore + 24;
    })) << seen.stock;
    EXPECT_EQ(seen.lot, 24);

    // Cancelled from the purchases list: both fall back.
    AppNav::go(root.pageStack()->currentPage(), u"/purchases"_s);
    // Looked up again, since the test has been to other pages and the earlier pointer may no
    // longer be the screen shown.
    ASSERT_TRUE(waitUntil([&] { return (purchases = shownScreen<PurchasesScreen>(root)); }));
    ASSERT_TRUE(waitUntil([&] { return purchases->list()->model().rowCount() == 4; }));
    // Row 3 is the fourth purchase, the one just received; the check on back() below confirms that
    // this was the one cancelled.
    tapRow(purchases->list(), 3);
    QPushButton *cancel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (cancel = overlayButton(&root, u"Cancelar compra"_s)); }));
    cancel->click();
    ReasonPicker *picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = root.findChild<ReasonPicker *>()); }));
    // The fourth reason, whose text must be stored with the purchase.
    picker->choices()->buttons().at(3)->click();
    // This button has the same caption as the one that opened the question; here it confirms it.
    overlayButton(&root, u"Cancelar compra"_s)->click();
    ASSERT_TRUE(waitUntil([&] {
        return state.inventory().purchases().back().status == TransactionStatus::cancelled;
    }));
    EXPECT_EQ(state.inventory().purchases().back().motivoCancelacion, u"Mercancía dañada"_s);
    ASSERT_TRUE(waitUntil([&] {
        seen = milkOnScreen(root, u"LOTE-OC3"_s);
        return seen.stock == stockBefore;
    })) << seen.stock;
    EXPECT_EQ(seen.lot, 0);
}
