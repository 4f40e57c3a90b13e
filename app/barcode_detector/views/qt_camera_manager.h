#pragma once

#include <memory>

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>

#include "app/barcode_detector/views/camera.h"

class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QVideoWidget;

// The device's first camera through Qt Multimedia: opened at the high preset (the format
// nearest 1280×720) within 15 s, auto focus when offered, stills taken in memory.
class QtCameraManager final : public QObject, public Camera
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtCameraManager)

public:
    static constexpr int kOpenLimitMs = 15'000;

    // One still picture, or why there is none.
    struct Still
    {
        QByteArray bytes;
        QString error;
    };

    QtCameraManager();
    ~QtCameraManager() override;

    QCoro::Task<void> initialize(const ScannerConfig &config) override;
    bool isInitialized() const override;
    QCoro::Task<QByteArray> takePicture() override;
    QWidget *buildPreviewWidget(QWidget *parent) override;
    void dispose() override;

private:
    void settleCapture(const QByteArray &bytes, const QString &error);

    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QImageCapture> m_capture;
    QPointer<QVideoWidget> m_preview;
    bool m_active = false;
    int m_pendingId = -1;
    std::shared_ptr<QPromise<Still>> m_pending;
};
