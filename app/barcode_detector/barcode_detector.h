#pragma once

#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "app/barcode_detector/detector_results.h"
#include "app/barcode_detector/model_manager.h"

// The detector library "qorvi_barcode_lib", opened by name at run time: its four C functions
// bound by name, started once with the model file, and one picture turned into the codes it
// holds. Process-wide; static operations only. Runs on the UI thread: the library's calls block
// it while they run.
class BarcodeDetector final
{
public:
    BarcodeDetector() = delete;

    // The library's file name on this system ("qorvi_barcode_lib.dll", "qorvi_barcode_lib.so").
    static QString libraryFileName();
    // Where the library is looked for: the explicit path when one is set, else the file beside
    // the running program, else the plain name through the system's library search.
    static QString libraryLocation();
    // An explicit library file (tests and tools); empty restores the search.
    static void setLibraryPath(const QString &path);

    static bool isInitialized();

    // Makes the detector ready, downloading the model first when needed. Throws DetectorError
    // "Failed to initialize barcode detector: " and the inner error's text form.
    static QCoro::Task<void> initializeOrDownload(DetectorProgress progress);
    // Opens and binds the library and starts it with the model at `modelPath`; false on any
    // failure (logged).
    static bool initialize(const QString &modelPath);
    // The codes in one encoded picture, in the library's order. Throws DetectorStateError before
    // start-up, DetectorError for a refused picture, JsonTypeError for a reply of another shape.
    static std::vector<DetectorBarcodeResult> processImage(const QByteArray &bytes);

    // Tests: forgets the start-up and the binding (the library itself stays loaded).
    static void resetForTesting();
};
