// "/transfers" through its widgets: the form in one and two steps with its line editor, the
// receipt with a reading of the checked sheet, the detail's actions per state, the cancellation
// and the shared sheet.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/models/user.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/inventory_provider.h"
#include "app/repositories/inventory_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/my_app.h"
#include "app/screens/transfers/transfer_form_page.h"
#include "app/screens/transfers/transfer_helpers.h"
#include "app/screens/transfers/transfer_receive_page.h"
#include "app/screens/transfers/transfers_screen.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/cancel_reason_dialog.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/products/lot_picker.h"
#include "app/widgets/ui/app_badge.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/data_list_model.h"
#include "app/widgets/ui/data_list_view.h"
#include "app/widgets/ui/detail_row.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "app/widgets/ui/form_page.h"
#include "tests/app/screens/purchase_scanner/purchase_test_helpers.h"
#include "tests/support/run_task.h"
#include "tests/support/timed_keys.h"
#include "tools/fake-vendor-server/demo_transfers.h"

using namespace Qt::StringLiterals;
using namespace catalogscreens;

namespace {

const QString kShop = u"alm-2"_s;    // "Piso de venta", the branch's default
const QString kBack = u"alm-1"_s;    // "Bodega"

// A bare line with only product and quantity. A test that needs a lot or an expiry sets them on
// the returned copy, as the receipt test does for its milk.
TransferItem sent(const QString &product, const double quantity)
{
    TransferItem line;
    line.productId = product;
    line.quantity = quantity;
    return line;
}

// Each test drives the real screens and then reads the result from three places: the widgets, the
// providers' memory through state(), and the local store through stored(). The sheet opener is
// replaced here, so pressing "Hoja PDF" adds to `shared` instead of starting a viewer.
class TransfersScreenTest : public purchasetest::PurchaseScreenTest
{
protected:
    void SetUp() override
    {
        PurchaseScreenTest::SetUp();
        DemoTransfers::install(server, false);
        // The opener outlives a single call and captures this fixture, so TearDown must replace it
        // before the fixture goes away. It reads openerWorks on each call, which lets a test
        // switch from a working viewer to a failing one halfway through.
        transferui::setSheetOpenerForTesting([this](const SharedDocument &document) {
            shared.append(document);
            return openerWorks;
        });
    }
    void TearDown() override
    {
        // An empty function takes the place of the lambda that points at this fixture, so nothing
        // run later can call into a destroyed test.
        transferui::setSheetOpenerForTesting({});
        PurchaseScreenTest::TearDown();
    }

    // Writes straight to the local store without going through the providers, so the tests call it
    // before startShop() and find the transfer already loaded. The route is fixed, from kShop to
    // kBack. A state of nullopt gives a one-step transfer; "en_transito" also needs the sender and
    // the sending time filled in below.
    void storeTransfer(const QString &uid, std::vector<TransferItem> items,
                       const std::optional<QString> &state)
    {
        Transfer t;
        t.uid = uid;
        t.fromWarehouseId = kShop;
        t.toWarehouseId = kBack;
        t.date = DateTime::local(2025, 6, 9, 17, 30);
        t.items = std::move(items);
        t.workflowState = state;
        if (state == u"en_transito"_s) {
            t.sentBy = u"Ana"_s;
            t.sentAt = DateTime::local(2025, 6, 9, 17, 35);
        }
        LocalInventoryRepository(*fixture.localStore->store()).saveTransfer(t);
    }

    TransfersScreen *openTransfers() { return screenOf<TransfersScreen>(open(u"/transfers"_s)); }

    // Waits until the page on top is a Page, since a press may take several turns of the event
    // loop to change it. On a timeout the last cast leaves null, so callers check the result
    // before using it.
    template <class Page> Page *topPage()
    {
        Page *page = nullptr;
        waitUntil([&] {
            return (page = qobject_cast<Page *>(root->pageStack()->currentPage())) != nullptr;
        });
        return page;
    }

    // The form or receipt closed itself: the list is on top again.
    bool backToList()
    {
        // Looks for the absence of both pages instead of the list's own type. The casts also give
        // null when there is no current page, which counts as closed.
        return waitUntil([&] {
            QWidget *page = root->pageStack()->currentPage();
            return !qobject_cast<TransferFormPage *>(page) &&
                   !qobject_cast<TransferReceivePage *>(page);
        });
    }

