/*
 * Drives the scanner view from opening the camera to reporting codes. A coroutine opens the camera
 * and readies the detector, writing progress, status and errors into member fields that rebuild()
 * copies into the child widgets. When it succeeds, a delayed call starts a repeating timer, and
 * each tick runs a second coroutine that takes a picture, decodes it, marks the result on the
 * overlay and calls the owner's callback. Retry and application resume go through the same
 * start-up again. Both coroutines can outlive the view, so after each wait they check a guarded
 * pointer before touching a member.
 */
#include "app/barcode_detector/views/barcode_scanner_widget.h"

#include <QBuffer>
#include <QGridLayout>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/barcode_detector/barcode_reader.h"
#include "app/barcode_detector/detector_error.h"
#include "app/barcode_detector/views/camera.h"
#include "app/barcode_detector/views/direct_barcode_overlay_painter.h"
#include "app/barcode_detector/views/scanner_texts.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_icon_view.h"
#include "app/widgets/ui/app_spinner.h"

namespace {

const QColor kScannerGreen(0x4C, 0xAF, 0x50);

void scannerLog(const QString &line)
{
    qDebug().noquote() << line;
}

// Start-up progress: green on dark grey, 200 wide.
class ScannerProgressBar final : public QWidget
{
public:
    // Keeps a reference, not a copy: the owner changes its number and calls update(), so the
    // number must stay alive as long as the bar can paint.
    explicit ScannerProgressBar(const double &value, QWidget *parent)
        : QWidget(parent), m_value(value)
    {
        setFixedSize(200, 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x42, 0x42, 0x42));
        // The clamp keeps the green part inside the bar whatever the value: 0.3 fills 60 of the
        // 200 pixels, and 1.2 would fill just the 200.
        painter.fillRect(QRectF(0, 0, width() * std::clamp(m_value, 0.0, 1.0), height()),
                         kScannerGreen);
    }

private:
    const double &m_value;
};

QLabel *scannerLabel(const QString &text, const QColor &color, const int pointSize, const bool bold,
                     QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Asks the image reader for the size alone, without decoding the picture. The result is an invalid
// size when the reader cannot tell, and the overlay handles that case.
QSize scannerPictureSize(const QByteArray &bytes)
{
    QBuffer buffer;
    // The data must be set before opening, because QBuffer ignores setData() while it is open.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

} // namespace

BarcodeScannerWidget::BarcodeScannerWidget(OnBarcodeDetected onBarcodeDetected,
                                           const ScannerConfig &config, ScannerDevices devices,
                                           QWidget *parent)
    : QWidget(parent), m_onBarcodeDetected(std::move(onBarcodeDetected)), m_config(config),
      m_timings(devices.timings),
      m_reader(devices.reader ? *devices.reader : BarcodeReader::native()),
      m_cameraManager(devices.camera ? devices.camera() : Camera::create()),
      m_scanTimer(new QTimer(this))
{
    // paintEvent() fills the whole rectangle with black, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 120);

    m_progressView = new QWidget(this);
    auto *progressColumn = new QVBoxLayout(m_progressView);
    progressColumn->setAlignment(Qt::AlignCenter);
    progressColumn->setSpacing(12);
    // The bar reads m_progress itself, so rebuild() only has to ask it to repaint.
    m_progressBar = new ScannerProgressBar(m_progress, m_progressView);
    progressColumn->addWidget(m_progressBar, 0, Qt::AlignHCenter);
    m_percent = scannerLabel(QString(), Qt::white, 12, true, m_progressView);
    progressColumn->addWidget(m_percent);
    m_busy = new AppSpinner(36, 3, m_progressView);
    progressColumn->addWidget(m_busy, 0, Qt::AlignHCenter);
    m_status =
        scannerLabel(scanner_texts::status(m_statusMessage), Qt::white, 11, false, m_progressView);
    // Without a minimum width, a word-wrapped label centred in a column may be laid out very
    // narrow.
    m_status->setMinimumWidth(320);
    progressColumn->addWidget(m_status);
    m_downloadNote = scannerLabel(scanner_texts::kDownloadNote, QColor(0x9E, 0x9E, 0x9E), 9, false,
                                  m_progressView);
    progressColumn->addWidget(m_downloadNote);

    m_errorView = new QWidget(this);
    auto *errorColumn = new QVBoxLayout(m_errorView);
    errorColumn->setAlignment(Qt::AlignCenter);
    errorColumn->setSpacing(12);
    errorColumn->addWidget(
        new KitIconView(AppIconName::error, 48, &AppColors::destructive, m_errorView), 0,
        Qt::AlignHCenter);
    m_errorText = scannerLabel(QString(), Qt::white, 11, false, m_errorView);
    m_errorText->setMinimumWidth(320);
    errorColumn->addWidget(m_errorText);
    m_retry = kitButton(scanner_texts::kRetry, KitButtonVariant::filled, m_errorView);
    // A click keeps the keyboard where it was (a USB scanner types into the owner's field).
    m_retry->setFocusPolicy(Qt::TabFocus);
    errorColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        // A QCoro task starts running at once and carries on after its Task object is destroyed,
        // so the local may go out of scope here. Failures are caught inside the coroutine, as
        // nobody awaits it.
        QCoro::Task<void> startUp = _initializeScanner();
        Q_UNUSED(startUp)
    });

    m_overlay = new DirectBarcodeOverlayPainter(this);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    // All three share one grid cell and so lie on top of each other. rebuild() decides which are
    // visible and later adds the preview to the same cell.
    grid->addWidget(m_progressView, 0, 0);
    grid->addWidget(m_errorView, 0, 0);
    grid->addWidget(m_overlay, 0, 0);

    connect(m_scanTimer, &QTimer::timeout, this, [this] {
        if (!m_isScanning || m_isDisposed) {
            m_scanTimer->stop();
            return;
        }
        QCoro::Task<void> frame = _processFrame();
        Q_UNUSED(frame)
    });
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this,
                &BarcodeScannerWidget::onApplicationStateChanged);

    // Needs every child widget and the grid to exist already, so it comes after they are built.
    rebuild();
    // After the owner has placed the view.
    QTimer::singleShot(0, this, [this] {
        QCoro::Task<void> startUp = _initializeScanner();
        Q_UNUSED(startUp)
    });
}

