// The purchase wizard through its widgets: the steps and the bottom bar, the rows and their
// editors, the reading of a ticket photographed with the camera, the mapping of rows to the
// catalogue, the summary and the save.

#include <cmath>

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/models/purchase_schema.h"
#include "app/models/supplier_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/inventory_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/my_app.h"
#include "app/screens/purchase_scanner/product_mapper_list.h"
#include "app/screens/purchase_scanner/purchase_row_editor.h"
#include "app/screens/purchase_scanner/quick_supplier_form.h"
#include "app/screens/purchase_scanner_wizard.h"
#include "app/screens/purchases_screen.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ia/ia_camera_sheet.h"
#include "app/widgets/ia/ia_capture_step.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/item_chips_strip.h"
#include "purchase_test_helpers.h"
#include "tests/support/run_task.h"
#include "tests/support/timed_keys.h"
#include "tools/fake-vendor-server/demo_purchases.h"

using namespace Qt::StringLiterals;
using namespace catalogscreens;

namespace {

// Both the queued answers and the look-up of what was sent go by this path, so it has to equal the
// one the wizard posts to; otherwise a queued reading would never be served.
const QString kTicketPath = u"/api/ia/compra-foto/"_s;

// Fixture for the wizard tests. A test queues a reading with answerTicket first and takes the
// photo with readWithCamera afterwards, because the request leaves as soon as the picture is taken
// and is answered by what is queued by then.
class PurchaseWizardTest : public purchasetest::PurchaseScreenTest
{
protected:
    // The reading the server answers next.
    void answerTicket(const Json &compra, const int status = 200)
    {
        // With status 200 the reading is wrapped under "compra", the key the wizard looks for.
        // With another status the JSON goes out as given, so an error body has to be passed whole,
        // for example {"detail": ...}.
        server.enqueue(
            "POST", kTicketPath,
            FakeResponse::json(status, status == 200 ? Json{{"compra", compra}} : compra));
    }

    // Rows read from a ticket photographed with the camera.
    void readWithCamera(PurchaseScannerWizard &wizard)
    {
        // The sheet opens over the root and is looked up there. A failed ASSERT below leaves this
        // helper but not the calling test, so callers check the step or the number of rows
        // themselves afterwards.
        wizard.captureStep()->cameraButton()->click();
        IaCameraSheet *sheet = nullptr;
        // The sheet can exist before the camera is ready; a click on a disabled shutter does
        // nothing, so the wait covers both.
        ASSERT_TRUE(waitUntil([&] {
            sheet = root->findChild<IaCameraSheet *>();
            return sheet && sheet->shutterButton()->isEnabled();
        }));
        // Taken before the shutter is pressed, so that a change of file proves a new photo. On a
        // first reading it is nullopt, and on a later one the path of the earlier file.
        const std::optional<QString> before = wizard.file();
        sheet->shutterButton()->click();
        // Until the reading has ended on the rows or an error: the picture is taken before the
        // reading starts, so "not reading" alone can still be the capture step.
        ASSERT_TRUE(waitUntil([&] {
            return wizard.file() != before && !wizard.reading() &&
                   (wizard.step() == PurchaseScannerWizard::stepItems || wizard.error());
        }));
    }

    QString supplierChoice(PurchaseScannerWizard &wizard)
    {
        // Takes the first select found in the summary, so the supplier's select has to stay ahead
        // of the warehouse's and others in the widget tree. With no select it gives an empty
        // string, which equals no stored uid.
        const QList<AppSelect *> selects = wizard.summaryView()->findChildren<AppSelect *>();
        return selects.isEmpty() ? QString() : selects.first()->value().toString();
    }
};

} // namespace

// A manual wizard opens on the rows at three quarters, offers "Atrás" only on the summary,
// refuses to leave the rows without any, and appends a row chosen in the catalogue.
TEST_F(PurchaseWizardTest, AManualWizardStartsOnTheRows)
{
    // Started before the snack log, which is handed the root that this call sets up.
    startShop();
    SnackLog snacks(root.get());
    PurchaseScannerWizard *wizard = openWizard(true);
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(PurchaseScannerWizard::titleFor(wizard->config()), u"Nueva compra"_s);
    EXPECT_EQ(wizard->step(), PurchaseScannerWizard::stepItems);
    // The bar counts the steps a manual wizard skips: the capture is 1 and the rows are 3 of 4,
    // which leaves the summary as 4.
    EXPECT_EQ(wizard->progress()->value(), 3);
    EXPECT_EQ(wizard->progress()->maximum(), 4);
    EXPECT_FALSE(wizard->backButton()->isVisible());
    EXPECT_EQ(wizard->primaryButton()->text(), u"Continuar"_s);
    EXPECT_FALSE(wizard->orderButton()->isVisible()) << "no orders without the setting";
    // Searched under the rows' step alone, so an empty state on the purchases screen behind the
    // wizard cannot be taken for this one.
    auto *empty =
        wizard->stepView(PurchaseScannerWizard::stepItems)->findChild<EmptyStateWidget *>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), u"Sin artículos"_s);

    wizard->primaryButton()->click();
    EXPECT_TRUE(snacks.waitFor(u"Agrega al menos un artículo"_s));

    // "Agregar artículo": the chooser lists every product; a barcode search finds the default
    // presentation's.
    wizard->addItemButton()->click();
    // The sheet comes up through the event loop. The lambda assigns and tests in one go, so the
    // pointer is already set when the wait ends.
    ProductMapperList *list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = root->findChild<ProductMapperList *>()); }));
    EXPECT_EQ(list->searchEdit()->text(), QString());
    EXPECT_EQ(list->lines().size(), 4u);
    // Four products in three categories: Abarrotes holds two, as the filter below confirms, which
    // leaves one each for Bebidas and Lácteos.
    EXPECT_EQ(list->categories(), (QStringList{u"Abarrotes"_s, u"Bebidas"_s, u"Lácteos"_s}));
    QTest::keyClicks(list->searchEdit(), u"000000028"_s);
    ASSERT_EQ(list->lines().size(), 1u);
    EXPECT_EQ(list->lines()[0].uid, u"p-coca"_s);
    EXPECT_EQ(list->lines()[0].subtitle, u"Bebidas • pz"_s);
    list->searchEdit()->clear();
    // The select's value and the list's own filter are both set, so the count of two does not
    // depend on setValue announcing its change to the list.
    list->categorySelect()->setValue(u"Abarrotes"_s);
    list->setCategory(u"Abarrotes"_s);
    EXPECT_EQ(list->lines().size(), 2u);
    // The text narrows within the category still chosen. Clearing the text later leaves Abarrotes
    // on, so the rice below is found inside that category.
    QTest::keyClicks(list->searchEdit(), u"zzz"_s);
    EXPECT_TRUE(list->showsEmpty());
    list->searchEdit()->clear();
    // A name typed without its accents or case finds it.
    QTest::keyClicks(list->searchEdit(), u"ÁRROZ"_s);
    // "ÁRROZ" against "Arroz blanco 1 kg": the accent and the capitals are folded before
    // comparing, so both sides come down to "arroz" and the product is found.
    ASSERT_EQ(list->lines().size(), 1u);
    EXPECT_EQ(list->lines()[0].uid, u"p-arroz"_s);
    list->searchEdit()->clear();
    chooseInSheet(u"p-arroz"_s);
    ASSERT_EQ(wizard->items().size(), 1u);
    const ScannedItem &added = *wizard->items()[0];
    EXPECT_EQ(added.text, u"Arroz blanco 1 kg"_s);
    // A row picked in the catalogue starts at one unit and cost 0. The zero cost does not hold
    // back the next step, as the move to the summary below shows; the quantity is what gets
    // checked there.
    EXPECT_EQ(added.quantity, 1);
    EXPECT_EQ(added.unitCost, 0);
    EXPECT_EQ(wizard->itemsNav(), nullptr) << "one row shows alone";

    wizard->primaryButton()->click();
    ASSERT_EQ(wizard->step(), PurchaseScannerWizard::stepSummary);
    EXPECT_TRUE(wizard->backButton()->isVisible());
    EXPECT_EQ(wizard->primaryButton()->text(), u"Guardar compra"_s);
    // The branch's default warehouse is already chosen.
    EXPECT_EQ(wizard->warehouseUid(), u"alm-2"_s);
    // Going back only changes the step: the row chosen before is still the one on screen, with
    // nothing to pick again.
    wizard->backButton()->click();
    EXPECT_EQ(wizard->step(), PurchaseScannerWizard::stepItems);
    EXPECT_EQ(wizard->items().size(), 1u);
}

