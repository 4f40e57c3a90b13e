/*
 * Checks the product editor inside the running application, from the values it shows first to the
 * product and presentations it hands to its caller. `editor` opens the form with a callback that
 * records each save in `saved` and writes nothing to the store, so what a test puts in the store
 * stays until the test changes it. `save` presses the button and waits for the outcome, after
 * which the page may be gone and its pointers dead. Recipes and categories do not pass through
 * that callback: they are written through the enterprise provider and are checked there.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/models/product_presentation_schema.h"
#include "app/providers/app_services.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/product_repository.h"
#include "app/routes/my_app.h"
#include "app/screens/products/new_unit_form.h"
#include "app/screens/products/presentation_draft.h"
#include "app/screens/products/product_form_modal.h"
#include "app/services/api_service.h"
#include "app/utils/product_picture_source.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/pos/product_thumbnail.h"
#include "app/widgets/products/catalog_chip.h"
#include "app/widgets/products/image_file_picker.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/app_switch_field.h"
#include "app/widgets/ui/form_page.h"
#include "platform/core/clock.h"
#include "platform/core/shown_text.h"
#include "platform/preferences/preferences.h"
#include "tests/app/screens/inventory/catalog_screen_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace catalogscreens;
using namespace std::chrono_literals;

namespace {

// What the editor handed to its caller.
struct Saved
{
    int calls = 0;
    Product product;
    std::vector<ProductPresentation> presentations;
};

// The arguments are taken by value because a coroutine keeps its own copies, whereas references
// could die before it ends. The shared pointer keeps the record alive for as long as an editor
// holds the callback.
QCoro::Task<void> recordSave(std::shared_ptr<Saved> saved, Product product,
                             std::vector<ProductPresentation> presentations)
{
    ++saved->calls;
    saved->product = std::move(product);
    saved->presentations = std::move(presentations);
    co_return;
}

// Picks an entry by its text as a user would. `setCurrentIndex` alone does not emit `activated`,
// so it is sent by hand. A text that is not offered gives index -1 and stops here.
void choose(AppSelect *select, const QString &label)
{
    const int index = select->comboBox()->findText(label);
    ASSERT_GE(index, 0) << label.toStdString();
    select->comboBox()->setCurrentIndex(index);
    emit select->comboBox()->activated(index);
}

// Answers at once with a prepared path. An `error`, when set, wins over `answer`, and it is thrown
// inside the coroutine so that it reaches whoever awaits the pick.
class FakePicker final : public ImageFilePicker
{
public:
    QCoro::Task<std::optional<QString>> pickImage(QWidget *) override
    {
        if (error)
            throw ImagePickerError(*error, "picker");
        co_return answer;
    }
    std::optional<QString> answer;
    std::optional<ImagePickerError::Kind> error;
};

class ProductFormTest : public CatalogScreenTest
{
protected:
    void SetUp() override
    {
        CatalogScreenTest::SetUp();
        // The pictures folder lies in this test's own folder.
        qputenv("XDG_DATA_HOME", fixture.dir.path().toUtf8());
        // The catalogue has two units and two categories. Tests count on these numbers, and on
        // "abarrotes" starting in lower case when names are sorted.
        setUnits({{u"KGM"_s, u"Kilogramo"_s, u"kg"_s}, {u"H87"_s, u"Pieza"_s, u"pz"_s}});
        putCategory(u"cat-beb"_s, u"Bebidas"_s);
        putCategory(u"cat-abr"_s, u"abarrotes"_s);
        putTax(u"iva"_s, u"IVA 16%"_s);
        putSupplier(u"prov"_s, u"Distribuidora"_s);
    }
    void TearDown() override
    {
        // The fake picker is a local variable of its test, so the static pointer to it must be
        // cleared.
        ImageFilePicker::setForTesting(nullptr);
        CatalogScreenTest::TearDown();
    }

    // Starts the application on first use only, so that a test can store products, preferences or
    // services beforehand. Without a product the form is for a new one.
    ProductFormModal *editor(std::optional<Product> product = std::nullopt)
    {
        if (!root)
            start();
        auto *made =
            ProductFormModal::open(root->pageStack()->currentPage(), state(), std::move(product),
                                   [saved = saved](Product p, std::vector<ProductPresentation> l) {
                                       return recordSave(saved, std::move(p), std::move(l));
                                   });
        // Shown, and a stored product's presentations read into the form.
        EXPECT_TRUE(waitUntil(
            [made] { return made && made->isVisible() && !made->loadingPresentations(); }));
        return made;
    }
    // Presses "save" as a user does and lets the save run.
    void save(ProductFormModal *form)
    {
        // A good save closes the page and may delete it. The guarded pointer turns null then, and
        // the wait below takes that as the end of the save.
        const QPointer<FormPage> page = form->page();
        page->saveButton()->click();
        // Until the save ended (a good one may close the page).
        ASSERT_TRUE(
            waitUntil([page] { return !page || (!page->isSaveRunning() && !page->saving()); }));
    }

    // Shared by every editor of a test, so `calls` counts the saves across all of them.
    std::shared_ptr<Saved> saved = std::make_shared<Saved>();
};

} // namespace

// What a new and a stored product's form shows at first.
TEST_F(ProductFormTest, StartingValues)
{
    ProductFormModal *fresh = editor();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->lowStockEdit()->text(), u"5.0"_s);
    EXPECT_TRUE(fresh->minStockEdit()->text().isEmpty());
    EXPECT_EQ(fresh->selectedProductType(), u"producto"_s);
    // No unit of key "H87" chosen yet: "H87" is the one shown.
    EXPECT_EQ(fresh->unitSelect()->value(), QVariant(u"H87"_s));
    ASSERT_EQ(fresh->presentationRows().size(), 1);
    EXPECT_EQ(fresh->presentationRows()[0]->draft().nombre->text(), u"Unidad"_s);
    EXPECT_TRUE(fresh->presentationRows()[0]->draft().esPredeterminada());
    // A product needs at least one presentation, so the only row offers no way to remove it.
    EXPECT_FALSE(fresh->presentationRows()[0]->removeButton()->isVisibleTo(fresh));
    EXPECT_FALSE(fresh->dirty());
    root->pageStack()->pop();

    Product stored = product(u"p1"_s, u"Galleta"_s, {}, u"Panadería"_s);
    // "otro" is not a type the form offers, so it shows "producto" instead.
    stored.kind.edit().productType = u"otro"_s;
    // An emoji is not a picture file: the form shows no image, and the save below stores an empty
    // one.
    stored.image = QString::fromUtf8("🍪");
    stored.lowStockThreshold = 12.5;
    stored.detail.edit().maxStock = 40;
    stored.kind.edit().unitKey = u"CJ"_s;
    stored.kind.edit().unitName = u"Caja"_s;
    stored.kind.edit().unitSymbol = u"cj"_s;
    putProducts({stored});
    ProductFormModal *form = editor(stored);
    EXPECT_EQ(form->lowStockEdit()->text(), u"12.5"_s);
    EXPECT_EQ(form->maxStockEdit()->text(), u"40.0"_s);
    EXPECT_EQ(form->selectedProductType(), u"producto"_s);
    EXPECT_EQ(form->imagePath(), QString());
    EXPECT_EQ(form->imageText(), u"Sin imagen seleccionada"_s);
    // A category outside the catalog shows "Sin categoría"; a unit outside it is offered and
    // chosen.
    EXPECT_EQ(form->categorySelect()->comboBox()->currentText(), u"Sin categoría"_s);
    EXPECT_EQ(form->unitSelect()->comboBox()->currentText(), u"Caja (cj)"_s);
    // The two units of the catalogue plus the product's own "Caja".
    EXPECT_EQ(form->unitSelect()->comboBox()->count(), 3);
    // Stored without presentations: one default draft "Unidad".
    ASSERT_EQ(form->presentationRows().size(), 1);
    EXPECT_EQ(form->presentationRows()[0]->draft().nombre->text(), u"Unidad"_s);

    save(form);
    ASSERT_EQ(saved->calls, 1);
    // The category stays although the list reads "Sin categoría". The user did not choose that
    // entry, so the save must not wipe the stored name.
    EXPECT_EQ(saved->product.category, u"Panadería"_s);
    EXPECT_FALSE(saved->product.categoryId);
    EXPECT_EQ(saved->product.kind->unitKey, u"CJ"_s);
    EXPECT_EQ(saved->product.image, QString());
}

// The thresholds, switches, tax and unit as the save reads them.
TEST_F(ProductFormTest, SaveReadsTheForm)
{
    Product stored = product(u"p1"_s, u"Café"_s, {{u"A"_s, 3}});
    stored.taxId = u"iva"_s;
    stored.supplierId = u"prov"_s;
    stored.syncStatus = u"sincronizado"_s;
    putProducts({stored});
    // A comma counts as a decimal point and outer spaces are ignored: "2,5" gives 2.5 and " 7 "
    // gives 7. Empty, unreadable, zero or negative input gives 5 for the low stock and no value
    // for the other three.
    const struct
    {
        const char *low, *min, *reorder, *max;
        double expectedLow;
        std::optional<double> expectedMin, expectedReorder, expectedMax;
    } cases[] = {{"", "0", "2,5", "abc", 5, {}, 2.5, {}},
                 {"0", "-1", " 7 ", "10.25", 5, {}, 7, 10.25},
                 {"-3", "3", "", "", 5, 3, {}, {}},
                 {"8,5", "", "", "", 8.5, {}, {}, {}}};
    for (const auto &c : cases) {
        // Each case opens a new editor on the same stored product, since a good save ends the
        // previous one.
        ProductFormModal *form = editor(stored);
        form->lowStockEdit()->setText(QString::fromLatin1(c.low));
        form->minStockEdit()->setText(QString::fromLatin1(c.min));
        form->reorderPointEdit()->setText(QString::fromLatin1(c.reorder));
        form->maxStockEdit()->setText(QString::fromLatin1(c.max));
        save(form);
        EXPECT_EQ(saved->product.lowStockThreshold, c.expectedLow) << c.low;
        EXPECT_EQ(saved->product.detail->minStock, c.expectedMin) << c.min;
        EXPECT_EQ(saved->product.detail->reorderPoint, c.expectedReorder) << c.reorder;
        EXPECT_EQ(saved->product.detail->maxStock, c.expectedMax) << c.max;
    }
    // One save for each of the four rows: none was refused or run twice.
    EXPECT_EQ(saved->calls, 4);

    ProductFormModal *form = editor(stored);
    // Choosing the "Sin ..." entry on purpose clears the stored id, unlike a list that shows it
    // merely because the value is unknown.
    choose(form->taxSelect(), u"Sin impuesto"_s);
    choose(form->supplierSelect(), u"Sin proveedor"_s);
    choose(form->categorySelect(), u"Bebidas"_s);
    form->setTrackLots(true);
    form->setTrackExpiry(true);
    // Expiry depends on lots. Turning lots off clears expiry and locks its switch, and the attempt
    // to turn it on again below has no effect on what is saved.
    form->setTrackLots(false);
    EXPECT_FALSE(form->expirySwitch()->interactive());
    form->setTrackExpiry(true);
    EXPECT_TRUE(form->dirty());
    save(form);
    EXPECT_FALSE(saved->product.taxId);
    EXPECT_FALSE(saved->product.supplierId);
    EXPECT_EQ(saved->product.category, u"Bebidas"_s);
    EXPECT_EQ(saved->product.categoryId, u"cat-beb"_s);
    EXPECT_FALSE(saved->product.trackLots);
    EXPECT_FALSE(saved->product.trackExpiry);
    // The form has no part in the stock, so the balances come out as they were stored.
    EXPECT_EQ(saved->product.stockBalances, stored.stockBalances);
    // The editor leaves the sync status to the caller's store (updateProduct marks it).
    EXPECT_EQ(saved->product.syncStatus, u"sincronizado"_s);

    // A new product gets the "H87" unit on itself and on every presentation.
    ProductFormModal *fresh = editor();
    fresh->nameEdit()->setText(u"Azúcar"_s);
    fresh->addPresentation();
    // The second row starts without a name of its own choosing here, so it gets one before the
    // save validates it.
    fresh->presentationRows()[1]->draft().nombre->setText(u"Bulto"_s);
    save(fresh);
    EXPECT_EQ(saved->product.kind->unitKey, u"H87"_s);
    EXPECT_EQ(saved->product.syncStatus, u"pendiente"_s);
    EXPECT_EQ(saved->product.lowStockThreshold, 5);
    ASSERT_EQ(saved->presentations.size(), 2u);
    for (const ProductPresentation &p : saved->presentations) {
        EXPECT_EQ(p.unitKey, u"H87"_s);
        EXPECT_EQ(p.unitSymbol, u"pz"_s);
        // The presentations must point to the uid of the very product handed over with them, or
        // the caller would store them detached.
        EXPECT_EQ(p.productUid, saved->product.uid);
    }
}

// A save that fails validation reaches no caller and leaves the form open, so the first cases can
// share one form. An empty expected text means no error, which also proves that the message of the
// previous case was removed.
TEST_F(ProductFormTest, NamesAndFactorsAreValidated)
{
    ProductFormModal *form = editor();
    const struct
    {
        const char *name;
        const char *presentation;
        const char *factor;
        const char *nameError;
        const char *presentationError;
        const char *factorError;
    } cases[] = {
        {"", "Unidad", "1", "Escribe el nombre del producto", "", ""},
        {"   ", "Unidad", "1", "Escribe el nombre del producto", "", ""},
        {"Pan", "  ", "1", "", "Escribe el nombre de la presentación", ""},
        {"Pan", "Bolsa", "0", "", "", "El factor a unidad base debe ser mayor que 0"},
        {"Pan", "Bolsa", "-2,5", "", "", "El factor a unidad base debe ser mayor que 0"},
    };
    PresentationRow *row = form->presentationRows()[0];
    for (const auto &c : cases) {
        form->nameEdit()->setText(QString::fromUtf8(c.name));
        row->draft().nombre->setText(QString::fromUtf8(c.presentation));
        row->draft().factor->setText(QString::fromLatin1(c.factor));
        save(form);
        EXPECT_EQ(saved->calls, 0) << c.name << "|" << c.factor;
        EXPECT_EQ(form->nameField()->error(), QString::fromUtf8(c.nameError));
        EXPECT_EQ(row->nameField()->error(), QString::fromUtf8(c.presentationError));
        EXPECT_EQ(row->factorField()->error(), QString::fromUtf8(c.factorError));
    }
    // Readable factors are taken, unreadable ones count as 1; the name is kept as typed.
    const std::pair<const char *, double> factors[] = {{"1,5", 1.5}, {"abc", 1}, {" 12 ", 12}};
    form->nameEdit()->setText(u" Pan dulce "_s);
    for (const auto &[text, expected] : factors) {
        row->draft().factor->setText(QString::fromLatin1(text));
        save(form);
        // Without a save there is no first presentation, and `at(0)` below would throw, so the
        // loop stops and the count after it fails instead.
        if (saved->calls == 0)
            break;
        EXPECT_EQ(saved->presentations.at(0).factorConversion, expected) << text;
        // The saved form is finished, so the next factor needs a new editor and its new row.
        form = editor();
        form->nameEdit()->setText(u" Pan dulce "_s);
        row = form->presentationRows()[0];
    }
    // One save for each factor. The last editor opened by the loop stays unsaved.
    EXPECT_EQ(saved->calls, 3);
    EXPECT_EQ(saved->product.name, u" Pan dulce "_s);
}

// Exactly one default; the stored presentations keep their uid, their per-list prices and an
// inactive one stays inactive; new drafts get "pres-", the time and their number.
TEST_F(ProductFormTest, PresentationsKeepWhatTheRowDoesNotEdit)
{
    // This one has no price and a cost of 0. The form has to keep them apart: no value shows as
    // empty text, zero as "0.0".
    ProductPresentation unit = presentation(u"u1"_s, u"p1"_s, u"750001"_s, std::nullopt, true);
    unit.costo = 0;
    unit.priceListPrices = {ProductPrice{u"lp-1"_s, 9.5, 6}};
    ProductPresentation box = presentation(u"u2"_s, u"p1"_s, u"750002"_s, 120.0);
    // The row has no control for this flag, so the save has to carry it over from the stored
    // presentation.
    box.isActive = false;
    box.factorConversion = 12;
    ProductPresentation bag = presentation(u"u3"_s, u"p1"_s, {}, 20.0);
    putProducts({product(u"p1"_s, u"Arroz"_s)}, {unit, box, bag});
    ProductFormModal *form = editor(product(u"p1"_s, u"Arroz"_s));
    ASSERT_FALSE(form->loadingPresentations());
    QList<PresentationRow *> rows = form->presentationRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->draft().precio->text(), QString());
    EXPECT_EQ(rows[0]->draft().costo->text(), u"0.0"_s);
    EXPECT_EQ(rows[1]->draft().factor->text(), u"12.0"_s);

    // Tapping the default's chip keeps it; choosing another moves it.
    rows[0]->defaultChip()->click();
    EXPECT_TRUE(rows[0]->draft().esPredeterminada());
    rows[2]->defaultChip()->click();
    EXPECT_FALSE(rows[0]->draft().esPredeterminada());
    EXPECT_TRUE(rows[2]->draft().esPredeterminada());
    // Removing a non-default keeps the default; removing the default makes the first one it.
    rows[1]->removeButton()->click();
    // The list is read again after each removal, because the old one still holds the row that went
    // away.
    rows = form->presentationRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[1]->draft().esPredeterminada());
    form->addPresentation();
    form->presentationRows()[2]->draft().nombre->setText(u"Granel"_s);
    // Row 1 is "u3", the default chosen above. With it gone the first row, "u1", takes over, and
    // the new "Granel" does not.
    form->presentationRows()[1]->removeButton()->click();
    rows = form->presentationRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0]->draft().esPredeterminada());
    EXPECT_FALSE(rows[1]->draft().esPredeterminada());
    EXPECT_TRUE(form->dirty());

    // The clock counts microseconds. Fixing it makes the time inside the new uid predictable.
    Clock::setForTesting([] { return qint64(1'750'000'000'000'000); });
    save(form);
    ASSERT_EQ(saved->presentations.size(), 2u);
    const ProductPresentation &kept = saved->presentations[0];
    EXPECT_EQ(kept.uid, u"u1"_s);
    // The form does not show the prices per list, so losing them in a save would go unnoticed by
    // the user.
    EXPECT_EQ(kept.priceListPrices, unit.priceListPrices);
    EXPECT_FALSE(kept.precio);
    EXPECT_TRUE(kept.esPredeterminada);
    const ProductPresentation &added = saved->presentations[1];
    EXPECT_TRUE(added.uid.startsWith(u"pres-1750000000000000-"_s)) << added.uid.toStdString();
    // Split at the hyphens, part 0 is "pres", part 1 the time and part 2 the number. Text that is
    // no number would read as 0 and fail here.
    EXPECT_GT(added.uid.section(u'-', 2).toLongLong(), 0);
    EXPECT_TRUE(added.isActive);

    // The inactive one, saved again untouched, stays inactive.
    ProductFormModal *again = editor(product(u"p1"_s, u"Arroz"_s));
    save(again);
    ASSERT_EQ(saved->presentations.size(), 3u);
    EXPECT_FALSE(saved->presentations[1].isActive);
    EXPECT_TRUE(saved->presentations[0].isActive);
}

// Until the stored presentations are in the drafts the save does not run: an empty list would
// delete them all. A load that failed keeps it blocked.
TEST_F(ProductFormTest, NoSaveBeforeThePresentationsAreLoaded)
{
    putProducts({product(u"p1"_s, u"Arroz"_s)}, {presentation(u"u1"_s, u"p1"_s, u"7501"_s)});
    start();
    // Opened without `editor`, which would wait until the presentations are loaded; this test
    // needs the moment before that.
    auto *form = ProductFormModal::open(
        root->pageStack()->currentPage(), state(), product(u"p1"_s, u"Arroz"_s),
        [saved = saved](Product p, std::vector<ProductPresentation> l) {
            return recordSave(saved, std::move(p), std::move(l));
        });
    EXPECT_TRUE(form->loadingPresentations());
    EXPECT_FALSE(form->page()->saveButton()->isEnabled());
    // Calls the save directly, as the disabled button would not let a click through. The save
    // itself must refuse too.
    runTask(form->_submit());
    EXPECT_EQ(saved->calls, 0);
    ASSERT_TRUE(waitUntil([&] { return !form->loadingPresentations(); }));
    EXPECT_TRUE(form->page()->saveButton()->isEnabled());
    root->pageStack()->pop();

    // With its table hidden the presentations cannot be read, so the load ends in failure instead
    // of in an empty list.
    hideTable(store::StoreAdapter<ProductPresentation>::schema().name, true);
    form = editor(product(u"p1"_s, u"Arroz"_s));
    EXPECT_TRUE(form->presentationsFailed());
    // Loading is over here, so the failure alone has to keep the button off.
    EXPECT_FALSE(form->page()->saveButton()->isEnabled());
    runTask(form->_submit());
    EXPECT_EQ(saved->calls, 0);
    hideTable(store::StoreAdapter<ProductPresentation>::schema().name, false);
    // Read from the store, not from the form, to show that the stored presentation survived both
    // attempts.
    EXPECT_EQ(LocalProductRepository(*fixture.localStore->store())
                  .getPresentationsForProduct(u"p1"_s)
                  .size(),
              1u);
}

TEST_F(ProductFormTest, RecipeFollowsTheType)
{
    // Stored as p1, h, a, while the ingredient list below comes sorted by name.
    putProducts(
        {product(u"p1"_s, u"Pan"_s), product(u"h"_s, u"harina"_s), product(u"a"_s, u"Azúcar"_s)});
    ProductFormModal *form = editor(product(u"p1"_s, u"Pan"_s));
    EXPECT_EQ(form->recipeRows().size(), 0);
    form->addRecipeLine();
    ASSERT_EQ(form->recipeRows().size(), 1);
    // A single line cannot be removed; the product itself is not offered.
    EXPECT_FALSE(form->recipeRows()[0]->findChild<QToolButton *>());
    auto *select = form->recipeRows()[0]->findChild<AppSelect *>();
    QStringList offered;
    for (int i = 0; i < select->comboBox()->count(); ++i)
        offered.append(select->comboBox()->itemText(i));
    EXPECT_EQ(offered, (QStringList{"Seleccionar ingrediente", "Azúcar (pz)", "harina (pz)"}));
    form->setRecipeIngredient(0, u"h"_s);
    // This second line never gets an ingredient. The save leaves it out, which is why the recipe
    // ends with one ingredient.
    form->addRecipeLine();
    form->recipeRows()[0]->findChild<QLineEdit *>()->setText(u"3"_s);
    // `setText` does not emit `textEdited`, so without this signal the draft would keep its
    // earlier quantity.
    emit form->recipeRows()[0]->findChild<QLineEdit *>()->textEdited(u"3"_s);
    save(form);
    // The recipe is looked up in the provider, because the callback receives only the product and
    // its presentations.
    const auto recipe = state().enterprise().productionRecipeFor(u"p1"_s);
    ASSERT_TRUE(recipe);
    ASSERT_EQ(recipe->ingredients.size(), 1u);
    EXPECT_EQ(recipe->ingredients[0].productId, u"h"_s);
    EXPECT_EQ(recipe->ingredients[0].quantity, 3);

    // An "insumo" ends without a recipe, whatever its lines.
    form = editor(product(u"p1"_s, u"Pan"_s));
    // The recipe saved by the previous editor comes back as one draft line, without the empty one.
    ASSERT_EQ(form->recipeDrafts().size(), 1u);
    form->setProductType(u"insumo"_s);
    EXPECT_FALSE(form->recipeSection()->isVisibleTo(form));
    save(form);
    // Hiding the section is not enough: the recipe stored before has to be deleted by the save.
    EXPECT_FALSE(state().enterprise().productionRecipeFor(u"p1"_s));
}

// While the stored recipe list cannot be read, a recipe cannot be written: the product is
// stored, but the editor says the recipe was not and stays open with what was typed. Saving
// again stores the same product, not a copy.
TEST_F(ProductFormTest, ARefusedRecipeKeepsTheEditorOpen)
{
    const QString unreadable = u"[{no json"_s;
    // Written before `start`, so that the providers find the broken text when the application
    // comes up.
    fixture.preferences->setString(EnterpriseProvider::kProductionRecipesKey, unreadable);
    putProducts({product(u"h"_s, u"harina"_s)});
    start();
    SnackLog snacks(root.get());
    // Guarded, because the point is whether the editor is still there after the save.
    const QPointer<ProductFormModal> form = editor();
    QTest::keyClicks(form->nameEdit(), u"Bolillo"_s);
    form->addRecipeLine();
    choose(form->recipeRows()[0]->findChild<AppSelect *>(), u"harina (pz)"_s);
    save(form);

    // The message shown must be the provider's own reason for refusing the recipe.
    ASSERT_TRUE(snacks.waitFor(*state().enterprise().recipesError()))
        << snacks.messages().join(u'|').toStdString();
    ASSERT_TRUE(form && form->isVisible());
    EXPECT_FALSE(form->saving());
    EXPECT_EQ(form->nameEdit()->text(), u"Bolillo"_s);
    ASSERT_EQ(form->recipeDrafts().size(), 1u);
    EXPECT_EQ(form->recipeDrafts()[0].productId, u"h"_s);
    // The unreadable text is left untouched. Writing a new list over it would lose the recipes it
    // may still contain.
    EXPECT_EQ(fixture.preferences->getString(EnterpriseProvider::kProductionRecipesKey),
              unreadable);
    ASSERT_EQ(saved->calls, 1);
    // Copied, since the second save overwrites the record.
    const Product first = saved->product;
    const std::vector<ProductPresentation> firstPresentations = saved->presentations;

    save(form);
    ASSERT_EQ(saved->calls, 2);
    // The new product got its uid in the first save. Were another made now, the caller would store
    // the product twice, and the same holds for the presentations.
    EXPECT_EQ(saved->product.uid, first.uid);
    ASSERT_EQ(saved->presentations.size(), firstPresentations.size());
    for (std::size_t i = 0; i < firstPresentations.size(); ++i)
        EXPECT_EQ(saved->presentations[i].uid, firstPresentations[i].uid);
    EXPECT_TRUE(form && form->isVisible());
}

// Another till sells 3 of the 10 while the form is open; the pull stores 7. Renaming the product
// keeps the 7 the store holds, not the 10 the form opened with.
TEST_F(ProductFormTest, AnEditKeepsTheStockAPullBroughtWhileItWasOpen)
{
    Product stored = product(u"p1"_s, u"Pan"_s, {{u"A"_s, 10}});
    stored.syncStatus = u"sincronizado"_s;
    putProducts({stored});
    ProductFormModal *form = editor(stored);

    Product pulled = product(u"p1"_s, u"Pan"_s, {{u"A"_s, 7}});
    pulled.syncStatus = u"sincronizado"_s;
    // Stands in for the pull: it changes the store behind the open form, and `loadProducts` then
    // brings the change into the provider.
    putProducts({pulled});
    runTask(state().products().loadProducts());
    ASSERT_EQ(state().products().productByUid(u"p1"_s)->stockBalances, pulled.stockBalances);

    form->nameEdit()->setText(u"Pan blanco"_s);
    save(form);
    ASSERT_EQ(saved->calls, 1);
    EXPECT_EQ(saved->product.name, u"Pan blanco"_s);
    // Compared with the balances of the pull, so a save that wrote back the form's 10 would fail.
    EXPECT_EQ(saved->product.stockBalances, pulled.stockBalances);
}

// A box added on another device comes in with a pull while the form is open: renaming the
// product keeps it beside the unit the form shows, and the unit stays the default.
TEST_F(ProductFormTest, AnEditKeepsAPresentationAPullAddedWhileItWasOpen)
{
    const ProductPresentation unit = presentation(u"u1"_s, u"p1"_s, u"750001"_s, 10.0, true);
    putProducts({product(u"p1"_s, u"Pan"_s)}, {unit});
    ProductFormModal *form = editor(product(u"p1"_s, u"Pan"_s));
    ASSERT_EQ(form->presentationRows().size(), 1);

    // The pull makes the box the default and takes that from the unit, while the open form still
    // shows the unit as default. The two sides disagree on purpose.
    ProductPresentation box = presentation(u"u2"_s, u"p1"_s, u"750002"_s, 110.0, true);
    box.factorConversion = 12;
    ProductPresentation unitThere = unit;
    unitThere.esPredeterminada = false;
    putProducts({product(u"p1"_s, u"Pan"_s)}, {unitThere, box});
    runTask(state().products().loadProducts());

    form->nameEdit()->setText(u"Pan dulce"_s);
    save(form);
    ASSERT_EQ(saved->calls, 1);
    // The row of the form comes first, followed by the one that the form never showed.
    ASSERT_EQ(saved->presentations.size(), 2u);
    EXPECT_EQ(saved->presentations[0].uid, u"u1"_s);
    EXPECT_TRUE(saved->presentations[0].esPredeterminada);
    EXPECT_EQ(saved->presentations[1].uid, u"u2"_s);
    EXPECT_EQ(saved->presentations[1].barcode, u"750002"_s);
    EXPECT_EQ(saved->presentations[1].factorConversion, 12);
    // The form's choice wins, so the box gives up its flag; otherwise the product would have two
    // defaults.
    EXPECT_FALSE(saved->presentations[1].esPredeterminada);
}

// The session ends under the editor (four idle hours): the sign-in shows instead of the form,
// and nothing of it is stored.
TEST_F(ProductFormTest, ASessionThatEndsTakesTheEditorAlong)
{
    ProductFormModal *form = editor();
    // Ending the session destroys the form, and this pointer shows it by turning null.
    const QPointer<ProductFormModal> shown(form);
    form->nameEdit()->setText(u"Azúcar"_s);
    ASSERT_EQ(root->pageStack()->depth(), 2);
    // With its "Nueva categoría" sheet open over it.
    QCoro::Task<void> asking = form->_nuevaCategoria();
    ASSERT_TRUE(waitUntil([&] { return overlayOpen(root.get()); }));
    runTask(state().auth().logout());
    ASSERT_TRUE(waitUntil([&] { return !shown && !overlayOpen(root.get()); }));
    EXPECT_EQ(root->pageStack()->depth(), 1);
    EXPECT_EQ(saved->calls, 0);
    // These are the two from `SetUp`: the open sheet added none on its way out.
    EXPECT_EQ(state().enterprise().categories().size(), 2u);
}

// A catalogue read again while a recipe's quantity is typed (a pull brought a product): the
// keys typed after it land in the same field, and the new product is offered.
TEST_F(ProductFormTest, ARecipeLineKeepsItsTypingWhenTheCatalogueChanges)
{
    putProducts({product(u"p1"_s, u"Pan"_s), product(u"h"_s, u"Harina"_s)});
    ProductFormModal *form = editor(product(u"p1"_s, u"Pan"_s));
    form->addRecipeLine();
    ASSERT_EQ(form->recipeRows().size(), 1);
    choose(form->recipeRows()[0]->findChild<AppSelect *>(), u"Harina (pz)"_s);
    // Guarded, to tell whether the same field survives the refresh or a new one took its place.
    const QPointer<QLineEdit> quantity = form->recipeRows()[0]->findChild<QLineEdit *>();
    // A widget gets keyboard focus only in an active window.
    quantity->activateWindow();
    quantity->setFocus();
    // The field already holds a quantity; with it selected, the "2" replaces it instead of joining
    // it.
    quantity->selectAll();
    QTest::keyClicks(quantity, u"2"_s);

    putProducts({product(u"l"_s, u"Levadura"_s)});
    runTask(state().products().loadProducts());
    // The form has taken in the new catalogue once "Levadura" is offered. Checking earlier would
    // prove nothing about the refresh.
    ASSERT_TRUE(waitUntil([form] {
        const auto *select = form->recipeRows()[0]->findChild<AppSelect *>();
        return select && select->comboBox()->findText(u"Levadura (pz)"_s) >= 0;
    }));
    // What the running event loop does between two keys.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(quantity);
    EXPECT_TRUE(quantity->hasFocus());
    // The key goes to whatever has the focus now, as with a real keyboard. Landing behind the "2"
    // it makes 25.
    QTest::keyClicks(QApplication::focusWidget(), u"5"_s);
    EXPECT_EQ(quantity->text(), u"25"_s);
    ASSERT_EQ(form->recipeDrafts().size(), 1u);
    EXPECT_EQ(form->recipeDrafts()[0].quantity, 25);
    EXPECT_EQ(form->recipeDrafts()[0].productId, u"h"_s);
    EXPECT_EQ(form->recipeRows()[0]->findChild<AppSelect *>()->value(), QVariant(u"h"_s));
}

TEST_F(ProductFormTest, NewUnitsAndCategories)
{
    // The name is trimmed and lowered, a run of spaces becomes one underscore, and other
    // characters outside plain letters and digits are dropped: "Metro cúbico" loses its "ú" and
    // gives "metro_cbico".
    const std::pair<const char *, const char *> keys[] = {{"  Bolsa   grande ", "bolsa_grande"},
                                                          {"Metro cúbico", "metro_cbico"},
                                                          {"Caja-12", "caja12"}};
    for (const auto &[name, key] : keys)
        EXPECT_EQ(NuevaUnidadForm::keyFor(QString::fromUtf8(name)), QString::fromLatin1(key));
    // Nothing of "Ñ" is left for a key, so the time is used: 1750000000123000 microseconds are the
    // 1750000000123 milliseconds in the result.
    Clock::setForTesting([] { return qint64(1'750'000'000'123'000); });
    EXPECT_EQ(NuevaUnidadForm::keyFor(QString::fromUtf8("Ñ")), u"unit-1750000000123"_s);

    NuevaUnidadForm unitForm({{u"KGM"_s, u"Kilogramo"_s, u"kg"_s}});
    unitForm.show();
    // The same name in lower case counts as a duplicate. The missing symbol is reported in the
    // same call, so the user sees both errors at once.
    unitForm.nameEdit()->setText(u"kilogramo"_s);
    EXPECT_FALSE(unitForm.validar());
    EXPECT_EQ(unitForm.nameField()->error(), u"Ya existe con ese nombre"_s);
    EXPECT_EQ(unitForm.symbolField()->error(), u"Escribe el símbolo (ej. kg, L)"_s);
    unitForm.nameEdit()->setText(u" Bulto "_s);
    unitForm.symbolEdit()->setText(u" bto "_s);
    // Name and symbol lose their outer spaces, and the key comes from the cleaned name.
    const auto unit = unitForm.validar();
    ASSERT_TRUE(unit);
    EXPECT_EQ(*unit, (EnterpriseUnit{u"bulto"_s, u"Bulto"_s, u"bto"_s}));

    // A category named like an existing one but for its case selects that one.
    ProductFormModal *form = editor();
    runTask(form->_crearCategoria(u"BEBIDAS"_s));
    EXPECT_EQ(form->selectedCategory(), u"Bebidas"_s);
    // Still the two from the start: the existing "Bebidas" was selected and nothing was added.
    EXPECT_EQ(state().enterprise().categories().size(), 2u);
    runTask(form->_crearCategoria(u"Lácteos"_s));
    EXPECT_EQ(form->selectedCategory(), u"Lácteos"_s);
    EXPECT_EQ(form->categorySelect()->comboBox()->currentText(), u"Lácteos"_s);
    // Names sorted by character code, upper case first.
    EXPECT_EQ(ProductFormModal::_nombresCategoria(state().enterprise()),
              (QStringList{"Bebidas", "Lácteos", "abarrotes"}));
}

// The AI fill through the server: what it writes into the form and what it leaves.
TEST_F(ProductFormTest, AiFillAgainstTheServer)
{
    FakeVendorServer server;
    ASSERT_TRUE(server.listen());
    server.setAuthRequired(false);
    // The service has to point to the fake server before `start` builds the application on it.
    fixture.api =
        std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore, *fixture.preferences);
    // Supplies the client for the AI fill. Without it the button is there but disabled, as another
    // test checks.
    adjustServices = [](AppServices &services) {
        services.generarProducto = generarProductoForTests;
    };
    // Shared with the route, which reads it at each request, so the test can change the next
    // answer without a new route.
    auto answer = std::make_shared<Json>();
    server.route("POST", u"/api/ia/producto/"_s, [answer](const FakeRequest &request) {
        if (request.json().value("nombre", "") == "falla")
            return FakeResponse::json(400, {{"detail", "La IA no está disponible."}});
        return FakeResponse::json(200, {{"producto", *answer}});
    });
    start();
    SnackLog snacks(root.get());
    ProductFormModal *form = editor();
    ASSERT_NE(form->aiButton(), nullptr);
    EXPECT_TRUE(form->aiButton()->isEnabled());

    // The name is still empty, so the user is asked for one.
    runTask(form->_generateWithAi());
    EXPECT_TRUE(snacks.waitFor(u"Escribe un nombre para usar la IA"_s));

    *answer = {{"nombre", "Refresco de cola"},
               {"precio", 18},
               {"costo", 12.5},
               {"categoria_uid", "cat-nadie"},
               {"categoria_nueva", "Refrescos"},
               {"tipo_producto", "insumo"},
               {"unidad", "XXX"},
               {"impuesto_uid", "iva"},
               {"stock_minimo", 4},
               {"rastrear_caducidad", true}};
    form->nameEdit()->setText(u"refresco"_s);
    // Turned on beforehand so that the answer, which does not mention lots, visibly turns it off.
    form->setTrackLots(true);
    runTask(form->_generateWithAi());
    EXPECT_TRUE(snacks.waitFor(u"Autocompletado con IA exitoso"_s));
    EXPECT_EQ(form->nameEdit()->text(), u"Refresco de cola"_s);
    PresentationDraft &draft = form->presentationRows()[0]->draft();
    EXPECT_EQ(draft.precio->text(), u"18"_s);
    EXPECT_EQ(draft.costo->text(), u"12.5"_s);
    // The uid matches no category, so none is selected. The new name in the same answer is not
    // suggested either, because a uid was given.
    EXPECT_EQ(form->selectedCategory(), QString());
    EXPECT_FALSE(form->suggestedCategory()); // "categoria_uid" was present
    EXPECT_EQ(form->selectedProductType(), u"insumo"_s);
    // "XXX" is in no catalogue, so no unit is set rather than one the product could not use.
    EXPECT_EQ(form->unitKey(), QString());
    EXPECT_EQ(form->taxId(), u"iva"_s);
    EXPECT_EQ(form->minStockEdit()->text(), u"4"_s);
    EXPECT_FALSE(form->trackLots()); // "rastrear_lotes" absent
    EXPECT_TRUE(form->trackExpiry());
    EXPECT_TRUE(form->dirty());

    *answer = {{"categoria_nueva", "  Refrescos "}};
    // With a new name and no uid the category is only suggested, without its outer spaces; the
    // user decides whether to create it.
    runTask(form->_generateWithAi());
    EXPECT_EQ(form->suggestedCategory(), u"Refrescos"_s);
    EXPECT_TRUE(form->suggestionLine()->isVisibleTo(form));

    form->nameEdit()->setText(u"falla"_s);
    runTask(form->_generateWithAi());
    // The text is the "detail" of the server's 400 answer, shown as it came.
    EXPECT_TRUE(snacks.waitFor(u"La IA no está disponible."_s))
        << snacks.messages().join(u'|').toStdString();
    // The flag has to fall after a failure too, or the fill could not be started again.
    EXPECT_FALSE(form->generatingAi());

    // A name of 200,000 characters is cut as any text from an answer; a price, cost or stock
    // threshold longer than any number leaves its field as it was.
    *answer = {{"nombre", std::string(200000, 'x')},
               {"precio", "18." + std::string(199997, '0')},
               {"costo", "12." + std::string(199997, '0')},
               {"stock_minimo", "4." + std::string(199998, '0')}};
    // The name is still "falla", which the route refuses, so it is replaced before asking again.
    form->nameEdit()->setText(u"refresco"_s);
    runTask(form->_generateWithAi());
    EXPECT_EQ(form->nameEdit()->text().size(), kShownTextLimit);
    // These values come from the first answer. "18." with 199997 zeros equals 18 as a number, but
    // its length alone rules it out.
    EXPECT_EQ(draft.precio->text(), u"18"_s);
    EXPECT_EQ(draft.costo->text(), u"12.5"_s);
    EXPECT_EQ(form->minStockEdit()->text(), u"4"_s);
}

// No client was installed through `adjustServices`, so the form shows the button but keeps it off.
TEST_F(ProductFormTest, WithoutTheAiClientTheButtonIsDisabled)
{
    ProductFormModal *form = editor();
    ASSERT_NE(form->aiButton(), nullptr);
    EXPECT_FALSE(form->aiButton()->isEnabled());
}

// A picture is read only from the file the user picked here, copied into the pictures folder;
// a path that came from elsewhere is never opened.
TEST_F(ProductFormTest, PicturesComeFromThePickedFileOnly)
{
    // This folder is separate from the pictures folder, so a path into it counts as foreign even
    // though the file exists and is a valid image.
    QTemporaryDir outside;
    const QString picture = outside.filePath(u"foto.png"_s);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));

    EXPECT_EQ(ProductPictureSource::of(picture).kind, ProductPictureSource::Kind::none);
    Product fromServer = product(u"p1"_s, u"Pan"_s);
    fromServer.image = picture;
    putProducts({fromServer});
    ProductFormModal *form = editor(fromServer);
    // The form keeps the foreign path as text, so the product is not altered, but the preview
    // shows the placeholder because the file is not opened.
    EXPECT_EQ(form->imagePath(), picture);
    EXPECT_TRUE(form->imagePreview()->showsPlaceholder());

    FakePicker picker;
    ImageFilePicker::setForTesting(&picker);
    picker.answer = picture;
    runTask(form->_pickProductImage());
    // The path now leads to the copy, not to the file picked, so the picture no longer depends on
    // the original.
    ASSERT_TRUE(form->imagePath().startsWith(productImagesFolder()));
    EXPECT_TRUE(QFile::exists(form->imagePath()));
    EXPECT_TRUE(form->imagePath().endsWith(u".png"_s));
    EXPECT_FALSE(form->imagePreview()->showsPlaceholder());

    SnackLog snacks(root.get());
    const std::pair<ImagePickerError::Kind, const char *> errors[] = {
        {ImagePickerError::Kind::unavailable,
         "El selector de archivos no está disponible en esta plataforma."},
        {ImagePickerError::Kind::notSetUp,
         "No se pudo abrir el selector de archivos en este entorno."},
        {ImagePickerError::Kind::other, "No se pudo seleccionar la imagen."}};
    const QString kept = form->imagePath();
    for (const auto &[kind, message] : errors) {
        // The earlier `answer` is still set, but the error wins, so each round ends in its message
        // and not in another copy.
        picker.error = kind;
        runTask(form->_pickProductImage());
        EXPECT_TRUE(snacks.waitFor(QString::fromUtf8(message)));
    }
    // A failed pick leaves the earlier picture in place.
    EXPECT_EQ(form->imagePath(), kept);
    form->clearImage();
    EXPECT_EQ(form->imageText(), u"Sin imagen seleccionada"_s);
}