    // Waits for the button because the overlay may still be opening when this is called. The
    // ASSERT only leaves press() itself: a missing button marks the test as failed, but the caller
    // goes on with its next line.
    void press(const QString &text)
    {
        QPushButton *button = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (button = overlayButton(root.get(), text)); }))
            << text.toStdString();
        button->click();
    }

    // Reads through a new repository over the store, so it shows what was really saved and not
    // what the provider holds in memory. An unknown uid adds a failure and returns an empty
    // Transfer, because a fatal ASSERT cannot be used in a function that returns a value.
    Transfer stored(const QString &uid)
    {
        for (const Transfer &t :
             LocalInventoryRepository(*fixture.localStore->store()).getTransfers()) {
            if (t.uid == uid)
                return t;
        }
        ADD_FAILURE() << "no transfer " << uid.toStdString();
        return {};
    }

    // Reads the product provider's loaded list, not the store, so a change in stock shows only
    // once that list has been refreshed. A product that is not loaded gives -1, which matches none
    // of the stocks expected here.
    double storedStock(const QString &product, const QString &warehouse)
    {
        for (const Product &p : state().products().products()) {
            if (p.uid == product)
                return p.getStockForWarehouse(warehouse);
        }
        return -1;
    }

    // The texts of the detail sheet's action buttons.
    QStringList detailActions(TransfersScreen &screen, const Transfer &transfer)
    {
        // Opens the real detail sheet, collects its buttons in the order they are found and closes
        // it again, so a test can compare the whole set of actions for a state in one expectation.
        screen._showTransferDetails(transfer);
        waitUntil([&] { return overlayOpen(root.get()); });
        QStringList texts;
        for (QPushButton *b : AppOverlay::openIn(root.get()).last()->findChildren<QPushButton *>(
                 u"TransferAction"_s))
            texts << b->text();
        // The sheet must be gone before returning; otherwise a later press() or overlayOpen()
        // could take this sheet for the one the test opens next.
        AppOverlay::openIn(root.get()).last()->finish();
        waitUntil([&] { return !overlayOpen(root.get()); });
        return texts;
    }

    // One entry per call to the opener, in order, including the calls it answers with false. Its
    // size therefore tells when a press of "Hoja PDF" has got as far as opening the file.
    QList<SharedDocument> shared;
    bool openerWorks = true;
};

// Takes every row of the combo, the "Seleccionar almacén" prompt included, so expected lists must
// begin with it.
QStringList optionsOf(AppSelect *select)
{
    QStringList out;
    for (int i = 0; i < select->comboBox()->count(); ++i)
        out << select->comboBox()->itemText(i);
    return out;
}

