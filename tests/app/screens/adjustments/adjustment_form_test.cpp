// The adjustment form through its widgets: the checks of a new form, items on hidden cards,
// a form filled from a sheet, the warehouse a user may or may not choose, and one save per
// intent however often "Crear ajuste" is pressed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/models/branch.h"
#include "app/models/branch_schema.h"
#include "app/providers/app_state.h"
#include "app/providers/inventory_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/my_app.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/screens/adjustments/adjustment_form_page.h"
#include "app/screens/adjustments/adjustment_item_card.h"
#include "app/screens/adjustments/adjustment_product_chooser.h"
#include "app/screens/adjustments/adjustments_screen.h"
#include "app/screens/purchase_scanner/product_mapper_list.h"
#include "app/providers/product_provider.h"
#include "app/widgets/products/lot_picker.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_select.h"
#include "app/widgets/ui/form_page.h"
#include "adjustment_test_helpers.h"
#include "platform/core/clock.h"
#include "tests/support/run_task.h"
#include "tests/support/timed_keys.h"

using namespace Qt::StringLiterals;
using adjustmenttest::pick;
using adjustmenttest::type;
using namespace catalogscreens;
using namespace adjustments;

namespace {

class AdjustmentFormTest : public adjustmenttest::AdjustmentScreenTest
{
protected:
    // Chooses, as a user does, the held lot whose code is `code`.
    void chooseLot(LotPicker *picker, const QString &code)
    {
        ASSERT_NE(picker, nullptr);
        ASSERT_NE(picker->lotSelect(), nullptr);
        const Product *milk = state().products().productByUid(u"p-leche"_s);
        ASSERT_NE(milk, nullptr);
        for (const LotPicker::HeldLot &lot : picker->lots()) {
            if (lot.code == code) {
                adjustmenttest::choose(picker->lotSelect(), LotPicker::lotText(*milk, lot));
                return;
            }
        }
        ADD_FAILURE() << "no lot " << code.toStdString();
    }

    // A new form with rice chosen and its quantity clicked, as a user does; null when that fails.
    AdjustmentFormPage *riceQuantityClicked()
    {
        startShop();
        AdjustmentFormPage *form = openForm();
        if (!form || !pick(form->card()->productChooser(), u"arroz"_s, u"Arroz blanco 1 kg"_s) ||
            !waitUntil([&] { return form->items()[0].productId == u"p-arroz"_s; }))
            return nullptr;
        // The card is drawn again when the catalogue reloads after the choice.
        settleEvents();
        QTest::mouseClick(form->card()->quantityEdit(), Qt::LeftButton);
        return QApplication::focusWidget() == form->card()->quantityEdit() ? form : nullptr;
    }

    AdjustmentFormPage *shownForm()
    {
        return qobject_cast<AdjustmentFormPage *>(root->pageStack()->currentPage());
    }

    // A form filled from a sheet, pushed over the list.
    AdjustmentFormPage *prefilled(AdjustmentPrefill prefill)
    {
        AdjustmentsScreen *screen = openAdjustments();
        if (!screen)
            return nullptr;
        auto *form = new AdjustmentFormPage(state(), std::move(prefill));
        root->pageStack()->push(form, PageStack::settingsOf(screen));
        settleEvents();
        return form;
    }
};

} // namespace

