#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QPromise>
#include <QString>

#include "app/barcode_detector/barcode_reader.h"
#include "app/barcode_detector/views/camera.h"
#include "app/barcode_detector/views/scanner_devices.h"

// Tests only: what a fake camera does and what happened to it; shared with the test, since the
// view owns the camera.
struct FakeCameraState
{
    std::optional<QString> openFailure; // initialize fails with this message ("No cameras...")
    bool staysClosed = false;           // initialize ends but the camera is not open
    // Pictures handed in order; when none is queued, `repeat` (empty: an empty picture).
    std::deque<QByteArray> queued;
    QByteArray repeat;
    // Called as each picture is taken (a test moves the clock here).
    std::function<void()> onPicture;
    // While set, a picture waits until `releasePicture`.
    bool holdPictures = false;
    QImage preview; // what the live preview shows

    int opens = 0;
    int pictures = 0;
    int disposals = 0;
    bool open = false;
    std::shared_ptr<QPromise<QByteArray>> held;

    void releasePicture(const QByteArray &bytes);
};

class FakeCamera final : public Camera
{
public:
    explicit FakeCamera(std::shared_ptr<FakeCameraState> state) : m_state(std::move(state)) {}

    QCoro::Task<void> initialize(const ScannerConfig &config) override;
    bool isInitialized() const override { return m_state->open; }
    QCoro::Task<QByteArray> takePicture() override;
    QWidget *buildPreviewWidget(QWidget *parent) override;
    void dispose() override;

private:
    std::shared_ptr<FakeCameraState> m_state;
};

// Tests only: a detector that reads the codes written in the picture's bytes:
// "TEXT|FORMAT|left,top,right,bottom;TEXT2|FORMAT" (the box may be left out); "!message" fails.
class FakeReader final : public BarcodeReader
{
public:
    bool isReady() const override { return ready; }
    QCoro::Task<void> initializeOrDownload(DetectorProgress progress) override;
    std::vector<DetectorBarcodeResult> processImage(const QByteArray &bytes) override;

    bool ready = false;
    int starts = 0;
    int reads = 0;
    // The progress reported during start-up, then the wait (when set) and the outcome.
    std::vector<std::pair<double, QString>> progressSteps = {
        {0.1, QStringLiteral("Starting download...")},
        {0.5, QStringLiteral("Downloading: 5.0 MB / 10.0 MB (50%)")}};
    std::shared_ptr<QPromise<bool>> gate;
    std::optional<QString> failure; // "Failed to initialize barcode detector: …" is thrown

    // Start-up waits for `openGate` until `releaseGate`.
    void holdStartUp();
    void releaseGate();
};

// The fakes as the view takes them, with short waits.
ScannerDevices fakeDevices(std::shared_ptr<FakeCameraState> camera, FakeReader &reader);

// A fake picture's bytes for one or more codes.
QByteArray fakePicture(const QString &text, const QString &format = QStringLiteral("EAN-13"),
                       const QString &box = QString());
