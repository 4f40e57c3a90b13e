/*
 * Loads the native detector library at run time, starts it with a model file and turns encoded
 * pictures into lists of codes. One process-wide binding, shared by the static methods, holds the
 * library, its four functions and the started flag. initializeOrDownload obtains the model path
 * and the file first, then hands over to initialize, which loads, binds and starts in that order.
 * processImage works only after that: it passes the picture to the library and reads the JSON text
 * that comes back. Start-up failures inside initialize become false and a log line, while
 * processImage throws.
 */
#include "app/barcode_detector/barcode_detector.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include "app/barcode_detector/detector_error.h"

namespace {

using ProcessImageFn = char *(*)(int32_t, uint8_t *, intptr_t, uint32_t, uint32_t, uint32_t, bool);
using ProcessYuv420ImageFn = char *(*)(uint8_t *, intptr_t, uint8_t *, intptr_t, uint8_t *,
                                       intptr_t, uint32_t, uint32_t, uint32_t, uint32_t, bool);
using SdkInitFn = int32_t (*)(char *);
using FreeQorviStringFn = void (*)(char *);

// The picture bytes are an encoded image file.
constexpr int32_t kDetectorEncodedImage = 3;

// The flag is set only after all four functions are bound and sdk_init has answered 0, so a true
// isInitialized implies that none of the pointers is null.
struct DetectorBinding
{
    // Never unloaded: its texts and state live as long as the process.
    QLibrary *library = nullptr;
    bool isInitialized = false;
    ProcessImageFn processImage = nullptr;
    ProcessYuv420ImageFn processYuv420Image = nullptr;
    SdkInitFn sdkInit = nullptr;
    FreeQorviStringFn freeQorviString = nullptr;
};

DetectorBinding &detectorBinding()
{
    // Built on the first call, so no static of another source file can see it before it exists.
    static DetectorBinding binding;
    return binding;
}

QString &detectorLibraryOverride()
{
    static QString path;
    return path;
}

void detectorLog(const QString &line)
{
    qDebug().noquote() << line;
}

void loadNativeLibrary()
{
    const QString location = BarcodeDetector::libraryLocation();
    auto *library = new QLibrary(location);
    if (!library->load()) {
        // The error text is copied out first, because the object that supplies it is deleted on
        // the next line.
        const QString error = library->errorString();
        delete library;
        detectorLog(QStringLiteral("Failed to load library: ") + error);
        throw DetectorError(error);
    }
    detectorLog(QStringLiteral("✅ BarcodeDetector: library loaded from ") + location);
    detectorBinding().library = library;
}

template <class F> F bindDetectorFunction(const char *name)
{
    // resolve gives an untyped address, or null for an unknown name. Nothing checks the cast, so F
    // must match the signature of the C function exactly.
    auto function = reinterpret_cast<F>(detectorBinding().library->resolve(name));
    if (!function) {
        detectorLog(QStringLiteral("❌ BarcodeDetector: function %1 not found")
                        .arg(QString::fromLatin1(name)));
        throw DetectorError(
            QStringLiteral("Failed to lookup symbol '%1'").arg(QString::fromLatin1(name)));
    }
    return function;
}

// All four names are required. The first one missing throws, which leaves the earlier pointers set
// but isInitialized still false, so processImage keeps refusing.
void bindFunctions()
{
    detectorLog(QStringLiteral("🔍 BarcodeDetector: binding functions"));
    DetectorBinding &binding = detectorBinding();
    binding.processImage = bindDetectorFunction<ProcessImageFn>("process_image");
    binding.processYuv420Image = bindDetectorFunction<ProcessYuv420ImageFn>("process_yuv420_image");
    binding.sdkInit = bindDetectorFunction<SdkInitFn>("sdk_init");
    binding.freeQorviString = bindDetectorFunction<FreeQorviStringFn>("free_qorvi_string");
    detectorLog(QStringLiteral("✅ BarcodeDetector: functions bound"));
}

// A reply of the library, handed back to it exactly once.
struct QorviReply
{
    char *text = nullptr;
    FreeQorviStringFn release = nullptr;

    QorviReply(char *t, FreeQorviStringFn r) : text(t), release(r) {}
    // A copy would hold the same pointer and release the text a second time.
    QorviReply(const QorviReply &) = delete;
    QorviReply &operator=(const QorviReply &) = delete;
    ~QorviReply()
    {
        if (text)
            release(text);
    }
};

} // namespace

QString BarcodeDetector::libraryFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("qorvi_barcode_lib.dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("qorvi_barcode_lib.dylib");
#else
    return QStringLiteral("qorvi_barcode_lib.so");
#endif
}

QString BarcodeDetector::libraryLocation()
{
    if (!detectorLibraryOverride().isEmpty())
        return detectorLibraryOverride();
    // Beside the program, never relative to the working folder: a library found there could
    // be anyone's.
    const QString besideProgram =
        QDir(QCoreApplication::applicationDirPath()).filePath(libraryFileName());
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
    return libraryFileName();
}

// Read when libraryLocation is next called; a library that is already bound is not replaced.
void BarcodeDetector::setLibraryPath(const QString &path)
{
    detectorLibraryOverride() = path;
}

bool BarcodeDetector::isInitialized()
{
    return detectorBinding().isInitialized;
}

