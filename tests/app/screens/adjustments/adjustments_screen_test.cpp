// "/adjustments" through its widgets: the list and what a user may do, the detail sheet and
// the cancellation that gives the stock back.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QPushButton>
#include <QTest>

#include "app/models/inventory_adjustment.h"
#include "app/providers/app_state.h"
#include "app/providers/inventory_provider.h"
#include "app/providers/product_provider.h"
#include "app/models/inventory_adjustment_schema.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/my_app.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/screens/adjustments/adjustment_form_page.h"
#include "app/screens/adjustments/adjustments_screen.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_model.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "adjustment_test_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace catalogscreens;

namespace {

// A lot brings a fixed expiry of 1 August 2025 with it; without one the line has neither, as suits
// products that do not track lots.
AdjustmentItem item(const QString &product, const double change,
                    const std::optional<QString> &lot = std::nullopt)
{
    AdjustmentItem line;
    line.productId = product;
    line.quantityChange = change;
    line.lotCode = lot;
    if (lot)
        line.expirationDate = DateTime::local(2025, 8, 1);
    return line;
}

class AdjustmentsScreenTest : public adjustmenttest::AdjustmentScreenTest
{
protected:
    // Stored through the inventory state, with its stock effects.
    void addAdjustment(const QString &uid, std::vector<AdjustmentItem> items)
    {
        InventoryAdjustment a;
        a.uid = uid;
        a.warehouseId = u"alm-2"_s;
        // The line break is deliberate: the list shows the reason on one line, the detail keeps
        // the break.
        a.reason = u"Conteo\nde junio"_s;
        a.date = DateTime::local(2025, 6, 9, 17, 30);
        a.items = std::move(items);
        runTask(state().inventory().addAdjustment(a, QString(), QString()));
        // The products are loaded again after the adjustment so that stockOf reads the changed
        // stock.
        runTask(state().products().loadProducts());
    }

    // Flattens the topmost sheet to texts that can be compared in one go: first the rows as
    // "label: value", then each product line with its labels joined by bars. A sheet must already
    // be open, since last() needs a non-empty list.
    QStringList detailTexts()
    {
        QStringList texts;
        AppOverlay *sheet = AppOverlay::openIn(root.get()).last();
        for (DetailRow *row : sheet->findChildren<DetailRow *>())
            texts << row->label() + u": "_s + row->value();
        // The product lines are found by object name, so renaming them in the sheet would leave
        // this list without them.
        for (QWidget *line : sheet->findChildren<QWidget *>(u"AdjustmentDetailLine"_s)) {
            QStringList parts;
            for (KitLabel *label : line->findChildren<KitLabel *>())
                parts << label->text();
            texts << parts.join(u" | "_s);
        }
        return texts;
    }
};

} // namespace

TEST_F(AdjustmentsScreenTest, AnEmptyListAndWhatAUserMayDo)
{
    // No permissions means the admin, who gets both actions. The cashier with the adjusting
    // permission may create an adjustment but is not offered the import.
    const struct
    {
        QStringList permissions;
        bool import;
        bool create;
    } cases[] = {
        {{}, true, true},
        {{u"usuarios.inventario_ajustar"_s}, false, true},
    };
    for (const auto &c : cases) {
        startShop(c.permissions);
        AdjustmentsScreen *screen = openAdjustments();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->subtitle(), u"0 ajustes registrados."_s);
        EXPECT_TRUE(screen->list()->showsEmpty());
        EXPECT_EQ(screen->list()->emptyState()->title(), u"Sin ajustes aún"_s);
        const AppScaffold::Inputs &header = screen->scaffold()->inputs();
        EXPECT_EQ(header.actions.size(), c.import ? 1 : 0);
        if (c.import) {
            EXPECT_EQ(header.actions[0].label, u"Importar con IA"_s);
        }
        // The primary action is dereferenced next, so it has to exist before its label is read.
        ASSERT_EQ(bool(header.primaryAction), c.create);
        EXPECT_EQ(header.primaryAction->label, u"Nuevo ajuste"_s);
        ASSERT_NE(screen->list()->emptyState()->actionButton(), nullptr);
        // The button of the empty list must lead to the same form as the header's action, which is
        // checked by the page now on top.
        screen->list()->emptyState()->actionButton()->click();
        ASSERT_NE(qobject_cast<AdjustmentFormPage *>(root->pageStack()->currentPage()), nullptr);
        // The app is torn down before the next case starts one with other permissions.
        root.reset();
    }
}

