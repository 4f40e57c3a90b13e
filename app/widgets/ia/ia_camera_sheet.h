#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class AppOverlay;
class Camera;
class QPushButton;
class QStackedLayout;

// Takes one photo with the camera, full screen over the window of `context`: the live preview
// with "Tomar foto" and "Cerrar". Answers the path of the photo, written as a JPEG for this
// user only into the application's temporary folder, or none when closed; IaPickError when the
// camera cannot be used.
QCoro::Task<std::optional<QString>>
showIaCameraSheet(QWidget *context, std::function<std::unique_ptr<Camera>()> camera = {});

// The sheet's panel.
class IaCameraSheet final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IaCameraSheet)

public:
    IaCameraSheet(AppOverlay &overlay, std::unique_ptr<Camera> camera);
    ~IaCameraSheet() override;

    QPushButton *shutterButton() const { return m_shutter; }
    QPushButton *closeButton() const { return m_close; }
    // The failure that closed the sheet; empty when none.
    const QString &failure() const { return m_failure; }

    QCoro::Task<void> takePhoto();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> start();
    void fail(const QString &message);

    AppOverlay &m_overlay;
    std::unique_ptr<Camera> m_camera;
    QStackedLayout *m_surface = nullptr;
    QPushButton *m_shutter = nullptr;
    QPushButton *m_close = nullptr;
    QString m_failure;
    bool m_taking = false;
};