// Rows the person added stay until they choose to drop them; an empty wizard closes at once.
TEST_F(PurchaseWizardTest, TheTopBackAsksBeforeDroppingTheRows)
{
    startShop();
    // Read before the wizard's page is pushed, so a return to this depth means that page has gone.
    const int depth = root->pageStack()->depth();
    // A QPointer, because closing the page destroys the wizard. It turns null then, which makes
    // the later check that the wizard is still alive meaningful instead of a read through a
    // dangling pointer.
    QPointer<PurchaseScannerWizard> wizard = openWizard(true);
    ASSERT_NE(wizard, nullptr);
    wizard->addItemButton()->click();
    ASSERT_TRUE(waitUntil([&] { return root->findChild<ProductMapperList *>() != nullptr; }));
    chooseInSheet(u"p-arroz"_s);
    ASSERT_EQ(wizard->items().size(), 1u);
    // The chooser has to be gone first: the checks that follow look for any open overlay, and a
    // sheet still closing would be mistaken for the question.
    ASSERT_TRUE(waitUntil([&] { return !overlayOpen(root.get()); }));

    QTest::mouseClick(wizard->scaffold()->backButton(), Qt::LeftButton);
    // Ends on either outcome, the question shown or the page closed. If the wizard closes without
    // asking, the next line says so at once instead of running into the time limit.
    ASSERT_TRUE(waitUntil([&] {
        return overlayButton(root.get(), u"Seguir editando"_s) ||
               root->pageStack()->depth() == depth;
    }));
    ASSERT_NE(overlayButton(root.get(), u"Seguir editando"_s), nullptr)
        << "the purchase closed without asking";
    QTest::mouseClick(overlayButton(root.get(), u"Seguir editando"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !overlayOpen(root.get()); }));
    ASSERT_TRUE(wizard);
    EXPECT_EQ(wizard->items().size(), 1u);

    // Choosing to go on editing is not remembered, so a second press of back asks again.
    QTest::mouseClick(wizard->scaffold()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Descartar"_s); }));
    QTest::mouseClick(overlayButton(root.get(), u"Descartar"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return root->pageStack()->depth() == depth; }));

    wizard = openWizard(true);
    ASSERT_NE(wizard, nullptr);
    QTest::mouseClick(wizard->scaffold()->backButton(), Qt::LeftButton);
    // With no rows there is nothing to lose: the page goes away on the first press, and the check
    // after it makes sure that no question was left open over the purchases screen.
    EXPECT_TRUE(waitUntil([&] { return root->pageStack()->depth() == depth; }));
    EXPECT_FALSE(overlayOpen(root.get()));
}

