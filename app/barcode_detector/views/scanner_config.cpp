/*
 * Provides the shared default configuration and converts a detector's result into the form that
 * the scanner view reports and draws.
 */
#include "app/barcode_detector/views/scanner_config.h"

#include "app/barcode_detector/detector_results.h"

const ScannerConfig &ScannerConfig::standard()
{
    // Created at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const ScannerConfig config;
    return config;
}

BarcodeResult BarcodeResult::fromDetector(const DetectorBarcodeResult &detected)
{
    BarcodeResult result{detected.text, detected.format, std::nullopt};
    if (detected.bounds) {
        // boxRect() in the overlay looks up these exact keys and would read a missing one as 0.
        result.bounds = QMap<QString, qint64>{{QStringLiteral("left"), detected.bounds->left},
                                              {QStringLiteral("top"), detected.bounds->top},
                                              {QStringLiteral("right"), detected.bounds->right},
                                              {QStringLiteral("bottom"), detected.bounds->bottom}};
    }
    return result;
}

QString BarcodeResult::toString() const
{
    return QStringLiteral("BarcodeResult(text: %1, format: %2)").arg(text, format);
}
