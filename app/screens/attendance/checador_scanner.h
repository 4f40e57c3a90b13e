#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

class QPushButton;

// What the credential page answers: the code with the picture it was read in, why the camera
// could not be used, or nothing at all ("Cancelar").
struct ResultadoEscaneo
{
    std::optional<QString> codigo;
    std::optional<QByteArray> foto;
    std::optional<QString> error;
};

// One look of the camera: the codes read in it (QR and Code 128 only) and the picture.
struct CapturaCredencial
{
    QList<std::optional<QString>> valores;
    std::optional<QByteArray> foto;
};

// The camera the credential page reads with. The device's camera through the project's
// barcode detector; a stand-in in tests.
class CredentialCamera : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CredentialCamera)

public:
    explicit CredentialCamera(QObject *parent = nullptr) : QObject(parent) {}
    ~CredentialCamera() override = default;

    // Opens the camera and begins reading.
    virtual void start() = 0;
    // The live picture, owned by `parent`.
    virtual QWidget *preview(QWidget *parent) = 0;

    using Factory = std::function<std::unique_ptr<CredentialCamera>()>;
    // The device's camera and the detector.
    static std::unique_ptr<CredentialCamera> device();

signals:
    void captured(const CapturaCredencial &captura);
    // The camera cannot be used; `permissionDenied` when the user refused it.
    void failed(bool permissionDenied);
};

// The full page that reads an employee credential with the camera. Closes once, with the first
// credential read, a camera error or "Cancelar".
class ChecadorScanner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChecadorScanner)

public:
    explicit ChecadorScanner(CredentialCamera::Factory camera = {}, QWidget *parent = nullptr);
    ~ChecadorScanner() override;

    void _alDetectar(const CapturaCredencial &captura);
    void _errorCamara(bool permissionDenied);
    void _cerrar(const ResultadoEscaneo &resultado);

    bool closed() const { return m_closed; }
    QPushButton *cancelButton() const { return m_cancel; }
    CredentialCamera *camera() const { return m_camera.get(); }

protected:
    // A USB scanner (or the keyboard) types the credential's digits and Enter.
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

signals:
    // Once, before the page leaves.
    void finished(const ResultadoEscaneo &resultado);

private:
    std::unique_ptr<CredentialCamera> m_camera;
    QWidget *m_stage = nullptr;
    QPushButton *m_cancel = nullptr;
    QString m_tecleado;
    bool m_closed = false;
};
