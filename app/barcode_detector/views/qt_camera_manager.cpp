/*
 * Runs the device camera through a Qt Multimedia capture session and turns its signals into
 * awaitable results. Opening and each still picture have their own promise, which signal handlers
 * settle and a small free coroutine awaits. initialize() must succeed before takePicture() is
 * accepted, and dispose() ends whatever is still waiting with an error. The preview widget belongs
 * to its parent and is attached again when the camera is reopened.
 */
#include "app/barcode_detector/views/qt_camera_manager.h"

#include <cmath>
#include <limits>

#include <QBuffer>
#include <QCamera>
#include <QCameraDevice>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QTimer>
#include <QVideoWidget>

#include "app/barcode_detector/detector_error.h"
#include "app/barcode_detector/views/scanner_config.h"
#include "app/widgets/ui/app_spinner.h"

namespace {

// The "high" preset: the format whose size is nearest 1280×720.
QCameraFormat cameraHighPreset(const QCameraDevice &device)
{
    QCameraFormat best;
    double bestDistance = std::numeric_limits<double>::max();
    for (const QCameraFormat &format : device.videoFormats()) {
        const QSize size = format.resolution();
        // Compares pixel counts: 640×480 is 614,400 away from the target and 1920×1080 is
        // 1,152,000 away, so the smaller one wins.
        const double distance = std::abs(size.width() * size.height() - 1280.0 * 720.0);
        // The strict comparison keeps the earlier of two equally near formats. With no formats the
        // result stays null, and initialize() leaves the camera's own default in place.
        if (distance < bestDistance) {
            best = format;
            bestDistance = distance;
        }
    }
    return best;
}

QCoro::Task<QString> awaitCameraOpen(QFuture<QString> opened)
{
    co_return co_await opened;
}

// Takes the future by value and knows nothing of the manager, so it can finish after the manager
// is destroyed. A stored error becomes an exception at the caller's co_await.
QCoro::Task<QByteArray> awaitCameraPicture(QFuture<QtCameraManager::Still> picture)
{
    const QtCameraManager::Still still = co_await picture;
    if (!still.error.isEmpty())
        throw DetectorError(still.error);
    co_return still.bytes;
}

} // namespace

std::unique_ptr<Camera> Camera::create()
{
    return std::make_unique<QtCameraManager>();
}

QtCameraManager::QtCameraManager() = default;

QtCameraManager::~QtCameraManager()
{
    dispose();
}

QCoro::Task<void> QtCameraManager::initialize(const ScannerConfig &)
{
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    if (inputs.isEmpty())
        throw DetectorError(kNoCameras);
    const QCameraDevice device = inputs.first();
    // Releases any earlier camera first, so that two sessions are not held at the same time.
    dispose();
    m_camera = std::make_unique<QCamera>(device);
    if (const QCameraFormat format = cameraHighPreset(device); !format.isNull())
        m_camera->setCameraFormat(format);
    m_session = std::make_unique<QMediaCaptureSession>();
    m_capture = std::make_unique<QImageCapture>();
    m_session->setCamera(m_camera.get());
    m_session->setImageCapture(m_capture.get());
    // Reconnects a preview built for an earlier session, as the view creates its preview widget
    // only once.
    if (m_preview)
        m_session->setVideoOutput(m_preview.data());

    // Shared because the handlers below each keep a copy, and some may outlast this call. An empty
    // result means the camera opened; other text is the reason it did not.
    auto opened = std::make_shared<QPromise<QString>>();
    opened->start();
    const auto settle = [opened](const QString &error) {
        // The first outcome wins. The time limit, for example, still fires after a successful
        // opening and must then do nothing.
        if (opened->future().isFinished())
            return;
        opened->addResult(error);
        opened->finish();
    };
    connect(m_camera.get(), &QCamera::activeChanged, m_camera.get(), [settle](const bool active) {
        if (active)
            settle(QString());
    });
    connect(m_camera.get(), &QCamera::errorOccurred, m_camera.get(),
            [settle](QCamera::Error, const QString &text) { settle(text); });
    // Releasing the camera during the wait also drops its timer and its other handlers, so this
    // signal is what keeps the coroutine from waiting for ever.
    connect(m_camera.get(), &QObject::destroyed,
            [settle] { settle(QStringLiteral("Camera released")); });
    QTimer::singleShot(kOpenLimitMs, m_camera.get(), [settle] { settle(kOpenTimedOut); });
    connect(m_capture.get(), &QImageCapture::imageCaptured, this,
            [this](const int id, const QImage &image) {
                // Ignores a late picture from a capture that has already been settled.
                if (id != m_pendingId)
                    return;
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                if (!image.save(&buffer, "JPG", 90))
                    settleCapture({}, QStringLiteral("Capture could not be encoded"));
                else
                    settleCapture(bytes, {});
            });
    connect(m_capture.get(), &QImageCapture::errorOccurred, this,
            [this](const int id, QImageCapture::Error, const QString &text) {
                // An id of -1 belongs to no particular capture, so it fails the one in progress.
                // With none pending, settleCapture() returns at once.
                if (id == m_pendingId || id == -1)
                    settleCapture({}, text);
            });
    m_camera->start();

    QPointer<QtCameraManager> self(this);
    QCoro::Task<QString> opening = awaitCameraOpen(opened->future());
    const QString error = co_await std::move(opening);
    // The manager itself may have been destroyed during the wait, so this check comes before any
    // member is used.
    if (!self)
        throw DetectorError(QStringLiteral("Camera released"));
    if (!error.isEmpty()) {
        dispose();
        throw DetectorError(error);
    }
    // Set only after a successful wait, so isInitialized() stays false while the camera is still
    // opening.
    m_active = true;
    if (m_camera->isFocusModeSupported(QCamera::FocusModeAuto))
        m_camera->setFocusMode(QCamera::FocusModeAuto);
    else
        qDebug().noquote() << QStringLiteral(
            "Camera focus mode setting failed (non-critical): auto focus not supported");
    const QSize size = m_camera->cameraFormat().resolution();
    qDebug().noquote() << QStringLiteral("✅ Camera open: %1, preview %2x%3")
                              .arg(device.description())
                              .arg(size.width())
                              .arg(size.height());
}