BarcodeScannerWidget::~BarcodeScannerWidget()
{
    // Set first, because the guarded pointers held by the coroutines are not yet null while this
    // body runs; the flag covers that time.
    m_isDisposed = true;
    if (auto *application = QCoreApplication::instance())
        disconnect(application, nullptr, this, nullptr);
    _stopScanning();
    // An exception leaving a destructor would end the program, so a failed release is only logged.
    try {
        m_cameraManager->dispose();
    } catch (...) {
        scannerLog(QStringLiteral("❌ BarcodeScannerWidget: camera release failed: ") +
                   currentDetectorErrorText());
    }
    m_scanTimer->stop();
    scannerLog(QStringLiteral("✅ BarcodeScannerWidget: removed"));
}

void BarcodeScannerWidget::setOnBarcodeDetected(OnBarcodeDetected onBarcodeDetected)
{
    m_onBarcodeDetected = std::move(onBarcodeDetected);
}

void BarcodeScannerWidget::setConfig(const ScannerConfig &config)
{
    // The camera receives the configuration only when _initializeScanner() opens it, so a camera
    // that is already open keeps the earlier one.
    m_config = config;
}

bool BarcodeScannerWidget::showsDownloadNote() const
{
    // Recognises a download by the English word in the detector's progress message, so changing
    // that wording, or storing a translated text in m_statusMessage, would hide the note.
    return m_isInitializing && m_statusMessage.contains(QLatin1String("Downloading"));
}

