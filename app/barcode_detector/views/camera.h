#pragma once

#include <memory>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

class QWidget;
struct ScannerConfig;

// The camera of the scanner view: the first camera of the device, still pictures on demand and
// a live preview. Qt Multimedia on a real device; a stand-in in tests. Failures throw
// DetectorError.
class Camera
{
public:
    // The messages of the two failures the scanner view tells apart.
    static inline const QString kNoCameras = QStringLiteral("No cameras available");
    static inline const QString kOpenTimedOut =
        QStringLiteral("Camera initialization timed out (15s)");

    virtual ~Camera() = default;

    // Finishes when the camera is open.
    virtual QCoro::Task<void> initialize(const ScannerConfig &config) = 0;
    virtual bool isInitialized() const = 0;
    // The bytes of one encoded still picture; refused while the previous one is being taken.
    virtual QCoro::Task<QByteArray> takePicture() = 0;
    // The live preview when open, else a busy mark; owned by `parent`.
    virtual QWidget *buildPreviewWidget(QWidget *parent) = 0;
    // Releases the camera; a picture being taken fails.
    virtual void dispose() = 0;

    // The device's camera through Qt Multimedia.
    static std::unique_ptr<Camera> create();

protected:
    Camera() = default;
    Camera(const Camera &) = default;
    Camera &operator=(const Camera &) = default;
};
