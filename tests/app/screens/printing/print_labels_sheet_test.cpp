/*
 * Drives the label printing sheet in a window and checks the label list, the copies, the preview,
 * the stored settings and what reaches a fake printer on the local machine. The fixture's `inputs`
 * supplies four products' presentations and two price lists from memory, and `open` shows the
 * sheet and returns its body once the settings have loaded. The sheet's task stays in `sheet`
 * while a test clicks on the body or on the buttons of `entity`. A test closes the sheet, by
 * cancelling or by a print that succeeds, and then runs that task to its end.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/screens/printing/label_chips.h"
#include "app/screens/printing/label_sections.h"
#include "app/screens/printing/print_labels_sheet.h"
#include "app/services/printing/labels/label_print_service.h"
#include "app/services/printing/printer_service.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/ui/app_page_loader.h"
#include "app/widgets/ui/app_switch_field.h"
#include "platform/preferences/preferences.h"
#include "tests/app/widgets/ui/kit_test_helpers.h"
#include "tests/support/fake_printer.h"
#include "tests/support/run_task.h"

namespace {

// The uid serves as the name too. Both list prices derive from `price`, so they differ from it and
// from each other: 20 gives 19 for "may" and 18 for "soc".
ProductPresentation presentation(const char *product, const char *uid, double price,
                                 double factor = 1, bool sellable = true)
{
    ProductPresentation p;
    p.uid = QString::fromLatin1(uid);
    p.productUid = QString::fromLatin1(product);
    p.nombre = QString::fromLatin1(uid);
    p.precio = price;
    p.factorConversion = factor;
    p.esVendible = sellable;
    p.barcode = QStringLiteral("750105530007");
    p.priceListPrices = {{QStringLiteral("may"), price - 1, 6},
                         {QStringLiteral("soc"), price - 2, 0}};
    return p;
}

// The whole stock sits in one balance, so the sheet's figure for the product is exactly `stock`.
Product product(const char *uid, const char *name, double stock)
{
    Product p;
    p.uid = QString::fromLatin1(uid);
    p.name = QString::fromLatin1(name);
    p.stockBalances = {{QStringLiteral("w1"), stock}};
    return p;
}

class PrintLabelsSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Listening comes first because `connectLabelPrinter` needs the port. No printer is saved
        // yet, so a sheet opened now shows its notice.
        ASSERT_TRUE(printer.listen());
        window = kitWindow(1000, 800);
    }

    PrintLabelsInputs inputs(std::vector<Product> products) const
    {
        PrintLabelsInputs in;
        in.products = std::move(products);
        // "p3" is the one presentation that is not sellable, so a product with that uid must
        // produce no label.
        std::map<QString, std::vector<ProductPresentation>> catalogue = {
            {QStringLiteral("p1"), {presentation("p1", "pieza", 20)}},
            {QStringLiteral("p2"), {presentation("p2", "caja", 200, 12)}},
            {QStringLiteral("p3"), {presentation("p3", "compra", 5, 1, false)}},
            {QStringLiteral("p4"), {presentation("p4", "bolsa", 30)}},
        };
        // The map is captured by value because the sheet calls this function after `inputs` has
        // returned. An unknown uid gives an empty list.
        in.presentations = [catalogue](const QString &uid) {
            const auto found = catalogue.find(uid);
            return found == catalogue.end() ? std::vector<ProductPresentation>{} : found->second;
        };
        PriceList mayoreo;
        mayoreo.uid = QStringLiteral("may");
        mayoreo.name = QStringLiteral("Mayoreo");
        PriceList socios;
        socios.uid = QStringLiteral("soc");
        socios.name = QStringLiteral("Socios");
        in.pricing.priceLists = {mayoreo, socios};
        in.activePriceLists = {mayoreo, socios};
        // `inputs` is const, yet the sheet writes its settings here. The cast is legal because the
        // fixture object itself is not const.
        in.preferences = const_cast<Preferences *>(&preferences);
        // The counter is mutable so that this const method can hand out a plain pointer to it. The
        // callback stores no printer; it only counts its runs.
        int *calls = &configureCalls;
        in.configurePrinter = [calls]() -> QCoro::Task<void> {
            ++*calls;
            co_return;
        };
        return in;
    }

    // Opens the sheet and waits for its content.
    PrintLabelsBody *open(std::vector<Product> products)
    {
        // The task is kept in the fixture because it lasts as long as the sheet. Tests move it out
        // and run it once the sheet has been closed.
        sheet.emplace(showPrintLabelsSheet(window.get(), inputs(std::move(products))));
        const auto overlays = AppOverlay::openIn(window.get());
        if (overlays.isEmpty())
            return nullptr;
        // The casts give null when the panel or its content is of another type, and the tests stop
        // on that null before they touch `entity`.
        entity = qobject_cast<EntitySheetBody *>(overlays.last()->panel());
        auto *body = entity ? qobject_cast<PrintLabelsBody *>(entity->content()) : nullptr;
        if (body)
            waitUntil([body] { return body->settings().has_value(); });
        return body;
    }
    bool sheetOpen() const { return !AppOverlay::openIn(window.get()).isEmpty(); }
    // Waits up to three seconds instead of looking once, since a message may appear only after an
    // earlier one has left.
    bool snackShows(const QString &text) const
    {
        return waitUntil([&] { return AppSnackBar::of(window.get())->shownMessage() == text; },
                         std::chrono::seconds(3));
    }
    // Saves the fake printer under the label profile. It returns void because the ASSERT macros
    // need that.
    void connectLabelPrinter()
    {
        ASSERT_TRUE(runTask(PrinterService::connectNetwork(preferences, QStringLiteral("127.0.0.1"),
                                                           std::nullopt, printer.port(),
                                                           PrinterProfile::label)));
        ASSERT_TRUE(printer.waitForConnections(1));
        // Saving already opened one connection. Clearing it lets a test claim later that a refused
        // job opened none.
        printer.clear();
    }

    // Members are destroyed from the bottom up: the task goes before the window, and the window
    // before the preferences and the printer that the sheet uses.
    NoAnimations quiet;
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("p.json"))};
    FakePrinter printer;
    std::unique_ptr<QWidget> window;
    std::optional<QCoro::Task<void>> sheet;
    EntitySheetBody *entity = nullptr;
    mutable int configureCalls = 0;
};

} // namespace

// Three products go in and two labels come out, in the order given: "Sin venta" drops out because
// its presentation cannot be sold.
TEST_F(PrintLabelsSheetTest, LabelsForSellablePresentationsWithTheirCopiesAndPreview)
{
    PrintLabelsBody *body = open(
        {product("p1", "Refresco", 2.7), product("p3", "Sin venta", 1), product("p2", "Agua", 0)});
    ASSERT_NE(body, nullptr);
    EXPECT_FALSE(body->loader()->isVisible());
    ASSERT_EQ(body->labels().size(), 2u);
    LabelCopiesSection *copies = body->copies();
    ASSERT_EQ(copies->rowCount(), 2);
    EXPECT_EQ(copies->nameText(0), QStringLiteral("Refresco"));
    EXPECT_EQ(copies->stockText(0), QStringLiteral("Existencia 2.7"));
    EXPECT_EQ(copies->copiesText(0), QStringLiteral("1"));

    // Copies start at 1, so one click up gives 2 and one click down on the other row gives 0, the
    // lowest count, where the minus button goes off.
    copies->moreButton(0)->click();
    EXPECT_EQ(body->labels()[0].copies, 2);
    copies->lessButton(1)->click();
    EXPECT_EQ(body->labels()[1].copies, 0);
    EXPECT_FALSE(copies->lessButton(1)->isEnabled());

    // One per piece in stock: 2.7 gives 2, no stock gives 0.
    copies->fillButton()->click();
    EXPECT_EQ(body->labels()[0].copies, 2);
    EXPECT_EQ(body->labels()[1].copies, 0);

    // Two labels: navigation, "Anterior" off on the first and "Siguiente" on the last.
    LabelPreview *preview = body->preview();
    EXPECT_FALSE(preview->navigation()->isHidden());
    EXPECT_FALSE(preview->previousButton()->isEnabled());
    EXPECT_EQ(preview->positionText(), QStringLiteral("1 de 2 · Refresco"));
    preview->nextButton()->click();
    EXPECT_EQ(preview->positionText(), QStringLiteral("2 de 2 · Agua"));
    EXPECT_FALSE(preview->nextButton()->isEnabled());
    // Clicking a product's name in the copies list moves the preview to its label, here from the
    // second back to the first.
    copies->nameButton(0)->click();
    EXPECT_EQ(body->previewIndex(), 0);
    // The label's proportions, at most 320 wide.
    const QRect box = preview->view()->labelBox();
    EXPECT_LE(box.width(), 320);
    // The label is twice as wide as it is high: a box 320 wide must be 160 high. Rounding covers
    // odd widths, so 315 gives 158.
    EXPECT_EQ(box.height(), qRound(box.width() / 2.0));

    // Cancelling has to come before running the task, which does not end while the sheet is open.
    entity->cancelButton()->click();
    runTask(std::move(*sheet));
}

// A stock of 100000 is cut to 999 copies, where the plus button goes off. One click down gives 998
// and turns it on again. With a single label the preview offers no navigation.
TEST_F(PrintLabelsSheetTest, CopiesFromStockStopAtTheCopiesLimit)
{
    PrintLabelsBody *body = open({product("p4", "Bolsa", 100000)});
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->preview()->navigation()->isHidden());
    body->copies()->fillButton()->click();
    EXPECT_EQ(body->labels()[0].copies, 999);
    EXPECT_FALSE(body->copies()->moreButton(0)->isEnabled());
    body->copies()->lessButton(0)->click();
    EXPECT_TRUE(body->copies()->moreButton(0)->isEnabled());
    entity->cancelButton()->click();
    runTask(std::move(*sheet));
}

TEST_F(PrintLabelsSheetTest, KindsPriceListsAndTheirStoredSettings)
{
    PrintLabelsBody *body = open({product("p1", "Refresco", 5), product("p4", "Bolsa", 3)});
    ASSERT_NE(body, nullptr);
    // Seven is set before the kind and the lists change, so that finding 7 afterwards proves that
    // rebuilding the labels keeps the copies.
    body->_setCopies(0, 7);

    ChipWrap *kinds = body->kindSize()->kinds();
    // A kind brings its own size and content: "Ropa" picks 40 x 30 mm and turns the variant on,
    // and "Anaquel" goes to 50 x 25.
    kinds->chip(QStringLiteral("Ropa"))->click();
    EXPECT_EQ(body->settings()->size, LabelSize::s40x30);
    EXPECT_TRUE(body->settings()->content.variante);
    EXPECT_TRUE(body->kindSize()->sizes()->chip(QStringLiteral("40 x 30 mm"))->isChecked());
    kinds->chip(QStringLiteral("Anaquel"))->click();
    EXPECT_EQ(body->settings()->size, LabelSize::s50x25);
    // Read back from the preferences, not from the body: a choice is stored as it is made, without
    // printing or closing.
    EXPECT_EQ(LabelSettings::read(preferences).kind, LabelKind::anaquel);

    // The price lists appear with their switch; choosing keeps the copies and the order.
    LabelContentSection *content = body->content();
    EXPECT_TRUE(content->priceLists()->isHidden());
    QTest::mouseClick(content->switchFor(QStringLiteral("Listas de precio")), Qt::LeftButton);
    ASSERT_TRUE(body->settings()->content.listas);
    EXPECT_FALSE(content->priceLists()->isHidden());
    // The lists are supplied as Mayoreo, Socios and clicked the other way round, so the result
    // shows that the order of choosing counts.
    content->priceLists()->chip(QStringLiteral("Socios"))->click();
    content->priceLists()->chip(QStringLiteral("Mayoreo"))->click();
    EXPECT_EQ(body->settings()->priceListIds,
              QStringList({QStringLiteral("soc"), QStringLiteral("may")}));
    ASSERT_EQ(body->labels()[0].priceLines.size(), 2u);
    EXPECT_EQ(body->labels()[0].priceLines[0].listName, QStringLiteral("Socios"));
    EXPECT_EQ(body->labels()[0].copies, 7);
    EXPECT_EQ(LabelSettings::read(preferences).priceListIds, body->settings()->priceListIds);

    // No variant or lot in these products: their switches are not offered.
    EXPECT_EQ(content->switchFor(QStringLiteral("Talla y color")), nullptr);
    EXPECT_EQ(content->switchFor(QStringLiteral("Lote y caducidad")), nullptr);
    // Real key events are sent, and the text is in the preferences right after them.
    QTest::keyClicks(content->extraText(), QStringLiteral("Hoy"));
    EXPECT_EQ(LabelSettings::read(preferences).extraText, QStringLiteral("Hoy"));
    entity->cancelButton()->click();
    runTask(std::move(*sheet));
}

// Walks one sheet through the outcomes in turn: no copies, no printer, then a print that works.
// The first two leave the sheet open with its copies, so the user can correct and try again.
TEST_F(PrintLabelsSheetTest, PrintingWarnsFailsOrSendsAndCloses)
{
    PrintLabelsBody *body = open({product("p1", "Refresco", 5)});
    ASSERT_NE(body, nullptr);
    // No label printer yet: the notice, and its button opens the settings.
    EXPECT_FALSE(body->printerNotice()->isHidden());
    body->configureButton()->click();
    ASSERT_TRUE(waitUntil([&] { return configureCalls == 1; }));
    // The callback of `inputs` sets up no printer, so the notice must still be there when it
    // returns.
    EXPECT_FALSE(body->printerNotice()->isHidden());

    body->_setCopies(0, 0);
    entity->primaryButton()->click();
    // Printing runs on after the click. The sheet is busy until the attempt has ended, and only
    // then is its message checked.
    ASSERT_TRUE(waitUntil([&] { return !entity->busy(); }));
    EXPECT_TRUE(snackShows(QStringLiteral("Elige al menos una copia.")));
    EXPECT_TRUE(sheetOpen());

    body->_setCopies(0, 2);
    entity->primaryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !entity->busy(); }));
    EXPECT_TRUE(
        snackShows(QStringLiteral("No se pudo imprimir. Revisa la impresora de etiquetas.")));
    EXPECT_TRUE(sheetOpen());
    EXPECT_EQ(body->labels()[0].copies, 2);

    connectLabelPrinter();
    // The sheet looks for a printer again when the configure callback returns. That is why the
    // button is pressed a second time after the printer was saved.
    body->configureButton()->click();
    ASSERT_TRUE(waitUntil([&] { return body->printerNotice()->isHidden(); }));
    // A successful print closes the sheet by itself, so the task ends here without a cancel.
    entity->primaryButton()->click();
    runTask(std::move(*sheet));
    EXPECT_FALSE(sheetOpen());
    EXPECT_TRUE(snackShows(QStringLiteral("Etiquetas enviadas")));
    ASSERT_TRUE(printer.waitForConnections(2));
    ASSERT_EQ(printer.jobs().size(), 1);
    // In the printer's TSPL language this asks for one set of two copies, so the label is sent
    // once and the printer repeats it.
    EXPECT_TRUE(printer.jobs()[0].endsWith("PRINT 1,2\r\n"));
}

TEST_F(PrintLabelsSheetTest, AJobTooLargeIsRefusedWithAMessage)
{
    connectLabelPrinter();
    LabelSettings escpos;
    escpos.language = LabelLanguage::escpos;
    // The language is stored before the sheet opens, because the sheet reads its settings while
    // opening.
    runTask(escpos.save(preferences));
    std::vector<Product> products;
    for (int i = 0; i < 6; ++i)
        products.push_back(product("p4", "Bolsa", 5000));
    PrintLabelsBody *body = open(products);
    ASSERT_NE(body, nullptr);
    // Each of the six rows is cut from 5000 to 999 copies, so the job asks for 5994 labels.
    body->_fillFromStock();
    entity->primaryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !entity->busy(); }));
    EXPECT_TRUE(snackShows(LabelPrintService::kJobTooLarge));
    EXPECT_TRUE(sheetOpen());
    // Leaves time for a late connection to arrive; without the pause the check for none could pass
    // too early.
    runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(printer.connections().isEmpty());
    entity->cancelButton()->click();
    runTask(std::move(*sheet));
}
