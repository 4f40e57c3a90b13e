/*
 * Forwards the BarcodeReader interface to the static BarcodeDetector operations, so callers can
 * hold an object that tests can replace.
 */
#include "app/barcode_detector/barcode_reader.h"

#include "app/barcode_detector/barcode_detector.h"

namespace {

class NativeBarcodeReader final : public BarcodeReader
{
public:
    bool isReady() const override { return BarcodeDetector::isInitialized(); }
    QCoro::Task<void> initializeOrDownload(DetectorProgress progress) override
    {
        return BarcodeDetector::initializeOrDownload(std::move(progress));
    }
    std::vector<DetectorBarcodeResult> processImage(const QByteArray &bytes) override
    {
        return BarcodeDetector::processImage(bytes);
    }
};

} // namespace

BarcodeReader &BarcodeReader::native()
{
    // The adapter has no state of its own, so one shared instance serves all callers.
    static NativeBarcodeReader reader;
    return reader;
}