// The detail of an adjustment, then its cancellation with a reason: the stock and the lot go
// back, the adjustment stays in the list, and its detail offers nothing more.
TEST_F(AdjustmentsScreenTest, AnAdjustmentIsShownAndCancelled)
{
    // One that came from elsewhere: a product deleted since, a line without product, a blank
    // lot with an expiry.
    InventoryAdjustment old;
    old.uid = u"17"_s;
    // No warehouse has this uid, so the detail falls back to showing the uid itself.
    old.warehouseId = u"alm-borrado"_s;
    old.reason = u"Antiguo"_s;
    old.date = DateTime::local(2025, 6, 1, 9, 0);
    AdjustmentItem blank = item(u"p-borrado"_s, 1, u"  "_s);
    // Left at its defaults: no product and a change of 0, shown later as "Producto | 0".
    AdjustmentItem none;
    old.items = {blank, none};
    // Written straight to the store, so it has no effect on stock, and before the app starts, so
    // it is there when the adjustments are loaded.
    inventoryAdjustments(*fixture.localStore->store()).put(old);
    startShop();
    addAdjustment(u"1749567890123"_s,
                  {item(u"p-leche"_s, 6, u"L-9"_s), item(u"p-arroz"_s, -2.5)});
    // The shop starts with 4 of milk and 10 of rice: 4 + 6 = 10 and 10 - 2.5 = 7.5. The
    // cancellation below must undo exactly these changes.
    ASSERT_EQ(stockOf(u"p-leche"_s), 10);
    ASSERT_EQ(stockOf(u"p-arroz"_s), 7.5);
    AdjustmentsScreen *screen = openAdjustments();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->list()->model().rowCount() == 2; }));
    EXPECT_EQ(screen->subtitle(), u"2 ajustes registrados."_s);
    const DataListModel &model = screen->list()->model();
    // The order of the two rows is not assumed: the newer adjustment is looked for in row 0, and
    // the other one is then at 1 - row.
    const int row = model.cell(0, 0) == u"Ajuste #890123"_s ? 0 : 1;
    EXPECT_EQ(model.cell(row, 0), u"Ajuste #890123"_s);
    EXPECT_EQ(model.cell(row, 1), u"Conteo de junio"_s);
    EXPECT_EQ(model.cell(row, 2), u"2"_s);
    EXPECT_EQ(model.cell(1 - row, 0), u"Ajuste #17"_s);
    // Returns a copy as the state holds it now, or an empty adjustment when the uid is not found.
    // After the cancellation it has to be called again, as an earlier copy keeps the old status.
    const auto stored = [&](const QString &uid) {
        for (const InventoryAdjustment &a : state().inventory().adjustments()) {
            if (a.uid == uid)
                return a;
        }
        return InventoryAdjustment{};
    };

    screen->_showAdjustmentDetail(stored(u"17"_s));
    ASSERT_TRUE(waitUntil([&] { return overlayOpen(root.get()); }));
    // The blank lot leaves no trace in its line, not even its expiry, and the deleted product
    // appears by its uid.
    EXPECT_EQ(detailTexts(), (QStringList{u"Almacén: alm-borrado"_s, u"Motivo: Antiguo"_s,
                                          u"p-borrado | 1"_s, u"Producto | 0"_s}));
    AppOverlay::openIn(root.get()).last()->finish();
    // The first sheet must be gone before the next opens, or the wait for an open overlay would be
    // met by the old one.
    ASSERT_TRUE(waitUntil([&] { return !overlayOpen(root.get()); }));

    screen->_showAdjustmentDetail(stored(u"1749567890123"_s));
    ASSERT_TRUE(waitUntil([&] { return overlayOpen(root.get()); }));
    // Quantities in the detail carry no plus sign: the entry of 6 reads "6", while the exit keeps
    // its minus.
    EXPECT_EQ(detailTexts(),
              (QStringList{u"Almacén: Piso de venta"_s, u"Motivo: Conteo\nde junio"_s,
                           u"Leche entera 1 L | Lote: L-9 • Caduca: 1 ago 2025 | 6"_s,
                           u"Arroz blanco 1 kg | -2.5"_s}));
    overlayButton(root.get(), u"Cancelar ajuste"_s)->click();
    ReasonPicker *picker = nullptr;
    // The assignment inside the condition is intended: it stores the picker and ends the wait as
    // soon as there is one.
    ASSERT_TRUE(waitUntil([&] { return (picker = root->findChild<ReasonPicker *>()); }));
    // The first choice is the reason expected on the cancelled adjustment below.
    picker->choices()->buttons().first()->click();
    QPushButton *confirm = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (confirm = overlayButton(root.get(), u"Sí, cancelar"_s)); }));
    confirm->click();
    // Cancelling reverses each line: 10 - 6 = 4 of milk and 7.5 + 2.5 = 10 of rice. The stock is
    // waited for because the click returns before the work is done.
    ASSERT_TRUE(waitUntil(
        [&] { return stockOf(u"p-leche"_s) == 4 && stockOf(u"p-arroz"_s) == 10; }));
    const InventoryAdjustment cancelled = stored(u"1749567890123"_s);
    EXPECT_EQ(cancelled.status, TransactionStatus::cancelled);
    EXPECT_EQ(cancelled.motivoCancelacion, u"Error de captura"_s);
    EXPECT_EQ(screen->list()->model().rowCount(), 2);

    // Both the reason dialog and the old detail have to close first, or the old detail's button
    // could be found by the last check.
    ASSERT_TRUE(waitUntil([&] { return !overlayOpen(root.get()); }));
    screen->_showAdjustmentDetail(cancelled);
    ASSERT_TRUE(waitUntil([&] { return overlayOpen(root.get()); }));
    EXPECT_EQ(overlayButton(root.get(), u"Cancelar ajuste"_s), nullptr);
}