// Three rows: the navigation bar and the pager, the quantity that does not read refused with a
// sentence, a decimal comma in the price, removing rows down to the empty state.
TEST_F(PurchaseWizardTest, RowsAreEditedInPlaceAndRemoved)
{
    startShop();
    SnackLog snacks(root.get());
    PurchaseScannerWizard *wizard = openWizard(true);
    ASSERT_NE(wizard, nullptr);
    // The seeded order brings two lines, milk (24 at 22) and rice (6 at 24). A third is added to
    // the returned JSON and handed to the wizard directly, without the order sheet or a request.
    Json order = seedOrder(u"oc-1"_s, u"OC-0001"_s, u"enviada"_s);
    // Quantities and costs travel as strings in an order, so "6" and "13.5" also pass through the
    // wizard's number reading.
    order["detalles"].push_back(
        {{"producto_uid", "p-coca"}, {"cantidad_pedida", "6"}, {"costo_unitario", "13.5"}});
    wizard->_aplicarOrden(order);
    ASSERT_EQ(wizard->items().size(), 3u);
    ASSERT_NE(wizard->itemsNav(), nullptr);
    auto *chips = wizard->itemsNav()->findChild<ItemChipsStrip *>();
    ASSERT_NE(chips, nullptr);
    EXPECT_EQ(wizard->showAllButton()->text(), u"Ver todos (3)"_s);
    // Labelled by the product's name; the order's own name for the first.
    EXPECT_EQ(wizard->_itemLabel(*wizard->items()[2]), u"Coca-Cola 600 ml"_s);

    // The arrows move between rows.
    wizard->_goToItem(1);
    // Row 1 is the rice. The quantity is shown without needless decimals, "6", while the cost has
    // two, "24.00".
    PurchaseRowEditor *editor = shownEditor(*wizard);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->quantityEdit()->text(), u"6"_s);
    EXPECT_EQ(editor->costEdit()->text(), u"24.00"_s);
    editor->quantityEdit()->clear();
    QTest::keyClicks(editor->quantityEdit(), u"seis"_s);
    // Text that is not a number is kept as NaN so the row can be refused later. NaN compares false
    // with everything: a guard written as "quantity <= 0" would let it through, and one written as
    // "not greater than 0" stops it.
    EXPECT_TRUE(std::isnan(wizard->items()[1]->quantity)) << "never stored as 1";
    EXPECT_EQ(editor->quantityField()->error(), u"Escribe una cantidad mayor a cero."_s);
    editor->costEdit()->clear();
    QTest::keyClicks(editor->costEdit(), u"12,5"_s);
    // The comma is read as a decimal point. 12.5 has an exact binary form, so comparing doubles
    // with == is sound here.
    EXPECT_EQ(wizard->items()[1]->unitCost, 12.5);

    // The milk's lot and expiry are in order; the row that does not read is refused and shown.
    wizard->items()[0]->lotCode = u"L-1"_s;
    // The milk is row 0 and tracks lots and expiry dates. Left blank, those would be a second
    // reason to refuse the step, and the rice's quantity is what this part is about.
    wizard->items()[0]->expiry = QDate(2025, 8, 1);
    // Moves off the refused row first. Without this, currentIndex() would already be 1 and the
    // check below would prove nothing about the wizard jumping back to it.
    wizard->_goToItem(2);
    wizard->primaryButton()->click();
    EXPECT_TRUE(snacks.waitFor(u"La cantidad de Arroz blanco 1 kg debe ser mayor a cero."_s));
    EXPECT_EQ(wizard->currentIndex(), 1) << "the refused row is shown";
    EXPECT_EQ(wizard->step(), PurchaseScannerWizard::stepItems);
    // The pointer was taken before moving to row 2 and back, so this relies on the wizard keeping
    // a row's editor alive while another row is shown.
    editor->quantityEdit()->clear();
    // "-2" reads as a number, unlike "seis", and is refused with the same sentence because it is
    // not above zero.
    QTest::keyClicks(editor->quantityEdit(), u"-2"_s);
    wizard->primaryButton()->click();
    EXPECT_TRUE(snacks.waitFor(u"La cantidad de Arroz blanco 1 kg debe ser mayor a cero."_s));
    // Rice is counted in pieces: half a bag is told at once and refused.
    editor->quantityEdit()->clear();
    // 2.5 is a number above zero, so it passes the first check and reaches the separate rule for
    // products counted in pieces, with a sentence of its own.
    QTest::keyClicks(editor->quantityEdit(), u"2.5"_s);
    EXPECT_EQ(editor->quantityField()->error(),
              u"Se cuenta en piezas: escribe una cantidad entera."_s);
    wizard->primaryButton()->click();
    EXPECT_TRUE(snacks.waitFor(
        u"La cantidad de Arroz blanco 1 kg debe ser entera: se cuenta en piezas."_s));
    EXPECT_EQ(wizard->step(), PurchaseScannerWizard::stepItems);
    editor->quantityEdit()->clear();
    QTest::keyClicks(editor->quantityEdit(), u"2"_s);
    EXPECT_EQ(editor->quantityField()->error(), QString());

    // The list of all rows, with its total.
    wizard->showAllButton()->click();
    ASSERT_NE(wizard->itemsSummary(), nullptr);
    // Milk 24 × 22 = 528, rice 2 × 12.5 = 25 and Coca-Cola 6 × 13.5 = 81 add up to 634. The rice
    // counts with the values typed above, so the list reads the rows as they are now and not as
    // the order brought them.
    EXPECT_EQ(wizard->itemsSummary()->findChild<KitLabel *>(u"PurchaseItemsTotal"_s)->text(),
              u"$634.00"_s);
    EXPECT_EQ(wizard->showAllButton()->text(), u"Ver en tarjetas"_s);
    wizard->showAllButton()->click();
    EXPECT_FALSE(wizard->showAll());

    // Removing the last of three while it is shown moves to the new last row.
    wizard->_goToItem(2);
    // Index 2 would point past the end once two rows are left, so the wizard has to step back to
    // index 1.
    shownEditor(*wizard)->removeButton()->click();
    // The click comes from a button inside the row being removed. Pending events run before the
    // next look at the editors, so that shownEditor finds the row that took its place.
    settleEvents();
    EXPECT_EQ(wizard->items().size(), 2u);
    EXPECT_EQ(wizard->currentIndex(), 1);
    shownEditor(*wizard)->removeButton()->click();
    settleEvents();
    // One row is left here, and the navigation bar exists only from two rows up.
    EXPECT_EQ(wizard->itemsNav(), nullptr);
    shownEditor(*wizard)->removeButton()->click();
    settleEvents();
    EXPECT_TRUE(wizard->items().empty());
    EXPECT_NE(wizard->stepView(PurchaseScannerWizard::stepItems)->findChild<EmptyStateWidget *>(),
              nullptr);
}