QCoro::Task<void> BarcodeScannerWidget::_initializeScanner()
{
    // Retry, resume and the first start can overlap. The flag lets one run at a time, and each
    // path that ends a run on a living view must clear it, or later attempts would return here.
    if (m_isInitializing || m_isDisposed) {
        scannerLog(QStringLiteral("🔍 BarcodeScannerWidget: start-up already running or view "
                                  "removed"));
        co_return;
    }
    // The view may be deleted during a co_await, which leaves `this` dangling. Test this pointer
    // after each wait before using any member.
    QPointer<BarcodeScannerWidget> self(this);
    m_isInitializing = true;
    m_errorMessage.reset();
    m_errorShown.clear();
    m_progress = 0.0;
    m_statusMessage = QStringLiteral("Initializing camera...");
    rebuild();
    scannerLog(QStringLiteral("🔍 BarcodeScannerWidget: starting"));

    // The handlers below store the failure in locals only, since the view may be gone when they
    // run. Members are written after the check that follows.
    QString cameraFailure;
    QString cameraCause;
    try {
        // After a pause, or a retry following a detector failure, the camera can still be open; it
        // is then kept and only the later steps run.
        if (!m_cameraManager->isInitialized()) {
            QCoro::Task<void> opening = m_cameraManager->initialize(m_config);
            co_await std::move(opening);
        }
        if (!self)
            co_return;
        // Covers an initialize() that returned without throwing while the camera is not active.
        if (m_isDisposed || !m_cameraManager->isInitialized()) {
            m_errorMessage = QStringLiteral("Failed to initialize camera");
            m_errorShown = scanner_texts::cameraFailure({});
            if (!m_isDisposed)
                m_isInitializing = false;
            rebuild();
            co_return;
        }
    } catch (const DetectorError &error) {
        // Two texts are kept: the full form for the log and m_errorMessage, and the bare message
        // from which the text shown to the user is made.
        cameraFailure = error.textForm();
        cameraCause = error.message();
    } catch (...) {
        cameraFailure = currentDetectorErrorText();
    }
    // The order matters: m_isDisposed may be read only once the pointer is known to be valid.
    if (!self || m_isDisposed)
        co_return;
    if (!cameraFailure.isEmpty()) {
        scannerLog(QStringLiteral("❌ BarcodeScannerWidget: camera failed: ") + cameraFailure);
        m_errorMessage = QStringLiteral("Camera initialization failed: ") + cameraFailure;
        m_errorShown = scanner_texts::cameraFailure(cameraCause);
        m_isInitializing = false;
        rebuild();
        co_return;
    }
    scannerLog(QStringLiteral("✅ BarcodeScannerWidget: camera open"));
    // Opening the camera counts as the first 30% of the progress, and the detector fills the rest.
    m_progress = 0.3;
    m_statusMessage = QStringLiteral("Camera ready, checking barcode model...");
    rebuild();

    if (m_reader.isReady()) {
        m_progress = 1.0;
        m_statusMessage = QStringLiteral("Model already loaded");
        rebuild();
    } else {
        QString detectorFailure;
        try {
            QCoro::Task<void> starting = m_reader.initializeOrDownload(
                [self](const double fraction, const QString &message) {
                    // The detector may still report progress after the view is gone, so the
                    // callback holds the guarded pointer and reaches the members through it.
                    if (!self || self->m_isDisposed)
                        return;
                    // Maps the detector's 0 to 1 onto the remaining 0.3 to 1.0: a fraction of 0.5
                    // gives 0.65.
                    self->m_progress = 0.3 + 0.7 * fraction;
                    self->m_statusMessage = message;
                    self->rebuild();
                });
            co_await std::move(starting);
        } catch (...) {
            detectorFailure = currentDetectorErrorText();
        }
        if (!self)
            co_return;
        if (!detectorFailure.isEmpty()) {
            scannerLog(QStringLiteral("❌ BarcodeScannerWidget: detector failed: ") +
                       detectorFailure);
            if (!m_isDisposed) {
                m_errorMessage =
                    QStringLiteral("Failed to initialize barcode detector: ") + detectorFailure;
                m_errorShown = scanner_texts::detectorFailure();
                m_isInitializing = false;
                rebuild();
            }
            co_return;
        }
    }
    m_detectorReady = true;
    if (m_isDisposed)
        co_return;
    m_isInitializing = false;
    rebuild();
    scannerLog(QStringLiteral("✅ BarcodeScannerWidget: ready, scanning shortly"));
    // With the view as context, the pending call is dropped if the view is destroyed during the
    // delay.
    QTimer::singleShot(m_timings.scanStartDelay, this, [this] {
        if (!m_isDisposed)
            _startScanning();
    });
}

void BarcodeScannerWidget::_startScanning()
{
    // Safe to repeat: a second start while scanning would otherwise restart the timer and push
    // back the next picture.
    if (m_isScanning || m_isDisposed || !m_cameraManager->isInitialized())
        return;
    m_isScanning = true;
    m_scanTimer->start(m_timings.frameInterval);
    scannerLog(QStringLiteral("✅ BarcodeScannerWidget: scanning"));
}

void BarcodeScannerWidget::_stopScanning()
{
    m_isScanning = false;
    m_scanTimer->stop();
}

