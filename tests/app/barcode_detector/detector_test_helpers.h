#pragma once

#include <string>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <ZXing/BarcodeFormat.h>

// Tests only: the detector's process-wide state set up on temporary files and put back after
// each test (library path, data folder, model source and the start-up).
class DetectorTestBase
{
public:
    DetectorTestBase();
    ~DetectorTestBase();
    DetectorTestBase(const DetectorTestBase &) = delete;
    DetectorTestBase &operator=(const DetectorTestBase &) = delete;

    // The model path under the temporary data folder.
    QString modelPath() const;
    // Writes `bytes` bytes (the first line `firstLine`) at `path`.
    static void writeFile(const QString &path, qint64 bytes, const QByteArray &firstLine = {});

    QTemporaryDir dir;
};

// Tests only: pictures of real codes drawn with ZXing's writer.
namespace detector_pictures {

// The code alone, black on white, `modulePixels` wide per narrow bar, with a quiet zone.
QImage render(ZXing::BarcodeFormat format, const std::string &text, int width, int height);
// `code` placed on a grey page of `page` size at `at`.
QImage onPage(const QImage &code, QSize page, QPoint at);
// Each pixel moved by a value in [-amount, amount], always the same for a seed.
QImage withNoise(const QImage &picture, int amount, unsigned seed = 7);
QByteArray encoded(const QImage &picture, const char *format = "PNG");

} // namespace detector_pictures
