/*
 * Checks the bytes that label bitmaps become in TSPL, ZPL and ESC/POS, and how a job of several
 * labels reaches a network printer. The encoder test compares whole commands built from an
 * all-white raster, whose content is known beforehand. The sending tests run against a fake
 * printer on the local machine: connectLabelPrinter records it in preferences kept in a temporary
 * directory, and the print calls find it through those same preferences. Expected jobs are rebuilt
 * with the same rasterizer and encoders, so these tests prove order, copies and grouping, not the
 * drawing.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/services/printing/labels/label_print_service.h"
#include "app/services/printing/printer_service.h"
#include "platform/preferences/preferences.h"
#include "tests/support/fake_printer.h"
#include "tests/support/run_task.h"

namespace {

// With the content switches off and no data, the raster is all clear bits, so expected bytes can
// be written as one repeated value.
LabelSettings whiteSettings(LabelSize size = LabelSize::s50x25)
{
    LabelSettings settings;
    settings.size = size;
    settings.content = {false, false, false, false, false, false, false};
    return settings;
}

LabelData copiesOf(int copies)
{
    LabelData data;
    data.copies = copies;
    return data;
}

class LabelJobs : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(printer.listen()); }
    // Connecting opens a connection of its own. Waiting for it before clear() keeps it from being
    // counted among the connections of the test that follows.
    void connectLabelPrinter()
    {
        ASSERT_TRUE(runTask(PrinterService::connectNetwork(preferences, QStringLiteral("127.0.0.1"),
                                                           std::nullopt, printer.port(),
                                                           PrinterProfile::label)));
        ASSERT_TRUE(printer.waitForConnections(1));
        printer.clear();
    }

    QTemporaryDir dir;
    // Declared after dir because its path is taken from it.
    Preferences preferences{dir.filePath(QStringLiteral("p.json"))};
    FakePrinter printer;
};

} // namespace

TEST_F(LabelJobs, EncodersByteForByte)
{
    // 50 x 25 mm is 400 x 200 dots: 50 bytes per row times 200 rows gives 10,000.
    const LabelBitmap white = rasterizeLabelNow(LabelData{}, whiteSettings());
    ASSERT_EQ(white.bytes.size(), 10000);

    // In TSPL a 0 bit prints a dot, so white goes out as 0xFF. The copies are the last number of
    // PRINT, and the bitmap is sent once.
    EXPECT_EQ(LabelPrintService::_tspl(white, whiteSettings(), 3),
              QByteArray("SIZE 50 mm,25 mm\r\nGAP 2 mm,0 mm\r\nDIRECTION 1\r\nCLS\r\n"
                         "BITMAP 0,0,50,200,0,") +
                  QByteArray(10000, '\xff') + "\r\nPRINT 1,3\r\n");
    // ZPL carries the raster as hexadecimal text, two digits per byte: 10,000 bytes become 20,000
    // characters. The copies go in ^PQ.
    EXPECT_EQ(LabelPrintService::_zpl(white, 3),
              "^XA^PW400^LL200^FO0,0^GFA,10000,10000,50," + QByteArray(20000, '0') + "^FS^PQ3^XZ");
    // The raster header gives the width in bytes, 0x32 = 50, and the height in rows, 0xC8 = 200,
    // low byte first. The explicit lengths are needed because the literals hold zero bytes.
    const QByteArray block = QByteArray("\x1b\x40\x1d\x76\x30\x00\x32\x00\xc8\x00", 10) +
                             QByteArray(10000, '\0') + QByteArray("\x1d\x0c", 2);
    // No copy count here: three copies are the whole block three times.
    EXPECT_EQ(LabelPrintService::_escPos(white, 3), block + block + block);

    // Only TSPL flips the bits: a white 40 x 30 label is 9,600 bytes of 0xFF, inverted 0x00.
    LabelSettings small = whiteSettings(LabelSize::s40x30);
    small.gapMm = 3;
    const QByteArray tspl = LabelPrintService::_tspl(rasterizeLabelNow({}, small), small, 1);
    EXPECT_TRUE(tspl.startsWith("SIZE 40 mm,30 mm\r\nGAP 3 mm,0 mm\r\nDIRECTION 1\r\nCLS\r\n"
                                "BITMAP 0,0,40,240,0,"));
    EXPECT_TRUE(tspl.contains(QByteArray(9600, '\xff') + "\r\nPRINT 1,1\r\n"));
    // Inverting sets the raster bits, and the TSPL flip then turns them into 0x00.
    small.invert = true;
    EXPECT_TRUE(LabelPrintService::_tspl(rasterizeLabelNow({}, small), small, 1)
                    .contains(",0," + QByteArray(9600, '\0') + "\r\n"));
    // Hexadecimal digits in upper case.
    LabelBitmap one{8, 1, QByteArray("\xab", 1)};
    EXPECT_EQ(LabelPrintService::_zpl(one, 1),
              QByteArray("^XA^PW8^LL1^FO0,0^GFA,1,1,1,AB^FS^PQ1^XZ"));
}

TEST_F(LabelJobs, AllLabelsAndCopiesGoInOneSend)
{
    connectLabelPrinter();
    LabelSettings settings = whiteSettings();
    LabelData first;
    first.name = QStringLiteral("Uno");
    first.copies = 3;
    settings.content.nombre = true;
    LabelData second = first;
    second.name = QStringLiteral("Dos");
    // Zero copies: this label must leave no bytes between the first and the third.
    second.copies = 0;
    LabelData third = first;
    third.name = QStringLiteral("Tres");
    third.copies = 2;
    ASSERT_TRUE(
        runTask(LabelPrintService::printLabels(preferences, {first, second, third}, settings)));
    // One print makes two connections: a probe, counted apart, and the one that carries the job.
    ASSERT_TRUE(printer.waitForConnections(2));
    EXPECT_EQ(printer.probeCount(), 1);
    EXPECT_EQ(printer.jobs(),
              QList<QByteArray>{
                  LabelPrintService::_tspl(rasterizeLabelNow(first, settings), settings, 3) +
                  LabelPrintService::_tspl(rasterizeLabelNow(third, settings), settings, 2)});

    // Nothing to print: the printer is not contacted.
    printer.clear();
    EXPECT_FALSE(runTask(LabelPrintService::printLabels(preferences, {second}, settings)));
    // Gives a connection time to arrive, so that finding none means something.
    runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(printer.connections().isEmpty());
}

TEST_F(LabelJobs, TheTestLabelAndAMissingPrinter)
{
    // Nothing is connected yet, so the preferences hold no printer and the call returns false.
    EXPECT_FALSE(runTask(LabelPrintService::printTest(preferences, whiteSettings())));
    connectLabelPrinter();
    LabelSettings settings;
    settings.language = LabelLanguage::zpl;
    ASSERT_TRUE(runTask(LabelPrintService::printTest(preferences, settings)));
    ASSERT_TRUE(printer.waitForConnections(2));
    EXPECT_EQ(printer.jobs(), QList<QByteArray>{LabelPrintService::_zpl(
                                  rasterizeLabelNow(LabelPrintService::testLabel(), settings), 1)});
}

TEST_F(LabelJobs, AJobTooLargeForOneSendIsRefusedBeforeDrawing)
{
    // Connected first, so that the refusal below cannot come from a missing printer.
    connectLabelPrinter();
    LabelSettings escpos = whiteSettings();
    escpos.language = LabelLanguage::escpos;
    // A stock of 100,000 pieces as copies would be a gigabyte of raster in ESC/POS.
    const std::vector<LabelData> huge = {copiesOf(100000)};
    // One ESC/POS copy is 10 + 10,000 + 2 bytes, so 100,000 copies come to 1,001,200,000.
    EXPECT_EQ(LabelPrintService::jobProblem(huge, escpos), LabelPrintService::kJobTooLarge);
    EXPECT_FALSE(runTask(LabelPrintService::printLabels(preferences, huge, escpos)));
    runEventLoopFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(printer.connections().isEmpty());

    // The same copies in TSPL are one bitmap and a count.
    EXPECT_EQ(LabelPrintService::jobProblem(huge, whiteSettings()), std::nullopt);
    // The exact size of the job, known before drawing.
    const std::vector<LabelData> job = {copiesOf(999), copiesOf(2), copiesOf(0)};
    for (const LabelLanguage language : allLabelLanguages()) {
        LabelSettings settings = whiteSettings();
        settings.language = language;
        // Counts of three digits and of one change the length of the TSPL and ZPL commands. In
        // ESC/POS the job is 1,001 blocks of 10,012 bytes, and the label with 0 copies adds
        // nothing.
        qsizetype encoded = 0;
        for (const LabelData &label : job) {
            if (label.copies > 0)
                encoded += LabelPrintService::encode(rasterizeLabelNow(label, settings), settings,
                                                     label.copies)
                               .size();
        }
        EXPECT_EQ(LabelPrintService::jobSize(job, settings), encoded)
            << name(language).toStdString();
    }
}