TEST_F(AdjustmentFormTest, ANewFormChecksItsCard)
{
    startShop();
    AdjustmentFormPage *form = openForm();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->card(), nullptr);
    EXPECT_EQ(form->itemsNav(), nullptr);
    EXPECT_EQ(form->card()->removeButton(), nullptr);
    EXPECT_EQ(form->card()->quantityEdit()->text(), u"0"_s);
    EXPECT_EQ(form->card()->lotPicker(), nullptr);
    EXPECT_EQ(form->reasonEdit()->text(), u"Ajuste manual"_s);
    ASSERT_NE(form->warehouseSelect(), nullptr);
    EXPECT_EQ(form->warehouseSelect()->comboBox()->currentText(), u"Piso de venta"_s);
    EXPECT_FALSE(form->dirty());

    form->formPage()->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        return form->card()->productChooser()->field()->error() == u"Selecciona un producto"_s;
    }));
    EXPECT_EQ(form->card()->quantityField()->error(), u"Escribe una cantidad distinta de 0"_s);
    // A decimal comma is no number: the item keeps 0.
    type(form->card()->quantityEdit(), u"2,5"_s);
    EXPECT_EQ(form->items()[0].quantityChange, 0);
    EXPECT_TRUE(form->dirty());
    form->formPage()->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        return form->card()->quantityField()->error() == u"Escribe una cantidad distinta de 0"_s;
    }));
    EXPECT_TRUE(state().inventory().adjustments().empty());

    // Two items, then back to one: the navigation and the remove button go.
    form->addItemButton()->click();
    ASSERT_NE(form->itemsNav(), nullptr);
    EXPECT_EQ(form->current(), 1);
    ASSERT_NE(form->card()->removeButton(), nullptr);
    form->card()->removeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return form->items().size() == 1 && !form->itemsNav(); }));
    EXPECT_EQ(form->card()->removeButton(), nullptr);
}

// Saving runs once, whatever the presses while it runs; the stock moves once; the page goes.
TEST_F(AdjustmentFormTest, ADoublePressStoresOneAdjustment)
{
    startShop();
    AdjustmentFormPage *form = openForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(pick(form->card()->productChooser(), u"arroz"_s, u"Arroz blanco 1 kg"_s));
    ASSERT_TRUE(waitUntil([&] { return form->items()[0].productId == u"p-arroz"_s; }));
    type(form->card()->quantityEdit(), u"-3"_s);
    type(form->reasonEdit(), u"Merma"_s);
    QPushButton *save = form->formPage()->saveButton();
    QPointer<AdjustmentFormPage> page(form);
    save->click();
    save->click();
    QMetaObject::invokeMethod(save, "click", Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return !page || root->pageStack()->currentPage() != page; }));
    settleEvents();
    ASSERT_EQ(state().inventory().adjustments().size(), 1u);
    const InventoryAdjustment &stored = state().inventory().adjustments()[0];
    EXPECT_EQ(stored.reason, u"Merma"_s);
    EXPECT_EQ(stored.warehouseId, u"alm-2"_s);
    EXPECT_EQ(stored.syncStatus, u"pendiente"_s);
    EXPECT_EQ(stored.uid.size(), 13);
    ASSERT_TRUE(waitUntil([&] { return stockOf(u"p-arroz"_s) == 7; }));
}

// The product is found by searching, by its code or by part of its name, in any case; the
// product chosen is the one the adjustment stores.
TEST_F(AdjustmentFormTest, TheChooserFindsByCodeOrNameAndItsChoiceIsSaved)
{
    startShop();
    AdjustmentFormPage *form = openForm();
    ASSERT_NE(form, nullptr);
    AdjustmentProductChooser *chooser = form->card()->productChooser();
    EXPECT_EQ(chooser->field()->labelText(), u"Producto"_s);
    EXPECT_EQ(chooser->button()->text(), u"Seleccionar producto"_s);
    chooser->button()->click();
    ProductMapperList *list = adjustmenttest::shownChooser(root.get());
    ASSERT_NE(list, nullptr);
    const struct
    {
        QString search;
        QStringList names;
    } cases[] = {
        {u"7501000000024"_s, {u"Frijol negro 1 kg"_s}},
        {u"BLANCO"_s, {u"Arroz blanco 1 kg"_s}},
        {u" 1 kg"_s, {u"Arroz blanco 1 kg"_s, u"Frijol negro 1 kg"_s}},
        // Services are products of the form too.
        {u"envío"_s, {u"Envío a domicilio"_s}},
        {u"9999"_s, {}},
    };
    for (const auto &c : cases) {
        list->searchEdit()->setText(c.search);
        QStringList names;
        for (const MapperLine &line : list->lines())
            names.append(line.name);
        EXPECT_EQ(names, c.names) << c.search.toStdString();
        EXPECT_EQ(list->showsEmpty(), c.names.isEmpty()) << c.search.toStdString();
    }
    // Enter takes the product found by its code.
    QPointer<ProductMapperList> shown(list);
    list->searchEdit()->setText(u"7501000000017"_s);
    QTest::keyClick(list->searchEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !shown; }));
    ASSERT_TRUE(waitUntil([&] {
        return form->items()[0].productId == u"p-arroz"_s && form->card() &&
               form->card()->productChooser()->button()->text() == u"Arroz blanco 1 kg"_s;
    }));
    EXPECT_TRUE(form->dirty());

    type(form->card()->quantityEdit(), u"-2"_s);
    form->formPage()->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return state().inventory().adjustments().size() == 1; }));
    const InventoryAdjustment &stored = state().inventory().adjustments()[0];
    ASSERT_EQ(stored.items.size(), 1u);
    EXPECT_EQ(stored.items[0].productId, u"p-arroz"_s);
    EXPECT_EQ(stored.items[0].quantityChange, -2);
    ASSERT_TRUE(waitUntil([&] { return stockOf(u"p-arroz"_s) == 8; }));
}