TEST_F(TransfersScreenTest, OneStepTransferIsAppliedAtOnceOrRefusedWithTheStoreSentence)
{
    startShop();
    SnackLog snacks(root.get());
    TransfersScreen *screen = openTransfers();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->subtitle(), u"0 transferencias registradas."_s);
    EXPECT_TRUE(screen->list()->showsEmpty());
    EXPECT_EQ(screen->list()->emptyState()->title(), u"Sin transferencias aún"_s);
    EXPECT_EQ(screen->scaffold()->inputs().primaryAction->label, u"Nueva transferencia"_s);
    screen->list()->emptyState()->actionButton()->click();
    TransferFormPage *form = topPage<TransferFormPage>();
    ASSERT_NE(form, nullptr);

    // With the two-step setting left alone the form works in one step: saving applies the transfer
    // at once, so there is no draft to keep and no draft button.
    EXPECT_FALSE(form->dosPasos());
    EXPECT_EQ(form->page()->saveButton()->text(), u"Crear transferencia"_s);
    EXPECT_EQ(form->draftButton(), nullptr);
    EXPECT_EQ(form->fromWarehouseId(), kShop);
    // The origin is already the shop, so the destination offers only the other warehouse; a
    // transfer from a warehouse to itself cannot be chosen.
    EXPECT_EQ(optionsOf(form->toSelect()), (QStringList{u"Seleccionar almacén"_s, u"Bodega"_s}));
    ASSERT_EQ(form->items().size(), 1u);
    EXPECT_EQ(form->quantityEdit()->text(), u"1"_s);
    // One line: no navigation, no removal.
    EXPECT_EQ(form->findChild<QWidget *>(u"TransferItemsNav"_s), nullptr);
    EXPECT_EQ(form->findChild<QWidget *>(u"TransferLineRemove"_s), nullptr);

    // Nothing chosen: the shown fields say what is missing.
    runTask(form->page()->save());
    EXPECT_TRUE(waitUntil([&] {
        return form->toSelect()->field()->error() == u"Elige el almacén de destino"_s &&
               form->productField()->error() == u"Elige un producto"_s;
    }));

    form->setTo(kBack);
    form->setProduct(0, u"p-arroz"_s);
    form->quantityEdit()->setText(u"12"_s);
    EXPECT_TRUE(form->dirty());
    runTask(form->page()->save());
    // The shop holds 10 and 12 are asked for, so the store refuses it. The message must carry the
    // store's own sentence with the available figure.
    EXPECT_TRUE(snacks.waitFor(
        u"Stock insuficiente para Arroz blanco 1 kg en almacén origen. Disponible: 10.00."_s));
    // The form stays with what was typed.
    EXPECT_EQ(topPage<TransferFormPage>(), form);
    EXPECT_FALSE(form->saving());
    EXPECT_EQ(form->quantityEdit()->text(), u"12"_s);

    form->quantityEdit()->setText(u"4"_s);
    runTask(form->page()->save());
    ASSERT_TRUE(waitUntil([&] { return state().inventory().transfers().size() == 1; }));
    const Transfer t = state().inventory().transfers()[0];
    // A transfer without a workflow state is a one-step one: nothing was sent and nothing waits to
    // be received. The list shows it as "Aplicada".
    EXPECT_FALSE(t.workflowState);
    EXPECT_FALSE(t.sentAt);
    EXPECT_EQ(t.items.size(), 1u);
    EXPECT_EQ(t.items[0].quantity, 4);
    EXPECT_EQ(t.uid.size(), 13);
    ASSERT_TRUE(backToList());
    ASSERT_TRUE(waitUntil([&] { return screen->list()->model().rowCount() == 1; }));
    // Column 1 holds the route, 2 the state and 3 the date as day/month/year. The folio in column
    // 0 is checked in the cancellation test.
    EXPECT_EQ(screen->list()->model().cell(0, 1), u"Piso de venta → Bodega"_s);
    EXPECT_EQ(screen->list()->model().cell(0, 2), u"Aplicada"_s);
    EXPECT_EQ(screen->list()->model().cell(0, 3), u"10/06/25"_s);
    // storedStock() looks at the loaded products, so they are loaded again before comparing: 10 -
    // 4 leaves 6 in the shop, and the 4 are now in the back room.
    runTask(state().products().loadProducts());
    EXPECT_EQ(storedStock(u"p-arroz"_s, kShop), 6);
    EXPECT_EQ(storedStock(u"p-arroz"_s, kBack), 4);
    EXPECT_EQ(detailActions(*screen, t), (QStringList{u"Hoja PDF"_s, u"Cancelar transferencia"_s}));
}

