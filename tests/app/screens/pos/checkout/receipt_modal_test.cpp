/*
 * Checks the sale receipt on its own and then inside its modal. The first tests build a
 * ReceiptPaper straight from a SaleReceipt and TicketSettings and read back its rows or the pieces
 * it draws, next to the values that ReceiptModal prepares for the printer. The fixture tests open
 * the modal over a window holding the checkout harness and click its buttons, with a recording
 * opener in place of a real share and a fake printer on the local machine. Both groups start from
 * the same sample receipt, so a change to its folio or amounts shifts expectations in many tests.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/screens/pos/checkout/receipt_modal.h"
#include "app/screens/pos/checkout/receipt_paper.h"
#include "app/services/printing/printer_service.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_scope.h"
#include "app/widgets/common/app_snack.h"
#include "tests/app/providers/pos/checkout_test_helpers.h"
#include "tests/support/fake_printer.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;

// The tax is per unit, not per line: the paper derives the rate from it, so 1.6 on a price of 10
// reads as 16%. Every line shares one product id, and the name is decoded as UTF-8 so that accents
// survive.
CartItem receiptLine(const char *name, double price, double quantity, double unitTax,
                     bool bulk = false)
{
    CartItem line;
    line.productId = u"p"_s;
    line.productName = QString::fromUtf8(name);
    line.productPrice = price;
    line.quantity = quantity;
    line.taxAmount = unitTax;
    line.isBulk = bulk;
    line.unitSymbol = bulk ? u"kg"_s : u"pz"_s;
    return line;
}

SaleReceipt sampleReceipt()
{
    SaleReceipt receipt;
    // Three kinds of line: a taxed one sold by the piece, a bulk one with a fractional quantity,
    // and one with an empty name, which the paper shows as "S/N".
    receipt.items = {receiptLine("Refresco 600 ml", 10, 2, 1.6),
                     receiptLine("Queso Oaxaca", 160, 0.75, 0, true), receiptLine("", 5, 1, 0)};
    // The totals are typed in, not computed, and must be kept in step with the lines: 10 x 2 + 160
    // x 0.75 + 5 = 145, tax 1.6 x 2 = 3.2, total 145 + 3.2 - 10 = 138.2, and change 150 - 138.2 =
    // 11.8.
    receipt.subtotal = 145;
    receipt.tax = 3.2;
    receipt.discount = 10;
    receipt.total = 138.2;
    receipt.paymentLabel = u"tarjeta"_s;
    receipt.folio = u"MATRIZ-CAJA1-000001"_s;
    receipt.date = DateTime::local(2025, 3, 10, 18, 5);
    receipt.customerName = u"Ana Pérez"_s;
    receipt.amountReceived = 150;
    receipt.change = 11.8;
    return receipt;
}

// Settings travel as text, so a switch is written "true" or "false"; a key left out takes its
// fallback.
TicketSettings receiptSettings(std::initializer_list<std::pair<QString, QString>> entries)
{
    return TicketSettings(TicketSettings::Entries(entries));
}

TEST(ReceiptPaper, ShowsThePaperReceiptInItsOrder)
{
    // The RFC is filled in but switched off, so it must be missing from the paper, and the slogan
    // has spaces around it to show that it gets trimmed.
    const TicketSettings settings = receiptSettings({{u"businessName"_s, u"Abarrotes Lupita"_s},
                                                     {u"slogan"_s, u"  Lo mejor del barrio "_s},
                                                     {u"address"_s, u"Av. Juárez 120"_s},
                                                     {u"rfc"_s, u"LUPA800101AB1"_s},
                                                     {u"phone"_s, u"55 1234 5678"_s},
                                                     {u"showRfc"_s, u"false"_s},
                                                     {u"farewell"_s, u"VUELVA PRONTO"_s}});
    ReceiptPaper paper(sampleReceipt(), settings);
    // The whole list is compared, so an extra, missing or misplaced row fails. Label and value are
    // joined by " | ". Product and customer names come out in capitals, and the payment label only
    // gains a capital first letter. The 16% comes from the one taxed line, 1.6 / 10.
    EXPECT_EQ(paper.text(), (QStringList{
                                u"Abarrotes Lupita"_s,
                                u"Lo mejor del barrio"_s,
                                u"Av. Juárez 120"_s,
                                u"TEL: 55 1234 5678"_s,
                                u"NO VALIDO COMO FACTURA"_s,
                                u"---"_s,
                                u"RECIBO: | #MATRIZ-CAJA1-000001"_s,
                                u"FECHA: | 10 mar 2025, 18:05"_s,
                                u"PAGO: | Tarjeta"_s,
                                u"CLIENTE: | ANA PÉREZ"_s,
                                u"---"_s,
                                u"DETALLE"_s,
                                u"REFRESCO 600 ML | $20.00"_s,
                                u"  2 x $10.00"_s,
                                u"QUESO OAXACA | $120.00"_s,
                                u"  0.75 kg x $160.00"_s,
                                u"S/N | $5.00"_s,
                                u"  1 x $5.00"_s,
                                u"---"_s,
                                u"SUBTOTAL: | $145.00"_s,
                                u"IMPUESTO (16%): | $3.20"_s,
                                u"DESCUENTO: | - $10.00"_s,
                                u"RECIBIDO: | $150.00"_s,
                                u"CAMBIO: | $11.80"_s,
                                u"---"_s,
                                u"TOTAL: | $138.20"_s,
                                u"---"_s,
                                u"VUELVA PRONTO"_s,
                            }));
    // No paper width was given, so this is the fallback.
    EXPECT_EQ(paper.paperWidth(), 340);
}

TEST(ReceiptPaper, TicketOptionsAndPaperWidthFollowTheSettings)
{
    SaleReceipt receipt = sampleReceipt();
    // A rate that is not whole keeps two decimals: 1.65 / 10 gives "16.50%", where the sample's
    // gives "16%". The row's amount is the line's own 1.65, not the receipt's tax of 3.2.
    receipt.items = {receiptLine("Jabón", 10, 1, 1.65)};
    const auto has = [](const ReceiptPaper &paper, const QString &line) {
        return paper.text().contains(line);
    };
    // No settings at all: the fallbacks, every option on.
    const ReceiptPaper bare(receipt, TicketSettings());
    EXPECT_EQ(bare.text().front(), u"Velmora"_s);
    EXPECT_EQ(bare.text().back(), u"GRACIAS POR SU COMPRA"_s);
    EXPECT_TRUE(has(bare, u"IMPUESTO (16.50%): | $1.65"_s));
    EXPECT_TRUE(has(bare, u"CAMBIO: | $11.80"_s));

    // Only the word "true", in either case, switches the option on. Another word such as "sí"
    // counts as off, although a missing entry counts as on.
    const struct
    {
        QString showTax;
        bool shown;
    } taxCases[] = {{u"TRUE"_s, true}, {u"true"_s, true}, {u"false"_s, false}, {u"sí"_s, false}};
    for (const auto &c : taxCases) {
        const ReceiptPaper paper(receipt, receiptSettings({{u"showTax"_s, c.showTax}}));
        EXPECT_EQ(has(paper, u"IMPUESTO (16.50%): | $1.65"_s), c.shown) << c.showTax.toStdString();
    }
    // Given tax rows take the place of the lines' rates; without rows the tax total shows.
    receipt.taxBreakdown = {{u"IVA (16.0%)"_s, 1.65}};
    EXPECT_TRUE(has(ReceiptPaper(receipt, TicketSettings()), u"IVA (16.0%): | $1.65"_s));
    receipt.taxBreakdown.clear();
    // With the lines gone as well there is no rate to derive, so the row shows the receipt's own
    // tax, 3.20, with no percentage. The checks below go on with this receipt without lines.
    receipt.items.clear();
    EXPECT_TRUE(has(ReceiptPaper(receipt, TicketSettings()), u"IMPUESTO: | $3.20"_s));

    // The paper's width on screen and the printer's width must agree on one setting: "58" gives
    // 260 and 58, while a missing entry or text that is no number falls back to 340 and 80.
    const struct
    {
        std::optional<QString> width;
        int paper;
        int printed;
    } widths[] = {{u"58"_s, 260, 58}, {u"80"_s, 340, 80}, {std::nullopt, 340, 80},
                  {u"ancho"_s, 340, 80}};
    for (const auto &w : widths) {
        const TicketSettings settings =
            w.width ? receiptSettings({{u"paperWidth"_s, *w.width}}) : TicketSettings();
        EXPECT_EQ(ReceiptPaper(receipt, settings).paperWidth(), w.paper);
        EXPECT_EQ(ReceiptModal::printValues(receipt, settings, std::nullopt).paperWidth,
                  w.printed);
    }
    // The same change row was on the paper with no settings, so its absence here comes from the
    // switch alone.
    const TicketSettings hidden = receiptSettings({{u"showPaymentDetails"_s, u"false"_s}});
    EXPECT_FALSE(has(ReceiptPaper(receipt, hidden), u"CAMBIO: | $11.80"_s));
}

TEST(ReceiptPaper, APaymentOnAccountShowsItsNoteAndNoLines)
{
    SaleReceipt payment;
    payment.subtotal = payment.total = payment.amountReceived = 250;
    payment.paymentLabel = u"efectivo"_s;
    payment.folio = u"ABONO-MATRIZ-CAJA1-000007"_s;
    payment.note = u"Saldo pendiente: $750.00"_s;
    const QStringList text = ReceiptPaper(payment, TicketSettings()).text();
    EXPECT_TRUE(text.contains(u"RECIBO: | #ABONO-MATRIZ-CAJA1-000007"_s));
    EXPECT_TRUE(text.contains(u"PAGO: | Efectivo"_s));
    // With no items the detail heading is followed at once by the separator. The note is found by
    // counting from the end: note, separator, farewell.
    const qsizetype detail = text.indexOf(u"DETALLE"_s);
    EXPECT_EQ(text.at(detail + 1), u"---"_s);
    EXPECT_EQ(text.at(text.size() - 3), u"Saldo pendiente: $750.00"_s);
    EXPECT_EQ(text.at(text.size() - 2), u"---"_s);
}

// A long product name wraps beside its amount as the receipt's PDF wraps it, on both paper
// widths; a value wider than half the paper (a mixed payment's parts) goes under its label.
// Nothing is cut and every line stays on the paper.
TEST(ReceiptPaper, LongTextsWrapOnThePaperLikeThePdf)
{
    const QString name =
        u"Shampoo anticaspa con extracto de romero y menta para cabello graso 750 ml"_s;
    const QString payment = u"Efectivo $100.00 + Tarjeta $50.00 + Transferencia $38.20"_s;
    SaleReceipt receipt = sampleReceipt();
    receipt.items = {receiptLine(name.toUtf8().constData(), 89.9, 1, 0)};
    receipt.paymentLabel = payment;
    for (const QString &width : {u"58"_s, u"80"_s}) {
        ReceiptPaper paper(receipt, receiptSettings({{u"paperWidth"_s, width}}));
        // The paper gets the size it asks for, so the bounds check below also tests that its size
        // hint leaves room for the wrapped lines.
        paper.resize(paper.sizeHint());
        const std::vector<ReceiptPaper::Drawn> drawn = paper.drawnTexts();
        // The printable area lies 16 pixels inside each edge, so a paper 340 wide leaves 308 for
        // text.
        const QRect inner = paper.rect().adjusted(16, 16, -16, -16);
        QStringList shown;
        for (const ReceiptPaper::Drawn &piece : drawn) {
            shown << piece.text;
            EXPECT_TRUE(inner.contains(piece.rect)) << piece.text.toStdString() << " on " << width.toStdString();
            // An ellipsis would mean that a text was shortened instead of wrapped.
            EXPECT_FALSE(piece.text.contains(u'…'));
        }
        // Joining with spaces rebuilds a text that was broken between words. It matches only when
        // its pieces are drawn one after another, with no other piece, such as the amount, in
        // between.
        const QString all = shown.join(u' ');
        EXPECT_TRUE(all.contains(name.toUpper())) << all.toStdString();
        EXPECT_TRUE(all.contains(payment)) << all.toStdString();

        // Gives the end iterator when no piece starts that way, so each result is asserted before
        // it is read.
        const auto first = [&drawn](const QString &start) {
            return std::find_if(drawn.begin(), drawn.end(), [&start](const auto &piece) {
                return piece.text.startsWith(start);
            });
        };
        // The name's first line and its amount share a line; the name takes more than one.
        const auto amount = first(u"$89.90"_s);
        const auto nameStart = first(u"SHAMPOO"_s);
        ASSERT_NE(amount, drawn.end());
        ASSERT_NE(nameStart, drawn.end());
        // A first piece shorter than the full name proves that the name was wrapped.
        EXPECT_LT(nameStart->text.size(), name.size());
        EXPECT_EQ(nameStart->rect.top(), amount->rect.top());
        // The payment's label stands alone above its value.
        const auto label = first(u"PAGO:"_s);
        ASSERT_NE(label, drawn.end());
        // Pieces come in drawing order, so the one after the label is the start of its value; a
        // greater top means lower on the paper.
        EXPECT_GT(std::next(label)->rect.top(), label->rect.top());
    }
}

TEST(ReceiptPaper, PrintValuesFallBackToTheBranch)
{
    Branch branch;
    branch.name = u"Matriz"_s;
    branch.address = u"Av. Juárez 120"_s;
    // Empty settings with a branch at hand: name and address come from the branch, while the
    // farewell and the switches take their fallbacks. The payment method stays as stored, in lower
    // case, unlike on the drawn paper.
    const ReceiptValues values = ReceiptModal::printValues(sampleReceipt(), TicketSettings(), branch);
    EXPECT_EQ(values.businessName, u"Matriz"_s);
    EXPECT_EQ(values.address, u"Av. Juárez 120"_s);
    EXPECT_EQ(values.farewell, u"GRACIAS POR SU COMPRA"_s);
    EXPECT_EQ(values.paymentMethod, u"tarjeta"_s);
    EXPECT_TRUE(values.showTax && values.showRfc && values.showPhone && values.showAddress &&
                values.showPaymentDetails);
    // The two untaxed lines add no row, so only the 16% one remains.
    ASSERT_EQ(values.taxBreakdown.size(), 1u);
    EXPECT_EQ(values.taxBreakdown[0].label, u"IMPUESTO (16%)"_s);
    EXPECT_EQ(values.folio, u"MATRIZ-CAJA1-000001"_s);
}

// Opens the modal once for each test, over a window of its own, and keeps the pending task so that
// a test can run it to its end.
class ReceiptModalTest : public ::testing::Test
{
protected:
    ReceiptModalTest()
    {
        // This switch is global to the process, so the destructor turns animations back on for the
        // tests that follow.
        AppTransitions::setAnimationsDisabled(true);
        // Installed before the modal opens, because showReceiptModal is handed the window and no
        // state.
        AppScope::install(&window, &harness.state());
        window.resize(1024, 760);
        window.show();
        ReceiptModalOptions options;
        options.shareFolder = shared.path();
        // Stands in for the system's share: it records each document and reports success, so
        // nothing leaves the test.
        options.opener = [this](const SharedDocument &document) {
            documents.append(document);
            return true;
        };
        shown.emplace(showReceiptModal(&window, sampleReceipt(), options));
        // The modal is looked up right after the call, so it has to be created before the task
        // first suspends; the tests assert the pointer before using it.
        receipt = window.findChild<ReceiptModal *>();
    }
    ~ReceiptModalTest() override { AppTransitions::setAnimationsDisabled(false); }

    QString snack() { return AppSnackBar::of(&window)->shownMessage(); }

    // Members are destroyed in reverse order, so the window and the modal in it go while the
    // harness's state is still alive.
    CheckoutHarness harness;
    QWidget window;
    QTemporaryDir shared;
    QList<SharedDocument> documents;
    std::optional<QCoro::Task<void>> shown;
    ReceiptModal *receipt = nullptr;
};

TEST_F(ReceiptModalTest, DrawsTheBranchsPaperAndClosesWhenCompleted)
{
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->paper()->text().front(), u"Matriz"_s);
    EXPECT_LE(receipt->sheet()->width(), ReceiptModal::kMaxWidth);
    EXPECT_TRUE(receipt->closeButton());
    QTest::mouseClick(receipt->doneButton(), Qt::LeftButton);
    // The task ends only when the modal is completed, so running it here proves that the click did
    // so. The widget itself may be deleted a little later, hence the wait.
    runTask(std::move(*shown));
    EXPECT_TRUE(waitUntil([this] { return !window.findChild<ReceiptModal *>(); }));
}

TEST_F(ReceiptModalTest, SharingWritesOnePdfPerFolioAndHandsItOverEachTime)
{
    ASSERT_TRUE(receipt);
    QTest::mouseClick(receipt->shareButton(), Qt::LeftButton);
    // The first share must be over before the second click, so that the two are separate
    // handovers.
    ASSERT_TRUE(waitUntil([this] { return documents.size() == 1; }));
    QTest::mouseClick(receipt->shareButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return documents.size() == 2; }));
    EXPECT_EQ(documents[0].path, shared.filePath(u"recibo_MATRIZ-CAJA1-000001.pdf"_s));
    EXPECT_EQ(documents[1].path, documents[0].path);
    EXPECT_EQ(documents[0].subject, u"Recibo de Venta #MATRIZ-CAJA1-000001"_s);
    EXPECT_EQ(documents[0].text, u"Recibo de compra - Velmora"_s);
    QFile pdf(documents[0].path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    // Two shares but one file: the name is made from the folio, so the second share does not add a
    // numbered copy.
    EXPECT_EQ(QDir(shared.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(ReceiptModalTest, PrintingSaysWhetherTheReceiptReachedThePrinter)
{
    ASSERT_TRUE(receipt);
    QTest::mouseClick(receipt->printButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), u"No hay impresora conectada"_s);

    FakePrinter printer;
    ASSERT_TRUE(printer.listen());
    ASSERT_TRUE(runTask(PrinterService::connectNetwork(harness.preferences(), u"127.0.0.1"_s,
                                                       std::nullopt, printer.port())));
    // Drops what connecting may have sent, so that the single job counted below is the receipt.
    printer.clear();
    hideAppSnack(&window);
    QTest::mouseClick(receipt->printButton(), Qt::LeftButton);
    // Waits for this exact message with a longer limit, as the job has to travel over a real local
    // connection.
    ASSERT_TRUE(waitUntil([this] { return snack() == u"Recibo enviado a impresión"_s; },
                          std::chrono::seconds(20)));
    ASSERT_TRUE(printer.waitForConnections(2));
    ASSERT_EQ(printer.jobs().size(), 1);
    EXPECT_TRUE(printer.jobs().front().contains("#MATRIZ-CAJA1-000001"));
    EXPECT_TRUE(printer.jobs().front().contains("MATRIZ"));
}

} // namespace
