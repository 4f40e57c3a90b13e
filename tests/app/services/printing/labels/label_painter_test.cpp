#include <gtest/gtest.h>

#include <algorithm>

#include <ZXing/ReadBarcode.h>

#include <QImage>

#include "app/services/printing/labels/label_painter.h"
#include "app/utils/app_format.h"

namespace {

LabelSettings nothingShown(LabelSize size = LabelSize::s50x25)
{
    LabelSettings settings;
    settings.size = size;
    settings.content = {false, false, false, false, false, false, false};
    return settings;
}

bool dot(const LabelBitmap &bitmap, int x, int y)
{
    return bitmap.bytes[qsizetype(y) * bitmap.bytesPerRow() + x / 8] & (0x80 >> (x % 8));
}

int firstDotInRow(const LabelBitmap &bitmap, int y)
{
    for (int x = 0; x < bitmap.width; ++x) {
        if (dot(bitmap, x, y))
            return x;
    }
    return -1;
}

bool rowIsBlank(const LabelBitmap &bitmap, int y)
{
    return firstDotInRow(bitmap, y) < 0;
}

// The bitmap as the printer prints it, read by ZXing.
QString readBack(const LabelBitmap &bitmap)
{
    QImage image(bitmap.width, bitmap.height, QImage::Format_Grayscale8);
    for (int y = 0; y < bitmap.height; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < bitmap.width; ++x)
            line[x] = dot(bitmap, x, y) ? 0 : 255;
    }
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(),
                                ZXing::ImageFormat::Lum, int(image.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view);
    return result.isValid() ? QString::fromStdWString(result.text()) : QString();
}

LabelData barcodeOnly(const QString &code)
{
    LabelData data;
    data.barcode = code;
    return data;
}

LabelSettings barcodeShown(LabelSize size = LabelSize::s50x25)
{
    LabelSettings settings = nothingShown(size);
    settings.content.codigo = true;
    return settings;
}

} // namespace

TEST(LabelPainterTest, AWhiteLabelIsAllClearAndAllSetInverted)
{
    for (const LabelSize size : allLabelSizes()) {
        LabelSettings settings = nothingShown(size);
        const LabelBitmap white = rasterizeLabelNow(LabelData{}, settings);
        EXPECT_EQ(white.width, widthDots(size));
        EXPECT_EQ(white.height, heightDots(size));
        EXPECT_EQ(white.bytes, QByteArray(white.bytesPerRow() * white.height, '\0'));
        settings.invert = true;
        EXPECT_EQ(rasterizeLabelNow(LabelData{}, settings).bytes,
                  QByteArray(white.bytesPerRow() * white.height, '\xff'));
    }
    // Blank extra text adds nothing.
    LabelSettings blanks = nothingShown();
    blanks.extraText = QStringLiteral("   ");
    EXPECT_EQ(rasterizeLabelNow(LabelData{}, blanks).bytes, QByteArray(50 * 200, '\0'));
}

TEST(LabelPainterTest, ThresholdIgnoresAlphaAndSplitsAtHalfGrey)
{
    QImage image(10, 1, QImage::Format_ARGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(127, 127, 127));
    image.setPixel(1, 0, qRgb(128, 128, 128));
    image.setPixel(2, 0, qRgba(0, 0, 0, 0));
    image.setPixel(9, 0, qRgb(0, 0, 255));
    const LabelBitmap bitmap = labelBitmapFromImage(image, false);
    EXPECT_EQ(bitmap.bytes, QByteArray("\xa0\x40", 2));
    EXPECT_EQ(labelBitmapFromImage(image, true).bytes, QByteArray("\x5f\xbf", 2));
}

TEST(LabelPainterTest, AnOfferBandAboveTheName)
{
    LabelSettings settings = nothingShown();
    settings.kind = LabelKind::oferta;
    settings.content.nombre = true;
    LabelData data;
    data.name = QStringLiteral("Queso");
    const LabelBitmap bitmap = rasterizeLabelNow(data, settings);
    // The band is black edge to edge, with "OFERTA" in white in its middle.
    for (const int y : {0, 1, 29}) {
        for (int x = 0; x < bitmap.width; ++x)
            ASSERT_TRUE(dot(bitmap, x, y)) << x << "," << y;
    }
    bool whiteInBand = false;
    for (int x = 150; x < 250; ++x)
        whiteInBand = whiteInBand || !dot(bitmap, x, 15);
    EXPECT_TRUE(whiteInBand);
    for (int y = 30; y < 36; ++y)
        EXPECT_TRUE(rowIsBlank(bitmap, y)) << y;
    // The name starts at y 36, 10 dots from the left.
    int nameTop = -1;
    for (int y = 36; y < 70 && nameTop < 0; ++y)
        nameTop = rowIsBlank(bitmap, y) ? -1 : y;
    EXPECT_GT(nameTop, 36);
    EXPECT_LT(nameTop, 50);
    int left = bitmap.width;
    for (int y = 36; y < 70; ++y) {
        const int first = firstDotInRow(bitmap, y);
        if (first >= 0)
            left = std::min(left, first);
    }
    EXPECT_GE(left, 10);
    EXPECT_LE(left, 13);
}