// The AI path: a photo from the camera goes to the server, its lines become rows (matched by
// their text where the server named no product); back on the capture the same photo is read
// again; a failed reading keeps the rows and says why.
TEST_F(PurchaseWizardTest, ATicketPhotographedIsReadIntoRows)
{
    startShop();
    PurchaseScannerWizard *wizard = openWizard(false);
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(PurchaseScannerWizard::titleFor(wizard->config()), u"Escáner de compras"_s);
    EXPECT_EQ(wizard->step(), PurchaseScannerWizard::stepCapture);
    EXPECT_EQ(wizard->progress()->value(), 1);
    EXPECT_FALSE(wizard->primaryButton()->isEnabled()) << "no file chosen yet";
    EXPECT_FALSE(wizard->backButton()->isVisible());

    camera->repeat = QByteArrayLiteral("\xff\xd8 foto del ticket");
    answerTicket({{"proveedor", "Distribuidora La Nueva"},
                  {"proveedor_uid", "prov-desconocido"},
                  {"renglones",
                   Json::array({{{"texto", "coca"}, {"cantidad", "12"}, {"costo_unitario", "13.5"}},
                                {{"texto", "Pan dulce"}, {"cantidad", "dos"}},
                                {{"texto", "Frijol"},
                                 {"producto_uid", "p-frijol"},
                                 {"cantidad", 6},
                                 {"costo_unitario", 28.5}}})}});
    // The three lines take different ways. "coca" has no product and is matched by its text; "Pan
    // dulce" matches nothing and stays unmapped; "Frijol" names its product, which is used
    // directly.
    readWithCamera(*wizard);
    ASSERT_EQ(wizard->step(), PurchaseScannerWizard::stepItems)
        << wizard->error().value_or(QString()).toStdString();
    const FakeRequest sent = server.requestsTo("POST", kTicketPath).last();
    ASSERT_NE(sent.part("archivo"), nullptr);
    EXPECT_EQ(sent.part("archivo")->data, camera->repeat);
    ASSERT_EQ(wizard->items().size(), 3u);
    EXPECT_EQ(wizard->items()[0]->productUid, u"p-coca"_s);
    EXPECT_EQ(wizard->items()[1]->productUid, std::nullopt);
    // "dos" does not read as a number, and a quantity unread on a ticket falls back to 1. This
    // differs from a quantity typed in the editor, which turns into NaN and is refused.
    EXPECT_EQ(wizard->items()[1]->quantity, 1);
    EXPECT_EQ(wizard->items()[2]->productUid, u"p-frijol"_s);
    // The name printed on the ticket is kept although the uid sent with it matches no supplier of
    // the shop. The summary can then offer to add that supplier, while supplierUid stays unset.
    EXPECT_EQ(wizard->ticketSupplierName(), u"Distribuidora La Nueva"_s);
    EXPECT_EQ(wizard->supplierUid(), std::nullopt) << "not in the catalogue";
    EXPECT_TRUE(esImagenIA(wizard->file()));
    // Kept as a plain path because wizard->file() will point to another file later, when the test
    // checks that this photo has been deleted.
    const QString photo = wizard->file().value_or(QString());
    EXPECT_TRUE(QFile::exists(photo));

    // An unmapped row is an alert, and leaving the rows is refused while it stays so.
    wizard->_goToItem(1);
    PurchaseRowEditor *unmapped = shownEditor(*wizard);
    ASSERT_NE(unmapped, nullptr);
    EXPECT_EQ(unmapped->descriptionLabel()->text(), u"Artículo sin mapear"_s);
    EXPECT_TRUE(unmapped->descriptionEdit()->isReadOnly());
    EXPECT_EQ(unmapped->mapButton()->toolTip(), u"Mapear producto"_s);
    // Compares addresses, not colours: the look has to point at the shared colour itself, and a
    // copy with the same value would fail here.
    EXPECT_EQ(unmapped->card()->look().border, &AppColors::destructive);
    {
        SnackLog snacks(root.get());
        wizard->primaryButton()->click();
        EXPECT_TRUE(snacks.waitFor(u"Mapea todos los productos antes de continuar"_s));
    }

    // Back goes to the capture, not the analysis, with the rows and the photo kept.
    wizard->backButton()->click();
    // The capture is the step before the rows for the person, although the progress bar counts the
    // analysis between them. The file is still held, which is why the main button is enabled and
    // can send it again.
    EXPECT_EQ(wizard->step(), PurchaseScannerWizard::stepCapture);
    EXPECT_EQ(wizard->items().size(), 3u);
    EXPECT_TRUE(wizard->primaryButton()->isEnabled());
    EXPECT_EQ(wizard->captureStep()->preview()->shows(), u"picture"_s);

    // Offline, then a refusal of the server: the rows stay and the capture says why.
    server.enqueue("POST", kTicketPath, FakeResponse::json(503, {{"detail", "Mantenimiento"}}));
    // The 503 is told as a lack of internet and its own "Mantenimiento" is not shown. The photo
    // does not have to be taken again, since the button sends the file already held.
    wizard->primaryButton()->click();
    // Waiting for "not reading" is enough here only if the reading begins before click() returns.
    // The file is already there, unlike in readWithCamera, where the photo comes first.
    ASSERT_TRUE(waitUntil([&] { return !wizard->reading(); }));
    EXPECT_EQ(wizard->step(), PurchaseScannerWizard::stepCapture);
    EXPECT_EQ(wizard->error(), u"La lectura con IA necesita internet."_s);
    EXPECT_EQ(wizard->items().size(), 3u);
    ASSERT_NE(wizard->captureStep()->errorAlert(), nullptr);
    // The detail of a 422 is shown word for word, unlike that of the 503 above: the server has
    // looked at the ticket and its reason is useful to the person.
    server.enqueue("POST", kTicketPath,
                   FakeResponse::json(422, {{"detail", "No se encontraron renglones."}}));
    wizard->primaryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !wizard->reading(); }));
    EXPECT_EQ(wizard->error(), u"No se encontraron renglones."_s);
    EXPECT_EQ(wizard->items().size(), 3u);
    // Queued directly, because answerTicket would wrap the body in "compra". A 200 without that
    // key has to end as an error and must not pass for a ticket with no lines.
    server.enqueue("POST", kTicketPath, FakeResponse::json(200, {{"otra", 1}}));
    wizard->primaryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !wizard->reading(); }));
    EXPECT_EQ(wizard->error(), u"La respuesta del servidor no se pudo leer. Intenta de nuevo."_s);

    // A cancelled picker changes nothing; a failing one says so; a file is read at once.
    const std::optional<QString> before = wizard->file();
    // The test's picker has no file set and so answers as a cancelled dialog does. There is no
    // event to wait for when nothing should happen, so the loop runs for a short while before
    // comparing.
    wizard->captureStep()->fileButton()->click();
    runEventLoopFor(std::chrono::milliseconds(20));
    EXPECT_EQ(wizard->file(), before);
    // The picker's own reason is joined to the wizard's sentence after the colon, so the reason
    // begins in lower case.
    pickers->failure = u"no se pueden elegir archivos en este equipo."_s;
    wizard->captureStep()->fileButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        return wizard->error() ==
               u"No se pudo abrir el archivo: no se pueden elegir archivos en este equipo."_s;
    }));
    // The failure stays set between picks, so it has to be cleared or the next pick would fail as
    // well.
    pickers->failure.reset();
    QTemporaryDir files;
    // An empty file is enough, since the fake server answers with what is queued and not with what
    // it reads. The temporary QFile below closes at the end of its statement.
    const QString pdf = files.filePath(u"factura.pdf"_s);
    QFile(pdf).open(QIODevice::WriteOnly);
    pickers->file = pdf;
    answerTicket({{"renglones", Json::array({{{"texto", "arroz"}, {"cantidad", 2}}})}});
    wizard->captureStep()->fileButton()->click();
    ASSERT_TRUE(waitUntil([&] { return wizard->step() == PurchaseScannerWizard::stepItems; }));
    // A reading that succeeds replaces the rows instead of adding to them: three before, one now.
    // The supplier's name from the earlier ticket and the last error are cleared along with them.
    ASSERT_EQ(wizard->items().size(), 1u);
    EXPECT_EQ(wizard->items()[0]->productUid, u"p-arroz"_s);
    EXPECT_EQ(wizard->ticketSupplierName(), std::nullopt);
    EXPECT_EQ(wizard->error(), std::nullopt);
    EXPECT_FALSE(QFile::exists(photo)) << "the camera's photo went with its reading";
    // The PDF belongs to the user and survives its reading, whereas the photo, which the wizard
    // had made for itself, was deleted once another file took its place.
    EXPECT_TRUE(QFile::exists(pdf));
}

