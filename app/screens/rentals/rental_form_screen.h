#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/models/cash_register.h"
#include "app/providers/rentals/rental_form_state.h"
#include "app/services/rental_api.h"
#include "app/widgets/common/queued_call.h"

class AppState;
class QVBoxLayout;
class RentalContractView;
class RentalWizardView;

// "/rental-form": one rental contract. A contract the server has not answered yet is entered in
// a four-step wizard; once the server has answered it (a first save or a load), the screen
// shows the contract with its stages, sections and the actions its status allows. Online only:
// every save is one PUT of the whole contract and every step of its life one POST, and the
// screen then shows the contract as the server answered it. One server action runs at a time.
// Its parts: rental_form_screen.cpp (state, load, save, the busy guard), rental_form_actions.cpp
// (deliver, return, deposit refund, cancel, PDF), rental_form_charge.cpp (charging at the till)
// and rental_form_edit.cpp (the sheets and pickers of the edits).
class RentalFormScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RentalFormScreen)

public:
    // Where the screen shows what it does outside itself: the sale screen it pushes and the
    // document it shares. Tests replace them.
    struct Hooks
    {
        // Opens the sale screen over this one; the page shown, null when it could not open.
        std::function<QWidget *(RentalFormScreen &screen)> openPos;
        // Hands a written contract to the desktop; false when it could not.
        std::function<bool(const QString &path, const QString &text)> share;
        // The folder the shared contract is written to (empty: the shared documents' folder).
        QString folder;
    };

    // `uid`: the contract to open; none for a new one.
    RentalFormScreen(AppState &state, std::optional<QString> uid, QWidget *parent = nullptr);
    RentalFormScreen(AppState &state, std::optional<QString> uid, Hooks hooks,
                     QWidget *parent = nullptr);
    ~RentalFormScreen() override;

    static Hooks installedHooks();

    RentalFormState &form() { return m_form; }
    const RentalFormState &form() const { return m_form; }
    AppState &appState() const { return m_state; }
    RentalWizardView *wizard() const;
    RentalContractView *contract() const;
    // "loader", "error", "wizard" or "contract".
    QString shown() const { return m_shown; }
    QWidget *page() const { return m_page; }

    // Load, save and the busy guard.
    QCoro::Task<void> _cargarRenta(QString uid);
    QCoro::Task<bool> _guardar();
    QCoro::Task<bool> _guardarSiHaceFalta();
    // Runs a server operation while nothing else runs: false at once (no request) when busy,
    // and false when it failed; a refused booking shows the shortage dialog (then the wizard's
    // articles step for a new contract), any other refusal the server's message.
    QCoro::Task<bool> _accion(std::function<QCoro::Task<void>()> operation);
    QCoro::Task<void> _mostrarFaltantes(Json body);

    // Back on unsaved edits: asks "Descartar cambios" and leaves only on "Descartar"; true when
    // it took the back over, false when there is nothing to lose.
    bool _salirSinPerder();

    // The wizard.
    void _siguiente();
    void _atras();
    QCoro::Task<void> _confirmar(bool cobrar);

    // Actions (rental_form_actions.cpp).
    QCoro::Task<void> _entregar();
    QCoro::Task<void> _registrarDevolucion();
    QCoro::Task<bool> _confirmarDevolucion(QList<RentalDevolucion> lineas,
                                           QList<RentalCargo> cargos);
    QCoro::Task<void> _devolverDeposito();
    QCoro::Task<void> _cancelar();
    QCoro::Task<void> _contratoPdf();

    // Charging at the till (rental_form_charge.cpp).
    QCoro::Task<void> _cobrarEnPos();

    // Edits that open a sheet or a picker (rental_form_edit.cpp).
    QCoro::Task<void> _elegirCliente();
    QCoro::Task<void> _cambiarInicio();
    QCoro::Task<void> _cambiarFin();
    QCoro::Task<void> _abrirLinea(std::optional<RentalLine> linea);
    QCoro::Task<void> _agregarArticulo();
    // The availability picker of the articles: given the branch, the dates, this contract to
    // leave out and its lines, adding one unit per tap.
    QWidget *_picker(const QString &sucursalUid);

    // The branch selected on this device; empty when none.
    QString sucursalUid() const;
    // The register of the branch with an open turn the user may use; none without a branch.
    std::optional<CashRegister> cajaAbierta() const;
    // Whether there is such a register.
    bool puedeCobrar() const;

    // A warning snack.
    void aviso(const QString &message);

private:
    void refresh();
    void showPage(const QString &kind);

    AppState &m_state;
    Hooks m_hooks;
    bool m_nueva;
    RentalFormState m_form;
    RentalApi m_api;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_page;
    QString m_shown;
    QueuedCall m_refresh;
};

// Shares a contract PDF: opened with the system's viewer.
bool rentalShareDocument(const QString &path, const QString &text);