// A lot-tracked product on a card that is not shown stops the save and is brought into view.
TEST_F(AdjustmentFormTest, ASheetFillsTheFormAndItsHiddenLotIsAskedFor)
{
    startShop();
    AdjustmentFormPage *form =
        prefilled({u"Conteo de junio"_s,
                   {{u"Leche entera"_s, u"p-leche"_s, true, 4},
                    {u"Cosa rara"_s, std::nullopt, false, 2},
                    {u"Arroz"_s, u"p-arroz"_s, false, 2.5}}});
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->dirty());
    EXPECT_TRUE(form->formPage()->dirty());
    EXPECT_EQ(form->reasonEdit()->text(), u"Conteo de junio"_s);
    ASSERT_NE(form->omittedAlert(), nullptr);
    EXPECT_EQ(form->omittedAlert()->title(), u"No encontramos estos productos en tu catálogo"_s);
    EXPECT_EQ(form->omittedAlert()->message(),
              u"Cosa rara. Agrégalos a mano con \"Agregar artículo\"."_s);
    ASSERT_TRUE(form->showAll());
    ASSERT_NE(form->itemsSummary(), nullptr);
    QStringList quantities;
    for (QWidget *label : form->itemsSummary()->findChildren<QWidget *>(
             u"AdjustmentSummaryQuantity"_s))
        quantities << label->property("text").toString();
    EXPECT_EQ(quantities, (QStringList{u"-4"_s, u"+2.5"_s}));
    EXPECT_EQ(form->showAllButton()->text(), u"Ver en tarjetas"_s);

    // Rice is counted in pieces: the sheet's 2.5 is refused and brought into view.
    SnackLog snacks(root.get());
    form->formPage()->saveButton()->click();
    ASSERT_TRUE(
        snacks.waitFor(u"Escribe una cantidad entera (se cuenta en piezas) en el artículo 2."_s));
    EXPECT_FALSE(form->showAll());
    EXPECT_EQ(form->current(), 1);
    type(form->card()->quantityEdit(), u"2"_s);

    form->formPage()->saveButton()->click();
    ASSERT_TRUE(snacks.waitFor(u"El producto Leche entera 1 L requiere lote."_s));
    EXPECT_EQ(form->current(), 0);
    ASSERT_NE(form->card()->lotPicker(), nullptr);
    EXPECT_TRUE(state().inventory().adjustments().empty());

    // The milk leaves from the one lot the warehouse holds, chosen from the list.
    chooseLot(form->card()->lotPicker(), u"L1"_s);
    form->formPage()->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return state().inventory().adjustments().size() == 1; }));
    const InventoryAdjustment &stored = state().inventory().adjustments()[0];
    ASSERT_EQ(stored.items.size(), 2u);
    EXPECT_EQ(stored.items[0].quantityChange, -4);
    EXPECT_EQ(stored.items[0].lotCode, u"L1"_s);
    EXPECT_EQ(stored.items[1].quantityChange, 2);
    ASSERT_TRUE(
        waitUntil([&] { return stockOf(u"p-leche"_s) == 0 && stockOf(u"p-arroz"_s) == 12; }));
}