// Mapping a row, the lot and expiry of a tracked product, a supplier added from the summary,
// the cost notice, and the purchase stored with its stock effects.
TEST_F(PurchaseWizardTest, RowsAreMappedAndThePurchaseIsSaved)
{
    // Stored before the shop starts, so that the state is built with it already in place. "monto"
    // selects the cost notice expected on the summary.
    setSetting(EnterpriseProvider::kComprasAjustePrecioKey, u"monto"_s);
    startShop();
    SnackLog snacks(root.get());
    PurchaseScannerWizard *wizard = openWizard(false);
    ASSERT_NE(wizard, nullptr);
    answerTicket(
        {{"proveedor", "Lácteos del Valle"},
         {"renglones",
          Json::array({{{"texto", "Leche entera caja"}, {"cantidad", 24}, {"costo_unitario", 22}},
                       {{"texto", "arroz"}, {"cantidad", 3}, {"costo_unitario", 10.5}}})}});
    readWithCamera(*wizard);
    // "arroz" is part of "Arroz blanco 1 kg" and is matched. "Leche entera caja" shares its first
    // words with "Leche entera 1 L" but is not contained in it, so the row waits to be mapped by
    // hand.
    ASSERT_EQ(wizard->items().size(), 2u);
    ASSERT_EQ(wizard->items()[0]->productUid, std::nullopt)
        << "a longer ticket text than the name is not matched";

    // The mapping options, then the chooser, which starts from the row's first word.
    wizard->_goToItem(0);
    shownEditor(*wizard)->mapButton()->click();
    QPushButton *search = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (search = overlayButton(root.get(), u"Buscar producto existente"_s)); }));
    EXPECT_NE(overlayButton(root.get(), u"Agregar artículo nuevo"_s), nullptr);
    EXPECT_NE(overlayButton(root.get(), u"Usar el formulario completo"_s), nullptr);
    search->click();
    ProductMapperList *list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = root->findChild<ProductMapperList *>()); }));
    // The search starts from "Leche" and not from the whole ticket text, which had already failed
    // to match; the single word is broad enough to find the product.
    EXPECT_EQ(list->searchEdit()->text(), u"Leche"_s);
    ASSERT_EQ(list->lines().size(), 1u);
    chooseInSheet(u"p-leche"_s);
    PurchaseRowEditor *milk = shownEditor(*wizard);
    ASSERT_EQ(wizard->items()[0]->productUid, u"p-leche"_s);
    // Mapping sets the product and leaves the ticket's wording in the row. A row added from the
    // catalogue takes the product's name instead.
    EXPECT_EQ(wizard->items()[0]->text, u"Leche entera caja"_s);
    EXPECT_EQ(milk->descriptionLabel()->text(), u"Descripción"_s);
    EXPECT_FALSE(milk->descriptionEdit()->isReadOnly());
    EXPECT_EQ(milk->mapButton()->toolTip(), u"Cambiar mapeo"_s);
    // The lot and the expiry the store needs.
    ASSERT_TRUE(milk->trackingRow()->isVisible());
    wizard->primaryButton()->click();
    // The lot is asked for before the expiry, one refusal at a time. The sentence names the
    // product as the catalogue does, not as the ticket does.
    EXPECT_TRUE(snacks.waitFor(u"El producto Leche entera 1 L requiere un lote en la compra."_s));
    QTest::keyClicks(milk->lotEdit(), u"l-2406"_s);
    wizard->primaryButton()->click();
    EXPECT_TRUE(snacks.waitFor(u"El producto Leche entera 1 L requiere fecha de caducidad."_s));
    milk->expiryButton()->click();
    QCalendarWidget *calendar = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (calendar = root->findChild<QCalendarWidget *>()); }));
    // Selecting a day in the calendar is not enough: the row gets its expiry after "Aceptar", and
    // through the event loop, hence the wait.
    calendar->setSelectedDate(QDate(2025, 6, 20));
    overlayButton(root.get(), u"Aceptar"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return wizard->items()[0]->expiry.has_value(); }));
    EXPECT_EQ(milk->expiryButton()->text(), u"20/06/2025"_s);

    wizard->primaryButton()->click();
    ASSERT_EQ(wizard->step(), PurchaseScannerWizard::stepSummary);
    // 24 × 22 = 528 for the milk and 3 × 10.5 = 31.50 for the rice make 559.50.
    EXPECT_EQ(wizard->summaryTotalText(), u"$559.50"_s);
    EXPECT_EQ(wizard->summaryNoticeText(),
              u"Al sincronizar, el costo de cada producto queda en lo pagado y el precio de venta "
              "sube el mismo monto."_s);
    auto *note = wizard->summaryView()->findChild<KitLabel *>(u"TicketSupplierNote"_s);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), u"El ticket dice \"Lácteos del Valle\" y no está en tu catálogo."_s);
    // The branch's default warehouse is already chosen, so the supplier is what is lacking,
    // although the sentence names both.
    wizard->primaryButton()->click();
    EXPECT_TRUE(snacks.waitFor(u"Selecciona proveedor y almacén"_s));

    // The supplier from the ticket, added to the catalogue and chosen.
    QPushButton *addSupplier = nullptr;
    // Found by its text among the summary's buttons. The search is limited to that view so a
    // button elsewhere on the screen with the same words is not taken.
    for (QPushButton *b : wizard->summaryView()->findChildren<QPushButton *>()) {
        if (b->text() == u"Agregar proveedor"_s)
            addSupplier = b;
    }
    ASSERT_NE(addSupplier, nullptr);
    addSupplier->click();
    QuickSupplierForm *form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = root->findChild<QuickSupplierForm *>()); }));
    EXPECT_EQ(form->nameEdit()->text(), u"Lácteos del Valle"_s);
    // The form puts the focus in the name field by itself, some time after it appears, so this has
    // to be waited for.
    ASSERT_TRUE(waitUntil([&] { return form->nameEdit()->hasFocus(); }));
    form->nameEdit()->setText(u"   "_s);
    form->saveButton()->click();
    // Nothing is expected to happen, so the loop runs briefly to give a wrong save the time to
    // close the form before the check.
    runEventLoopFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(overlayOpen(root.get())) << "a blank name does nothing";
    form->nameEdit()->setText(u"Lácteos del Valle"_s);
    // Enter in the name field saves just as the button does, so both ways through the form are
    // used in this test.
    QTest::keyClick(form->nameEdit(), Qt::Key_Return);
    EXPECT_TRUE(snacks.waitFor(u"Lácteos del Valle agregado a tu catálogo"_s));
    ASSERT_TRUE(waitUntil([&] { return wizard->supplierUid().has_value(); }));
    EXPECT_TRUE(wizard->supplierUid()->startsWith(u"supplier-"_s));
    // Looked up in the local store by the uid the wizard took, which proves the supplier was
    // stored and not merely shown as chosen.
    const std::optional<Supplier> stored = [&] {
        auto query = suppliers(*fixture.localStore->store()).query();
        return query.equalTo(u"uid", *wizard->supplierUid()).findFirst();
    }();
    ASSERT_TRUE(stored);
    // Fields left blank in the form are stored as absent, not as empty strings.
    EXPECT_EQ(stored->phone, std::nullopt);
    EXPECT_EQ(stored->email, std::nullopt);
    EXPECT_EQ(stored->syncStatus, u"pendiente"_s);
    // The summary is rebuilt after the supplier is chosen. The note must be gone by then, and the
    // select has to list the new supplier to be able to show it.
    settleEvents();
    EXPECT_EQ(wizard->summaryView()->findChild<KitLabel *>(u"TicketSupplierNote"_s), nullptr);
    EXPECT_EQ(supplierChoice(*wizard), *wizard->supplierUid());

    wizard->primaryButton()->click();
    EXPECT_TRUE(snacks.waitFor(u"Compra guardada exitosamente"_s));
    ASSERT_TRUE(waitUntil([&] { return !root->findChild<PurchaseScannerWizard *>(); }));
    const std::vector<Purchase> &purchases = state().inventory().purchases();
    ASSERT_EQ(purchases.size(), 1u);
    const Purchase &p = purchases[0];
    EXPECT_EQ(p.warehouseId, u"alm-2"_s);
    EXPECT_EQ(p.total, 559.5);
    EXPECT_EQ(p.syncStatus, u"pendiente"_s);
    ASSERT_EQ(p.items.size(), 2u);
    // The lot is stored as typed, lower case included.
    EXPECT_EQ(p.items[0].lotCode, u"l-2406"_s);
    // The day picked becomes midnight local time. Built in UTC, it would be a different moment in
    // other time zones and could show as the day before.
    EXPECT_TRUE(p.items[0].expirationDate->isAtSameMomentAs(DateTime::local(2025, 6, 20)));
    // The purchase carries the catalogue's name for the product, although the row's text came from
    // the ticket as "arroz".
    EXPECT_EQ(p.items[1].productName, u"Arroz blanco 1 kg"_s);
    // 24 bought bring the milk in alm-2 to 28, so the shop starts with 4 there. The product is
    // looked up afresh on each try because the stock may be updated after the purchase is listed,
    // and an older pointer might no longer hold.
    ASSERT_TRUE(waitUntil([&] {
        const Product *leche = state().products().productByUid(u"p-leche"_s);
        return leche && leche->getStockForWarehouse(u"alm-2"_s) == 28;
    }));
}

