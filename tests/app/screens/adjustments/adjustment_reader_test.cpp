// The adjustment sheet reader through its widgets against the demo server's reading: a sheet
// read and checked line by line, handed to the form; the failures that bring the capture
// back with a sentence.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/providers/app_state.h"
#include "app/providers/inventory_provider.h"
#include "app/routes/my_app.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/screens/adjustments/adjustment_form_page.h"
#include "app/screens/adjustments/adjustment_product_chooser.h"
#include "app/screens/adjustments/adjustment_scanner_wizard.h"
#include "app/screens/purchase_scanner/product_mapper_list.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/ia/ia_capture_step.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/empty_state_widget.h"
#include "adjustment_test_helpers.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_adjustments.h"

using namespace Qt::StringLiterals;
using namespace catalogscreens;

namespace {

class AdjustmentReaderTest : public adjustmenttest::AdjustmentScreenTest
{
protected:
    // Picks `path` with "Archivo" and waits for the reading to end.
    void read(AdjustmentScannerWizard &reader, const QString &path)
    {
        pickers->file = path;
        reader.captureStep()->fileButton()->click();
        ASSERT_TRUE(waitUntil([&] {
            return reader.step() != AdjustmentScannerWizard::stepReading &&
                   reader.file() == path;
        }));
    }
};

} // namespace

TEST_F(AdjustmentReaderTest, ASheetIsReadCheckedAndHandedToTheForm)
{
    startShop();
    AdjustmentScannerWizard *reader = openReader();
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->bottomBar()->isVisible());
    EXPECT_EQ(reader->captureStep()->manualButton(), nullptr);
    read(*reader, writeFile(u"merma.txt"_s, "Motivo: Merma de junio\n-4 Leche entera 1 L\n"
                                            "+2.5 Arroz blanco 1 kg\n3 Cajas sin nombre\n"));
    ASSERT_EQ(reader->step(), AdjustmentScannerWizard::stepVerification);
    ASSERT_EQ(reader->lines().size(), 3u);
    EXPECT_TRUE(reader->lines()[0].esSalida);
    EXPECT_EQ(reader->lines()[2].productoUid, std::nullopt);
    EXPECT_EQ(reader->headerLabel()->text(),
              u"Motivo: Merma de junio · 1 sin artículo o sin cantidad: elige uno o agrégalo, o "
              u"se omitirán"_s);
    EXPECT_TRUE(reader->passButton()->isEnabled());
    // The unmapped line shows no article; its chooser offers no services.
    auto *article = reader->lineCard(2)->findChild<AdjustmentProductChooser *>();
    ASSERT_NE(article, nullptr);
    EXPECT_EQ(article->field()->labelText(), u"Artículo (sin coincidencia)"_s);
    EXPECT_EQ(article->button()->text(), u"Elegir artículo"_s);
    EXPECT_EQ(article->clearButton(), nullptr);
    article->button()->click();
    ProductMapperList *list = adjustmenttest::shownChooser(root.get());
    ASSERT_NE(list, nullptr);
    list->searchEdit()->setText(u"envío"_s);
    EXPECT_TRUE(list->showsEmpty());
    list->searchEdit()->setText(u"negro"_s);
    ASSERT_EQ(list->lines().size(), 1u);
    list->choose(0);
    ASSERT_TRUE(waitUntil([&] { return reader->lines()[2].productoUid == u"p-frijol"_s; }));
    // The line's card now names it, and can let it go again.
    ASSERT_TRUE(waitUntil([&] {
        article = reader->lineCard(2)->findChild<AdjustmentProductChooser *>();
        return article && article->field()->labelText() == u"Artículo"_s;
    }));
    EXPECT_EQ(article->button()->text(), u"Frijol negro 1 kg"_s);
    ASSERT_NE(article->clearButton(), nullptr);
    article->clearButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !reader->lines()[2].productoUid; }));

    // "Atrás" keeps the lines; the header follows a mapping.
    reader->backButton()->click();
    EXPECT_EQ(reader->step(), AdjustmentScannerWizard::stepCapture);
    EXPECT_EQ(reader->lines().size(), 3u);
    read(*reader, writeFile(u"otra.csv"_s, "Frijol negro 1 kg,-1\nLeche entera 1 L;0\n"));
    ASSERT_EQ(reader->lines().size(), 2u);
    EXPECT_FALSE(reader->motivo());
    EXPECT_FALSE(reader->passButton()->isEnabled());
    reader->setLineProduct(0, u"p-frijol"_s);
    EXPECT_TRUE(reader->passButton()->isEnabled());
    reader->setLineQuantity(0, u"0"_s);
    EXPECT_FALSE(reader->passButton()->isEnabled());
    reader->setLineQuantity(0, u"1"_s);

    QPointer<AdjustmentScannerWizard> gone(reader);
    reader->passButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !gone; }));
    auto *form = qobject_cast<AdjustmentFormPage *>(root->pageStack()->currentPage());
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->items().size(), 1u);
    EXPECT_EQ(form->items()[0].quantityChange, -1);
    EXPECT_EQ(form->omitted(), QStringList{u"Leche entera 1 L"_s});
    EXPECT_EQ(form->reason(), u"Ajuste manual"_s);
    EXPECT_TRUE(form->dirty());
}