TEST_F(TransfersScreenTest, TwoStepsKeepADraftAndSendItLater)
{
    // Set before startShop() so the shop starts with it. Further down, where the setting changes
    // while the shop is running, the enterprise provider has to be initialised again.
    setSetting(EnterpriseProvider::kTransferenciasDosPasosKey, true);
    startShop();
    SnackLog snacks(root.get());
    TransfersScreen *screen = openTransfers();
    ASSERT_NE(screen, nullptr);
    TransferFormPage *form = screen->_openTransferForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->dosPasos());
    EXPECT_EQ(form->page()->saveButton()->text(), u"Enviar transferencia"_s);
    ASSERT_NE(form->draftButton(), nullptr);

    // Three lines, the second without product, the first shown.
    form->setTo(kBack);
    form->setProduct(0, u"p-arroz"_s);
    form->addLine();
    form->addLine();
    form->setProduct(2, u"p-leche"_s);
    EXPECT_EQ(form->currentIndex(), 2);
    // The milk leaves from the lot the shop holds, picked from the list with its expiry.
    ASSERT_NE(form->lotPicker(), nullptr);
    ASSERT_NE(form->lotPicker()->lotSelect(), nullptr);
    const QDate lotDay = inDays(40).toQDateTime().date();
    // Built from the same day that inDays(40) gives, so the text follows the test's date. The lot
    // shows its code, its expiry as dd/MM/yyyy and what is left of it.
    const QString lotText = u"L1 · caduca "_s + lotDay.toString(u"dd/MM/yyyy"_s) + u" · 4 pz"_s;
    AppSelect *lots = form->lotPicker()->lotSelect();
    const int at = lots->comboBox()->findText(lotText);
    // findText() gives -1 when the text is missing, and row 0 is not accepted as a lot either, so
    // only a real match further down passes.
    ASSERT_GT(at, 0);
    lots->comboBox()->setCurrentIndex(at);
    // QComboBox emits activated() only for a user's choice, not for setCurrentIndex(), so the
    // signal is sent by hand to act as a pick from the list.
    emit lots->comboBox()->activated(at);
    // Goes back to the first line so that the refused send has to move the form: the fault is in
    // index 1, which is not in view when saving starts.
    form->showLine(0);
    EXPECT_EQ(form->findChild<QPushButton *>(u"TransferToggleAll"_s)->text(), u"Ver todos (3)"_s);
    EXPECT_FALSE(form->findChild<QWidget *>(u"TransferPrevious"_s)->isEnabled());
    // Sending asks for confirmation first, so save() cannot finish by itself. The task is kept,
    // the dialog is answered with press(), and only then is the task run to its end; running it at
    // once would wait for an answer that nobody gives.
    QCoro::Task<void> saving = form->page()->save();
    press(u"Enviar"_s);
    runTask(std::move(saving));
    // Messages count articles from 1 and the form counts lines from 0, so "artículo 2" is
    // currentIndex() 1.
    EXPECT_TRUE(snacks.waitFor(u"Elige el producto del artículo 2."_s));
    EXPECT_EQ(form->currentIndex(), 1);
    EXPECT_TRUE(state().inventory().transfers().empty());

    // The list view: the line without product is marked; a tap opens its card.
    form->toggleShowAll();
    ASSERT_NE(form->findChild<QWidget *>(u"TransferItemsSummary"_s), nullptr);
    EXPECT_EQ(form->shownCard(), nullptr);
    form->showLine(1);
    form->setProduct(1, u"p-coca"_s);
    // Text that is not a number leaves the line's quantity at its last valid value, 1, while the
    // field keeps "dos". The save must therefore check the text, or it would quietly store 1. Even
    // a draft is refused for it.
    form->quantityEdit()->setText(u"dos"_s);
    EXPECT_EQ(form->items()[1]->quantity, 1);
    runTask(form->saveDraft());
    EXPECT_TRUE(waitUntil(
        [&] { return form->quantityField()->error() == u"Escribe una cantidad mayor a 0"_s; }));
    form->quantityEdit()->setText(u"2"_s);
    // Taking out index 1 moves the milk from index 2 to 1, which is why the draft's items[1] below
    // carries lot L1.
    form->removeLine(1);
    ASSERT_EQ(form->items().size(), 2u);
    runTask(form->saveDraft());
    ASSERT_TRUE(waitUntil([&] { return state().inventory().transfers().size() == 1; }));
    const Transfer draft = state().inventory().transfers()[0];
    EXPECT_EQ(draft.workflowState, u"borrador"_s);
    // A draft has not left yet, so it has no sender; the name is filled in when it is sent.
    EXPECT_FALSE(draft.sentBy);
    EXPECT_EQ(draft.items.size(), 2u);
    EXPECT_EQ(draft.items[1].lotCode, u"L1"_s);
    ASSERT_TRUE(draft.items[1].expirationDate);
    EXPECT_EQ(draft.items[1].expirationDate->toQDateTime().date(), lotDay);
    ASSERT_TRUE(backToList());
    EXPECT_EQ(detailActions(*screen, draft), (QStringList{u"Hoja PDF"_s, u"Editar o enviar"_s,
                                                          u"Cancelar transferencia"_s}));

    // Editing a draft is always in two steps; sending it keeps its uid and names the sender.
    setSetting(EnterpriseProvider::kTransferenciasDosPasosKey, false);
    // The running app still holds the old value; init() reads the setting again, so what follows
    // really happens with two steps turned off.
    runTask(state().enterprise().init());
    screen->_showTransferDetails(draft);
    press(u"Editar o enviar"_s);
    form = topPage<TransferFormPage>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->dosPasos());
    EXPECT_EQ(form->items().size(), 2u);
    saving = form->page()->save();
    press(u"Enviar"_s);
    runTask(std::move(saving));
    // Waits for both conditions: the state has changed and there is still one transfer. Sending
    // updates the draft in place; a second record would make the size 2.
    ASSERT_TRUE(waitUntil([&] {
        return state().inventory().transfers().size() == 1 &&
               state().inventory().transfers()[0].workflowState == u"en_transito"_s;
    }));
    const Transfer sentOne = state().inventory().transfers()[0];
    EXPECT_EQ(sentOne.uid, draft.uid);
    EXPECT_EQ(sentOne.sentBy, state().auth().currentUser()->name);
    EXPECT_TRUE(sentOne.sentAt);
    // Read from the store, the rice still has the prefilled quantity of 1, so a trip through
    // draft, edit and send leaves the lines as they were.
    EXPECT_EQ(stored(draft.uid).items[0].quantity, 1);
}