// Orders in the wizard: the open orders to pick from, an order's pending lines as the rows,
// its uid in the purchase; a new order saved on the server as a draft.
TEST_F(PurchaseWizardTest, OrdersAreLoadedIntoRowsAndSaved)
{
    // Set before the shop starts, as this setting decides whether the wizard shows its order
    // button at all.
    setSetting(EnterpriseProvider::kComprasConOrdenKey, true);
    startShop();
    SnackLog snacks(root.get());
    PurchaseScannerWizard *wizard = openWizard(true);
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(wizard->orderButton()->isVisible());
    EXPECT_EQ(wizard->orderButton()->text(), u"Cargar orden"_s);

    wizard->orderButton()->click();
    EXPECT_TRUE(snacks.waitFor(u"No hay órdenes de compra pendientes de recibir."_s));

    seedOrder(u"oc-lejos"_s, u"OC-0002"_s, u"enviada"_s, u"alm-9"_s);
    // A received order has nothing left to arrive. The states asked for in the request below leave
    // it out, so it serves as the one that must not be offered.
    seedOrder(u"oc-cerrada"_s, u"OC-0003"_s, u"recibida"_s);
    wizard->orderButton()->click();
    ASSERT_TRUE(waitUntil([&] { return overlayOpen(root.get()); }));
    const FakeRequest asked = server.requestsTo("GET", u"/api/ordenes-compra/"_s).last();
    EXPECT_EQ(asked.queryValue(u"estado"_s), u"borrador,enviada,parcial"_s);
    EXPECT_EQ(asked.queryValue(u"page_size"_s), u"200"_s);
    QWidget *line = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The lines of the sheet are plain widgets without a text to read, so they are told apart
        // by their accessible name, made of folio and supplier. The last overlay is the one on
        // top.
        for (QWidget *w : AppOverlay::openIn(root.get()).last()->findChildren<QWidget *>()) {
            if (w->accessibleName() == u"OC-0002 · Central de Abastos"_s)
                line = w;
        }
        return line != nullptr;
    }));
    QTest::mouseClick(line, Qt::LeftButton);
    EXPECT_TRUE(snacks.waitFor(u"La orden es para Almacén Norte, que no es de esta sucursal. "
                               "Elige el almacén al final."_s));
    ASSERT_EQ(wizard->items().size(), 2u);
    EXPECT_EQ(wizard->orderFolio(), u"OC-0002"_s);
    EXPECT_EQ(wizard->orderButton()->text(), u"OC-0002"_s);
    // Rows count pieces: the order's 2 boxes of 12 become 24, at the cost of one piece.
    EXPECT_EQ(wizard->items()[0]->quantity, 24);
    EXPECT_EQ(wizard->items()[0]->unitCost, 22);
    EXPECT_EQ(wizard->items()[1]->quantity, 6);
    // alm-9 belongs to another branch, so the order's warehouse is not taken over; its supplier
    // is.
    EXPECT_EQ(wizard->warehouseUid(), u"alm-2"_s) << "the branch's default stays";
    EXPECT_EQ(wizard->supplierUid(), u"prov-1"_s);

    // The milk still needs its lot and expiry.
    wizard->_goToItem(0);
    QTest::keyClicks(shownEditor(*wizard)->lotEdit(), u"L-OC2"_s);
    shownEditor(*wizard)->setExpiry(QDate(2025, 7, 1));
    // The first press moves from the rows to the summary and the second saves. Nothing has to be
    // chosen in between, as the order brought the supplier and the branch its warehouse.
    wizard->primaryButton()->click();
    wizard->primaryButton()->click();
    EXPECT_TRUE(snacks.waitFor(u"Compra guardada exitosamente"_s));
    ASSERT_EQ(state().inventory().purchases().size(), 1u);
    EXPECT_EQ(state().inventory().purchases()[0].ordenCompraUid, u"oc-lejos"_s);

    // The same kind of rows by hand, without an order, are refused while the setting is on.
    ASSERT_TRUE(waitUntil([&] { return !root->findChild<PurchaseScannerWizard *>(); }));
    // The first wizard has to be destroyed before this one opens, or a look-up under the root
    // could still return it.
    PurchaseScannerWizard *bare = openWizard(true);
    ASSERT_NE(bare, nullptr);
    bare->addItemButton()->click();
    chooseInSheet(u"p-arroz"_s);
    // The rows' step lets the row through; the refusal comes at the save. No supplier was chosen
    // either, so the missing order is checked ahead of the supplier.
    bare->primaryButton()->click();
    bare->primaryButton()->click();
    EXPECT_TRUE(snacks.waitFor(u"Carga la orden de compra que llegó (paso de artículos)."_s));
    EXPECT_EQ(bare->step(), PurchaseScannerWizard::stepSummary);
}

