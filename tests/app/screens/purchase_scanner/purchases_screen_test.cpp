// "/purchases" and the purchase orders screen through their widgets: the list, the detail
// sheet, single and bulk cancellation with a reason, and the orders with their actions.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include "app/models/purchase_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/inventory_provider.h"
#include "app/repositories/inventory_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/my_app.h"
#include "app/screens/purchase_orders_screen.h"
#include "app/screens/purchase_scanner_wizard.h"
#include "app/screens/purchases_screen.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_badge.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_model.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "purchase_test_helpers.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_purchases.h"

using namespace Qt::StringLiterals;
using namespace catalogscreens;

namespace {

// Builds one purchase line for the tests. The lot is optional and decides the expiry too: the milk
// line with "L-9" carries both, the rice lines carry neither.
PurchaseItem line(const QString &product, const QString &name, const double quantity,
                  const double cost, const std::optional<QString> &lot = std::nullopt)
{
    PurchaseItem item;
    item.productId = product;
    item.productName = name;
    item.quantity = quantity;
    item.unitCost = cost;
    item.lotCode = lot;
    if (lot)
        item.expirationDate = DateTime::local(2025, 8, 1);
    return item;
}

// Adds purchase data and two helpers to the shared screen fixture. Purchases go straight into the
// local store, so the running app knows nothing of them until its providers load: tests either
// seed before startShop or call loadAll on the inventory afterwards.
class PurchasesScreenTest : public purchasetest::PurchaseScreenTest
{
protected:
    // Saves an active purchase into warehouse "alm-2", with a fixed date that the detail test
    // later expects as "9 jun 2025, 17:30". The total is worked out from the lines, so a test
    // can't seed a purchase whose total disagrees with them.
    void putPurchase(const QString &uid, std::vector<PurchaseItem> items,
                     const QString &supplier = u"prov-1"_s)
    {
        Purchase p;
        p.uid = uid;
        p.supplierId = supplier;
        p.warehouseId = u"alm-2"_s;
        p.date = DateTime::local(2025, 6, 9, 17, 30);
        // Summed before the lines are moved into the purchase below, because the moved-from vector
        // can no longer be relied on. For 12 x 22 and 2.5 x 10 this gives 264 + 25 = 289.
        for (const PurchaseItem &i : items)
            p.total += i.quantity * i.unitCost;
        p.items = std::move(items);
        // Saving moves stock as well as recording the purchase: 12 of milk bring the warehouse to
        // 16, and cancelling brings it back to 4.
        LocalInventoryRepository(*fixture.localStore->store()).savePurchase(p);
    }

    // Picks the first preset reason of the reason sheet and confirms with `confirm`.
    void giveReason(const QString &confirm)
    {
        // Waits for the picker before looking for the button, since in the detail test the sheet
        // below has a button with the same "Cancelar compra" label. The ASSERT macros here leave
        // only this helper, so after a failure the calling test still runs on.
        ReasonPicker *picker = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (picker = root->findChild<ReasonPicker *>()); }));
        // The first preset is stored as "Error de captura", the text that the purchase and order
        // tests later expect. Reordering the presets would break them.
        picker->choices()->buttons().first()->click();
        QPushButton *button = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (button = overlayButton(root.get(), confirm)); }));
        // Clicking a disabled QPushButton does nothing, so without this check a rejected choice
        // would only show up later as a wait that times out.
        ASSERT_TRUE(button->isEnabled());
        button->click();
    }

    // Reads the milk held in "alm-2", the warehouse putPurchase buys into. A product that isn't
    // loaded gives -1, which a wait can't mistake for a real stock of zero.
    double milkStock()
    {
        const Product *milk = state().products().productByUid(u"p-leche"_s);
        return milk ? milk->getStockForWarehouse(u"alm-2"_s) : -1;
    }
};

} // namespace