TEST_F(TransfersScreenTest, AReceiptRecordsWhatArrivedAndMergesTheCheckedSheet)
{
    TransferItem milk = sent(u"p-leche"_s, 1);
    milk.lotCode = u"L1"_s;
    milk.expirationDate = inDays(40);
    // Stored already in transit and before startShop(), so the test begins at the receiving end
    // without going through the form.
    storeTransfer(u"1749000000000777"_s, {sent(u"p-arroz"_s, 10), milk}, u"en_transito"_s);
    startShop();
    SnackLog snacks(root.get());
    TransfersScreen *screen = openTransfers();
    ASSERT_NE(screen, nullptr);
    const Transfer t = state().inventory().transfers()[0];
    EXPECT_EQ(detailActions(*screen, t),
              (QStringList{u"Hoja PDF"_s, u"Recibir"_s, u"Cancelar transferencia"_s}));
    screen->_showTransferDetails(t);
    press(u"Recibir"_s);
    TransferReceivePage *page = topPage<TransferReceivePage>();
    ASSERT_NE(page, nullptr);
    // The cards start from the quantities sent, so an untouched receipt would be recorded as
    // complete.
    EXPECT_EQ(page->previewState(), u"recibido"_s);
    ASSERT_EQ(page->cards().size(), 2u);

    // 8 of 10 without saying why is refused; "Faltante" makes it a partial receipt.
    page->cards()[0].received->setText(u"8"_s);
    // No dialog to answer here: the check on the lines comes before the confirmation, so the task
    // can run straight to its end.
    runTask(page->page()->save());
    EXPECT_TRUE(waitUntil([&] {
        return page->cards()[0].incidence->field()->error() == u"No cuadra: elige qué pasó"_s;
    }));
    EXPECT_EQ(stored(t.uid).workflowState, u"en_transito"_s);
    page->setIncidence(0, u"faltante"_s);
    EXPECT_EQ(page->previewState(), u"recibido_parcial"_s);
    // 2 of 1 marks the line "Llegó de más".
    page->cards()[1].received->setText(u"2"_s);
    EXPECT_EQ(page->items()[1].incidencia, u"sobrante"_s);
    EXPECT_EQ(page->cards()[1].incidence->value().toString(), u"sobrante"_s);
    EXPECT_EQ(page->previewState(), u"con_diferencias"_s);
    // Going back to the right quantity does not remove the incidence that was set, so the preview
    // stays the same until it is cleared by hand. Then only the 8 of 10 is left and the receipt is
    // partial again.
    page->cards()[1].received->setText(u"1"_s);
    EXPECT_EQ(page->previewState(), u"con_diferencias"_s);
    page->setIncidence(1, QString());
    EXPECT_EQ(page->previewState(), u"recibido_parcial"_s);

    // The checked sheet read by the server: line 2 short, an extra of the catalogue and one
    // that is not in it.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"hoja.txt"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("2: 0 robo no llego\n+ 2 x p-frijol\n+ 1 x Cloro\nNota: revisado por Luis\n");
    file.close();
    // The file picker of the tests answers with this path, so importing runs without a system
    // dialog.
    pickers->file = path;
    runTask(page->_importarHoja());
    EXPECT_TRUE(snacks.waitFor(u"Leímos 1 renglón de la hoja. 1 sin marca quedó igual a lo "
                               u"enviado. No están en tu catálogo: Cloro. Revisa antes de "
                               u"registrar."_s));
    ASSERT_EQ(page->items().size(), 3u);
    EXPECT_EQ(page->items()[0].receivedQuantity, 8);
    EXPECT_EQ(page->items()[1].receivedQuantity, 0);
    EXPECT_EQ(page->items()[1].incidencia, u"robo"_s);
    EXPECT_EQ(page->items()[2].productId, u"p-frijol"_s);
    // An extra was never sent, so its card can be removed. While it is there the receipt has
    // differences; without it, 8 of 10 and 0 of 1 are only shortages and the preview is partial.
    EXPECT_NE(page->cards()[2].remove, nullptr);
    EXPECT_FALSE(page->reading());
    EXPECT_EQ(page->previewState(), u"con_diferencias"_s);
    page->removeExtra(2);
    EXPECT_EQ(page->previewState(), u"recibido_parcial"_s);

    // A file the demo cannot read says so; the lines stay.
    const QString photo = dir.filePath(u"foto.jpg"_s);
    QFile picture(photo);
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("\xff\xd8 nada");
    picture.close();
    pickers->file = photo;
    runTask(page->_importarHoja());
    ASSERT_TRUE(waitUntil([&] {
        return !snacks.messages().isEmpty() &&
               snacks.messages().last().startsWith(u"El servidor de demostración"_s);
    }));
    EXPECT_EQ(page->items().size(), 2u);

    // Now every line is explained, so this save gets as far as its confirmation and needs the same
    // order as a sending: start, answer, finish.
    QCoro::Task<void> registering = page->page()->save();
    press(u"Registrar"_s);
    runTask(std::move(registering));
    EXPECT_TRUE(snacks.waitFor(u"Recepción registrada: recibida parcial"_s));
    const Transfer received = stored(t.uid);
    EXPECT_EQ(received.workflowState, u"recibido_parcial"_s);
    // The note was never typed: it comes from the "Nota:" line of the imported sheet and lasts
    // through the failed reading of the second file.
    EXPECT_EQ(received.receiptNote, u"revisado por Luis"_s);
    EXPECT_EQ(received.receivedBy, state().auth().currentUser()->name);
    ASSERT_TRUE(backToList());

    // Its detail: sent → received, the incidence and the note.
    screen->_showTransferDetails(state().inventory().transfers()[0]);
    ASSERT_TRUE(waitUntil([&] { return overlayOpen(root.get()); }));
    AppOverlay *sheet = AppOverlay::openIn(root.get()).last();
    QStringList values;
    for (QWidget *label : sheet->findChildren<QWidget *>(u"TransferItemValue"_s))
        values << qobject_cast<QLabel *>(label)->text();
    EXPECT_EQ(values, (QStringList{u"10 → 8"_s, u"1 → 0"_s}));
    QStringList subtitles;
    for (QWidget *label : sheet->findChildren<QWidget *>(u"TransferItemSubtitle"_s))
        subtitles << qobject_cast<QLabel *>(label)->text();
    // The rice has no lot, so its line shows only the incidence. The milk joins lot, expiry,
    // incidence and note with " • ", and its expiry is written yyyy-MM-dd here, unlike in the lot
    // picker.
    EXPECT_EQ(subtitles, (QStringList{u"Faltante"_s, u"Lote: L1 • Caduca: "_s +
                                                         inDays(40).toQDateTime().toString(
                                                             u"yyyy-MM-dd"_s) +
                                                         u" • Robo o extravío • no llego"_s}));
    QStringList rows;
    for (DetailRow *row : sheet->findChildren<DetailRow *>())
        rows << row->label();
    EXPECT_EQ(rows, (QStringList{u"Desde"_s, u"Hacia"_s, u"Fecha"_s, u"Envió"_s, u"Recibió"_s,
                                 u"Nota"_s}));
}