// A business that buys against orders says so from the first step; the order loaded after the
// ticket was read joins what was read and typed (its lots and dates included) instead of
// replacing it, and another order is loaded only once the user agrees.
TEST_F(PurchaseWizardTest, AnOrderLoadedAfterTheTicketKeepsWhatWasReadAndTyped)
{
    setSetting(EnterpriseProvider::kComprasConOrdenKey, true);
    startShop();
    SnackLog snacks(root.get());
    PurchaseScannerWizard *wizard = openWizard(false);
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(wizard->orderNotice()->isVisible()) << "said before the work starts";
    EXPECT_TRUE(wizard->orderNoticeButton()->isVisible());

    answerTicket({{"proveedor", "Central de Abastos"},
                  {"renglones", Json::array({{{"texto", "Leche entera 1 L"},
                                              {"producto_uid", "p-leche"},
                                              {"cantidad", 24},
                                              {"costo_unitario", 21.5}},
                                             {{"texto", "Frijol"},
                                              {"producto_uid", "p-frijol"},
                                              {"cantidad", 6},
                                              {"costo_unitario", 28.5}},
                                             {{"texto", "Crema agria"}, {"cantidad", 3}}})}});
    readWithCamera(*wizard);
    ASSERT_EQ(wizard->step(), PurchaseScannerWizard::stepItems);
    ASSERT_EQ(wizard->items().size(), 3u);
    EXPECT_TRUE(wizard->orderNotice()->isVisible());
    EXPECT_FALSE(wizard->orderNoticeButton()->isVisible()) << "the rows' own button is there";
    // Holds the row itself, so the test can later tell whether loading an order kept this very
    // object or put an equal one in its place.
    const std::shared_ptr<ScannedItem> milk = wizard->items()[0];
    wizard->_goToItem(0);
    QTest::keyClicks(shownEditor(*wizard)->lotEdit(), u"L-TICKET"_s);
    shownEditor(*wizard)->expiryButton()->click();
    QCalendarWidget *calendar = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (calendar = root->findChild<QCalendarWidget *>()); }));
    calendar->setSelectedDate(QDate(2025, 7, 20));
    overlayButton(root.get(), u"Aceptar"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return milk->expiry == QDate(2025, 7, 20); }));

    // The order: 2 boxes of 12 of milk, and 6 pieces of rice still pending.
    seedOrder(u"oc-4"_s, u"OC-0004"_s, u"enviada"_s);
    // Opens the order sheet and clicks the line with the given accessible name. Orders are seeded
    // before it is called, since the list is fetched when the button is pressed.
    const auto pickOrder = [&](const QString &title) {
        wizard->orderButton()->click();
        QWidget *line = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            // openIn(...).last() needs at least one overlay, so the search starts only once the
            // sheet is open.
            if (!overlayOpen(root.get()))
                return false;
            for (QWidget *w : AppOverlay::openIn(root.get()).last()->findChildren<QWidget *>()) {
                if (w->accessibleName() == title)
                    line = w;
            }
            return line != nullptr;
        }));
        if (line)
            QTest::mouseClick(line, Qt::LeftButton);
    };
    pickOrder(u"OC-0004 · Central de Abastos"_s);
    ASSERT_TRUE(waitUntil([&] { return wizard->orderFolio() == u"OC-0004"_s; }));
    EXPECT_TRUE(snacks.waitFor(
        u"Orden OC-0004 cargada. Lo que leíste y escribiste se quedó en 1 artículo."_s));
    // Three rows were read and the order has two lines. The milk is on both sides and is joined,
    // which is the "1 artículo" of the message, and the rice is appended: 3 + 1 = 4.
    ASSERT_EQ(wizard->items().size(), 4u);
    EXPECT_EQ(wizard->items()[0], milk) << "the row read is the order's milk line";
    EXPECT_EQ(milk->quantity, 24);
    // The ticket's 21.5 wins over the 22 of the order: what was actually charged is kept.
    EXPECT_EQ(milk->unitCost, 21.5);
    EXPECT_EQ(milk->lotCode, u"L-TICKET"_s);
    EXPECT_EQ(milk->expiry, QDate(2025, 7, 20));
    EXPECT_EQ(wizard->items()[1]->productUid, u"p-frijol"_s);
    EXPECT_EQ(wizard->items()[2]->text, u"Crema agria"_s);
    EXPECT_EQ(wizard->items()[3]->productUid, u"p-arroz"_s);
    EXPECT_EQ(wizard->items()[3]->quantity, 6);
    EXPECT_FALSE(wizard->orderNotice()->isVisible());

    // Another order drops the first one's lines only when the user agrees.
    seedOrder(u"oc-5"_s, u"OC-0005"_s, u"borrador"_s);
    // A draft can be loaded too, and since an order is already in place the pick leads to a
    // question instead of a change.
    pickOrder(u"OC-0005 · Central de Abastos"_s);
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Cambiar de orden"_s); }));
    overlayButton(root.get(), u"Volver"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !overlayOpen(root.get()); }));
    EXPECT_EQ(wizard->orderFolio(), u"OC-0004"_s);
    EXPECT_EQ(wizard->items().size(), 4u);
    // Declining changed nothing, so the same order can be picked again and the question comes
    // back.
    pickOrder(u"OC-0005 · Central de Abastos"_s);
    ASSERT_TRUE(waitUntil([&] { return overlayButton(root.get(), u"Cambiar de orden"_s); }));
    overlayButton(root.get(), u"Cambiar de orden"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return wizard->orderFolio() == u"OC-0005"_s; }));
    // The rice the first order added gave way to the second's; the milk read stays, lot and all.
    ASSERT_EQ(wizard->items().size(), 4u);
    EXPECT_EQ(wizard->items()[0], milk);
    EXPECT_EQ(milk->lotCode, u"L-TICKET"_s);
    EXPECT_EQ(wizard->items()[3]->productUid, u"p-arroz"_s);
    // Unlike the milk, this row did not come from the ticket, and its origin says so after the
    // change of order as well.
    EXPECT_NE(wizard->items()[3]->origin, ScannedItem::Origin::read);
}

