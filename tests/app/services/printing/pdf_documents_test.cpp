/*
 * Generates receipts, quotes and transfer sheets as PDF bytes and checks them by reading them back
 * with poppler's command-line tools. PdfReadBack puts the bytes in a temporary file and runs a
 * tool on it for each question about text, page sizes or word positions. Most texts then go
 * through oneLine and inOrder, so the checks depend on the order of the pieces and not on the
 * spacing between columns. The fixture skips the tests where the tools are missing and sets the
 * currency that the expected amounts rely on. The sample builders give fixed values, which a test
 * changes before generating.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/services/printing/pdf/pdf_generator.h"
#include "app/services/printing/pdf/shared_pdf.h"
#include "app/utils/app_format.h"
#include "printing_test_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

namespace {

// The PDF read back with poppler's tools.
class PdfReadBack
{
public:
    // The tools read from a path, so the bytes are written out first. The file closes at the end
    // of the constructor, before a tool opens it.
    explicit PdfReadBack(const QByteArray &bytes)
    {
        m_path = m_dir.filePath(QStringLiteral("doc.pdf"));
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    static bool available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
    }

    // The text of one page (from 1), or of all pages with 0.
    QString text(int page = 0) const
    {
        // Using the same number for -f and -l limits the output to that page. -layout keeps
        // columns side by side, so the texts of a table row share a line, and the final "-" sends
        // the result to standard output.
        QStringList args;
        if (page > 0)
            args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
                 << QString::number(page);
        args << QStringLiteral("-layout") << m_path << QStringLiteral("-");
        return run(QStringLiteral("pdftotext"), args);
    }

    // The text in the order it was drawn: a cell's lines together, before the next cell.
    QString drawnText() const
    {
        return run(QStringLiteral("pdftotext"),
                   {QStringLiteral("-raw"), m_path, QStringLiteral("-")});
    }

    // Page sizes in points as pdfinfo reports them ("612 x 792").
    QStringList pageSizes() const
    {
        // The page range makes pdfinfo print a numbered "Page 1 size:" line per page, the form the
        // pattern below looks for. Without a range it gives a single line with no number.
        const QString info =
            run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                            QStringLiteral("-l"), QStringLiteral("999"), m_path});
        QStringList sizes;
        const QRegularExpression line(
            QStringLiteral(R"(Page\s+\d+ size:\s+([\d.]+ x [\d.]+) pts)"));
        // From "Page 1 size: 612 x 792 pts (letter)" this keeps "612 x 792".
        for (auto match = line.globalMatch(info); match.hasNext();)
            sizes << match.next().captured(1);
        return sizes;
    }

    struct Word
    {
        int page = 0;
        QString text;
        QRectF box; // points, from the page's top left
    };
    // Every word with its box, as pdftotext -bbox gives them.
    std::vector<Word> words() const
    {
        const QString html = run(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-bbox"), m_path, QStringLiteral("-")});
        // The pattern contains a parenthesis followed by a quote, which would end a plain raw
        // string, hence the "re" delimiter. The text is captured as it stands in the HTML, so a
        // character such as & stays in its escaped form.
        const QRegularExpression word(QStringLiteral(
            R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
        std::vector<Word> out;
        const QStringList pages = html.split(QStringLiteral("<page "));
        // Splitting at "<page " leaves the document's head in piece 0, so the index of each later
        // piece is its page number, counted from 1.
        for (qsizetype page = 1; page < pages.size(); ++page) {
            for (auto match = word.globalMatch(pages[page]); match.hasNext();) {
                const QRegularExpressionMatch m = match.next();
                // The four numbers are the left, top, right and bottom edges, so the box is built
                // from two corners and not from a corner and a size.
                out.push_back(
                    {int(page), m.captured(5),
                     QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                            QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
            }
        }
        return out;
    }

private:
    static QString run(const QString &program, const QStringList &args)
    {
        // Waits up to 30 seconds for the program and takes what it wrote to standard output;
        // messages on standard error are left out.
        QProcess process;
        process.start(program, args);
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Owns the written PDF: the directory and the file go away with this object, so it has to
    // outlive the calls that read from it.
    QTemporaryDir m_dir;
    QString m_path;
};

// Each text found after the one before it.
::testing::AssertionResult inOrder(const QString &text, const QStringList &parts)
{
    // The search goes on after the end of the last match, so a text listed twice must be found
    // twice: "$177.50" as the subtotal does not also count as the total. Other text may stand
    // between two parts.
    qsizetype from = 0;
    for (const QString &part : parts) {
        const qsizetype at = text.indexOf(part, from);
        if (at < 0)
            return ::testing::AssertionFailure()
                   << "\"" << part.toStdString() << "\" missing after position " << from << " in:\n"
                   << text.toStdString();
        from = at + part.size();
    }
    return ::testing::AssertionSuccess();
}

// Turns each run of spaces, line breaks and page breaks into one space, so a text that wraps
// between words can be searched for as a single line. Texts from side-by-side columns still come
// out mixed, row by row.
QString oneLine(QString text)
{
    return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

class PdfDocuments : public ::testing::Test
{
protected:
    // GTEST_SKIP returns from SetUp, and the test body then does not run. The currency is set
    // through a static call, not on an object of the test, so it is set again before each test and
    // does not depend on what ran earlier.
    void SetUp() override
    {
        if (!PdfReadBack::available())
            GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are not installed";
        AppFormat::setCurrency(QStringLiteral("MXN"));
    }
};

// Repeats three products until there are lineCount lines. The totals are fixed and match three
// lines: 300 + 55 + 105 = 460, less 10 of discount plus 16 of tax is 466. With another count they
// no longer add up to the lines, which is fine for tests that look at layout.
Quote sampleQuote(int lineCount = 3)
{
    Quote quote;
    quote.folio = QStringLiteral("COT-240307-AB12");
    quote.createdAt = DateTime::local(2024, 3, 7, 10, 30);
    quote.validUntil = DateTime::local(2024, 3, 22, 10, 30);
    // The spaces around the name are there on purpose: the quote must show it trimmed.
    quote.customerName = QStringLiteral("  Laura Méndez ");
    quote.customerPhone = QStringLiteral("555-987-6543");
    quote.customerEmail = QStringLiteral("laura@example.com");
    quote.notes = QStringLiteral("Entrega a domicilio sin costo.");
    // The second product has a blank unit, to check that its quantity is printed alone.
    const QuoteLine lines[] = {
        {QStringLiteral("Queso Oaxaca"), 2.5, QStringLiteral("kg"), 120, 0},
        {QStringLiteral("Tortillas"), 2.5, QStringLiteral(" "), 22, 0},
        {QStringLiteral("Refresco 2 L"), 3, QStringLiteral("pz"), 35, 0},
    };
    for (int i = 0; i < lineCount; ++i)
        quote.lines.push_back(lines[i % 3]);
    quote.subtotal = 460;
    quote.discount = 10;
    quote.tax = 16;
    quote.total = 466;
    return quote;
}

// Builds the same shipment before or after its reception. The soap carries a received quantity and
// an incident in both cases, so the sheet of a shipment still on its way has to leave them out
// because of its state and not because they are missing.
TransferSheetArgs sampleTransfer(bool received)
{
    Transfer transfer;
    // The folio on the sheet is the last six characters, "e5f6a1".
    transfer.uid = QStringLiteral("a1b2c3d4e5f6a1");
    transfer.date = DateTime::local(2024, 3, 7, 8, 15);
    transfer.sentBy = QStringLiteral("Ana");
    transfer.sentAt = DateTime::local(2024, 3, 7, 8, 20);
    transfer.sentNote = QStringLiteral("Caja frágil");
    transfer.workflowState =
        received ? QStringLiteral("con_diferencias") : QStringLiteral("en_transito");
    if (received) {
        transfer.receivedBy = QStringLiteral("Luis");
        transfer.receivedAt = DateTime::local(2024, 3, 8, 12, 0);
        transfer.receiptNote = QStringLiteral("Llegó mojada una caja");
    }
    TransferItem soap;
    soap.productName = QStringLiteral("Jabón");
    soap.quantity = 12;
    soap.lotCode = QStringLiteral("L-77");
    soap.receivedQuantity = 11;
    soap.incidencia = QStringLiteral("danado");
    soap.nota = QStringLiteral("una rota");
    TransferItem rice;
    rice.productName = QStringLiteral("Arroz");
    rice.quantity = 0;
    // A note without an incident, so the remark is the note by itself; the beans below have
    // neither.
    rice.nota = QStringLiteral("no venía");
    TransferItem beans;
    beans.productName = QStringLiteral("Frijol");
    beans.quantity = 4.5;
    TransferSheetArgs args;
    args.transfer = transfer;
    args.transfer.items = {soap, rice, beans};
    args.businessName = QStringLiteral("Mi negocio");
    args.fromName = QStringLiteral("Bodega");
    args.toName = QStringLiteral("Tienda Centro");
    // The sheet asks the caller for each product's name. The name is optional in the item, and a
    // missing one becomes an empty text here.
    args.itemName = [](const TransferItem &item) { return item.productName.value_or(QString()); };
    args.estadoLabel = received ? QStringLiteral("Con diferencias") : QStringLiteral("En tránsito");
    return args;
}

} // namespace

TEST_F(PdfDocuments, ReceiptIsOneRollShapedPageWithTheTextsInOrder)
{
    // The number is the width of the paper roll in millimetres.
    ReceiptValues values = sampleReceipt(80);
    const PdfReadBack wide(runTask(PDFGenerator::generateReceipt(values)));
    const QStringList sizes = wide.pageSizes();
    ASSERT_EQ(sizes.size(), 1);
    // 80 mm is 226.8 points, reported as 227. The height depends on the content, so just the start
    // is compared.
    EXPECT_TRUE(sizes[0].startsWith(QStringLiteral("227 x "))) << sizes[0].toStdString();
    EXPECT_TRUE(inOrder(oneLine(wide.text()), {"Abarrotes Doña Mary",
                                               "Lo mejor del barrio",
                                               "Av. Juárez 12, Centro",
                                               "RFC: MARA800101ABC",
                                               "TEL: 555-123-4567",
                                               "NO VALIDO COMO FACTURA",
                                               "RECIBO:",
                                               "#S01-C02-000123",
                                               "FECHA:",
                                               "07/03/2024 09:05",
                                               "PAGO:",
                                               "Efectivo",
                                               "PRODUCTOS:",
                                               "JABÓN DE TOCADOR",
                                               "$100.00",
                                               "1 x $100.00",
                                               "AZÚCAR",
                                               "$77.50",
                                               "5 kg x $15.50",
                                               "SUBTOTAL:",
                                               "$177.50",
                                               "IMPUESTO (16%):",
                                               "$16.00",
                                               "DESCUENTO:",
                                               "- $5.00",
                                               "RECIBIDO:",
                                               "$200.00",
                                               "CAMBIO:",
                                               "$22.50",
                                               "TOTAL:",
                                               "$177.50",
                                               "GRACIAS POR SU COMPRA",
                                               "www.velmora.mx"}));
    EXPECT_FALSE(wide.text().contains(QStringLiteral("CLIENTE"))) << "no customer, no row";

    // 57 mm for the narrow roll; more lines make a taller page, never a second one.
    values.paperWidth = 58;
    // Forty more lines on top of the sample's own, enough to overflow if the page had a fixed
    // height.
    for (int i = 0; i < 40; ++i)
        values.items.push_back(values.items.front());
    const PdfReadBack narrow(runTask(PDFGenerator::generateReceipt(values)));
    const QStringList narrowSizes = narrow.pageSizes();
    ASSERT_EQ(narrowSizes.size(), 1);
    EXPECT_TRUE(narrowSizes[0].startsWith(QStringLiteral("162 x ")));
    // Splitting "227 x 540" at the spaces gives three fields, and field 2, counted from 0, is the
    // height.
    const double shortHeight = sizes[0].section(QLatin1Char(' '), 2, 2).toDouble();
    const double tallHeight = narrowSizes[0].section(QLatin1Char(' '), 2, 2).toDouble();
    // Each added line must take at least 20 points, so the page grows by more than 800.
    EXPECT_GT(tallHeight, shortHeight + 40 * 20);
}

TEST_F(PdfDocuments, ReceiptRowsFollowTheValues)
{
    ReceiptValues values = sampleReceipt(80);
    CartItem longName;
    longName.productName =
        QStringLiteral("Detergente líquido concentrado para ropa de color 5 L x");
    // The text has 55 characters and is filled up to 60 with "z", so the name ends in a run that
    // shows whether its tail was cut off.
    longName.productName = longName.productName->leftJustified(60, QLatin1Char('z'));
    longName.productPrice = 10;
    longName.quantity = 0.5;
    values.items = {longName};
    // No breakdown and a tax of 0 must leave out the tax row, and a slogan of spaces must leave
    // out its line.
    values.taxBreakdown = {};
    values.tax = 0;
    values.slogan = QStringLiteral("   ");
    const QString text = PdfReadBack(runTask(PDFGenerator::generateReceipt(values))).text();
    // The long name wraps over several lines and is complete.
    const QString upper = longName.productName->toUpper();
    // Names are printed in upper case. If this one were found in the raw text it would have fitted
    // on one line and the wrapping would not have been tested.
    EXPECT_FALSE(text.contains(upper));
    // The amount, 0.5 x 10 = $5.00, is drawn beside the name and lands in the middle of it when
    // read by rows. It is taken out, and then the spaces on both sides, so that where the lines
    // broke does not matter.
    EXPECT_TRUE(oneLine(text)
                    .remove(QStringLiteral("$5.00"))
                    .remove(QLatin1Char(' '))
                    .contains(QString(upper).remove(QLatin1Char(' '))));
    EXPECT_TRUE(text.contains(QStringLiteral("0.5 x $10.00")));
    EXPECT_FALSE(text.contains(QStringLiteral("IMPUESTO")));
    EXPECT_FALSE(text.contains(QStringLiteral("Lo mejor")));

    // Given a breakdown, its own rows stand in place of the general tax row.
    values.taxBreakdown = {{QStringLiteral("IVA 16%"), 1.38}};
    values.tax = 1.38;
    const QString withBreakdown =
        PdfReadBack(runTask(PDFGenerator::generateReceipt(values))).text();
    EXPECT_TRUE(withBreakdown.contains(QStringLiteral("IVA 16%:")));
    EXPECT_FALSE(withBreakdown.contains(QStringLiteral("IMPUESTO:")));
}

// A row's label and value never share a column: a mixed payment on the narrow roll keeps
// "PAGO:" whole and its value whole under it; the customer shows as on the paper receipt.
TEST_F(PdfDocuments, ALongValueWrapsUnderItsLabel)
{
    // The narrow roll, where this payment text is too long to stand beside its label.
    ReceiptValues values = sampleReceipt(58);
    values.paymentMethod = QStringLiteral("Mixto: Efectivo $150.00 + Tarjeta $130.70");
    values.customerName = QStringLiteral("María López");
    const QString text = PdfReadBack(runTask(PDFGenerator::generateReceipt(values))).text();
    EXPECT_TRUE(text.contains(QStringLiteral("PAGO:"))) << text.toStdString();
    EXPECT_TRUE(
        oneLine(text).contains(QStringLiteral("PAGO: Mixto: Efectivo $150.00 + Tarjeta $130.70")))
        << text.toStdString();
    // The customer's name comes out in upper case, between the payment and the products.
    EXPECT_TRUE(inOrder(oneLine(text), {"PAGO:", "CLIENTE:", "MARÍA LÓPEZ", "PRODUCTOS:"}));
}

TEST_F(PdfDocuments, LogoFromAFileOrAnAddressAndNoneWhenItFails)
{
    FakeVendorServer server;
    ASSERT_TRUE(server.listen());
    // The logo is requested without credentials, so the server must answer without asking for
    // them.
    server.setAuthRequired(false);
    // A small image encoded in memory. The same image is served over HTTP here and saved to disk
    // further down.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    server.route("GET", QStringLiteral("/logo.png"),
                 [png](const FakeRequest &) { return FakeResponse::raw(200, png, "image/png"); });

    ReceiptValues values = sampleReceipt(80);
    values.logoPath = server.baseUrl() + QStringLiteral("/logo.png");
    // An embedded picture is an object with this entry in its dictionary, which is readable in the
    // raw bytes of the PDF, so no tool is needed to see whether there is one.
    EXPECT_TRUE(runTask(PDFGenerator::generateReceipt(values)).contains("/Subtype /Image"));
    // The server has no such route. A logo that cannot be fetched must not stop the receipt: the
    // picture is left out and the texts are still there.
    values.logoPath = server.baseUrl() + QStringLiteral("/missing.png");
    const QByteArray without = runTask(PDFGenerator::generateReceipt(values));
    EXPECT_FALSE(without.contains("/Subtype /Image"));
    EXPECT_TRUE(PdfReadBack(without).text().contains(QStringLiteral("NO VALIDO COMO FACTURA")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(image.save(path));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Spaces around a stored path are trimmed before the file is opened, and its bytes come back
    // unchanged.
    EXPECT_EQ(
        runTask(PDFGenerator::_loadLogoBytes(QStringLiteral(" ") + path + QStringLiteral(" "))),
        std::optional<QByteArray>(saved.readAll()));
    // A file that does not exist and a blank path both give no value, and neither raises an error.
    EXPECT_FALSE(runTask(PDFGenerator::_loadLogoBytes(dir.filePath(QStringLiteral("x.png")))));
    EXPECT_FALSE(runTask(PDFGenerator::_loadLogoBytes(QStringLiteral("  "))));
}

TEST_F(PdfDocuments, QuoteIsLetterSizedWithItsSections)
{
    const PdfReadBack pdf(runTask(PDFGenerator::generateQuote(
        {sampleQuote(), QStringLiteral("Abarrotes Doña Mary"), QStringLiteral("Av. Juárez 12"),
         QStringLiteral("555-123-4567"), QStringLiteral("MARA800101ABC"), QString()})));
    // US Letter, 8.5 x 11 inches at 72 points per inch.
    EXPECT_EQ(pdf.pageSizes(), QStringList{QStringLiteral("612 x 792")});
    // The header has two columns whose rows are mixed in this text, so each column is checked in a
    // pass of its own. Both passes end at "CLIENTE", which proves that the header comes before the
    // customer.
    const QString text = oneLine(pdf.text());
    // The business at the left of the header, the document at the right.
    EXPECT_TRUE(inOrder(text, {"Abarrotes Doña Mary", "Av. Juárez 12", "Tel: 555-123-4567",
                               "RFC: MARA800101ABC", "CLIENTE"}));
    EXPECT_TRUE(inOrder(text, {"COTIZACIÓN", "COT-240307-AB12", "Fecha: 07/03/2024",
                               "Válida hasta: 22/03/2024", "CLIENTE"}));
    // The amounts are quantity times price: 2.5 x 120 = 300, 2.5 x 22 = 55 and 3 x 35 = 105.
    EXPECT_TRUE(inOrder(text, {"CLIENTE",
                               "Laura Méndez",
                               "Tel: 555-987-6543",
                               "laura@example.com",
                               "Descripción",
                               "Cantidad",
                               "Precio unit.",
                               "Importe",
                               "Queso Oaxaca",
                               "2.5 kg",
                               "$120.00",
                               "$300.00",
                               "Tortillas",
                               "2.5",
                               "$22.00",
                               "$55.00",
                               "Refresco 2 L",
                               "3 pz",
                               "$35.00",
                               "$105.00",
                               "Subtotal",
                               "$460.00",
                               "Descuento",
                               "-$10.00",
                               "Impuestos",
                               "$16.00",
                               "TOTAL",
                               "$466.00",
                               "Notas",
                               "Entrega a domicilio sin costo.",
                               "Precios sujetos a cambio sin previo aviso. "
                               "Esta cotización no es un comprobante fiscal.",
                               "www.velmora.mx",
                               "Página 1 de 1"}));
    // A blank unit symbol leaves the quantity alone.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(Tortillas\s+2\.5\s+\$22\.00)"))
                    .match(pdf.text())
                    .hasMatch());
}

TEST_F(PdfDocuments, QuoteWithoutOptionalPartsAndOverSeveralPages)
{
    // Seventy lines do not fit on one page, so the table has to continue on the next.
    Quote quote = sampleQuote(70);
    // Blank texts count as absent: the customer falls back to the general public and the notes
    // section disappears. A discount and a tax of 0 lose their rows in the same way.
    quote.customerName = QStringLiteral("  ");
    quote.discount = 0;
    quote.tax = 0;
    quote.notes = QStringLiteral(" ");
    const PdfReadBack pdf(runTask(PDFGenerator::generateQuote({quote})));
    const QStringList sizes = pdf.pageSizes();
    ASSERT_GE(sizes.size(), 2);
    const QString count = QString::number(sizes.size());
    // The total number of pages must already be right on page 1, so each page is read by itself
    // and compared with the real count.
    for (int page = 1; page <= sizes.size(); ++page) {
        const QString text = pdf.text(page);
        EXPECT_TRUE(text.contains(QStringLiteral("Página %1 de %2").arg(page).arg(count))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("no es un comprobante fiscal"))) << page;
        // The table's header opens every page the lines continue on.
        EXPECT_TRUE(text.contains(QStringLiteral("Descripción"))) << page;
    }
    const QString all = pdf.text();
    EXPECT_TRUE(all.contains(QStringLiteral("Público en general")));
    EXPECT_FALSE(all.contains(QStringLiteral("Descuento")));
    EXPECT_FALSE(all.contains(QStringLiteral("Impuestos")));
    EXPECT_FALSE(all.contains(QStringLiteral("Notas")));
    EXPECT_TRUE(all.contains(QStringLiteral("TOTAL")));
    // The product is third in the cycle of three, at positions 2, 5 and so on up to 68 of the 70:
    // 23 times. A line lost or drawn twice at a page break would change the count.
    EXPECT_EQ(all.count(QStringLiteral("Refresco 2 L")), 23);
}

// Texts without a space (a pasted link, a run of digits) wrap inside the word and stay on the
// page; every character is drawn, and a note of words still breaks between them.
TEST_F(PdfDocuments, QuoteTextsOfOneLongWordWrapOnThePage)
{
    // A run of 0 to 9 repeated, so a character lost or doubled at a line break spoils the
    // sequence.
    QString digits;
    for (int i = 0; i < 1000; ++i)
        digits += QChar(u'0' + i % 10);
    const QString link = QStringLiteral("https://tienda.example.mx/") + QString(220, u'x');
    // Six words repeated 27 times, long enough to need several lines.
    const QString words = QStringLiteral("Entrega en obra sin costo adicional. ").repeated(27);
    struct Case
    {
        const char *what;
        QString notes;
        QString email;
        QString lineName;
    };
    // The first case has no space to break at in the notes, the email or the product name; the
    // second has ordinary words.
    const Case cases[] = {
        {"one long word", digits, link, QStringLiteral("Tornillo-") + QString(400, u'T')},
        {"words", words.trimmed(), QStringLiteral("laura@example.com"), QStringLiteral("Arroz")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Quote quote = sampleQuote(1);
        quote.notes = c.notes;
        quote.customerEmail = c.email;
        quote.lines.front().name = c.lineName;
        const PdfReadBack pdf(runTask(PDFGenerator::generateQuote({quote})));
        // Nothing drawn past the side margins of the letter page.
        const std::vector<PdfReadBack::Word> drawn = pdf.words();
        // With no words read, the loop below would pass without checking anything.
        ASSERT_FALSE(drawn.empty());
        for (const PdfReadBack::Word &word : drawn) {
            // The margins are 32 points wide and 1 point of tolerance is allowed, so a word must
            // lie between 31 and 581.
            EXPECT_GE(word.box.left(), 32 - 1) << word.text.toStdString();
            EXPECT_LE(word.box.right(), 612 - 32 + 1) << word.text.toStdString();
        }
        // Every character is there, in order, once the line breaks are taken out.
        QString text = pdf.drawnText();
        // Read in drawing order, the pieces of a wrapped text follow one another. By layout, the
        // neighbouring columns would come in between.
        text.remove(QRegularExpression(QStringLiteral("\\s+")));
        for (const QString &whole : {c.notes, c.email, c.lineName}) {
            QString compact = whole;
            compact.remove(QRegularExpression(QStringLiteral("\\s+")));
            EXPECT_TRUE(text.contains(compact)) << whole.left(40).toStdString();
        }
    }
    // The note of words breaks only between them: each drawn piece is a whole word.
    Quote quote = sampleQuote(1);
    quote.notes = words.trimmed();
    const PdfReadBack pdf(runTask(PDFGenerator::generateQuote({quote})));
    const QStringList known = {"Entrega", "en", "obra", "sin", "costo", "adicional."};
    int noteWords = 0;
    for (const PdfReadBack::Word &word : pdf.words()) {
        // A word cut near its end would show up as a piece like "Entreg" or "adicion". Pieces that
        // start this way must therefore be the complete word.
        if (word.text.startsWith(u"Entreg") || word.text.startsWith(u"adicio")) {
            EXPECT_TRUE(known.contains(word.text)) << word.text.toStdString();
            ++noteWords;
        }
    }
    // Each of the 27 repetitions holds both words once, so 54 pieces show that none was skipped,
    // for instance by being split earlier than the prefix.
    EXPECT_EQ(noteWords, 2 * 27);
}

TEST_F(PdfDocuments, TransferSheetBeforeAndAfterReception)
{
    const PdfReadBack sent(runTask(PDFGenerator::generateTransferSheet(sampleTransfer(false))));
    EXPECT_EQ(sent.pageSizes(), QStringList{QStringLiteral("612 x 792")});
    // "Observaciones" is expected twice: first with the sender's note, then as a column heading.
    const QString sentText = oneLine(sent.text());
    // The folio is the one the screens show: "#" and the end of the uid.
    EXPECT_TRUE(inOrder(sentText, {"Mi negocio",
                                   "HOJA DE TRANSFERENCIA",
                                   "Fecha: 07/03/2024 08:15",
                                   "Folio: #e5f6a1 · Estado: En tránsito",
                                   "Bodega → Tienda Centro",
                                   "Envió: Ana 07/03/2024 08:20",
                                   "Observaciones: Caja frágil",
                                   "#",
                                   "Producto",
                                   "Lote",
                                   "Enviado",
                                   "Recibido",
                                   "Observaciones",
                                   "1",
                                   "Jabón",
                                   "L-77",
                                   "12",
                                   "2",
                                   "Arroz",
                                   "—",
                                   "3",
                                   "Frijol",
                                   "4.5",
                                   "Entregó (nombre y firma)",
                                   "Recibió (nombre y firma)",
                                   "Marca lo que recibiste",
                                   "Página 1 de 1",
                                   "www.velmora.mx"}));
    // Not received: boxes to write in, no received quantities nor remarks.
    EXPECT_FALSE(sentText.contains(QStringLiteral("11")));
    // The sample's soap does carry this incident, so its absence comes from the state of the
    // transfer.
    EXPECT_FALSE(sentText.contains(QStringLiteral("Dañado")));
    // The colon and the space matter: the signature box also starts with "Recibió", followed by a
    // parenthesis.
    EXPECT_FALSE(sentText.contains(QStringLiteral("Recibió: ")));

    // Once received, the quantity sent and the one received stand side by side, 12 and 11. The
    // incident and the note are joined with a dot, and the rice, with no incident, shows just its
    // note.
    const QString received = oneLine(
        PdfReadBack(runTask(PDFGenerator::generateTransferSheet(sampleTransfer(true)))).text());
    EXPECT_TRUE(
        inOrder(received, {"Envió: Ana 07/03/2024 08:20", "Recibió: Luis 08/03/2024 12:00", "Jabón",
                           "L-77", "12", "11", "Dañado · una rota", "Arroz", "—", "no venía",
                           "Frijol", "Nota de recepción: Llegó mojada una caja"}));
}

TEST_F(PdfDocuments, TransferSheetSignaturesOnlyOnItsLastPage)
{
    TransferSheetArgs args = sampleTransfer(false);
    // Shorter than six characters, so the folio is the whole uid.
    args.transfer.uid = QStringLiteral("abc");
    // The sender's name is still set, but without a date the whole "Envió" line is left out.
    args.transfer.sentAt.reset();
    // A copy and not a reference: assign replaces the list that this element lives in.
    const TransferItem item = args.transfer.items.front();
    args.transfer.items.assign(60, item);
    const PdfReadBack pdf(runTask(PDFGenerator::generateTransferSheet(args)));
    const int pages = static_cast<int>(pdf.pageSizes().size());
    ASSERT_GE(pages, 2);
    for (int page = 1; page <= pages; ++page) {
        const QString text = pdf.text(page);
        // Compares two booleans, so it demands the signatures on the last page and also forbids
        // them on the others.
        EXPECT_EQ(text.contains(QStringLiteral("Entregó (nombre y firma)")), page == pages) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("Marca lo que recibiste"))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("Página %1 de %2").arg(page).arg(pages))) << page;
    }
    const QString first = pdf.text(1);
    EXPECT_TRUE(first.contains(QStringLiteral("Folio: #abc")));
    EXPECT_FALSE(first.contains(QStringLiteral("Envió:")));
}

// A long product name and a long remark make their row taller instead of losing their end, and
// no row runs into the next one.
TEST_F(PdfDocuments, TransferSheetRowsGrowToHoldTheirText)
{
    // The received version, because it is the one that prints remarks.
    TransferSheetArgs args = sampleTransfer(true);
    TransferItem item = args.transfer.items.front();
    item.productName = QStringLiteral("Aceite vegetal comestible La Cocinera, botella de vidrio "
                                      "retornable con tapa rosca, 500 ml cada pieza");
    item.nota = QStringLiteral("la caja venía abierta y faltaban dos botellas; el chofer firmó "
                               "la nota de entrega con observaciones al final");
    // Identical rows, so the boxes of equal words can be compared from row to row, and enough of
    // them to have many neighbours on a page.
    args.transfer.items.assign(45, item);
    const PdfReadBack pdf(runTask(PDFGenerator::generateTransferSheet(args)));

    // The first and last words of the name and of the remark, each in page and row order.
    const QStringList marks = {QStringLiteral("Aceite"), QStringLiteral("pieza"),
                               QStringLiteral("Dañado"), QStringLiteral("final")};
    std::map<QString, std::vector<PdfReadBack::Word>> found;
    for (const PdfReadBack::Word &word : pdf.words()) {
        // Keeps the boxes of words that match a mark exactly, grouped by mark.
        if (marks.contains(word.text))
            found[word.text].push_back(word);
    }
    for (const QString &mark : marks) {
        std::vector<PdfReadBack::Word> &list = found[mark];
        // One per row and no more: fewer would mean that a text lost its end, and more that the
        // word also appears somewhere else and the rows could not be paired.
        ASSERT_EQ(list.size(), 45u) << mark.toStdString();
        // By page and then from top to bottom, so the same index means the same table row in all
        // four lists.
        std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) {
            return std::pair(a.page, a.box.top()) < std::pair(b.page, b.box.top());
        });
    }
    const auto &names = found[marks[0]];
    const auto &nameEnds = found[marks[1]];
    const auto &remarks = found[marks[2]];
    const auto &remarkEnds = found[marks[3]];
    // Compares each row with the next one, so 45 rows give 44 pairs at most.
    for (std::size_t row = 0; row + 1 < 45; ++row) {
        // Heights start again on each page, so the last row of one page cannot be compared with
        // the first row of the next.
        if (names[row].page != names[row + 1].page)
            continue;
        // The row ends where the lower of its two long texts ends, and the next begins at the
        // higher of its first words. Touching is allowed, overlapping is not.
        const qreal bottom = std::max(nameEnds[row].box.bottom(), remarkEnds[row].box.bottom());
        const qreal nextTop = std::min(names[row + 1].box.top(), remarks[row + 1].box.top());
        EXPECT_LE(bottom, nextTop) << "row " << row + 1;
    }
    const QString text = oneLine(pdf.text());
    // The reception note must survive the long table, with a page footer after it.
    EXPECT_TRUE(inOrder(text, {"Nota de recepción: Llegó mojada una caja", "Página"}));
}

TEST_F(PdfDocuments, SharedFilesKeepOnlySafeCharactersOfTheirId)
{
    // Letters, digits, hyphens and underscores stay; dots, slashes, backslashes and percent signs
    // are dropped. "../..\x/y.z" becomes "xyz", and an id with nothing left, such as "/..",
    // becomes "documento".
    EXPECT_EQ(SharedPdf::fileName(QStringLiteral("recibo_"), QStringLiteral("S01-C02_000123")),
              QStringLiteral("recibo_S01-C02_000123.pdf"));
    EXPECT_EQ(SharedPdf::fileName(QStringLiteral("cotizacion_"), QStringLiteral("../..\\x/y.z")),
              QStringLiteral("cotizacion_xyz.pdf"));
    EXPECT_EQ(SharedPdf::fileName(QStringLiteral("recibo_"), QStringLiteral("%2F..")),
              QStringLiteral("recibo_2F.pdf"));
    EXPECT_EQ(SharedPdf::fileName(QStringLiteral("recibo_"), QStringLiteral("/..")),
              QStringLiteral("recibo_documento.pdf"));

    QTemporaryDir dir;
    Quote quote = sampleQuote();
    // The file name loses the slashes and dots of the folio and gives "COT1", but the subject and
    // the message show the folio as it was written.
    quote.folio = QStringLiteral("../COT/1");
    // A blank name leaves nothing after the dash in the subject.
    quote.customerName = QStringLiteral(" ");
    const SharedDocument document =
        runTask(SharedPdf::quoteDocument(QuoteBusiness{}, quote, dir.path()));
    EXPECT_EQ(document.path, QDir(dir.path()).filePath(QStringLiteral("cotizacion_COT1.pdf")));
    EXPECT_TRUE(QFile::exists(document.path));
    EXPECT_EQ(document.subject, QStringLiteral("Cotización ../COT/1 - "));
    // The message takes its amount from the quote's total and its date from validUntil.
    EXPECT_EQ(document.text, QStringLiteral("Hola, te comparto la cotización ../COT/1 por "
                                            "$466.00. Vigente hasta 22/03/2024."));
    // Without a branch the business texts are empty.
    const QString text = oneLine(PdfReadBack([&] {
                                     // Reads back the file that was saved to be shared, so the
                                     // check covers what is on disk. The lambda runs at once and
                                     // the file closes when it returns.
                                     QFile file(document.path);
                                     file.open(QIODevice::ReadOnly);
                                     return file.readAll();
                                 }())
                                     .text());
    // With no business texts the title is the first thing on the page. It stands at the right, so
    // the layout may put space before it, and the second form trims that space.
    EXPECT_TRUE(text.startsWith(QStringLiteral("COTIZACIÓN")) ||
                text.trimmed().startsWith(QStringLiteral("COTIZACIÓN")))
        << text.toStdString();
}