// A shrinkage of a lot-tracked product names one of the lots the warehouse holds, offered with
// its expiry and stock; a lot that does not exist cannot be guessed. An entry may bring a new
// lot, its expiry picked on the calendar.
TEST_F(AdjustmentFormTest, AShrinkagePicksOneOfTheProductsLotsAndAnEntryMayBringANewOne)
{
    startShop();
    AdjustmentFormPage *form = openForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(pick(form->card()->productChooser(), u"leche"_s, u"Leche entera 1 L"_s));
    ASSERT_TRUE(waitUntil([&] { return form->card() && form->card()->lotPicker(); }));
    type(form->card()->quantityEdit(), u"-3"_s);
    LotPicker *lots = form->card()->lotPicker();
    ASSERT_NE(lots->lotSelect(), nullptr);
    const QDate lotDay = inDays(40).toQDateTime().date();
    QStringList offered;
    for (int i = 0; i < lots->lotSelect()->comboBox()->count(); ++i)
        offered << lots->lotSelect()->comboBox()->itemText(i);
    EXPECT_EQ(offered,
              (QStringList{u"Elegir lote"_s,
                           u"L1 · caduca "_s + lotDay.toString(u"dd/MM/yyyy"_s) + u" · 4 pz"_s,
                           u"Lote nuevo"_s}));

    // A guess is refused on the card, before the store is asked.
    adjustmenttest::choose(lots->lotSelect(), u"Lote nuevo"_s);
    ASSERT_NE(lots->newLotEdit(), nullptr);
    type(lots->newLotEdit(), u"L3"_s);
    form->formPage()->saveButton()->click();
    runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(lots->lotSelect()->field()->error(),
              u"Una salida sale de un lote que existe: elígelo de la lista."_s);
    EXPECT_TRUE(state().inventory().adjustments().empty());

    chooseLot(lots, u"L1"_s);
    EXPECT_EQ(lots->lotSelect()->field()->error(), QString());
    form->formPage()->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return state().inventory().adjustments().size() == 1; }));
    const AdjustmentItem shrunk = state().inventory().adjustments()[0].items.at(0);
    EXPECT_EQ(shrunk.lotCode, u"L1"_s);
    ASSERT_TRUE(shrunk.expirationDate);
    EXPECT_EQ(shrunk.expirationDate->toQDateTime().date(), lotDay);
    ASSERT_TRUE(waitUntil([&] { return stockOf(u"p-leche"_s) == 1; }));

    // An entry of a new lot, a minute later: its code typed, its expiry from the calendar.
    ASSERT_TRUE(waitUntil([&] { return shownForm() != form; }));
    const qint64 later = fixedNow().microsecondsSinceEpoch() + 60'000'000;
    Clock::setForTesting([later] { return later; });
    form = openForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(pick(form->card()->productChooser(), u"leche"_s, u"Leche entera 1 L"_s));
    ASSERT_TRUE(waitUntil([&] { return form->card() && form->card()->lotPicker(); }));
    type(form->card()->quantityEdit(), u"+5"_s);
    lots = form->card()->lotPicker();
    adjustmenttest::choose(lots->lotSelect(), u"Lote nuevo"_s);
    type(lots->newLotEdit(), u"L7"_s);
    const QDate expiry = fixedNow().toQDateTime().date().addDays(25);
    lots->expiryButton()->click();
    QCalendarWidget *calendar = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (calendar = root->findChild<QCalendarWidget *>()); }));
    calendar->setSelectedDate(expiry);
    overlayButton(root.get(), u"Aceptar"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return lots->choice().expiry == expiry; }));
    EXPECT_EQ(lots->expiryButton()->text(), expiry.toString(u"dd/MM/yyyy"_s));
    SnackLog snacks(root.get());
    form->formPage()->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return state().inventory().adjustments().size() == 2; }))
        << snacks.messages().join(u" | "_s).toStdString();
    const AdjustmentItem entry = state().inventory().adjustments()[1].items.at(0);
    EXPECT_EQ(entry.lotCode, u"L7"_s);
    EXPECT_EQ(entry.expirationDate->toQDateTime().date(), expiry);
}

TEST_F(AdjustmentFormTest, LeavingAFilledFormAsksFirst)
{
    startShop();
    AdjustmentFormPage *form = prefilled({std::nullopt, {{u"Arroz"_s, u"p-arroz"_s, false, 1}}});
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->formPage()->mayClose());
    form->formPage()->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return overlayOpen(root.get()); }));
    EXPECT_EQ(shownForm(), form);
}