// An order-mode wizard: rows without a quantity are not sent; the body sent; the server's
// folio in the message; the wizard closes.
TEST_F(PurchaseWizardTest, ANewOrderIsSavedAsADraft)
{
    startShop();
    SnackLog snacks(root.get());
    PurchasesScreen *screen = openPurchases();
    ASSERT_NE(screen, nullptr);
    // openWizard only chooses between manual and scanned, so order mode is set here by hand and
    // the wizard opened straight over the purchases screen.
    PurchaseWizardConfig config;
    config.manual = true;
    config.modoOrden = true;
    PurchaseScannerWizard *wizard = PurchaseScannerWizard::open(screen, state(), config);
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(PurchaseScannerWizard::titleFor(config), u"Nueva orden de compra"_s);
    wizard->addItemButton()->click();
    chooseInSheet(u"p-leche"_s);
    EXPECT_FALSE(shownEditor(*wizard)->trackingRow()->isVisible()) << "an order keeps no lots";
    // QLineEdit::setText does not emit textEdited as typing does. The row's quantity is therefore
    // also set directly below, so the zero is in place whichever signal the editor follows.
    shownEditor(*wizard)->quantityEdit()->setText(u"0"_s);
    wizard->items()[0]->quantity = 0;
    // An order lets a quantity of 0 through to the summary, where a purchase would be stopped on
    // the rows. Such rows are left out when the order is put together, and with none remaining the
    // save is refused.
    wizard->primaryButton()->click();
    ASSERT_EQ(wizard->step(), PurchaseScannerWizard::stepSummary);
    EXPECT_EQ(wizard->primaryButton()->text(), u"Guardar orden"_s);
    wizard->setSupplier(u"prov-1"_s);
    wizard->primaryButton()->click();
    EXPECT_TRUE(snacks.waitFor(u"No hay productos mapeados para la orden"_s));

    // Changed on the row while the summary is showing: the save reads the rows at that moment, so
    // there is no need to go back a step.
    wizard->items()[0]->quantity = 3;
    wizard->items()[0]->unitCost = 8;
    wizard->primaryButton()->click();
    EXPECT_TRUE(snacks.waitFor(u"Orden OC-0001 guardada como borrador"_s));
    ASSERT_TRUE(waitUntil([&] { return !root->findChild<PurchaseScannerWizard *>(); }));
    // Compared as parsed JSON, so the line breaks of the literal do not matter, but the types and
    // digits do: the quantity 3 goes as the string "3.0" and the cost 8 as "8.00".
    const Json body = server.requestsTo("POST", u"/api/ordenes-compra/"_s).last().json();
    EXPECT_EQ(body, json::parse(QStringLiteral(R"({"proveedor_uid": "prov-1",
        "almacen_uid": "alm-2", "detalles": [{"producto_uid": "p-leche",
        "cantidad_pedida": "3.0", "costo_unitario": "8.00"}]})")));
    // The refused attempt left nothing behind on the server; the one record is the order saved
    // after it.
    EXPECT_EQ(server.records(DemoPurchases::kOrders).size(), 1u);
}

// "Galería" and "Archivo" through the device's own file dialog: it speaks Spanish, the file
// chosen with "Abrir" is kept and read, and the next dialog opens where it was found.
TEST_F(PurchaseWizardTest, TheFileDialogHandsOverTheChosenFile)
{
    startShop();
    PurchaseScannerWizard *wizard = openWizard(false);
    ASSERT_NE(wizard, nullptr);
    // Takes the test's pickers out, so that the capture step uses the device's own and a real file
    // dialog opens.
    IaPickers::setForTesting(nullptr);
    QTemporaryDir files;
    const QString picture = files.filePath(u"ticket-arroz.png"_s);
    // A real image, because the capture step shows a preview of it and the test checks that it
    // appears as a picture.
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(picture));
    const QString sheet = files.filePath(u"factura.txt"_s);
    {
        // The block closes the file, and so writes out its contents, before the dialog offers it.
        QFile file(sheet);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("2 x Arroz blanco 1 kg @ 20.00\n");
    }

    // Drives the dialog from the button to "Abrir" and returns the folder it opened in. It uses
    // EXPECT with early returns because ASSERT cannot be used in a function that returns a value.
    const auto choose = [&](QPushButton *button, const QString &path) {
        button->click();
        QFileDialog *dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            dialog = root->findChild<QFileDialog *>();
            return dialog && dialog->isVisible();
        }));
        if (!dialog)
            return QString();
        // Read before a path is typed, since this is the folder the dialog proposed by itself.
        const QString folder = dialog->directory().absolutePath();
        EXPECT_EQ(dialog->labelText(QFileDialog::LookIn), u"Buscar en:"_s);
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QPushButton *open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        EXPECT_TRUE(open && open->text() == u"Abrir"_s);
        // "fileNameEdit" is the name Qt gives the field inside its own widget dialog. A native
        // dialog of the platform has no such child, so this needs the Qt one.
        auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
        EXPECT_NE(name, nullptr);
        if (name && open) {
            name->setText(path);
            // Qt enables the button after it has taken in the typed path, and a click before that
            // would be lost.
            EXPECT_TRUE(waitUntil([&] { return open->isEnabled(); }));
            QTest::mouseClick(open, Qt::LeftButton);
        }
        return folder;
    };

    answerTicket({{"renglones", Json::array({{{"texto", "arroz"}, {"cantidad", 2}}})}});
    choose(wizard->captureStep()->galleryButton(), picture);
    ASSERT_TRUE(waitUntil([&] { return wizard->step() == PurchaseScannerWizard::stepItems; }))
        << wizard->error().value_or(QString()).toStdString();
    EXPECT_EQ(wizard->file(), picture);
    // One request: choosing the file starts the reading, with no press of the main button.
    EXPECT_EQ(server.requestsTo("POST", kTicketPath).size(), 1);
    EXPECT_TRUE(QFile::exists(picture)) << "a file of the user's is never removed";

    wizard->backButton()->click();
    EXPECT_EQ(wizard->captureStep()->preview()->shows(), u"picture"_s);
    answerTicket({{"renglones", Json::array({{{"texto", "arroz"}, {"cantidad", 2}}})}});
    // The dialog opens in the folder of the picture chosen before, although this is the other
    // button, so the two share the last folder.
    EXPECT_EQ(choose(wizard->captureStep()->fileButton(), sheet), files.path());
    ASSERT_TRUE(waitUntil([&] { return wizard->step() == PurchaseScannerWizard::stepItems; }));
    EXPECT_EQ(wizard->file(), sheet);
    // Two in all, one for each file chosen; going back to the capture did not send the picture
    // again.
    EXPECT_EQ(server.requestsTo("POST", kTicketPath).size(), 2);
    EXPECT_TRUE(waitUntil([&] { return !root->findChild<QFileDialog *>(); }));
}

// On the summary a person's Enter saves the purchase; a scanner's burst saves nothing.
TEST_F(PurchaseWizardTest, APersonsEnterOnTheSummarySavesAndAScanDoesNot)
{
    startShop();
    SnackLog snacks(root.get());
    PurchaseScannerWizard *wizard = openWizard(true);
    ASSERT_NE(wizard, nullptr);
    wizard->addItemButton()->click();
    chooseInSheet(u"p-arroz"_s);
    ASSERT_EQ(wizard->items().size(), 1u);
    // Set on the row directly, since typing is tested elsewhere. 3 × 10 gives the total of 30
    // checked at the end.
    wizard->items()[0]->quantity = 3;
    wizard->items()[0]->unitCost = 10;
    QTest::mouseClick(wizard->primaryButton(), Qt::LeftButton);
    ASSERT_EQ(wizard->step(), PurchaseScannerWizard::stepSummary);
    wizard->setSupplier(u"prov-1"_s);
    // Lets the summary take in the supplier before keys arrive, so the purchase is complete and
    // nothing but the kind of input can hold back the save.
    settleEvents();

    timedkeys::scan(u"7501031311309"_s);
    // A wrong save would come through the event loop, so it gets 50 ms to show up before the
    // purchases are found empty.
    runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(state().inventory().purchases().empty());
    EXPECT_EQ(wizard->step(), PurchaseScannerWizard::stepSummary);

    // The step and the rows are the same as for the scan, so the way the keys arrive is what makes
    // this one save.
    timedkeys::typeByHand(QString());
    EXPECT_TRUE(snacks.waitFor(u"Compra guardada exitosamente"_s));
    // Exactly one purchase: the scan before it did not leave a save waiting to be carried out
    // along with this one.
    ASSERT_EQ(state().inventory().purchases().size(), 1u);
    EXPECT_EQ(state().inventory().purchases()[0].total, 30);
}