// Scanners need whole dots per module and light margins beside the bars (GS1: 11 modules
// before and 7 after EAN-13, 10 on each side of Code 128). The printed raster, read at its
// real resolution, has them and decodes.
TEST(LabelPainterTest, BarcodesReadBackWithTheirLightMargins)
{
    struct Case
    {
        QString stored;
        LabelSize size;
        QString decoded;
        int module;    // dots per module: floor(W / (left + modules + right)); 0: not checked
        int quietLeft; // in modules
        int quietRight;
    };
    const std::vector<Case> cases = {
        // EAN-13 of 12 digits: the encoder adds the check digit; 113 modules of 3 dots in 400.
        {QStringLiteral("750105530007"), LabelSize::s50x25, QStringLiteral("7501055300075"), 3,
         11, 7},
        // 113 modules of 2 dots in 320.
        {QStringLiteral("7501055300075"), LabelSize::s40x30, QStringLiteral("7501055300075"), 2,
         11, 7},
        // A wrong check digit is not EAN-13: Code 128, 143 modules of 2 dots in 400.
        {QStringLiteral("7501055300076"), LabelSize::s50x25, QStringLiteral("7501055300076"), 2,
         10, 10},
        {QStringLiteral("ABC-123"), LabelSize::s50x25, QStringLiteral("ABC-123"), 0, 10, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        const LabelBitmap bitmap = rasterizeLabelNow(barcodeOnly(c.stored), barcodeShown(c.size));
        EXPECT_EQ(readBack(bitmap), c.decoded);
        // A bar row: the first and last dark dots are the symbol's edges.
        const int row = 20;
        const int first = firstDotInRow(bitmap, row);
        int last = -1;
        for (int x = bitmap.width - 1; x >= 0 && last < 0; --x) {
            if (dot(bitmap, x, row))
                last = x;
        }
        ASSERT_GE(first, 0);
        // The narrowest bar or space is one module wide.
        int narrowest = bitmap.width;
        for (int x = first; x <= last;) {
            int end = x;
            while (end <= last && dot(bitmap, end, row) == dot(bitmap, x, row))
                ++end;
            narrowest = std::min(narrowest, end - x);
            x = end;
        }
        if (c.module > 0) {
            EXPECT_EQ(narrowest, c.module);
        }
        EXPECT_GE(narrowest, 2) << "at least 2 dots per module where the label has room";
        EXPECT_GE(first, c.quietLeft * narrowest) << "left margin";
        EXPECT_GE(bitmap.width - 1 - last, c.quietRight * narrowest) << "right margin";
    }
}

TEST(LabelPainterTest, ABarcodeThatDoesNotFitDrawsNothing)
{
    const LabelBitmap blank = rasterizeLabelNow(LabelData{}, nothingShown(LabelSize::s40x30));
    // Code 128 cannot encode "€"; 40 characters of Code 128 and their margins need more than
    // 320 dots.
    for (const QString &code : {QStringLiteral("Precio €5"), QString(40, QLatin1Char('A'))}) {
        EXPECT_EQ(rasterizeLabelNow(barcodeOnly(code), barcodeShown(LabelSize::s40x30)).bytes,
                  blank.bytes)
            << code.toStdString();
    }
    // Content above that leaves too little room: no bars and no text under them.
    LabelSettings crowded = barcodeShown(LabelSize::s50x25);
    crowded.content.nombre = true;
    crowded.content.precio = true;
    crowded.content.listas = true;
    LabelData data = barcodeOnly(QStringLiteral("750105530007"));
    data.name = QStringLiteral("Refresco de cola");
    data.price = 38;
    data.priceLines = {{QStringLiteral("Mayoreo"), 35, 6},
                       {QStringLiteral("Socios"), 36, 0},
                       {QStringLiteral("Caja"), 34, 12}};
    crowded.extraText = QStringLiteral("Válido hasta el 30/12");
    LabelSettings withoutCode = crowded;
    withoutCode.content.codigo = false;
    EXPECT_EQ(rasterizeLabelNow(data, crowded).bytes, rasterizeLabelNow(data, withoutCode).bytes);
    EXPECT_TRUE(readBack(rasterizeLabelNow(data, crowded)).isEmpty());
}

TEST(LabelPainterTest, RepaintsOnlyForOtherObjects)
{
    const auto data = std::make_shared<const LabelData>();
    const auto settings = std::make_shared<const LabelSettings>();
    const LabelPainter painter(data, settings);
    EXPECT_FALSE(LabelPainter(data, settings).shouldRepaint(painter));
    EXPECT_TRUE(LabelPainter(std::make_shared<const LabelData>(), settings).shouldRepaint(painter));
    EXPECT_TRUE(LabelPainter(data, std::make_shared<const LabelSettings>()).shouldRepaint(painter));
}