// Handles one tick of the timer. Ticks do not wait for the previous picture: if a capture is still
// pending, takePicture() throws, the tick is logged as an error and the next one tries again.
QCoro::Task<void> BarcodeScannerWidget::_processFrame()
{
    if (m_isDisposed || !m_detectorReady || !m_cameraManager->isInitialized())
        co_return;
    QPointer<BarcodeScannerWidget> self(this);
    // The try also covers the owner's callback, so an exception from it is logged and scanning
    // goes on. The handler uses no member, because the view may be gone by then.
    try {
        QCoro::Task<QByteArray> picture = m_cameraManager->takePicture();
        const QByteArray bytes = co_await std::move(picture);
        if (!self || m_isDisposed || bytes.isEmpty())
            co_return;
        const std::vector<DetectorBarcodeResult> found = m_reader.processImage(bytes);
        if (found.empty() || m_isDisposed)
            co_return;
        // Only the first code of a picture is used, even when the detector finds several.
        const BarcodeResult result = BarcodeResult::fromDetector(found.front());
        m_lastResult = result;
        // The bounds are in pixels of this picture, so its size goes along for the overlay to
        // scale them.
        m_overlay->setResult(result, scannerPictureSize(bytes));
        // A copy: the owner may replace the callback, or close this view, while it runs.
        if (const OnBarcodeDetected report = m_onBarcodeDetected)
            report(result);
    } catch (...) {
        scannerLog(QStringLiteral("Error processing frame: ") + currentDetectorErrorText());
    }
}

void BarcodeScannerWidget::onApplicationStateChanged(const Qt::ApplicationState state)
{
    if (m_isDisposed)
        return;
    // Merely losing focus gives the inactive state, which matches neither test and leaves scanning
    // running.
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
        m_paused = true;
        _stopScanning();
        return;
    }
    // Becoming active counts as a resume only after a recorded pause; otherwise each return of
    // focus would run the start-up again.
    if (state != Qt::ApplicationActive || !m_paused)
        return;
    m_paused = false;
    QTimer::singleShot(m_timings.resumeDelay, this, [this] {
        if (m_isDisposed)
            return;
        QCoro::Task<void> startUp = _initializeScanner();
        Q_UNUSED(startUp)
    });
}

bool BarcodeScannerWidget::showsPreview() const
{
    return m_cameraManager->isInitialized() && !m_isInitializing && !m_errorMessage;
}

void BarcodeScannerWidget::setContentInsets(const QMargins &insets)
{
    // The fixed 16 pixels are added to the owner's insets: a bar of 40 at the top gives a margin
    // of 56 there.
    for (QWidget *view : {m_progressView, m_errorView})
        view->layout()->setContentsMargins(insets + QMargins(16, 16, 16, 16));
}

// Copies the state fields into the widgets and can be called at any time after construction. Code
// that changes the progress, status or error must call it for the change to show.
void BarcodeScannerWidget::rebuild()
{
    const bool cameraOpen = m_cameraManager->isInitialized();
    m_progressView->setVisible(m_isInitializing);
    m_progressBar->setVisible(m_progress > 0);
    m_percent->setVisible(m_progress > 0);
    // The cast cuts off decimals, so 0.999 still reads 99% and 100% appears only at full progress.
    m_percent->setText(QStringLiteral("%1%").arg(int(m_progress * 100)));
    // The spinner stands in for the bar and the percentage until there is progress to show.
    m_busy->setVisible(!(m_progress > 0));
    m_status->setText(scanner_texts::status(m_statusMessage));
    m_downloadNote->setVisible(showsDownloadNote());
    m_progressBar->update();

    m_errorView->setVisible(!m_isInitializing && m_errorMessage.has_value());
    m_errorText->setText(m_errorShown);

    // Built once, at the first rebuild that finds the camera open, and then reused. The cast holds
    // because the constructor installs a QGridLayout.
    if (cameraOpen && !m_preview) {
        m_preview = m_cameraManager->buildPreviewWidget(this);
        static_cast<QGridLayout *>(layout())->addWidget(m_preview, 0, 0);
    }
    if (m_preview)
        m_preview->setVisible(cameraOpen && !m_isInitializing && !m_errorMessage);
    m_overlay->setVisible(cameraOpen && !m_isInitializing && !m_errorMessage);
    // A newly added preview lies above its older siblings and would cover the marks without this.
    m_overlay->raise();
    // Sent last, so that listeners see the widgets already in their new state.
    emit displayChanged();
}

void BarcodeScannerWidget::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::black);
}