TEST_F(PurchasesScreenTest, AnEmptyListAndWhatAUserMayDo)
{
    startShop();
    PurchasesScreen *screen = openPurchases();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->subtitle(), u"0 compras registradas."_s);
    EXPECT_TRUE(screen->list()->showsEmpty());
    EXPECT_EQ(screen->list()->emptyState()->title(), u"Sin compras aún"_s);
    ASSERT_NE(screen->list()->emptyState()->actionButton(), nullptr);
    const AppScaffold::Inputs &header = screen->scaffold()->inputs();
    ASSERT_EQ(header.actions.size(), 1);
    EXPECT_EQ(header.actions[0].label, u"Escanear compra"_s);
    EXPECT_EQ(header.primaryAction->label, u"Nueva compra"_s);
    screen->list()->emptyState()->actionButton()->click();
    // The cast yields null for a page of another type, so the assertion below also proves that the
    // button opened the wizard and not something else.
    auto *wizard = qobject_cast<PurchaseScannerWizard *>(root->pageStack()->currentPage());
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->config().manual);
    root->pageStack()->pop();
    settleEvents();

    // With purchase orders on, the orders are a header action too.
    fixture.preferences->setBool(EnterpriseProvider::kComprasConOrdenKey, true);
    // The preference was changed after the app had started, so the provider is initialised again
    // to pick it up. The tests that set it before startShop don't need this.
    runTask(state().enterprise().init());
    screen = openPurchases();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->scaffold()->inputs().actions.size() == 2; }));
    // The orders action takes index 0, the place the scan action held while purchase orders were
    // off.
    EXPECT_EQ(screen->scaffold()->inputs().actions[0].label, u"Órdenes de compra"_s);
}

TEST_F(PurchasesScreenTest, SomeoneWhoMayNotBuySeesButChangesNothing)
{
    putPurchase(u"1749000000000001"_s, {line(u"p-arroz"_s, u"Arroz"_s, 2, 10)});
    // The user gets a single permission, to view purchases. One purchase is seeded so that there
    // is a sheet to open and not just an empty list.
    startShop({u"usuarios.compras_ver"_s});
    PurchasesScreen *screen = openPurchases();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->scaffold()->inputs().actions.isEmpty());
    EXPECT_FALSE(screen->scaffold()->inputs().primaryAction);
    screen->_showPurchaseDetails(state().inventory().purchases()[0]);
    // The sheet has to be open first; otherwise the missing cancel button below would prove
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return overlayOpen(root.get()); }));
    EXPECT_EQ(overlayButton(root.get(), u"Cancelar compra"_s), nullptr);
}

// The detail sheet of a purchase, then its cancellation with a reason: the stock and the lot go
// back, the purchase stays in the list as "Cancelada" with nothing more to do.
TEST_F(PurchasesScreenTest, APurchaseIsShownAndCancelled)
{
    // Each value covers a fallback: the list title keeps the last six characters of the long uid,
    // the unknown supplier is shown as "Proveedor no encontrado", and the rice line without a name
    // is shown by its product id.
    putPurchase(u"1749000000123456"_s,
                {line(u"p-leche"_s, u"Leche entera 1 L"_s, 12, 22, u"L-9"_s),
                 line(u"p-arroz"_s, QString(), 2.5, 10)},
                u"prov-borrado"_s);
    startShop();
    PurchasesScreen *screen = openPurchases();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->subtitle(), u"1 compra registrada."_s);
    const DataListModel &model = screen->list()->model();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.cell(0, 0), u"Compra #123456"_s);
    EXPECT_EQ(model.cell(0, 2), u"Activa"_s);
    EXPECT_EQ(model.cell(0, 3), u"$289.00"_s);
    ASSERT_TRUE(waitUntil([&] { return milkStock() == 16; }));

    // A tap on the row opens its sheet.
    QTest::mouseClick(screen->list()->canvas()->viewport(), Qt::LeftButton, {},
                      screen->list()->canvas()->rowRect(0).center() + QPoint(40, 0));
    ASSERT_TRUE(waitUntil([&] { return overlayOpen(root.get()); }));
    QStringList rows;
    for (DetailRow *row : AppOverlay::openIn(root.get()).last()->findChildren<DetailRow *>())
        rows << row->label() + u": "_s + row->value();
    // The comparison is ordered, so it also fixes the sequence of the sheet: purchase data first,
    // then one row for each line, then the total.
    EXPECT_EQ(rows,
              (QStringList{u"Fecha: 9 jun 2025, 17:30"_s, u"Proveedor: Proveedor no encontrado"_s,
                           u"Almacén: Piso de venta"_s, u"Estado: Activa"_s,
                           u"Leche entera 1 L: 12 x $22.00 = $264.00"_s,
                           u"p-arroz: 2.5 x $10.00 = $25.00"_s, u"Total: $289.00"_s}));
    overlayButton(root.get(), u"Cancelar compra"_s)->click();
    giveReason(u"Cancelar compra"_s);
    ASSERT_TRUE(waitUntil(
        [&] { return state().inventory().purchases()[0].status == TransactionStatus::cancelled; }));
    EXPECT_EQ(state().inventory().purchases()[0].motivoCancelacion, u"Error de captura"_s);
    // The 12 bought are taken out again: 16 - 12 = 4.
    ASSERT_TRUE(waitUntil([&] { return milkStock() == 4; }));
    ASSERT_TRUE(waitUntil([&] { return model.cell(0, 2) == u"Cancelada"_s; }));

    // The purchase is read from the provider again, so the sheet is built from the cancelled
    // record and must no longer offer the button.
    screen->_showPurchaseDetails(state().inventory().purchases()[0]);
    ASSERT_TRUE(waitUntil([&] { return overlayOpen(root.get()); }));
    EXPECT_EQ(overlayButton(root.get(), u"Cancelar compra"_s), nullptr);
}