// Every failure of the reading leaves the reading step with a sentence, the file kept.
TEST_F(AdjustmentReaderTest, AFailedReadingReturnsToTheCaptureWithASentence)
{
    startShop();
    AdjustmentScannerWizard *reader = openReader();
    ASSERT_NE(reader, nullptr);

    // The demo says it cannot read it.
    const QString picture = writeFile(u"hoja.pdf"_s, "%PDF nada legible");
    read(*reader, picture);
    EXPECT_EQ(reader->step(), AdjustmentScannerWizard::stepCapture);
    ASSERT_TRUE(reader->error());
    EXPECT_TRUE(reader->error()->startsWith(u"El servidor de demostración no puede leer"_s));
    ASSERT_NE(reader->captureStep()->errorAlert(), nullptr);
    EXPECT_EQ(reader->captureStep()->file(), picture);

    // An answer without its "ajuste" object is no API failure, and still no endless spinner.
    server.route("POST", u"/api/ia/ajuste/"_s,
                 [](const FakeRequest &) { return FakeResponse::json(200, {{"otra", 1}}); });
    read(*reader, writeFile(u"hoja2.txt"_s, "1 Arroz blanco 1 kg"));
    EXPECT_EQ(reader->step(), AdjustmentScannerWizard::stepCapture);
    EXPECT_EQ(reader->error(), u"La respuesta del servidor no se pudo leer. Intenta de nuevo."_s);

    // A file that is gone cannot be read either.
    read(*reader, fixture.dir.filePath(u"no-existe.txt"_s));
    EXPECT_EQ(reader->step(), AdjustmentScannerWizard::stepCapture);
    ASSERT_TRUE(reader->error());
    EXPECT_FALSE(reader->error()->isEmpty());

    // A failing picker says so and reads nothing.
    pickers->failure = u"sin permiso"_s;
    reader->captureStep()->fileButton()->click();
    ASSERT_TRUE(waitUntil(
        [&] { return reader->error() == u"No se pudo abrir el archivo: sin permiso"_s; }));
}

TEST_F(AdjustmentReaderTest, ASheetWithoutLinesShowsTheEmptyState)
{
    startShop();
    AdjustmentScannerWizard *reader = openReader();
    ASSERT_NE(reader, nullptr);
    server.route("POST", u"/api/ia/ajuste/"_s, [](const FakeRequest &) {
        return FakeResponse::json(200, {{"ajuste", {{"motivo", "Merma"}}}});
    });
    read(*reader, writeFile(u"vacia.txt"_s, "nada"));
    ASSERT_EQ(reader->step(), AdjustmentScannerWizard::stepVerification);
    EXPECT_TRUE(reader->bottomBar()->isVisible());
    EXPECT_FALSE(reader->passButton()->isEnabled());
    auto *empty = reader->findChild<EmptyStateWidget *>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), u"No encontramos renglones"_s);
}