TEST_F(TransfersScreenTest, CancellationAsksWhyAndTheSheetIsShared)
{
    storeTransfer(u"1749000000000123"_s, {sent(u"p-arroz"_s, 3)}, std::nullopt);
    startShop();
    TransfersScreen *screen = openTransfers();
    ASSERT_NE(screen, nullptr);
    const Transfer t = state().inventory().transfers()[0];
    // The folio is the last six digits of the uid: 1749000000000123 becomes #000123. The file name
    // and the subject of the sheet use the same digits.
    EXPECT_EQ(screen->list()->model().cell(0, 0), u"#000123"_s);

    // The sheet goes by the folio of the list, and says where it was saved.
    SnackLog snacks(screen);
    screen->_showTransferDetails(t);
    press(u"Hoja PDF"_s);
    ASSERT_TRUE(waitUntil([&] { return shared.size() == 1; }));
    EXPECT_TRUE(shared[0].path.endsWith(u"/Velmora/transferencia_000123.pdf"_s));
    EXPECT_EQ(shared[0].subject, u"Hoja de transferencia #000123"_s);
    EXPECT_TRUE(snacks.waitFor(u"Quedó guardado en "_s + QDir::toNativeSeparators(shared[0].path)));
    QFile pdf(shared[0].path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    // Only its owner may open the folder it is kept in.
    EXPECT_EQ(QFileInfo(QFileInfo(shared[0].path).path()).permissions() & 0x0077, 0);
    pdf.close();

    // Without a viewer the sheet is still there: the user is told where, not that it failed.
    openerWorks = false;
    press(u"Hoja PDF"_s);
    // The opener is still called and records the document before it answers false, so the second
    // entry appears although nothing was opened.
    ASSERT_TRUE(waitUntil([&] { return shared.size() == 2; }));
    EXPECT_TRUE(snacks.waitFor(u"El sistema no pudo abrir el PDF. Quedó guardado en "_s +
                               QDir::toNativeSeparators(shared[1].path)));
    EXPECT_TRUE(snacks.messages().filter(u"No se pudo generar la hoja"_s).isEmpty());
    QFile::remove(shared[0].path);
    // The sheet stays open after sharing; backing out of the reason leaves it all as it was.
    press(u"Cancelar transferencia"_s);
    ASSERT_TRUE(waitUntil([&] { return root->findChild<ReasonPicker *>() != nullptr; }));
    press(u"No"_s);
    ASSERT_TRUE(waitUntil([&] { return !overlayOpen(root.get()); }));
    EXPECT_EQ(stored(t.uid).status, TransactionStatus::active);

    screen->_showTransferDetails(t);
    press(u"Cancelar transferencia"_s);
    // The picker of the dialog open now (the one backed out of may not be deleted yet).
    ReasonPicker *picker = nullptr;
    // Takes the picker from the overlay on top instead of searching the whole window, and checks
    // that the list is not empty first, since last() needs at least one element.
    ASSERT_TRUE(waitUntil([&] {
        const QList<AppOverlay *> open = AppOverlay::openIn(root.get());
        return !open.isEmpty() && (picker = open.last()->findChild<ReasonPicker *>());
    }));
    picker->choices()->buttons().first()->click();
    press(u"Sí, cancelar"_s);
    ASSERT_TRUE(waitUntil([&] { return screen->list()->model().cell(0, 2) == u"Cancelada"_s; }));
    EXPECT_EQ(stored(t.uid).motivoCancelacion, u"Error de captura"_s);
    // 10 is the shop's full stock of rice, the same figure the refusal in the first test quotes.
    // It is waited for because the loaded products may be refreshed after the list already shows
    // "Cancelada".
    ASSERT_TRUE(waitUntil([&] { return storedStock(u"p-arroz"_s, kShop) == 10; }));
    // A cancelled transfer can be neither received nor cancelled again; its sheet is the only
    // action left.
    EXPECT_EQ(detailActions(*screen, state().inventory().transfers()[0]),
              QStringList{u"Hoja PDF"_s});
}

} // namespace

