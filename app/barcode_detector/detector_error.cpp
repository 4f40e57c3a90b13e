/*
 * Turns exceptions into message text, preferring a detector error's own form.
 */
#include "app/barcode_detector/detector_error.h"

QString detectorErrorText(const std::exception &error)
{
    if (const auto *detector = dynamic_cast<const DetectorError *>(&error))
        return detector->textForm();
    return QString::fromUtf8(error.what());
}

QString currentDetectorErrorText()
{
    try {
        // Rethrows the exception being handled to recover its type; outside a handler this would
        // end the program.
        throw;
    } catch (const std::exception &error) {
        return detectorErrorText(error);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
