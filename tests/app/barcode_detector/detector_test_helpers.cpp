/*
 * Keeps the process-wide settings of BarcodeDetector and ModelManager from leaking between tests,
 * and makes the files and pictures the tests feed them. The picture functions form a chain: a code
 * is rendered, laid on a page, optionally disturbed and then encoded to bytes. Each step returns a
 * new image and leaves its input as it was.
 */
#include "detector_test_helpers.h"

#include <algorithm>
#include <random>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include "app/barcode_detector/barcode_detector.h"
#include "app/barcode_detector/model_manager.h"

// Runs before the test's SetUp, so a library path or source set there stays in force.
DetectorTestBase::DetectorTestBase()
{
    BarcodeDetector::resetForTesting();
    ModelManager::setDataFolderForTesting(dir.path());
}

// This body runs before the member dir is destroyed, so the data folder setting is withdrawn while
// the folder still exists.
DetectorTestBase::~DetectorTestBase()
{
    BarcodeDetector::resetForTesting();
    BarcodeDetector::setLibraryPath(QString());
    ModelManager::setDataFolderForTesting(std::nullopt);
    ModelManager::setSourceForTesting(std::nullopt);
    ModelManager::setConnectTimeoutForTesting(std::nullopt);
}

QString DetectorTestBase::modelPath() const
{
    return dir.filePath(QStringLiteral("kestro_barcode_scanner/models/best.rten"));
}

void DetectorTestBase::writeFile(const QString &path, const qint64 bytes,
                                 const QByteArray &firstLine)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // The file gets exactly the size asked for: 10 bytes with "refuse" give "refuse", a line break
    // and "mmm". A first line that does not fit is cut.
    QByteArray content = firstLine.isEmpty() ? QByteArray() : firstLine + '\n';
    content = content.left(bytes);
    content.append(QByteArray(bytes - content.size(), 'm'));
    file.write(content);
}

namespace detector_pictures {

QImage render(const ZXing::BarcodeFormat format, const std::string &text, const int width,
              const int height)
{
    ZXing::MultiFormatWriter writer(format);
    writer.setMargin(12);
    const ZXing::BitMatrix matrix = writer.encode(text, width, height);
    // Sized from the matrix and not from the request, because the writer may return a wider one
    // when the code does not fit.
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y) {
        // Fetched for each row, since QImage may pad rows and they need not lie side by side.
        uchar *line = image.scanLine(y);
        for (int x = 0; x < matrix.width(); ++x)
            line[x] = matrix.get(x, y) ? 0 : 255;
    }
    return image;
}

QImage onPage(const QImage &code, const QSize page, const QPoint at)
{
    QImage out(page, QImage::Format_Grayscale8);
    out.fill(QColor(170, 170, 170));
    QPainter painter(&out);
    painter.drawImage(at, code);
    return out;
}

QImage withNoise(const QImage &picture, const int amount, const unsigned seed)
{
    // One byte per pixel, which the loop below relies on.
    QImage out = picture.convertToFormat(QImage::Format_Grayscale8);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> shift(-amount, amount);
    for (int y = 0; y < out.height(); ++y) {
        uchar *line = out.scanLine(y);
        // Clamped before narrowing: 250 + 45 would otherwise wrap to 39 and turn white into dark.
        for (int x = 0; x < out.width(); ++x)
            line[x] = uchar(std::clamp(int(line[x]) + shift(random), 0, 255));
    }
    return out;
}

QByteArray encoded(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Only the exact name "JPG" gets quality 85; other formats use Qt's default, -1.
    picture.save(&buffer, format, qstrcmp(format, "JPG") == 0 ? 85 : -1);
    return bytes;
}

} // namespace detector_pictures
