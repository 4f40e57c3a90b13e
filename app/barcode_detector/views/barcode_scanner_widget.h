#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include "app/barcode_detector/views/scanner_config.h"
#include "app/barcode_detector/views/scanner_devices.h"

class BarcodeReader;
class Camera;
class DirectBarcodeOverlayPainter;
class QLabel;
class QPushButton;

// The camera barcode view that screens embed: while it exists it opens the first camera, makes
// the detector ready (downloading its model the first time), then hands a still picture to the
// detector every 500 ms and reports the first code of every picture that holds one. It shows
// the live preview, its start-up progress, an error with "Reintentar", and the last detection.
// Repeats are not filtered here: the owner ignores a code it has just taken. The states keep the
// camera's and the detector's English messages for the log; the view shows them in Spanish.
//
//   auto *scanner = new BarcodeScannerWidget(
//       [this](const BarcodeResult &read) { onCode(read.text); }, ScannerConfig::standard(), {},
//       parent);
class BarcodeScannerWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BarcodeScannerWidget)

public:
    using OnBarcodeDetected = std::function<void(const BarcodeResult &)>;

    BarcodeScannerWidget(OnBarcodeDetected onBarcodeDetected,
                         const ScannerConfig &config = ScannerConfig::standard(),
                         ScannerDevices devices = {}, QWidget *parent = nullptr);
    ~BarcodeScannerWidget() override;

    // Taken at each report; nothing changes at once.
    void setOnBarcodeDetected(OnBarcodeDetected onBarcodeDetected);
    void setConfig(const ScannerConfig &config);
    const ScannerConfig &config() const { return m_config; }

    bool detectorReady() const { return m_detectorReady; }
    bool isScanning() const { return m_isScanning; }
    bool isInitializing() const { return m_isInitializing; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    // The error and the start-up line as the user reads them.
    QLabel *errorLabel() const { return m_errorText; }
    QLabel *statusLabel() const { return m_status; }
    double progress() const { return m_progress; }
    const QString &statusMessage() const { return m_statusMessage; }
    const std::optional<BarcodeResult> &lastResult() const { return m_lastResult; }
    // The "First-time setup" note is on screen.
    bool showsDownloadNote() const;
    QPushButton *retryButton() const { return m_retry; }
    // The live preview is on screen (the camera is open, start-up over, no error).
    bool showsPreview() const;
    // Where the owner's bars cover the view: the progress and the error are centred in the rest.
    void setContentInsets(const QMargins &insets);
    DirectBarcodeOverlayPainter *overlay() const { return m_overlay; }

    // The application was paused (stops the pictures; the camera stays open) or resumed
    // (start-up again after a short wait). Connected to the application's state.
    void onApplicationStateChanged(Qt::ApplicationState state);

signals:
    // What the view shows changed (progress, error, preview).
    void displayChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> _initializeScanner();
    void _startScanning();
    void _stopScanning();
    QCoro::Task<void> _processFrame();
    void rebuild();

    OnBarcodeDetected m_onBarcodeDetected;
    ScannerConfig m_config;
    ScannerTimings m_timings;
    BarcodeReader &m_reader;
    std::unique_ptr<Camera> m_cameraManager;

    bool m_detectorReady = false;
    std::optional<BarcodeResult> m_lastResult;
    bool m_isScanning = false;
    bool m_isInitializing = false;
    std::optional<QString> m_errorMessage;
    QString m_errorShown;
    QTimer *m_scanTimer = nullptr;
    bool m_isDisposed = false;
    bool m_paused = false;
    double m_progress = 0.0;
    QString m_statusMessage = QStringLiteral("Initializing...");

    QWidget *m_progressView = nullptr;
    QWidget *m_progressBar = nullptr;
    QLabel *m_percent = nullptr;
    QWidget *m_busy = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_downloadNote = nullptr;
    QWidget *m_errorView = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_preview = nullptr;
    DirectBarcodeOverlayPainter *m_overlay = nullptr;
};