// Several at once: only the ones not cancelled count; one reason for all; a refusal of the
// store stops there and says why.
TEST_F(PurchasesScreenTest, ManyPurchasesAreCancelledWithOneReason)
{
    putPurchase(u"c-1"_s, {line(u"p-arroz"_s, u"Arroz"_s, 2, 10)});
    putPurchase(u"c-2"_s, {line(u"p-arroz"_s, u"Arroz"_s, 3, 10)});
    putPurchase(u"c-3"_s, {line(u"p-arroz"_s, u"Arroz"_s, 4, 10)});
    // Cancelled in the store before the app starts, so it is loaded as already cancelled and isn't
    // among the two passed to the bulk action.
    LocalInventoryRepository(*fixture.localStore->store()).cancelPurchase(u"c-3"_s, u"x"_s);
    startShop();
    SnackLog snacks(root.get());
    PurchasesScreen *screen = openPurchases();
    ASSERT_NE(screen, nullptr);
    std::vector<Purchase> all = state().inventory().purchases();
    ASSERT_EQ(all.size(), 3u);

    bool cleared = false;
    std::vector<Purchase> open{all[0], all[1]};
    // The callback reports that the whole batch went through. It must run here, and must not run
    // in the refused batch further down.
    screen->_confirmCancelMany(open, [&cleared] { cleared = true; });
    ASSERT_TRUE(waitUntil([&] { return root->findChild<ReasonPicker *>() != nullptr; }));
    EXPECT_NE(overlayButton(root.get(), u"Cancelar compras"_s), nullptr);
    EXPECT_NE(overlayButton(root.get(), u"Volver"_s), nullptr);
    giveReason(u"Cancelar compras"_s);
    EXPECT_TRUE(snacks.waitFor(u"2 compras canceladas"_s));
    EXPECT_TRUE(cleared);
    // Reads the provider again because the vector copied earlier still holds the old statuses. The
    // loop also covers "c-3", which was cancelled from the start.
    for (const Purchase &p : state().inventory().purchases())
        EXPECT_EQ(p.status, TransactionStatus::cancelled) << p.uid.toStdString();

    // A purchase whose lot is gone cannot take it back: the store refuses, nothing changes.
    putPurchase(u"c-4"_s, {line(u"p-leche"_s, u"Leche"_s, 5, 1, u"L-X"_s)});
    putPurchase(u"c-5"_s, {line(u"p-arroz"_s, u"Arroz"_s, 1, 1)});
    // The two new purchases were written behind the running app, so the provider has to reload
    // before they can be picked from its list.
    runTask(state().inventory().loadAll());
    // Works on a copy of the product, removes lot "L-X" from it and saves it back. Cancelling
    // "c-4" then finds no lot from which to take its 5 pieces.
    Product milk = *state().products().productByUid(u"p-leche"_s);
    milk.lots.erase(std::remove_if(milk.lots.begin(), milk.lots.end(),
                                   [](const ProductLot &l) { return l.lotCode == u"L-X"_s; }),
                    milk.lots.end());
    runTask(state().products().updateProduct(milk));
    const std::vector<Purchase> now = state().inventory().purchases();
    cleared = false;
    // Indexes 3 and 4 are "c-4" and "c-5", after the three purchases already there. The one that
    // fails goes first on purpose: "c-5" could be cancelled, so its staying active shows that the
    // batch stops at the first refusal.
    screen->_confirmCancelMany({now[3], now[4]}, [&cleared] { cleared = true; });
    giveReason(u"Cancelar compras"_s);
    // The message joins the purchase it stopped at with the store's own reason.
    EXPECT_TRUE(snacks.waitFor(u"Compra #c-4: No existe el lote L-X para revertir movimiento."_s));
    EXPECT_FALSE(cleared);
    EXPECT_EQ(state().inventory().purchases()[3].status, TransactionStatus::active);
    EXPECT_EQ(state().inventory().purchases()[4].status, TransactionStatus::active)
        << "the rest are not tried";
}

