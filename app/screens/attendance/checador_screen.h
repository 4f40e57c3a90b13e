#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/screens/attendance/checador_scanner.h"
#include "app/screens/attendance/kiosk_clock.h"
#include "app/services/attendance_api.h"

class AppAlert;
class AppState;
class ChecadorOpciones;
class ChecadorPinDots;
class ChecadorReloj;
class ChecadorResultado;
class ChecadorTeclado;
class KeyBurst;
class QPushButton;
class QVBoxLayout;

// "/checador": the staff time clock. An employee types a PIN or shows a credential, the server
// says who it is and which clock events fit now, the employee picks one and the server records
// it (with a photo when a credential was read); the screen confirms and returns to the keypad
// by itself 4 s later. Online only: the server's clock is the official time.
class ChecadorScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChecadorScreen)

public:
    enum class Paso { teclado, buscando, opciones, registrando, listo };

    struct Hooks
    {
        // Shows the credential page and answers how it closed; none when it was dismissed.
        std::function<QCoro::Task<std::optional<ResultadoEscaneo>>(ChecadorScreen &)> openScanner;
        KioskClock *clock = nullptr; // null: the system's
    };

    explicit ChecadorScreen(AppState &state, QWidget *parent = nullptr);
    ChecadorScreen(AppState &state, Hooks hooks, QWidget *parent = nullptr);
    ~ChecadorScreen() override;

    // The credential page pushed over `screen`, reading with `camera` (empty: the device's).
    static Hooks installedHooks(CredentialCamera::Factory camera = {});

    void _tecla(const QString &digito);
    void _borrar();
    QCoro::Task<void> _continuar();
    QCoro::Task<void> _identificar(std::optional<QString> codigo, std::optional<QString> pin);
    QCoro::Task<void> _usarCredencial();
    QCoro::Task<void> _registrar(QString tipo);
    void _volverAlTeclado(std::optional<QString> error = std::nullopt);

    Paso paso() const { return m_paso; }
    const QString &pin() const { return m_pin; }
    const std::optional<QString> &error() const { return m_error; }
    bool returnPending() const { return m_regreso != nullptr; }
    ChecadorReloj *reloj() const { return m_reloj; }
    ChecadorTeclado *teclado() const;
    ChecadorOpciones *opciones() const;
    ChecadorResultado *resultado() const;
    ChecadorPinDots *dots() const { return m_dots; }
    QPushButton *credentialButton() const { return m_credencial; }
    // The digits typed on the keyboard (or by a scanner) since the keypad was last cleared.
    const QString &tecleado() const { return m_tecleado; }

protected:
    // A desk kiosk's keyboard or USB scanner: digits and Backspace work the keypad, and Enter
    // continues, or identifies when 12 digits were typed (a credential). With the options or
    // the result shown, a person's Enter presses the main button (a scanner's never does).
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _teclaDeTeclado(const QString &digito);
    void _enterDeTeclado();
    // The dots of what the keyboard typed: the PIN's, or a credential's past six digits.
    void showTyped();
    // The button Enter presses in the options or the result; null elsewhere.
    QPushButton *enterButton() const;
    // The keys reach the kiosk unless a field has them.
    void takeKeyboard();
    std::optional<QString> _sucursalUid() const;
    bool _sinConexion() const;
    std::optional<QString> _sucursalParaChecar();
    void rebuild();

    AppState &m_state;
    Hooks m_hooks;
    KioskClock &m_clock;
    AttendanceApi m_api;
    Paso m_paso = Paso::teclado;
    QString m_pin;
    QString m_tecleado;
    std::optional<QString> m_codigo;
    std::optional<QByteArray> m_foto;
    std::optional<QString> m_error;
    std::optional<Identificacion> m_identificacion;
    std::optional<ChecadaRegistrada> m_registrada;
    std::unique_ptr<KioskClock::Timer> m_regreso;
    std::unique_ptr<KioskClock::Timer> m_vencido;
    ChecadorReloj *m_reloj = nullptr;
    QVBoxLayout *m_contenido = nullptr;
    QWidget *m_step = nullptr;
    ChecadorPinDots *m_dots = nullptr;
    QPushButton *m_credencial = nullptr;
    KeyBurst *m_keys = nullptr;
};