// Without the settings permission the warehouse is only shown; without any warehouse the save
// says what to configure.
TEST_F(AdjustmentFormTest, TheWarehouseOfAUserWhoMayNotChooseIt)
{
    startShop({u"usuarios.inventario_ajustar"_s});
    AdjustmentFormPage *form = openForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->warehouseSelect(), nullptr);
    ASSERT_NE(form->warehouseReadOnly(), nullptr);
    EXPECT_EQ(form->warehouseReadOnly()->text(), u"Piso de venta"_s);
    EXPECT_TRUE(form->warehouseReadOnly()->isReadOnly());
}

TEST_F(AdjustmentFormTest, NoWarehouseStopsTheSave)
{
    Branch here;
    here.uid = u"suc-1"_s;
    here.name = u"Matriz"_s;
    branchs(*fixture.localStore->store()).put(here);
    putWarehouse(u"alm-1"_s, u"Bodega"_s, u"suc-2"_s);
    putWarehouse(u"alm-2"_s, u"Piso de venta"_s, u"suc-2"_s);
    startShop({u"usuarios.inventario_ajustar"_s});
    AdjustmentFormPage *form = openForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->warehouseReadOnly()->text(), u"Sin almacén configurado"_s);
    ASSERT_TRUE(pick(form->card()->productChooser(), u"arroz"_s, u"Arroz blanco 1 kg"_s));
    type(form->card()->quantityEdit(), u"2"_s);
    SnackLog snacks(root.get());
    form->formPage()->saveButton()->click();
    ASSERT_TRUE(snacks.waitFor(u"Configura un almacén por defecto para la sucursal activa."_s));
    EXPECT_TRUE(state().inventory().adjustments().empty());
}

// Enter in a field saves the adjustment when a person pressed it; a code a scanner typed into
// the quantity, Enter included, saves nothing. The prefilled 0 is selected as the field takes
// the focus, so what is typed replaces it.
TEST_F(AdjustmentFormTest, APersonsEnterSavesAndAScanDoesNot)
{
    AdjustmentFormPage *form = riceQuantityClicked();
    ASSERT_NE(form, nullptr);
    QLineEdit *quantity = form->card()->quantityEdit();
    EXPECT_EQ(quantity->selectedText(), u"0"_s);

    timedkeys::scan(u"7501031311309"_s);
    runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(state().inventory().adjustments().empty());
    EXPECT_EQ(root->pageStack()->currentPage(), form);

    quantity = form->card()->quantityEdit();
    QTest::mouseClick(quantity, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), quantity);
    quantity->selectAll();
    QPointer<AdjustmentFormPage> page(form);
    timedkeys::typeByHand(u"-3"_s);
    ASSERT_TRUE(waitUntil([&] { return !page || root->pageStack()->currentPage() != page; }));
    ASSERT_EQ(state().inventory().adjustments().size(), 1u);
    EXPECT_EQ(state().inventory().adjustments()[0].items.at(0).quantityChange,
              std::optional<double>(-3.0));
}

// The catalogue reloading while a quantity is typed (a synchronisation ending) draws the card
// again: what was typed so far stays, as typed, and the keys that follow land in the same field.
TEST_F(AdjustmentFormTest, ACatalogueReloadKeepsTheQuantityBeingTyped)
{
    AdjustmentFormPage *form = riceQuantityClicked();
    ASSERT_NE(form, nullptr);
    timedkeys::typeByHand(u"-"_s, false);

    QPointer<AdjustmentItemCard> before(form->card());
    runTask(state().products().reloadProducts({u"p-leche"_s}));
    ASSERT_TRUE(waitUntil([&] { return !before && form->card(); }));
    EXPECT_EQ(form->card()->quantityEdit()->text(), u"-"_s);
    EXPECT_EQ(QApplication::focusWidget(), form->card()->quantityEdit());

    timedkeys::typeByHand(u"3"_s, false);
    EXPECT_EQ(form->card()->quantityEdit()->text(), u"-3"_s);
    EXPECT_EQ(form->items()[0].quantityChange, -3);
}