TEST_F(PurchasesScreenTest, TheBulkBarCountsPurchasesStillActive)
{
    putPurchase(u"c-1"_s, {line(u"p-arroz"_s, u"Arroz"_s, 2, 10)});
    putPurchase(u"c-2"_s, {line(u"p-arroz"_s, u"Arroz"_s, 3, 10)});
    putPurchase(u"c-3"_s, {line(u"p-arroz"_s, u"Arroz"_s, 4, 10)});
    LocalInventoryRepository(*fixture.localStore->store()).cancelPurchase(u"c-3"_s, u"x"_s);
    startShop();
    PurchasesScreen *screen = openPurchases();
    ASSERT_NE(screen, nullptr);
    DataListView *list = screen->list();
    // Looks the button up anew on each call, so no pointer to it is held while the selection
    // changes. It gives null when the bar has no such button, hence the null checks in the waits.
    const auto bulk = [&] {
        return list->bulkBar()->findChild<QPushButton *>(u"PurchasesBulkCancel"_s);
    };
    const auto at = [&](const int row) {
        return list->canvas()->rowRect(row).center() + QPoint(40, 0);
    };
    // A long press starts the selection: the button is held past the threshold, with 100 ms to
    // spare, while qWait keeps the event loop running so that timers can fire. Row 2 is the
    // cancelled "c-3", so one row is selected but the count is 0.
    QTest::mousePress(list->canvas()->viewport(), Qt::LeftButton, {}, at(2));
    QTest::qWait(DataListCanvas::kLongPressMs + 100);
    QTest::mouseRelease(list->canvas()->viewport(), Qt::LeftButton, {}, at(2));
    ASSERT_TRUE(waitUntil([&] { return list->bulkBarShown() && bulk(); }));
    EXPECT_EQ(bulk()->text(), u"Cancelar (0)"_s);
    EXPECT_FALSE(bulk()->isEnabled());
    // While a selection is under way, a plain click adds the row instead of opening its sheet.
    // Three rows are now selected, but the button counts only the two active ones.
    QTest::mouseClick(list->canvas()->viewport(), Qt::LeftButton, {}, at(0));
    QTest::mouseClick(list->canvas()->viewport(), Qt::LeftButton, {}, at(1));
    ASSERT_TRUE(waitUntil([&] { return bulk() && bulk()->text() == u"Cancelar (2)"_s; }));
    EXPECT_TRUE(bulk()->isEnabled());
    bulk()->click();
    ASSERT_TRUE(waitUntil([&] { return root->findChild<ReasonPicker *>() != nullptr; }));
}

