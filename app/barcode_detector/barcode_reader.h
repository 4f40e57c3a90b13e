#pragma once

#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>

#include "app/barcode_detector/detector_results.h"
#include "app/barcode_detector/model_manager.h"

// What the scanner view uses of the detector: the process-wide BarcodeDetector, or a stand-in
// in tests.
class BarcodeReader
{
public:
    virtual ~BarcodeReader() = default;

    virtual bool isReady() const = 0;
    virtual QCoro::Task<void> initializeOrDownload(DetectorProgress progress) = 0;
    virtual std::vector<DetectorBarcodeResult> processImage(const QByteArray &bytes) = 0;

    // BarcodeDetector.
    static BarcodeReader &native();

protected:
    BarcodeReader() = default;
    BarcodeReader(const BarcodeReader &) = default;
    BarcodeReader &operator=(const BarcodeReader &) = default;
};
