/*
 * Drives the products screen through a running app window and checks both what it shows and what
 * ends up in the local store. A test first seeds the store, then opens the screen with a role and
 * permissions, and acts through clicks or through the screen's own methods. Sheets, dialogs, snack
 * messages and page changes arrive asynchronously, so the tests poll for them before going on.
 * Saved results are read back from the store rather than from the screen.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/models/product_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/product_repository.h"
#include "app/routes/my_app.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/screens/products/product_form_modal.h"
#include "app/screens/printing/print_labels_sheet.h"
#include "app/screens/products/products_screen.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/ui/data_list_canvas.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/form_page.h"
#include "app/widgets/ui/search_field.h"
#include "platform/preferences/preferences.h"
#include "tests/app/screens/inventory/catalog_screen_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace catalogscreens;
using namespace std::chrono_literals;

namespace {

// Gives the names in the order of the screen's visible rows, so comparing the result checks the
// filter and the row order together.
QStringList names(const ProductsScreen *screen)
{
    QStringList out;
    for (const Product &p : screen->visible())
        out.append(p.name);
    return out;
}

// Adds product shortcuts to the shared catalog fixture, which supplies the store, the window root
// and the polling helpers used below.
class ProductsScreenTest : public CatalogScreenTest
{
protected:
    // Seed the store before calling this. The cast gives null when the route produces some other
    // page, which is why callers assert the pointer before using it.
    ProductsScreen *openProducts(const UserRole role = UserRole::admin,
                                 const QStringList &permissions = {})
    {
        start(role, permissions);
        return qobject_cast<ProductsScreen *>(open(u"/products"_s));
    }
    // Reads through a fresh repository on the store, so the answer does not depend on what the
    // provider or the screen holds in memory. The result is dereferenced unchecked: the uid must
    // exist.
    Product stored(const QString &uid)
    {
        return *LocalProductRepository(*fixture.localStore->store()).getProductByUid(uid);
    }
    // Toggles a row's selection with a real click in the middle of its check area. The canvas
    // reports that rectangle in viewport coordinates, so the event goes to the viewport.
    void check(ProductsScreen *screen, const int row)
    {
        QTest::mouseClick(screen->list()->canvas()->viewport(), Qt::LeftButton, {},
                          screen->list()->canvas()->checkRect(row).center());
        // The bulk bar takes its new buttons.
        QCoreApplication::processEvents();
    }
    // Returns null when the action is not offered. Hidden buttons are skipped because the bar may
    // keep a button with the same text without showing it; isHidden() looks at the button's own
    // flag, so the result does not depend on its parents being on screen.
    QPushButton *bulkButton(ProductsScreen *screen, const QString &text)
    {
        for (QPushButton *button : screen->list()->bulkBar()->findChildren<QPushButton *>()) {
            if (button->text() == text && !button->isHidden())
                return button;
        }
        return nullptr;
    }
};

} // namespace

// The same cashier permission is tried twice: it meets the lock panel at first, and a read-only
// list once the business is in easy mode.
TEST_F(ProductsScreenTest, WhoSeesWhat)
{
    putProducts({product(u"p1"_s, u"Pan"_s)});
    ProductsScreen *screen = openProducts(UserRole::cashier, {u"usuarios.productos_ver"_s});
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->showsLockPanel());
    // The first window has to go before the mode changes and a second one starts. From here the
    // old screen pointer must not be used until it is assigned again.
    root.reset();

    // Easy mode without the manage permission: the list, read-only.
    fixture.setBusiness(u"abarrotes"_s, true);
    screen = openProducts(UserRole::cashier, {u"usuarios.productos_ver"_s});
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->showsLockPanel());
    // Without row keys there is nothing to select by, so read-only also means no bulk actions.
    EXPECT_FALSE(screen->list()->model().hasKeys());
    EXPECT_FALSE(screen->list()->canvas()->hasTrailing());
    QTest::mouseClick(screen->list()->canvas()->viewport(), Qt::LeftButton, {},
                      screen->list()->canvas()->rowRect(0).center());
    ASSERT_TRUE(waitUntil([&] { return overlayOpen(root.get()); }));
    EXPECT_EQ(overlayButton(root.get(), u"Editar"_s), nullptr);
    const QList<DetailRow *> rows =
        AppOverlay::openIn(root.get()).last()->findChildren<DetailRow *>();
    // Pan has no presentation, so the code row falls back to its placeholder and the price row to
    // zero instead of being left out.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1]->value(), u"Sin código"_s);
    EXPECT_EQ(rows[2]->value(), u"$0.00"_s);
}

// Rows keep the order in which they were seeded: row 0 is Pan dulce, row 1 Empanada, row 2 Leche.
// The columns checked are 1 for category, 2 for code and 3 for price.
TEST_F(ProductsScreenTest, SubtitleSearchAndColumns)
{
    // The data sets traps for a search of "PAN": Leche has it only as its category and Queso only
    // in its code PAN-01, while Empanada has it in the middle of its name.
    putProducts({product(u"p1"_s, u"Pan dulce"_s, {}, u"Panadería"_s),
                 product(u"p2"_s, u"Empanada"_s), product(u"p3"_s, u"Leche"_s, {}, u"PAN"_s),
                 product(u"p4"_s, u"Queso"_s)},
                {presentation(u"a"_s, u"p4"_s, u"PAN-01"_s, 80.5, true),
                 presentation(u"b"_s, u"p1"_s, u"750"_s, 12.0)});
    ProductsScreen *screen = openProducts();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->subtitle(), u"4 productos registrados."_s);
    const DataListModel &model = screen->list()->model();
    EXPECT_EQ(model.cell(0, 2), u"750"_s); // the only presentation is the default
    EXPECT_EQ(model.cell(0, 3), u"$12.00"_s);
    EXPECT_EQ(model.cell(2, 1), u"PAN"_s);
    EXPECT_EQ(model.cell(1, 1), u"Sin categoría"_s);
    EXPECT_EQ(model.cell(1, 2), u"Sin código"_s);

    // Typing in the field applies the search after a wait, so the list is read only once the field
    // stops waiting. The setSearchText() calls further down take effect at once and need no
    // polling.
    screen->searchField()->edit()->setText(u"PAN"_s);
    ASSERT_TRUE(waitUntil([&] { return !screen->searchField()->isWaiting(); }));
    // Only names are searched, and anywhere within them: Leche and Queso stay out despite their
    // category and code.
    EXPECT_EQ(names(screen), (QStringList{"Pan dulce", "Empanada"}));
    // The subtitle counts the whole catalog, so it still says 4 with two rows showing.
    EXPECT_EQ(screen->subtitle(), u"4 productos registrados."_s);

    // Accents and case count for nothing, either way.
    screen->setSearchText(u"LECHÉ"_s);
    EXPECT_EQ(names(screen), (QStringList{"Leche"}));
    screen->setSearchText(u"pan"_s);
    EXPECT_EQ(names(screen), (QStringList{"Pan dulce", "Empanada"}));

    screen->setSearchText(u"zz"_s);
    EXPECT_TRUE(screen->list()->showsEmpty());
    EXPECT_EQ(screen->list()->emptyState()->message(), u"Ningún producto coincide con \"zz\"."_s);
}

// Hiding a mixed selection saves only the products whose flag changes.
TEST_F(ProductsScreenTest, BulkShowAndHide)
{
    Product off = product(u"p3"_s, u"Atún"_s);
    off.isActive = false;
    // Saving a product turns its status to "pendiente", so starting this one as "sincronizado"
    // makes an unneeded write visible at the end.
    off.syncStatus = u"sincronizado"_s;
    putProducts({product(u"p1"_s, u"Arroz"_s), product(u"p2"_s, u"Frijol"_s), off});
    ProductsScreen *screen = openProducts();
    ASSERT_NE(screen, nullptr);
    SnackLog snacks(root.get());
    check(screen, 0);
    check(screen, 1);
    EXPECT_EQ(screen->list()->selection().selectedKeys(), (QStringList{"p1", "p2"}));
    // With two active products selected, only hiding would change anything, so only that action is
    // offered.
    EXPECT_NE(bulkButton(screen, u"Ocultar de caja"_s), nullptr);
    EXPECT_EQ(bulkButton(screen, u"Mostrar en caja"_s), nullptr);
    ASSERT_NE(bulkButton(screen, u"Etiquetas"_s), nullptr);
    EXPECT_TRUE(bulkButton(screen, u"Etiquetas"_s)->isEnabled());
    // Adding the inactive Atún makes the selection mixed, and both actions appear.
    check(screen, 2);
    EXPECT_NE(bulkButton(screen, u"Mostrar en caja"_s), nullptr);
    bulkButton(screen, u"Ocultar de caja"_s)->click();
    // Three rows are selected but the message counts 2, the products that really changed.
    EXPECT_TRUE(snacks.waitFor(u"2 productos ocultos de caja"_s));
    EXPECT_FALSE(stored(u"p1"_s).isActive);
    EXPECT_EQ(stored(u"p1"_s).syncStatus, u"pendiente"_s);
    EXPECT_FALSE(stored(u"p2"_s).isActive);
    EXPECT_EQ(stored(u"p3"_s).syncStatus, u"sincronizado"_s);
    EXPECT_TRUE(waitUntil([&] { return !screen->list()->bulkBarShown(); }));
}

// Hiding a product needs a confirmation, showing it again does not. Cancelling must leave the
// stored flag as it was.
TEST_F(ProductsScreenTest, DeactivatingAsksActivatingDoesNot)
{
    Product off = product(u"p2"_s, u"Frijol"_s);
    off.isActive = false;
    putProducts({product(u"p1"_s, u"Arroz"_s), off});
    ProductsScreen *screen = openProducts();
    ASSERT_NE(screen, nullptr);
    SnackLog snacks(root.get());

    // The task is not awaited here: it cannot finish until a dialog button is clicked, and that
    // happens further down in this same test.
    screen->_toggleActive(stored(u"p1"_s));
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Desactivar"_s) != nullptr; }));
    overlayButton(root.get(), u"Cancelar"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !overlayOpen(root.get()); }));
    // Lets work queued by the cancelled dialog run first, so a wrong write would already be in the
    // store when the flag is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(stored(u"p1"_s).isActive);
    screen->_toggleActive(stored(u"p1"_s));
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Desactivar"_s) != nullptr; }));
    overlayButton(root.get(), u"Desactivar"_s)->click();
    EXPECT_TRUE(snacks.waitFor(u"1 producto ocultos de caja"_s));
    EXPECT_FALSE(stored(u"p1"_s).isActive);

    // No dialog stands in the way when activating, so the task can be run to its end directly.
    runTask(screen->_toggleActive(stored(u"p2"_s)));
    EXPECT_TRUE(stored(u"p2"_s).isActive);
    EXPECT_TRUE(snacks.waitFor(u"1 producto visibles en caja"_s));
}

// While "Desactivar producto" is asked, a pull stores 7 of the 10 in stock: hiding the product
// keeps the 7.
TEST_F(ProductsScreenTest, HidingAProductKeepsTheStockAPullBroughtMeanwhile)
{
    Product rice = product(u"p1"_s, u"Arroz"_s, {{u"A"_s, 10}});
    rice.syncStatus = u"sincronizado"_s;
    putProducts({rice});
    ProductsScreen *screen = openProducts();
    ASSERT_NE(screen, nullptr);
    SnackLog snacks(root.get());
    // The product handed over here still carries a stock of 10, and it is held while the dialog is
    // open.
    screen->_toggleActive(stored(u"p1"_s));
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Desactivar"_s) != nullptr; }));

    Product pulled = product(u"p1"_s, u"Arroz"_s, {{u"A"_s, 7}});
    pulled.syncStatus = u"sincronizado"_s;
    putProducts({pulled});
    // Reloading brings the 7 into the provider as well, as a pull would, before the dialog is
    // answered.
    runTask(state().products().loadProducts());
    overlayButton(root.get(), u"Desactivar"_s)->click();
    EXPECT_TRUE(snacks.waitFor(u"1 producto ocultos de caja"_s));
    EXPECT_FALSE(stored(u"p1"_s).isActive);
    // Writing back the copy taken before the dialog would restore the 10. Only the active flag may
    // change, on top of the current record.
    EXPECT_EQ(stored(u"p1"_s).stockBalances, pulled.stockBalances);
}

// A product that was not stored is reported as such and the editor stays open with it.
TEST_F(ProductsScreenTest, AFailedSaveIsShownAsAFailure)
{
    setUnits({{u"H87"_s, u"Pieza"_s, u"pz"_s}});
    ProductsScreen *screen = openProducts();
    ASSERT_NE(screen, nullptr);
    SnackLog snacks(root.get());
    ProductFormModal *editor = screen->_openForm();
    ASSERT_NE(editor, nullptr);
    editor->nameEdit()->setText(u"Galletas"_s);
    // With the product table hidden the save fails in the store itself, after the form has
    // accepted the name. The name comes from the schema so that it follows the real table.
    hideTable(store::StoreAdapter<Product>::schema().name, true);
    editor->page()->saveButton()->click();
    EXPECT_TRUE(snacks.waitFor(u"No se pudo guardar Galletas. Intenta de nuevo."_s));
    EXPECT_FALSE(snacks.messages().contains(u"Galletas agregado exitosamente"_s));
    // Depth 2 is the products page with the editor on top of it.
    EXPECT_EQ(root->pageStack()->depth(), 2);
    // The saving state has to be cleared after a failure, otherwise the second click below could
    // not save.
    EXPECT_FALSE(editor->saving());

    hideTable(store::StoreAdapter<Product>::schema().name, false);
    editor->page()->saveButton()->click();
    EXPECT_TRUE(snacks.waitFor(u"Galletas agregado exitosamente"_s));
    EXPECT_TRUE(waitUntil([&] { return root->pageStack()->depth() == 1; }));
    // One product with one presentation shows that the failed attempt left nothing behind to be
    // duplicated by the retry.
    EXPECT_EQ(state().products().products().size(), 1u);
    EXPECT_EQ(
        state().products().cachedPresentationsFor(state().products().products()[0].uid).size(), 1u);
}

// "Editar" of the sheet closes the sheet, then opens the editor of that product.
TEST_F(ProductsScreenTest, DetailSheetActions)
{
    putProducts({product(u"p1"_s, u"Arroz"_s)}, {presentation(u"a"_s, u"p1"_s, u"7501"_s, 30.0)});
    ProductsScreen *screen = openProducts();
    ASSERT_NE(screen, nullptr);
    screen->_showDetail(stored(u"p1"_s), true);
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Editar"_s) != nullptr; }));
    EXPECT_TRUE(overlayButton(root.get(), u"Etiquetas"_s)->isEnabled());
    EXPECT_NE(overlayButton(root.get(), u"Desactivar"_s), nullptr);
    overlayButton(root.get(), u"Editar"_s)->click();
    // The new page and the closing sheet are awaited separately, since the sheet may still be on
    // its way out when the editor is already on the stack.
    ASSERT_TRUE(waitUntil([&] { return root->pageStack()->depth() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return !overlayOpen(root.get()); }));
    auto *editor = qobject_cast<ProductFormModal *>(root->pageStack()->currentPage());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->nameEdit()->text(), u"Arroz"_s);
}

// "Etiquetas" of the sheet opens the shelf-label sheet for that product.
TEST_F(ProductsScreenTest, LabelsOpenThePrintLabelsSheet)
{
    putProducts({product(u"p1"_s, u"Arroz"_s)}, {presentation(u"a"_s, u"p1"_s, u"7501"_s, 30.0)});
    ProductsScreen *screen = openProducts();
    ASSERT_NE(screen, nullptr);
    screen->_showDetail(stored(u"p1"_s), true);
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Etiquetas"_s) != nullptr; }));
    overlayButton(root.get(), u"Etiquetas"_s)->click();
    // Looks through the whole window tree, because the labels sheet is not a page of the stack.
    // Only its presence is checked, not its content.
    EXPECT_TRUE(waitUntil([&] { return root->findChild<PrintLabelsBody *>() != nullptr; }));
}