// On a narrow window the round buttons float over the list: its last purchase, total and all,
// can be scrolled up clear of them.
TEST_F(PurchasesScreenTest, TheLastTotalClearsTheFloatingButtonsOnANarrowWindow)
{
    setSetting(EnterpriseProvider::kComprasConOrdenKey, true);
    for (int i = 0; i < 6; ++i)
        putPurchase(QString::number(1749000000000000LL + i), {line(u"p-arroz"_s, {}, 2, 10)});
    startShop({}, QSize(420, 800));
    PurchasesScreen *screen = openPurchases();
    ASSERT_NE(screen, nullptr);
    DataListCanvas *canvas = screen->list()->canvas();
    // The round buttons may not exist yet on the first tries, so the pointer is checked before its
    // visibility.
    ASSERT_TRUE(waitUntil([&] {
        return screen->list()->model().rowCount() == 6 && screen->scaffold()->fab() &&
               screen->scaffold()->fab()->isVisible();
    }));
    QWidget *fab = screen->scaffold()->fab();
    // Scrolls to the end again on every try, because the maximum can still change while the layout
    // settles.
    ASSERT_TRUE(waitUntil([&] {
        canvas->verticalScrollBar()->setValue(canvas->verticalScrollBar()->maximum());
        // Row 5 is the last of the six. Its rectangle is in viewport coordinates and is moved into
        // those of the scaffold, so that it can be compared with the geometry of the round
        // buttons.
        const QRect last = canvas->rowRect(5).translated(
            canvas->viewport()->mapTo(screen->scaffold(), QPoint(0, 0)));
        return !last.intersects(fab->geometry());
    }));
}