bool QtCameraManager::isInitialized() const
{
    return m_camera && m_active && m_camera->isActive();
}

// Not a coroutine itself: the two refusals are thrown by the call, not at the co_await, so a
// caller's try block must enclose the call too.
QCoro::Task<QByteArray> QtCameraManager::takePicture()
{
    if (!isInitialized())
        throw DetectorError(QStringLiteral("Camera not initialized"));
    if (m_pending)
        throw DetectorError(QStringLiteral("Previous capture has not returned yet."));
    m_pending = std::make_shared<QPromise<Still>>();
    m_pending->start();
    // Fetched before capturing, because settleCapture() clears m_pending when the capture fails at
    // once.
    QFuture<Still> future = m_pending->future();
    m_pendingId = m_capture->capture();
    if (m_pendingId == -1)
        settleCapture({}, m_capture->errorString());
    // Awaited apart from this object, which may be released before the picture comes.
    return awaitCameraPicture(future);
}

void QtCameraManager::settleCapture(const QByteArray &bytes, const QString &error)
{
    if (!m_pending)
        return;
    // The promise is moved out before it is finished, so that code resumed by the result can
    // already ask for the next picture.
    const std::shared_ptr<QPromise<Still>> pending = std::move(m_pending);
    m_pending.reset();
    m_pendingId = -1;
    // A result with neither bytes nor error gets a general text, so an empty error always comes
    // with a picture.
    pending->addResult(Still{
        bytes, error.isEmpty() && bytes.isEmpty() ? QStringLiteral("Capture failed") : error});
    pending->finish();
}

QWidget *QtCameraManager::buildPreviewWidget(QWidget *parent)
{
    if (!isInitialized()) {
        auto *busy = new QWidget(parent);
        auto *layout = new QHBoxLayout(busy);
        layout->addWidget(new AppSpinner(32, 3, busy), 0, Qt::AlignCenter);
        return busy;
    }
    auto *preview = new QVideoWidget(parent);
    preview->setAspectRatioMode(Qt::KeepAspectRatio);
    // The parent may delete the preview at any time; the guarded pointer then becomes null and
    // initialize() skips it.
    m_preview = preview;
    m_session->setVideoOutput(preview);
    return preview;
}

// May be called repeatedly, also before anything was opened. A waiting capture is failed first,
// then the session lets go of its parts before they are destroyed.
void QtCameraManager::dispose()
{
    settleCapture({}, QStringLiteral("Camera released"));
    m_active = false;
    if (m_camera)
        m_camera->stop();
    if (m_session) {
        m_session->setVideoOutput(nullptr);
        m_session->setImageCapture(nullptr);
        m_session->setCamera(nullptr);
    }
    m_capture.reset();
    m_session.reset();
    m_camera.reset();
}
