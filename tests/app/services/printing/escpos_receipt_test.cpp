/*
 * Pins down the exact bytes that PrinterService sends to an ESC/POS receipt printer. The tests
 * take the sample receipt from the helpers, change some of its values, build the byte stream and
 * compare it either whole, by searching for fragments, or by decoding it back into commands and
 * text. The expected streams are put together from the small command constants and the two helpers
 * below, so a layout change shows up as a byte difference. The currency is process-wide state,
 * which the fixture sets around each test. The last test covers the logo raster, which is built
 * separately and handed to the receipt as ready bytes.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "app/services/printing/printer_service.h"
#include "app/services/ticket_logo.h"
#include "app/utils/app_format.h"
#include "printing_test_helpers.h"

namespace {

// Goes from UTF-8 to one byte per character, so an accented letter fills one column in the
// expected text just as it does on paper. Text compared without this step would hold two bytes for
// "Ñ" and never match.
QByteArray L(const char *text)
{
    return QString::fromUtf8(text).toLatin1();
}

// ESC @ and the Latin-1 character table (ESC t 16), which every receipt and text print selects.
const QByteArray kInit("\x1b\x40\x1b\x74\x10", 5);
const QByteArray kCentre("\x1b\x61\x01", 3);
// The length is spelled out because the command ends in a zero byte, which a constructor that
// stops at the terminator would drop. The same holds for the other constants ending in \x00.
const QByteArray kLeft("\x1b\x61\x00", 3);
const QByteArray kBoldOn("\x1b\x45\x01", 3);
const QByteArray kBoldOff("\x1b\x45\x00", 3);
const QByteArray kSmallOn("\x1b\x4d\x01", 3);
const QByteArray kSmallOff("\x1b\x4d\x00", 3);
const QByteArray kCut("\x1d\x56\x42\x00", 4);

// The line feed comes before the return to left alignment, so the line is printed while centring
// is still on and whatever follows starts at the left.
QByteArray centred(const char *text)
{
    return kCentre + L(text) + '\n' + kLeft;
}

// One test switches the currency to EUR. Setting MXN both before and after each test keeps that
// change from reaching the "$" amounts expected elsewhere, whatever order the tests run in.
class EscPosReceipt : public ::testing::Test
{
protected:
    void SetUp() override { AppFormat::setCurrency(QStringLiteral("MXN")); }
    void TearDown() override { AppFormat::setCurrency(QStringLiteral("MXN")); }
};

} // namespace

TEST_F(EscPosReceipt, WideTicketIsTheWorkedLayoutByteForByte)
{
    // Rows are 42 columns wide on this roll: "RECIBO:" takes 7 and "#S01-C02-000123" takes 15, so
    // 20 spaces pad between them. The bulk item shows its unit and its line amount, 5 x 15.50 =
    // 77.50, while the product names come out in capitals.
    const QByteArray expected =
        kInit + centred("ABARROTES DOÑA MARY") + centred("Lo mejor del barrio") +
        centred("Av. Juárez 12, Centro") + centred("RFC: MARA800101ABC") +
        centred("TEL: 555-123-4567") + centred("NO VALIDO COMO FACTURA") +
        L("==========================================\n"
          "RECIBO:                    #S01-C02-000123\n"
          "FECHA:                    07/03/2024 09:05\n"
          "PAGO:                             Efectivo\n"
          "==========================================\n"
          "PRODUCTOS\n"
          "------------------------------------------\n"
          "JABÓN DE TOCADOR\n"
          "1 x $100.00                        $100.00\n"
          "AZÚCAR\n"
          "5 kg x $15.50                       $77.50\n"
          "==========================================\n"
          "SUBTOTAL:                          $177.50\n"
          "IMPUESTO (16%):                     $16.00\n"
          "DESCUENTO:                         - $5.00\n"
          "RECIBIDO:                          $200.00\n"
          "CAMBIO:                             $22.50\n"
          "==========================================\n") +
        kBoldOn + L("TOTAL:                             $177.50\n") + kBoldOff +
        L("==========================================\n") + centred("GRACIAS POR SU COMPRA") +
        kSmallOn + centred("www.velmora.mx") + kSmallOff + "\n\n" + kCut;

    // The empty second argument means no logo, so the business name follows the initialisation
    // directly, with no empty centred block between them.
    EXPECT_EQ(PrinterService::_buildEscPosReceiptBytes(sampleReceipt(80), {}), expected);
    // Any width above 58 mm is the wide roll.
    EXPECT_EQ(PrinterService::_buildEscPosReceiptBytes(sampleReceipt(59), {}), expected);
}

TEST_F(EscPosReceipt, NarrowTicketIsTheWorkedLayoutByteForByte)
{
    // A complete raster command for a picture one byte wide and one row high: the header, the
    // width and height as low and high bytes, one data byte with only the leftmost dot set, and a
    // line feed. It contains zero bytes, hence the explicit length of 10.
    const QByteArray logo("\x1d\x76\x30\x00\x01\x00\x01\x00\x80\n", 10);
    // The logo goes after the initialisation, since a reset sent later would undo the centring,
    // and its bytes must arrive unchanged. Rows shrink to 32 columns by losing padding only:
    // "RECIBO:" and its 15-character value now have 10 spaces between them instead of 20.
    const QByteArray expected = kInit + kCentre + logo + kLeft + centred("ABARROTES DOÑA MARY") +
                                centred("Lo mejor del barrio") + centred("Av. Juárez 12, Centro") +
                                centred("RFC: MARA800101ABC") + centred("TEL: 555-123-4567") +
                                centred("NO VALIDO COMO FACTURA") +
                                L("================================\n"
                                  "RECIBO:          #S01-C02-000123\n"
                                  "FECHA:          07/03/2024 09:05\n"
                                  "PAGO:                   Efectivo\n"
                                  "================================\n"
                                  "PRODUCTOS\n"
                                  "--------------------------------\n"
                                  "JABÓN DE TOCADOR\n"
                                  "1 x $100.00              $100.00\n"
                                  "AZÚCAR\n"
                                  "5 kg x $15.50             $77.50\n"
                                  "================================\n"
                                  "SUBTOTAL:                $177.50\n"
                                  "IMPUESTO (16%):           $16.00\n"
                                  "DESCUENTO:               - $5.00\n"
                                  "RECIBIDO:                $200.00\n"
                                  "CAMBIO:                   $22.50\n"
                                  "================================\n") +
                                kBoldOn + L("TOTAL:                   $177.50\n") + kBoldOff +
                                L("================================\n") +
                                centred("GRACIAS POR SU COMPRA") + kSmallOn +
                                centred("www.velmora.mx") + kSmallOff + "\n\n" + kCut;

    EXPECT_EQ(PrinterService::_buildEscPosReceiptBytes(sampleReceipt(58), logo), expected);
}

// Each case changes the sample receipt and names the one printed line it must produce (or
// that must be missing).
TEST_F(EscPosReceipt, LinesFollowTheValuesAndTheOverflowRules)
{
    // One row of the table. An empty present or absent means that this half is not checked, so a
    // case may state either or both.
    struct Case
    {
        const char *what;
        std::function<void(ReceiptValues &)> change;
        QByteArray present;
        QByteArray absent;
    };
    // A null name leaves productName as CartItem creates it, which is what the nameless case
    // needs. With a tax amount of 0 the line adds no rate to the breakdown, so the tax cases
    // depend only on the receipt's own tax value.
    const auto item = [](const char *name, double price, double quantity) {
        CartItem line;
        if (name)
            line.productName = QString::fromUtf8(name);
        line.productPrice = price;
        line.quantity = quantity;
        line.taxAmount = 0;
        return line;
    };
    // Widths are for the 32-column roll. "RECIBO:" (7) plus "#" and 24 digits (25) fills it
    // exactly, so no space remains; with 28 digits the value needs 29 columns and the label keeps
    // 3, "REC". A long payment is treated differently: after "PAGO: " 26 columns remain, so 40 X's
    // split into 26 and 14, the rest aligned right behind 18 spaces.
    const std::vector<Case> cases = {
        {"label and value filling the width exactly are joined",
         [](ReceiptValues &v) { v.folio = QStringLiteral("123456789012345678901234"); },
         "RECIBO:#123456789012345678901234\n",
         {}},
        {"a longer pair loses the label's last characters",
         [](ReceiptValues &v) { v.folio = QStringLiteral("1234567890123456789012345678"); },
         "REC#1234567890123456789012345678\n",
         {}},
        {"a payment longer than the line wraps under its label, nothing lost",
         [](ReceiptValues &v) { v.paymentMethod = QString(40, QLatin1Char('X')); },
         "PAGO: " + QByteArray(26, 'X') + '\n' + QByteArray(18, ' ') + QByteArray(14, 'X') + '\n',
         {}},
        {"a mixed payment keeps its card amount on 58 mm",
         [](ReceiptValues &v) {
             // Wraps at a space rather than in mid-word. "Mixto: Efectivo $150.00 +" takes 25 of
             // the 26 columns available, so "Tarjeta" cannot follow it; "Tarjeta $130.70" takes 15
             // and is pushed right by 17 spaces.
             v.paymentMethod = QStringLiteral("Mixto: Efectivo $150.00 + Tarjeta $130.70");
         },
         "PAGO:  Mixto: Efectivo $150.00 +\n" + QByteArray(17, ' ') + "Tarjeta $130.70\n",
         {}},
        {"a 50-character name is cut to the line",
         [&](ReceiptValues &v) {
             // The cut falls after 32 letters, the whole alphabet plus A to F. The absent text is
             // the same string with the 33rd letter, so a cut one column too late fails.
             v.items = {item("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwx", 1, 1)};
         },
         "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF\n", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFG"},
        {"a line without name",
         [&](ReceiptValues &v) { v.items = {item(nullptr, 1, 1)}; },
         "S/N\n",
         {}},
        {"bulk flag off: no unit",
         [&](ReceiptValues &v) {
             // The unit symbol is set but the line is not marked as bulk, which shows that the
             // symbol alone does not put "kg" after the quantity.
             CartItem line = item("Azucar", 15.5, 2);
             line.unitSymbol = QStringLiteral("kg");
             v.items = {line};
         },
         "2 x $15.50", "2 kg"},
        {"fractional quantity",
         [&](ReceiptValues &v) { v.items = {item("Queso", 10, 1.25)}; },
         "1.25 x $10.00",
         {}},
        {"upper-case payment method is printed unchanged",
         [](ReceiptValues &v) { v.paymentMethod = QStringLiteral("EFECTIVO"); }, "EFECTIVO\n",
         "Efectivo"},
        {"a caller's breakdown is printed as given",
         [](ReceiptValues &v) {
             // A breakdown already present in the receipt takes precedence over the one worked out
             // from the items, so the 16% line of the sample disappears.
             v.taxBreakdown = {{QStringLiteral("IVA 8%"), 3}};
         },
         "IVA 8%:", "IMPUESTO (16%)"},
        {"no breakdown and a tax: one IMPUESTO line",
         [&](ReceiptValues &v) {
             // The item carries no tax, so no rate can be derived from it. The receipt's total tax
             // of 1.60 is then printed under a label without a percentage, which is why "IMPUESTO
             // (" must be missing.
             v.items = {item("Pan", 10, 1)};
             v.tax = 1.6;
         },
         "IMPUESTO:                  $1.60\n", "IMPUESTO ("},
        {"no breakdown and no tax: no tax line",
         [&](ReceiptValues &v) {
             // Same item as in the case above, but with nothing to fall back on: a zero tax leaves
             // the line out instead of printing $0.00.
             v.items = {item("Pan", 10, 1)};
             v.tax = 0;
         },
         {},
         "IMPUESTO"},
        {"tax lines hidden", [](ReceiptValues &v) { v.showTax = false; }, {}, "IMPUESTO"},
        {"nothing received: no RECIBIDO line", [](ReceiptValues &v) { v.amountReceived = 0; },
         "CAMBIO:", "RECIBIDO:"},
        {"no change: no CAMBIO line", [](ReceiptValues &v) { v.change = 0; },
         "RECIBIDO:", "CAMBIO:"},
        {"payment details hidden",
         [](ReceiptValues &v) { v.showPaymentDetails = false; },
         {},
         "RECIBIDO:"},
        {"no discount", [](ReceiptValues &v) { v.discount = 0; }, {}, "DESCUENTO"},
        {"hidden address, tax id and phone",
         [](ReceiptValues &v) {
             v.showAddress = false;
             v.showRfc = false;
             v.showPhone = false;
         },
         {},
         "Centro"},
        {"a blank slogan prints nothing",
         [](ReceiptValues &v) { v.slogan = QStringLiteral("  "); },
         {},
         QByteArray("\x1b\x61\x01  \n", 6)},
        {"an empty farewell still prints an empty centred line",
         [](ReceiptValues &v) { v.farewell.clear(); }, QByteArray("\x1b\x61\x01\n\x1b\x61\x00", 7),
         "GRACIAS"},
    };
    for (const Case &c : cases) {
        // A fresh sample for each case keeps one change from leaking into the next.
        ReceiptValues values = sampleReceipt(58);
        c.change(values);
        const QByteArray bytes = PrinterService::_buildEscPosReceiptBytes(values, {});
        // Built for the failure messages, because the raw bytes contain control codes that would
        // be unreadable in the test output.
        const std::string shown = describeEscPos(bytes).toStdString();
        if (!c.present.isEmpty()) {
            EXPECT_TRUE(bytes.contains(c.present)) << c.what << "\n" << shown;
        }
        // This guard is required, not just tidy: every byte array contains the empty one, so an
        // unset absent would make the check fail.
        if (!c.absent.isEmpty()) {
            EXPECT_FALSE(bytes.contains(c.absent)) << c.what << "\n" << shown;
        }
    }
}

// The rate of a line is its unit tax divided by its unit price, and the amount added to that rate
// is the unit tax times the quantity. For 16%: 16/100 x 1 gives 16 and 8/50 x 2 gives 16, together
// 32. For 10.50%: 1.05 x 2 + 21 x 1 = 23.1. Groups are ordered by amount, not by rate, so 10.50%
// comes before 10.67%. Whole rates print without decimals, others with two.
TEST_F(EscPosReceipt, TaxBreakdownGroupsByRateLargestFirst)
{
    const auto line = [](double price, double tax, double quantity) {
        CartItem item;
        item.productPrice = price;
        item.taxAmount = tax;
        item.quantity = quantity;
        return item;
    };
    // Without a price there is no rate to divide by, so this line's tax of 1 must not show up in
    // any group. The line priced 20 with no tax is likewise expected to leave no 0% entry.
    CartItem noPrice = line(0, 1, 1);
    noPrice.productPrice.reset();
    const std::vector<TaxBreakdownEntry> entries = PrinterService::_resolveTaxBreakdown(
        {line(3, 0.32, 1), line(100, 16, 1), line(10, 1.05, 2), line(50, 8, 2), noPrice,
         line(20, 0, 4), line(200, 21, 1)});
    const std::vector<TaxBreakdownEntry> expected = {
        {QStringLiteral("IMPUESTO (16%)"), 32},
        {QStringLiteral("IMPUESTO (10.50%)"), 23.1},
        {QStringLiteral("IMPUESTO (10.67%)"), 0.32},
    };
    // Stops the test here on a mismatch, because the loop uses the same index for both vectors.
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].label, expected[i].label);
        // Amounts are sums of products of doubles, so 23.1 is compared with a tolerance and not
        // exactly.
        EXPECT_NEAR(entries[i].amount, expected[i].amount, 1e-9);
    }
    // Equal amounts keep the order of first appearance.
    const std::vector<TaxBreakdownEntry> tie =
        PrinterService::_resolveTaxBreakdown({line(100, 8, 1), line(50, 8, 1)});
    // Both lines carry a tax of 8, on 100 and on 50, so the amounts tie at rates of 8% and 16%.
    // Neither sorting by rate downwards nor an unstable sort may swap them.
    ASSERT_EQ(tie.size(), 2u);
    EXPECT_EQ(tie[0].label, QStringLiteral("IMPUESTO (8%)"));
    EXPECT_EQ(tie[1].label, QStringLiteral("IMPUESTO (16%)"));
}

TEST_F(EscPosReceipt, CharactersOutsideTheSelectedTableAreCleanedAndOnlyThey)
{
    // Amounts now use a decimal comma and a trailing euro sign, a character that Latin-1 itself
    // lacks, so a plain Latin-1 conversion would lose it.
    AppFormat::setCurrency(QStringLiteral("EUR"));
    ReceiptValues values = sampleReceipt(80);
    values.items.front().productName = QStringLiteral("Café 😀 ñandú");
    const QByteArray bytes = PrinterService::_buildEscPosReceiptBytes(values, {});
    // Latin-1 letters keep their bytes, the emoji's two UTF-16 units become "??" and so does
    // nothing else; the euro sign of the amounts is its byte in WPC1252, never UTF-8.
    EXPECT_TRUE(bytes.contains(L("CAFÉ ?? ÑANDÚ\n")));
    EXPECT_TRUE(bytes.contains(L("ABARROTES DOÑA MARY")));
    EXPECT_TRUE(bytes.contains("100,00 \x80")) << describeEscPos(bytes).toStdString();
    EXPECT_FALSE(bytes.contains(QByteArray("\xe2\x82\xac")));
}

// Under ESC t 16 every character of WPC1252 prints as its byte, on the receipt and in free
// text alike; the table's holes, the C1 controls and everything else print "?".
TEST_F(EscPosReceipt, TheSelectedTableHoldsTheEuroAndTheTypographicMarks)
{
    const QString held = QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ ¡¿ÿ");
    // The skipped values 81, 8d, 8f, 90 and 9d are the positions to which the table assigns no
    // character.
    const QByteArray heldBytes("\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8e\x91\x92"
                               "\x93\x94\x95\x96\x97\x98\x99\x9a\x9b\x9c\x9e\x9f \xa1\xbf\xff");
    // Written as code units because several are invisible controls. U+0080 is the telling one:
    // passed through as its own value it would reach the printer as byte 80 and print a euro sign,
    // so it has to be replaced and not copied. U+0085 and U+009B would likewise turn into "…" and
    // "›".
    const char16_t missing[] = {0x03A9, 0x0080, 0x0081, 0x0085, 0x009B, 0x2215};
    ReceiptValues values = sampleReceipt(80);
    values.farewell = held + QString::fromUtf16(missing, 6);
    const QByteArray receipt = PrinterService::_buildEscPosReceiptBytes(values, {});
    // Six question marks, one for each missing character, placed right after the held bytes and
    // inside the centred line, so nothing is dropped or moved.
    EXPECT_TRUE(receipt.contains(kCentre + heldBytes + "??????\n" + kLeft))
        << describeEscPos(receipt).toStdString();

    // Free text gets its own footer after the last line. Here the small font is switched inside
    // the centred block, whereas the receipt centres inside the small font, so the order of these
    // commands differs between the two builders.
    EXPECT_EQ(PrinterService::printLinesBytes({QStringLiteral("Total: 5 € – “oferta” ™")}),
              kInit + "Total: 5 \x80 \x96 \x93oferta\x94 \x99\n" + kCentre + kSmallOn +
                  "www.velmora.mx\n" + kSmallOff + kLeft + "\n\n" + kCut);
}

// A line that is exactly "---" becomes a full-width rule; with a trailing space it is ordinary
// text. Unlike the receipt, free text loses acute accents and the tilde of "ñ", while "â", "ç",
// "¿" and "°" stay. Fifty x's are cut to 42, and the emoji gives two question marks, one per
// UTF-16 unit.
TEST_F(EscPosReceipt, FreeTextIsCleanedAndCutToFortyTwoColumns)
{
    const QByteArray bytes = PrinterService::printLinesBytes(
        {QStringLiteral("---"), QStringLiteral("--- "), QStringLiteral("Año Ω5 ÁÉÍÓÚ âç¿°"),
         QString(50, QLatin1Char('x')), QStringLiteral("🙂")});
    const QByteArray expected = kInit + QByteArray(42, '-') + '\n' + "--- \n" +
                                L("Ano ?5 AEIOU âç¿°\n") + QByteArray(42, 'x') + '\n' + "??\n" +
                                kCentre + kSmallOn + "www.velmora.mx\n" + kSmallOff + kLeft +
                                "\n\n" + kCut;
    EXPECT_EQ(bytes, expected);
    // The replacement also covers grave accents and diaereses in both cases, and each letter gives
    // exactly one letter, so the column count is unaffected.
    EXPECT_EQ(PrinterService::limpio(QStringLiteral("àäèëìïòöùüñÀÄÈËÌÏÒÖÙÜÑ")),
              QStringLiteral("aaeeiioouunAAEEIIOOUUN"));
}

TEST_F(EscPosReceipt, TestTicketBytes)
{
    // The explicit 82 counts the zero bytes inside the left-align and cut commands; without it the
    // expected value would end at the first of them.
    EXPECT_EQ(PrinterService::testTicketBytes(),
              QByteArray("\x1b\x40\x1b\x74\x10\x1b\x61\x01Velmora\nPrueba de Impresion\n\n"
                         "\x1b\x61\x00La impresora funciona correctamente\n\n\n\x1d\x56\x42\x00",
                         82));
}

// Read as a printer reads it: every text field and free-text line full of control bytes
// (ESC @, a partial cut, double size, tab stops, the drawer pulse) prints them as "?", and the
// commands the printer sees are exactly those of the same receipt with clean texts.
TEST_F(EscPosReceipt, NoTextEverBecomesAPrinterCommand)
{
    // An array of single characters, so it has no terminator and sizeof gives the 29 real
    // characters, the embedded zeros included. The byte fa is no control: it is "ú" in Latin-1 and
    // has to survive.
    const char bytes[] = {'A',  0x1b, '@',        'B',  0x1d, 'V',  'A',  0x01, 'C',  0x1d,
                          '!',  0x11, 'D',        0x1b, 'D',  0x05, 0x00, 'E',  0x1b, 'p',
                          0x00, 0x19, char(0xfa), 'F',  0x7f, '\t', '\r', 0x0c, 'G'};
    const QString nasty = QString::fromLatin1(bytes, sizeof bytes);
    ReceiptValues dirty = sampleReceipt(80);
    for (QString *text : {&dirty.address, &dirty.businessName, &dirty.phone, &dirty.rfc,
                          &dirty.slogan, &dirty.farewell, &dirty.paymentMethod, &dirty.folio})
        *text = nasty;
    dirty.items.front().productName = nasty;
    dirty.items.back().unitSymbol = nasty;
    // The unit is printed only for a bulk line, so without this flag the hostile unit symbol would
    // never reach the ticket.
    dirty.items.back().isBulk = true;
    // Copied after the flag is set, so both receipts share all amounts and switches and differ in
    // their texts alone.
    ReceiptValues clean = dirty;
    // Same 29 positions as the hostile text, with "?" in place of each control. Equal lengths
    // matter, because wrapping and cutting depend on them and the decoded texts are compared
    // whole.
    const QString plain = QStringLiteral("A?@B?VA?C?!?D?D??E?p??úF????G");
    for (QString *text : {&clean.address, &clean.businessName, &clean.phone, &clean.rfc,
                          &clean.slogan, &clean.farewell, &clean.paymentMethod, &clean.folio})
        *text = plain;
    clean.items.front().productName = plain;
    clean.items.back().unitSymbol = plain;

    const EscPosDecoding printed =
        decodeEscPos(PrinterService::_buildEscPosReceiptBytes(dirty, {}));
    const EscPosDecoding expected =
        decodeEscPos(PrinterService::_buildEscPosReceiptBytes(clean, {}));
    EXPECT_TRUE(printed.unknown.isEmpty()) << printed.unknown.join(u", ").toStdString();
    EXPECT_EQ(printed.commands, expected.commands);
    // The hostile text carries a cut of its own, GS V with other arguments. Together with the
    // equal command lists, this shows that the only cut is the one the builder appends.
    EXPECT_EQ(printed.commands.count(QStringLiteral("GS V 66 0")), 1) << "one cut, at the end";
    EXPECT_FALSE(printed.commands.contains(QStringLiteral("ESC p 0 25")));
    EXPECT_EQ(printed.text, expected.text);

    // Only the builder's own commands may appear: two for the initialisation, four around the
    // footer and the cut. Neither text line adds one.
    const EscPosDecoding lines =
        decodeEscPos(PrinterService::printLinesBytes({nasty, QStringLiteral("ok")}));
    EXPECT_TRUE(lines.unknown.isEmpty()) << lines.unknown.join(u", ").toStdString();
    EXPECT_EQ(lines.commands, (QStringList{QStringLiteral("ESC @"), QStringLiteral("ESC t 16"),
                                           QStringLiteral("ESC a 1"), QStringLiteral("ESC M 1"),
                                           QStringLiteral("ESC M 0"), QStringLiteral("ESC a 0"),
                                           QStringLiteral("GS V 66 0")}));
}

// The accents print right on a printer left at its factory code page: the receipt selects the
// table whose upper half is Latin-1 before any text, and "Juárez" and "DOÑA" are its bytes.
TEST_F(EscPosReceipt, AccentsAreLatin1UnderTheTableTheReceiptSelects)
{
    const EscPosDecoding printed =
        decodeEscPos(PrinterService::_buildEscPosReceiptBytes(sampleReceipt(80), {}));
    // Guards the two index accesses that follow. The order they check matters too: ESC @ resets
    // the printer, so a table selected before it would be lost.
    ASSERT_GE(printed.commands.size(), 2);
    EXPECT_EQ(printed.commands.at(0), QStringLiteral("ESC @"));
    EXPECT_EQ(printed.commands.at(1), QStringLiteral("ESC t 16"));
    EXPECT_TRUE(printed.text.contains(QStringLiteral("Av. Juárez 12, Centro")));
    EXPECT_TRUE(printed.text.contains(QStringLiteral("ABARROTES DOÑA MARY")));
}

// A tall logo goes in bands of at most 2303 rows that together are the whole picture.
TEST_F(EscPosReceipt, ATallLogoGoesInBands)
{
    QImage tall(256, 3000, QImage::Format_Grayscale8);
    // A new QImage has uninitialised pixels, so the white background has to be filled in before
    // the dots are drawn.
    tall.fill(Qt::white);
    // Puts one black dot in each seventh row, moving sideways with the row number. Rows that were
    // dropped, repeated or swapped where the bands meet would then put a dot in the wrong place.
    for (int y = 0; y < tall.height(); y += 7)
        tall.setPixel(y % 256, y, qRgb(0, 0, 0));
    const QByteArray raster = TicketLogo::escPosRaster(tall, 58);
    const EscPosDecoding decoded = decodeEscPos(raster);
    // 2303 + 697 = 3000, so the second band carries just the remaining rows, without padding, and
    // the width stays at 256 dots.
    EXPECT_EQ(decoded.commands,
              (QStringList{QStringLiteral("GS v 0 256x2303"), QStringLiteral("GS v 0 256x697")}));
    // The bands read back are the picture, row for row.
    ASSERT_EQ(decoded.rasterRows.size(), 3000);
    for (int y = 0; y < 3000; ++y) {
        const bool black = y % 7 == 0;
        const QByteArray &row = decoded.rasterRows.at(y);
        const int x = y % 256;
        // Eight dots share a byte, the leftmost in the highest bit. For row 14, x is 14: byte 1,
        // mask 80 >> 6 = 02. Rows that are not multiples of 7 must be white at that position.
        // Asserting stops at the first bad row instead of reporting thousands.
        ASSERT_EQ(bool(row.at(x / 8) & char(0x80 >> (x % 8))), black) << "row " << y;
    }
}