// The orders screen: the list with its badges, the actions each state offers, "enviar" and
// "cancelar" with the uid as one encoded path segment, the server's refusals, and offline.
TEST_F(PurchasesScreenTest, PurchaseOrdersAreListedAndActedOn)
{
    setSetting(EnterpriseProvider::kComprasConOrdenKey, true);
    // The uid holds a "/" and a "?" to test the encoding of the request path further down.
    Json fresh = seedOrder(u"oc/1?x"_s, u"OC-0001"_s, u"borrador"_s);
    // A draft has received nothing, so the quantity on its second line is set to zero. Seeding the
    // record again under the same uid replaces it, which is why the screen still lists three
    // orders.
    fresh["detalles"][1]["cantidad_recibida"] = "0";
    server.seedRecord(DemoPurchases::kOrders, fresh);
    Json partial = seedOrder(u"oc-2"_s, u"OC-0002"_s, u"parcial"_s);
    seedOrder(u"oc-3"_s, u"OC-0003"_s, u"recibida"_s);
    startShop();
    SnackLog snacks(root.get());
    PurchasesScreen *purchases = openPurchases();
    ASSERT_NE(purchases, nullptr);
    PurchaseOrdersScreen *screen = purchases->_openOrders();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !screen->loading() && screen->ordenes().size() == 3; }));
    const DataListModel &model = screen->list()->model();
    QStringList states;
    for (int i = 0; i < model.rowCount(); ++i)
        states << model.cell(i, 2);
    // Sorted so that the check covers which states appear, not the order of the rows.
    states.sort();
    EXPECT_EQ(states, (QStringList{u"Borrador"_s, u"Parcial"_s, u"Recibida"_s}));
    EXPECT_EQ(model.cell(0, 3), u"$500.00"_s);

    // A partly received order can only be received.
    screen->_detalle(partial, true);
    ASSERT_TRUE(waitUntil([&] { return overlayOpen(root.get()); }));
    EXPECT_NE(overlayButton(root.get(), u"Recibir mercancía"_s), nullptr);
    EXPECT_EQ(overlayButton(root.get(), u"Marcar como enviada"_s), nullptr);
    EXPECT_EQ(overlayButton(root.get(), u"Cancelar orden"_s), nullptr);
    // Each line in the units it was ordered in and in pieces, as receiving proposes it: the
    // milk's 2 boxes of 12 at $264.00 are 24 pieces at $22.00.
    QStringList lines;
    for (QWidget *row :
         AppOverlay::openIn(root.get()).last()->findChildren<QWidget *>(u"OrderLineRow"_s)) {
        // Each row has three labels: the product, the received and ordered quantities, and the
        // cost. The rice is ordered by the piece, so its quantity and cost appear once, with no
        // pack figures.
        const QList<KitLabel *> texts = row->findChildren<KitLabel *>();
        ASSERT_EQ(texts.size(), 3);
        lines << texts[0]->text() + u": "_s + texts[1]->text() + u" | "_s + texts[2]->text();
    }
    EXPECT_EQ(lines, (QStringList{
                         u"Leche entera 1 L: 0 / 2 × 12 pz (0 / 24 pz) | $264.00 por 12 pz · "
                         u"$22.00 por pz"_s,
                         u"Arroz blanco 1 kg: 4 / 10 pz | $24.00 por pz"_s,
                     }));
    // Closed before the next sheet opens, so that the button lookups that follow can't find this
    // one's buttons.
    AppOverlay::openIn(root.get()).last()->finish();
    settleEvents();

    // "Marcar como enviada" on the draft, whose uid has a "/" and a "?".
    Json draft;
    // Takes the draft as the screen loaded it from the server, found by its folio because the
    // position in the list isn't assumed.
    for (const Json &o : screen->ordenes())
        if (o["folio"] == "OC-0001")
            draft = o;
    screen->_detalle(draft, true);
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Marcar como enviada"_s); }));
    EXPECT_NE(overlayButton(root.get(), u"Cancelar orden"_s), nullptr);
    overlayButton(root.get(), u"Marcar como enviada"_s)->click();
    EXPECT_TRUE(snacks.waitFor(u"Orden marcada como enviada"_s));
    QStringList sentTo;
    for (const FakeRequest &request : server.requests()) {
        if (request.method == "POST" && request.path.startsWith(u"/api/ordenes-compra/oc"_s))
            sentTo << request.rawPath;
    }
    // Compares the path as it was sent: "/" becomes %2F and "?" becomes %3F. Unencoded, the first
    // would split the uid into two segments and the second would start a query string. The list
    // also proves that exactly one such request went out.
    EXPECT_EQ(sentTo, QStringList{u"/api/ordenes-compra/oc%2F1%3Fx/enviar/"_s});
    EXPECT_EQ((*server.record(DemoPurchases::kOrders, u"oc/1?x"_s))["estado"], "enviada");
    // Lets the reload that follows the action finish before the next action starts.
    ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }));

    // Sending it again is refused by the server, whose message is shown as it is.
    screen->_accion(draft, u"enviar"_s, u"Orden marcada como enviada"_s);
    // The local copy still says "borrador" while the server's record is already "enviada", so the
    // request goes out and it is the server that turns it down.
    EXPECT_TRUE(snacks.waitFor(u"Solo una orden en borrador puede marcarse como enviada."_s));

    // Cancelling asks for a reason and sends it.
    screen->_cancelar(draft);
    giveReason(u"Cancelar orden"_s);
    EXPECT_TRUE(snacks.waitFor(u"Orden cancelada"_s));
    // The order had already been sent by now, so this also shows that a sent order can still be
    // cancelled.
    EXPECT_EQ((*server.record(DemoPurchases::kOrders, u"oc/1?x"_s))["motivo_cancelacion"],
              "Error de captura");

    // "Recibir mercancía" opens the wizard with the order's rows; closing it reloads the list.
    const int loads = server.count("GET", u"/api/ordenes-compra/"_s);
    PurchaseScannerWizard *wizard = screen->_abrirAsistente(partial);
    ASSERT_NE(wizard, nullptr);
    EXPECT_FALSE(wizard->config().modoOrden);
    // The order's rows arrive after the wizard has opened, so the test waits for both before
    // checking which order it holds.
    ASSERT_TRUE(waitUntil([&] { return wizard->items().size() == 2; }));
    EXPECT_EQ(wizard->orderUid(), u"oc-2"_s);
    root->pageStack()->pop();
    // Compared with the count taken before the wizard opened, so earlier loads of the list can't
    // satisfy the wait.
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", u"/api/ordenes-compra/"_s) > loads; }));

    // Offline: the empty list says so and pulling down retries.
    server.route("GET", u"/api/ordenes-compra/"_s, [](const FakeRequest &) {
        return FakeResponse::json(500, {{"detail", "x"}});
    });
    // The wait below only means something if loading is already true when this call returns;
    // otherwise the checks would run before the answer arrived.
    screen->_cargar();
    ASSERT_TRUE(waitUntil([&] { return !screen->loading(); }));
    // A 500 answer from the server is reported with the same offline text.
    EXPECT_EQ(screen->error(), PurchaseOrdersScreen::kOffline);
    EXPECT_EQ(screen->ordenes().size(), 3u) << "a failed load keeps the list";
}