void BarcodeDetector::resetForTesting()
{
    // The flag is cleared together with the pointers, so it cannot stay true over null functions.
    // The next initialize goes through loading and binding again.
    DetectorBinding &binding = detectorBinding();
    binding.isInitialized = false;
    binding.processImage = nullptr;
    binding.processYuv420Image = nullptr;
    binding.sdkInit = nullptr;
    binding.freeQorviString = nullptr;
}

QCoro::Task<void> BarcodeDetector::initializeOrDownload(DetectorProgress progress)
{
    if (isInitialized())
        co_return;
    QString failure;
    try {
        // Tasks are named before they are awaited: no temporaries live across a suspension.
        QCoro::Task<QString> folder = ModelManager::getDefaultModelPath();
        const QString path = co_await std::move(folder);
        // progress is passed on as a copy, not moved, because it is called again after the
        // download.
        QCoro::Task<void> ensured = ModelManager::ensureModel(path, progress);
        co_await std::move(ensured);
        if (progress)
            progress(1.0, QStringLiteral("Initializing barcode SDK..."));
        // initialize reports failure as false, with its details only in the log, so the error made
        // here names the model path instead.
        if (!initialize(path))
            throw DetectorError(QStringLiteral("Failed to initialize barcode SDK with model: ") +
                                path);
        co_return;
    } catch (...) {
        // Keeps the text beyond the handler, so that the throw below can put its prefix before it.
        // A failed start reads "Failed to initialize barcode detector: Exception: Failed to
        // initialize barcode SDK with model: " and the path.
        failure = currentDetectorErrorText();
    }
    throw DetectorError(QStringLiteral("Failed to initialize barcode detector: ") + failure);
}

bool BarcodeDetector::initialize(const QString &modelPath)
{
    DetectorBinding &binding = detectorBinding();
    // Once started, later calls succeed at once and their modelPath is not looked at.
    if (binding.isInitialized)
        return true;
    try {
        detectorLog(QStringLiteral("🔍 BarcodeDetector: opening the native library"));
        loadNativeLibrary();
        bindFunctions();
        // Checked before sdk_init, so a missing model gets its own log line and the library is not
        // started with it.
        if (!QFileInfo::exists(modelPath)) {
            detectorLog(QStringLiteral("❌ BarcodeDetector: Model file does not exist: ") +
                        modelPath);
            return false;
        }
        detectorLog(QStringLiteral("🔍 BarcodeDetector: starting the SDK"));
        // sdk_init takes a writable char pointer, hence a named, non-const array that stays alive
        // through the call.
        QByteArray nativePath = modelPath.toUtf8();
        const int32_t result = binding.sdkInit(nativePath.data());
        // Zero means started; any other answer leaves the flag false, and a later call can try
        // again.
        binding.isInitialized = result == 0;
        if (binding.isInitialized)
            detectorLog(QStringLiteral("✅ BarcodeDetector: SDK ready"));
        else
            detectorLog(QStringLiteral("❌ BarcodeDetector: sdk_init answered %1").arg(result));
        return binding.isInitialized;
    } catch (const std::exception &error) {
        detectorLog(QStringLiteral("❌ BarcodeDetector: initialization failed (%1): %2")
                        .arg(QString::fromLatin1(typeid(error).name()), detectorErrorText(error)));
        return false;
    }
}

std::vector<DetectorBarcodeResult> BarcodeDetector::processImage(const QByteArray &bytes)
{
    const DetectorBinding &binding = detectorBinding();
    if (!binding.isInitialized)
        throw DetectorStateError(
            QStringLiteral("BarcodeDetector not initialized. Call initialize() first."));
    // The library gets its own copy, released when this call ends whatever happens.
    const auto picture =
        std::make_unique<uint8_t[]>(std::size_t(std::max<qsizetype>(1, bytes.size())));
    std::memcpy(picture.get(), bytes.constData(), std::size_t(bytes.size()));
    // The reply is owned from this point, so its text is released on every way out, including the
    // throws below.
    const QorviReply reply(binding.processImage(kDetectorEncodedImage, picture.get(),
                                                intptr_t(bytes.size()), 0, 0, 0, true),
                           binding.freeQorviString);
    if (!reply.text)
        throw DetectorError(
            QStringLiteral("Qorvi process_image function returned a null pointer."));
    const Json answer = json::parse(QString::fromUtf8(reply.text));
    if (!answer.is_object())
        throw JsonTypeError("the detector's reply is not an object");
    // A non-null "error" wins even if "barcodes" is present; "error": null counts as no error.
    if (const auto error = answer.find("error"); error != answer.end() && !error->is_null())
        throw DetectorError(QStringLiteral("Error from Qorvi library: ") + json::textForm(*error));
    const auto barcodes = answer.find("barcodes");
    // An empty list is a valid answer and gives an empty vector; a missing list is an error.
    if (barcodes == answer.end() || !barcodes->is_array())
        throw JsonTypeError("\"barcodes\" is not a list");
    std::vector<DetectorBarcodeResult> results;
    results.reserve(barcodes->size());
    // One malformed element throws, and the codes read before it are dropped with it.
    for (const Json &element : *barcodes)
        results.push_back(DetectorBarcodeResult::fromJson(element));
    return results;
}
