/*
 * Runs BarcodeDetector against the library at QORVI_LIB_PATH with pictures of real codes. A code
 * is drawn, placed on a grey page, possibly turned, shrunk or made noisy, then encoded as an image
 * file and read back. The tests compare text, format and box with what was drawn. The model is
 * only a file of filler bytes, which is enough for the start-up here.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QTransform>

#include "app/barcode_detector/barcode_detector.h"
#include "app/barcode_detector/detector_error.h"
#include "detector_test_helpers.h"

namespace {

using namespace Qt::StringLiterals;
using ZXing::BarcodeFormat;

class DetectorLibraryTest : public ::testing::Test, public DetectorTestBase
{
protected:
    // The library path has to be set before initialize(), which opens the library. Each test thus
    // begins with a started detector.
    void SetUp() override
    {
        BarcodeDetector::setLibraryPath(QStringLiteral(QORVI_LIB_PATH));
        writeFile(modelPath(), 1024);
        ASSERT_TRUE(BarcodeDetector::initialize(modelPath()));
    }
};

struct PictureCase
{
    const char *name;
    BarcodeFormat format;
    // Both what is drawn and what must be read back; for EAN-13 it includes the check digit, the
    // last 9 of 7501031311309.
    std::string text;
    // Spelled as the library reports it: "EAN-13" with a dash, "Code128" without a space.
    QString expectedFormat;
    // What happens to the printed code before the camera sees it.
    std::function<QImage(const QImage &)> transform;
    const char *encoding = "PNG";
};

QImage asPrinted(const QImage &code)
{
    // The widest code, 620 by 160, ends at x = 120 + 620 = 740 and y = 320, well inside the page.
    return detector_pictures::onPage(code, QSize(1000, 600), QPoint(120, 160));
}

// The result grows to hold the turned picture, 1000x600 becoming 600x1000, so nothing is cut off.
QImage turned(const QImage &picture)
{
    return picture.transformed(QTransform().rotate(90));
}

QImage shrunk(const QImage &picture)
{
    // Under two pixels for the narrowest bar, as a code far from the camera.
    return picture.scaled(picture.size() * 0.6, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage noisy(const QImage &picture)
{
    // Before any scaling, black stays at 45 or below and white at 210 or above, so the bars remain
    // distinct.
    return detector_pictures::withNoise(picture, 45);
}

TEST_F(DetectorLibraryTest, ReadsPrintedCodesTurnedShrunkAndNoisy)
{
    // In the combined cases the noise comes last; scaling after it would smooth much of it away.
    const std::vector<PictureCase> cases = {
        {"EAN-13", BarcodeFormat::EAN13, "7501031311309", u"EAN-13"_s, asPrinted},
        {"EAN-13 turned 90°", BarcodeFormat::EAN13, "7501031311309", u"EAN-13"_s,
         [](const QImage &c) { return turned(asPrinted(c)); }},
        {"EAN-13 shrunk", BarcodeFormat::EAN13, "7501031311309", u"EAN-13"_s,
         [](const QImage &c) { return shrunk(asPrinted(c)); }},
        {"EAN-13 noisy", BarcodeFormat::EAN13, "7501031311309", u"EAN-13"_s,
         [](const QImage &c) { return noisy(asPrinted(c)); }},
        {"EAN-13 all three, as a camera JPEG", BarcodeFormat::EAN13, "4006381333931", u"EAN-13"_s,
         [](const QImage &c) { return noisy(shrunk(turned(asPrinted(c)))); }, "JPG"},
        {"Code 128", BarcodeFormat::Code128, "VELMORA-0042", u"Code128"_s, asPrinted},
        {"Code 128 turned 90°", BarcodeFormat::Code128, "VELMORA-0042", u"Code128"_s,
         [](const QImage &c) { return turned(asPrinted(c)); }},
        {"Code 128 shrunk", BarcodeFormat::Code128, "VELMORA-0042", u"Code128"_s,
         [](const QImage &c) { return shrunk(asPrinted(c)); }},
        {"Code 128 noisy", BarcodeFormat::Code128, "VELMORA-0042", u"Code128"_s,
         [](const QImage &c) { return noisy(asPrinted(c)); }},
        {"Code 128 all three, as a camera JPEG", BarcodeFormat::Code128, "VELMORA-0042",
         u"Code128"_s, [](const QImage &c) { return noisy(shrunk(turned(asPrinted(c)))); }, "JPG"},
    };
    for (const PictureCase &c : cases) {
        SCOPED_TRACE(c.name);
        // About three pixels for the narrowest bar before anything happens to it.
        const int width = c.format == BarcodeFormat::EAN13 ? 360 : 620;
        // An EAN-13 is 95 modules wide whatever its digits, while a Code 128 grows with its text,
        // hence the larger width for the same bar size.
        const QImage code = detector_pictures::render(c.format, c.text, width, 160);
        const QImage picture = c.transform(code);
        const std::vector<DetectorBarcodeResult> found =
            BarcodeDetector::processImage(detector_pictures::encoded(picture, c.encoding));
        // An assertion, because found[0] is read next; a failure ends the test with the remaining
        // cases unread.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].text, QString::fromStdString(c.text));
        EXPECT_EQ(found[0].format, c.expectedFormat);
        ASSERT_TRUE(found[0].bounds);
        // The box lies inside the picture and has some size.
        const DetectionBounds &box = *found[0].bounds;
        EXPECT_GE(box.left, 0);
        EXPECT_GE(box.top, 0);
        EXPECT_LE(box.right, picture.width());
        EXPECT_LE(box.bottom, picture.height());
        // Width and height are added, so a box that is nearly flat along one side still passes.
        EXPECT_GT(box.right - box.left + box.bottom - box.top, 20);
    }
}

TEST_F(DetectorLibraryTest, TheBoxIsWhereTheCodeWasPrinted)
{
    const QImage code = detector_pictures::render(BarcodeFormat::Code128, "CAJA-7", 300, 120);
    // The code covers x from 500 to 800 and y from 400 to 520, quiet zone included; the box must
    // stay within those limits.
    const QImage page = detector_pictures::onPage(code, QSize(900, 600), QPoint(500, 400));
    const auto found = BarcodeDetector::processImage(detector_pictures::encoded(page));
    ASSERT_EQ(found.size(), 1u);
    const DetectionBounds &box = *found[0].bounds;
    EXPECT_GE(box.left, 500);
    EXPECT_LE(box.right, 800);
    EXPECT_GE(box.top, 400);
    EXPECT_LE(box.bottom, 520);
}

TEST_F(DetectorLibraryTest, APictureWithoutACodeIsAnEmptyListAndABrokenOneAnError)
{
    // A null image draws nothing, so this is a bare grey page with noise. Finding no code is a
    // normal, empty answer.
    EXPECT_TRUE(BarcodeDetector::processImage(
                    detector_pictures::encoded(detector_pictures::withNoise(
                        detector_pictures::onPage(QImage(), QSize(320, 240), {}), 60)))
                    .empty());
    try {
        // Bytes that are no image make the library reply with an error, which arrives as an
        // exception with the detector's prefix.
        BarcodeDetector::processImage(QByteArray("not a picture"));
        FAIL() << "no error";
    } catch (const DetectorError &error) {
        EXPECT_EQ(error.message(), u"Error from Qorvi library: the image could not be decoded"_s);
    }
}

TEST_F(DetectorLibraryTest, TwoCodesInOnePictureAreBothReported)
{
    QImage page = detector_pictures::onPage(
        detector_pictures::render(BarcodeFormat::EAN13, "7501031311309", 300, 120), QSize(900, 700),
        QPoint(40, 40));
    const QImage second = detector_pictures::render(BarcodeFormat::Code128, "SEGUNDO", 300, 120);
    // The temporary painter ends with this statement, before the page is encoded. The codes do not
    // overlap: the first ends at (340, 160), the second starts at (480, 480).
    QPainter(&page).drawImage(QPoint(480, 480), second);
    const auto found = BarcodeDetector::processImage(detector_pictures::encoded(page));
    QStringList texts;
    for (const DetectorBarcodeResult &r : found)
        texts << r.text;
    // Sorted, so that the test does not depend on the order in which the library reports the
    // codes.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{u"7501031311309"_s, u"SEGUNDO"_s}));
}

} // namespace
