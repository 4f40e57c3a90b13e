/*
 * Opens the quick product sheet in a running app and checks what it stores, what it answers and
 * how it takes an AI suggestion. openSheet() starts the app if needed and launches
 * askQuickSheet(), a coroutine that writes the sheet's result into a shared Answer once the sheet
 * closes. Tests act on the returned form, wait for `done` and then read the stored product or the
 * snack messages. Services and preferences have to be changed before the app starts.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "app/models/product_schema.h"
#include "app/providers/app_services.h"
#include "app/providers/app_state.h"
#include "app/providers/product_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/product_repository.h"
#include "app/routes/my_app.h"
#include "app/services/api_service.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/products/quick_product_sheet.h"
#include "app/widgets/ui/app_field.h"
#include "platform/preferences/preferences.h"
#include "tests/app/screens/inventory/catalog_screen_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace catalogscreens;
using namespace std::chrono_literals;

namespace {

// The sheet's answer, kept once it closes.
struct Answer
{
    // A dismissed sheet has no uid, just like one still open; this flag tells the two apart.
    bool done = false;
    std::optional<QString> uid;
};

// The name and the shared answer are taken by value so that they live in the coroutine's frame
// while the sheet is open, after the caller has returned.
QCoro::Task<void> askQuickSheet(QWidget *context, QString name, double cost,
                                std::shared_ptr<Answer> answer)
{
    QCoro::Task<std::optional<QString>> sheet = showQuickProductSheet(context, name, cost);
    answer->uid = co_await std::move(sheet);
    // Set last, so whoever sees it true can already read the uid.
    answer->done = true;
}

class QuickSheetTest : public CatalogScreenTest
{
protected:
    void SetUp() override
    {
        // The base must set up the fixture before the units, category and tax can be put into it.
        CatalogScreenTest::SetUp();
        // Kilogramo is listed first, so a product saved with H87 shows that the default unit is
        // not simply the first one.
        setUnits({{u"KGM"_s, u"Kilogramo"_s, u"kg"_s}, {u"H87"_s, u"Pieza"_s, u"pz"_s}});
        putCategory(u"cat-beb"_s, u"Bebidas"_s);
        putTax(u"iva"_s, u"IVA 16%"_s);
    }
    // Returns the form inside the topmost overlay. The pointer is good only while that sheet is
    // open, so each new sheet needs a new call.
    QuickProductForm *openSheet(const QString &name, const double cost)
    {
        // An app already running is reused; a test that needs a fresh start resets `root` first.
        if (!root)
            start();
        // Each sheet gets its own Answer, so `done` from an earlier sheet cannot be mistaken for
        // this one's.
        answer = std::make_shared<Answer>();
        askQuickSheet(root->pageStack()->currentPage(), name, cost, answer);
        waitUntil([&] { return overlayOpen(root.get()); });
        return AppOverlay::openIn(root.get()).last()->findChild<QuickProductForm *>();
    }

    std::shared_ptr<Answer> answer;
};

} // namespace

TEST_F(QuickSheetTest, StoresOneProductAndAnswersItsUid)
{
    QuickProductForm *form = openSheet(u"Galletas"_s, 0);
    ASSERT_NE(form, nullptr);
    // A cost of 0 counts as not known and leaves the field empty.
    EXPECT_EQ(form->costEdit()->text(), QString());
    // Created before the click so that it is listening when the message comes.
    SnackLog snacks(root.get());
    // The surrounding spaces are dropped on saving: "7509" is stored.
    form->barcodeEdit()->setText(u" 7509 "_s);
    form->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return answer->done; }));
    ASSERT_TRUE(answer->uid);
    EXPECT_TRUE(snacks.waitFor(u"Galletas agregado a tu catálogo"_s));
    LocalProductRepository repository(*fixture.localStore->store());
    const auto stored = repository.getProductByUid(*answer->uid);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->kind->unitKey, u"H87"_s);
    EXPECT_EQ(stored->syncStatus, u"pendiente"_s);
    EXPECT_EQ(stored->lowStockThreshold, 5);
    const auto presentations = repository.getPresentationsForProduct(*answer->uid);
    ASSERT_EQ(presentations.size(), 1u);
    // The uid of the presentation is derived from that of the product.
    EXPECT_EQ(presentations[0].uid, u"pres-"_s + *answer->uid);
    EXPECT_EQ(presentations[0].nombre, u"Unidad"_s);
    EXPECT_EQ(presentations[0].barcode, u"7509"_s);
    // An empty price is stored as no price at all, whereas an empty cost is stored as 0.
    EXPECT_FALSE(presentations[0].precio);
    EXPECT_EQ(presentations[0].costo, 0);
    EXPECT_TRUE(presentations[0].esPredeterminada);

    form = openSheet(u"Café"_s, 25);
    EXPECT_EQ(form->costEdit()->text(), u"25.0"_s);
    // A decimal comma is accepted: "39,5" is stored as 39.5.
    form->priceEdit()->setText(u"39,5"_s);
    form->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return answer->done; }));
    EXPECT_EQ(repository.getPresentationsForProduct(*answer->uid)[0].precio, 39.5);
    EXPECT_EQ(repository.getPresentationsForProduct(*answer->uid)[0].costo, 25);

    // Dismissed: no product.
    openSheet(u"Té"_s, 0);
    // Closing the overlay directly stands for a person dismissing the sheet; the coroutine resumes
    // with no uid.
    AppOverlay::openIn(root.get()).last()->finish();
    ASSERT_TRUE(waitUntil([&] { return answer->done; }));
    EXPECT_FALSE(answer->uid);
}

// A name carried over longer than a product's name keeps is cut to it, and the sheet says so
// under the field.
TEST_F(QuickSheetTest, ANameLongerThanTheStoreKeepsIsCutAndSaid)
{
    QuickProductForm *form = openSheet(QString(1200, u'g'), 0);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->nameEdit()->text(), QString(1000, u'g'));
    // The message belongs to the field wrapped around the edit, reached here as its parent.
    auto *field = qobject_cast<AppField *>(form->nameEdit()->parentWidget());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->error(), u"El nombre admite hasta 1000 caracteres."_s);
}

// Nothing stored: no uid, the sheet stays open with what was typed.
TEST_F(QuickSheetTest, AFailedSaveAnswersNothing)
{
    QuickProductForm *form = openSheet(u"Galletas"_s, 12);
    ASSERT_NE(form, nullptr);
    SnackLog snacks(root.get());
    // With the product table hidden the write fails, although the form itself is valid.
    hideTable(store::StoreAdapter<Product>::schema().name, true);
    form->saveButton()->click();
    EXPECT_TRUE(snacks.waitFor(u"No se pudo guardar el producto. Intenta de nuevo."_s));
    EXPECT_FALSE(snacks.messages().contains(u"Galletas agregado a tu catálogo"_s));
    // The sheet is still open, so the coroutine is still waiting and has answered nothing.
    EXPECT_FALSE(answer->done);
    EXPECT_TRUE(overlayOpen(root.get()));
    EXPECT_TRUE(form->saveButton()->isEnabled());
    // The table comes back so that the next failure can only be due to the missing units.
    hideTable(store::StoreAdapter<Product>::schema().name, false);

    // Without units nothing is stored either.
    fixture.preferences->remove(u"enterprise_units_v1"_s);
    // Dropping the app makes openSheet() start it again, this time without the stored units.
    root.reset();
    form = openSheet(u"Galletas"_s, 12);
    SnackLog again(root.get());
    form->saveButton()->click();
    EXPECT_TRUE(again.waitFor(
        u"No hay unidades de medida. Sincroniza o agrégalas en Configuración › Unidades."_s));
    EXPECT_TRUE(state().products().products().empty());
}

// The AI fill keeps a price or cost already typed, replaces the name, and takes the category
// and unit it names (and drops them when a later answer names none).
TEST_F(QuickSheetTest, AiFill)
{
    FakeVendorServer server;
    ASSERT_TRUE(server.listen());
    server.setAuthRequired(false);
    // Replaced before openSheet() starts the app, as is the hook below, so that the app is built
    // with the service that talks to this server.
    fixture.api =
        std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore, *fixture.preferences);
    adjustServices = [](AppServices &services) {
        services.generarProducto = generarProductoForTests;
    };
    // Shared with the route's handler, which reads it on each request, so a new value changes the
    // next answer.
    auto reply = std::make_shared<Json>();
    server.route("POST", u"/api/ia/producto/"_s, [reply](const FakeRequest &) {
        return FakeResponse::json(200, {{"producto", *reply}});
    });
    QuickProductForm *form = openSheet(u"g"_s, 10);
    ASSERT_NE(form->aiButton(), nullptr);
    *reply = {{"nombre", "Galletas de avena"}, {"precio", 20},    {"costo", 14.5},
              {"categoria_uid", "cat-beb"},    {"unidad", "KGM"}, {"impuesto_uid", "iva"}};
    runTask(form->fillWithAi()); // one letter: nothing asked
    EXPECT_EQ(form->nameEdit()->text(), u"g"_s);
    form->nameEdit()->setText(u"galletas"_s);
    runTask(form->fillWithAi());
    EXPECT_EQ(form->nameEdit()->text(), u"Galletas de avena"_s);
    // The cost of 10 given on opening wins over the suggested 14.5, while the empty price takes
    // the suggested 20.
    EXPECT_EQ(form->costEdit()->text(), u"10.0"_s);
    EXPECT_EQ(form->priceEdit()->text(), u"20"_s);
    EXPECT_EQ(form->categoryId(), u"cat-beb"_s);
    EXPECT_EQ(form->unit()->key, u"KGM"_s);
    EXPECT_EQ(form->taxId(), u"iva"_s);

    *reply = {{"precio", 99}};
    // This answer holds a price and nothing else. The price stays at 20, so a value filled in by
    // an earlier answer is kept just like a typed one.
    runTask(form->fillWithAi());
    EXPECT_EQ(form->priceEdit()->text(), u"20"_s);
    EXPECT_FALSE(form->categoryId());
    EXPECT_FALSE(form->unit());
    // Unlike the category and the unit, the tax survives an answer that names none.
    EXPECT_EQ(form->taxId(), u"iva"_s);
}