// Enter in the quantity creates the transfer when a person pressed it; a scanner's code typed
// there, Enter included, creates nothing.
TEST_F(TransfersScreenTest, APersonsEnterInTheQuantityCreatesTheTransferAndAScanDoesNot)
{
    startShop();
    TransfersScreen *screen = openTransfers();
    ASSERT_NE(screen, nullptr);
    screen->list()->emptyState()->actionButton()->click();
    TransferFormPage *form = topPage<TransferFormPage>();
    ASSERT_NE(form, nullptr);
    form->setTo(kBack);
    form->setProduct(0, u"p-arroz"_s);
    QLineEdit *quantity = form->quantityEdit();
    // The keys are meant for the field with the focus, so the test stops here if the quantity did
    // not get it.
    quantity->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), quantity);

    quantity->selectAll();
    timedkeys::scan(u"7501031311309"_s);
    // There is no signal for something that does not happen, so the event loop runs for a fixed
    // time, giving a wrongly started save the chance to show itself before the list is checked.
    runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(state().inventory().transfers().empty());
    EXPECT_EQ(topPage<TransferFormPage>(), form);

    quantity->selectAll();
    // Without a second argument typeByHand() ends with Enter, and that Enter is what saves here.
    // The next test passes false and presses the button instead.
    timedkeys::typeByHand(u"4"_s);
    ASSERT_TRUE(waitUntil([&] { return state().inventory().transfers().size() == 1; }));
    EXPECT_EQ(state().inventory().transfers()[0].items.at(0).quantity, 4);
}

// The prefilled quantity is replaced by what is typed, wherever the field was clicked; a product
// counted in pieces takes only whole quantities.
TEST_F(TransfersScreenTest, TheTypedQuantityReplacesThePrefilledOneAndPiecesComeWhole)
{
    startShop();
    TransfersScreen *screen = openTransfers();
    ASSERT_NE(screen, nullptr);
    screen->list()->emptyState()->actionButton()->click();
    TransferFormPage *form = topPage<TransferFormPage>();
    ASSERT_NE(form, nullptr);
    form->setTo(kBack);
    form->setProduct(0, u"p-arroz"_s);
    QLineEdit *quantity = form->quantityEdit();
    ASSERT_EQ(quantity->text(), u"1"_s);
    ASSERT_TRUE(timedkeys::activate(quantity));
    // Clicked after the "1", as a person clicks a field.
    QTest::mouseClick(quantity, Qt::LeftButton, {},
                      QPoint(quantity->width() - 8, quantity->height() / 2));
    ASSERT_EQ(QApplication::focusWidget(), quantity);
    timedkeys::typeByHand(u"3"_s, false);
    EXPECT_EQ(quantity->text(), u"3"_s);

    auto *field = qobject_cast<AppField *>(quantity->parentWidget());
    ASSERT_NE(field, nullptr);
    // Typing goes on in the same field, so ".5" is added to the "3" and makes "3.5". Only entering
    // the field selects its content, not each key.
    timedkeys::typeByHand(u".5"_s, false);
    EXPECT_EQ(field->error(), u"Se cuenta en piezas: escribe una cantidad entera."_s);
    QTest::mouseClick(form->page()->saveButton(), Qt::LeftButton);
    runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(state().inventory().transfers().empty());
    // The refused save keeps the same field on screen, with its error, instead of building the
    // card again.
    EXPECT_EQ(form->quantityEdit()->parentWidget(), field);
    EXPECT_EQ(field->error(), u"Se cuenta en piezas: escribe una cantidad entera."_s);

    // A line not shown is refused the same, and brought into view.
    form->addLine();
    form->setProduct(1, u"p-arroz"_s);
    ASSERT_EQ(form->currentIndex(), 1);
    SnackLog snacks(form);
    QTest::mouseClick(form->page()->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(
        snacks.waitFor(u"La cantidad del artículo 1 debe ser entera: se cuenta en piezas."_s));
    EXPECT_EQ(form->currentIndex(), 0);
    EXPECT_TRUE(state().inventory().transfers().empty());

    // quantityEdit() is asked for again because the form has changed lines since `quantity` was
    // taken.
    form->quantityEdit()->selectAll();
    ASSERT_TRUE(timedkeys::activate(form->quantityEdit()));
    form->quantityEdit()->setFocus();
    timedkeys::typeByHand(u"3"_s, false);
    QTest::mouseClick(form->page()->saveButton(), Qt::LeftButton);
    // Both lines are rice: 3 and the prefilled 1 make 4 of the 10 in the shop, so the stock does
    // not get in the way.
    ASSERT_TRUE(waitUntil([&] { return state().inventory().transfers().size() == 1; }));
    EXPECT_EQ(state().inventory().transfers()[0].items.at(0).quantity, 3);
}

// On a narrow window the warehouses' lists open showing every choice whole: none scrolled away,
// none half hidden under a bar.
TEST_F(TransfersScreenTest, TheWarehouseListsShowEveryChoiceWhole)
{
    startShop({}, QSize(420, 800));
    TransfersScreen *screen = openTransfers();
    ASSERT_NE(screen, nullptr);
    screen->list()->emptyState()->actionButton()->click();
    TransferFormPage *form = topPage<TransferFormPage>();
    ASSERT_NE(form, nullptr);
    for (AppSelect *select : {form->fromSelect(), form->toSelect()}) {
        QComboBox *combo = select->comboBox();
        QTest::mouseClick(combo, Qt::LeftButton);
        QAbstractItemView *list = combo->view();
        ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
        for (int i = 0; i < combo->count(); ++i) {
            // visualRect() is relative to the viewport: a row scrolled off the top has a negative
            // top. QRect's bottom() is the last pixel inside, so a row 40 high at 0 ends at 39 and
            // must stay below the viewport's height.
            const QRect row = list->visualRect(list->model()->index(i, 0));
            EXPECT_TRUE(row.top() >= 0 && row.bottom() < list->viewport()->height())
                << combo->accessibleName().toStdString() << " row " << i << " at " << row.top()
                << ".." << row.bottom() << " of " << list->viewport()->height();
        }
        // The first list is closed and seen to be gone before the loop goes on, so the next click
        // reaches the second combo and not an open popup.
        combo->hidePopup();
        ASSERT_TRUE(waitUntil([&] { return !list->isVisible(); }));
    }
}
