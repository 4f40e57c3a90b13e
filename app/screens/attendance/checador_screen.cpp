/*
 * Runs the attendance kiosk as a chain of steps held in m_paso: keypad, searching, options,
 * recording, done. A PIN or a credential goes to _identificar(), the chosen event to _registrar(),
 * and four seconds after a record _volverAlTeclado() wipes the employee's data for the next one.
 * Handlers change the members first and then call rebuild(), which draws the whole step from them.
 * The network calls are coroutines that check after each wait whether the screen still exists.
 * Typed keys are kept in m_tecleado beside m_pin, since a run of digits may turn out to be a
 * credential.
 */
#include "app/screens/attendance/checador_screen.h"

#include <algorithm>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/screens/attendance/checador_rules.h"
#include "app/screens/attendance/checador_views.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/services/api_service.h"
#include "app/services/connectivity_service.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/key_burst.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_scaffold.h"

using namespace Qt::StringLiterals;

ChecadorScreen::ChecadorScreen(AppState &state, QWidget *parent)
    : ChecadorScreen(state, installedHooks(), parent)
{}

// A clock in the hooks takes the place of the system one. m_clock is built from m_hooks, so the
// class must declare m_hooks first: members are built in the order of their declaration.
ChecadorScreen::ChecadorScreen(AppState &state, Hooks hooks, QWidget *parent)
    : QWidget(parent), m_state(state), m_hooks(std::move(hooks)),
      m_clock(m_hooks.clock ? *m_hooks.clock : KioskClock::system()), m_api(*state.services().api)
{
    setObjectName(u"ChecadorScreen"_s);
    setFocusPolicy(Qt::StrongFocus);
    m_keys = new KeyBurst(this);
    m_keys->watchFocusWithin(this);
    auto *content = new QWidget;
    auto *outer = new QHBoxLayout(content);
    outer->setContentsMargins(24, 0, 24, 24);
    // A kiosk's keys stay within reach on a wide screen.
    auto *inner = new QWidget;
    inner->setMaximumWidth(560);
    outer->addWidget(inner);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const std::optional<Branch> &branch = m_state.branches().currentBranch();
    m_reloj = new ChecadorReloj(m_clock, branch ? std::optional(branch->name) : std::nullopt);
    column->addWidget(m_reloj);
    column->addSpacing(24);
    m_contenido = new QVBoxLayout;
    m_contenido->setSpacing(0);
    column->addLayout(m_contenido);
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);

    AppScaffold::Inputs inputs;
    inputs.title = u"Checador"_s;
    inputs.body = scroll;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(inputs));

    connect(&m_state.branches(), &BranchProvider::changed, this, [this] {
        // Just the name on screen follows the change here. Each action reads the branch's uid anew
        // when it needs it.
        const std::optional<Branch> &b = m_state.branches().currentBranch();
        m_reloj->setSucursal(b ? std::optional(b->name) : std::nullopt);
    });
    rebuild();
}

// The timers go with their handles, before anything they could touch.
ChecadorScreen::~ChecadorScreen()
{
    m_regreso.reset();
    m_vencido.reset();
}

ChecadorScreen::Hooks ChecadorScreen::installedHooks(CredentialCamera::Factory camera)
{
    Hooks hooks;
    hooks.openScanner =
        [camera](ChecadorScreen &screen) -> QCoro::Task<std::optional<ResultadoEscaneo>> {
        PageStack *stack = PageStack::of(&screen);
        if (!stack)
            co_return std::nullopt;
        // Shared between this coroutine and the signal's lambda, because the answer is read after
        // the page that gave it is destroyed. It stays empty when the page goes without finishing.
        auto answer = std::make_shared<std::optional<ResultadoEscaneo>>();
        auto *page = new ChecadorScanner(camera);
        QObject::connect(page, &ChecadorScanner::finished,
                         [answer](const ResultadoEscaneo &r) { *answer = r; });
        stack->push(page, RouteSettings{u"/checador/credencial"_s, {}, {}});
        // Neither screen nor camera is used after this wait. The screen may be gone by then, and
        // with it the hook that holds the captured camera.
        co_await rentalui::untilDestroyed(page);
        co_return *answer;
    };
    return hooks;
}

std::optional<QString> ChecadorScreen::_sucursalUid() const
{
    const std::optional<Branch> &branch = m_state.branches().currentBranch();
    return branch ? std::optional(branch->uid) : std::nullopt;
}

bool ChecadorScreen::_sinConexion() const
{
    return !m_state.connectivity().isOnline();
}

std::optional<QString> ChecadorScreen::_sucursalParaChecar()
{
    // Both refusals return to the keypad with their message, which also wipes the PIN and any
    // credential. A caller that gets nothing back has only to stop.
    const std::optional<QString> sucursal = _sucursalUid();
    if (!sucursal) {
        _volverAlTeclado(checador::kSinSucursal);
        return std::nullopt;
    }
    if (_sinConexion()) {
        _volverAlTeclado(checador::kSinConexion);
        return std::nullopt;
    }
    return sucursal;
}

void ChecadorScreen::_tecla(const QString &digito)
{
    // A seventh digit changes nothing, so it returns before clearing the message or rebuilding.
    if (m_paso != Paso::teclado || m_pin.size() >= checador::kPinMax)
        return;
    m_pin = checador::teclear(m_pin, digito);
    m_error.reset();
    rebuild();
}

void ChecadorScreen::_borrar()
{
    if (m_paso != Paso::teclado || m_pin.isEmpty())
        return;
    m_pin = checador::borrar(m_pin);
    rebuild();
}

QCoro::Task<void> ChecadorScreen::_continuar()
{
    if (!checador::puedeContinuar(m_pin))
        co_return;
    QCoro::Task<void> identifying = _identificar(std::nullopt, m_pin);
    co_await std::move(identifying);
}

QCoro::Task<void> ChecadorScreen::_identificar(std::optional<QString> codigo,
                                               std::optional<QString> pin)
{
    // The parameters are copies because the coroutine outlives the call: m_pin and the scanner's
    // result may change or vanish while the request runs.
    const std::optional<QString> sucursal = _sucursalParaChecar();
    if (!sucursal)
        co_return;
    QPointer<ChecadorScreen> self(this);
    // Leaving the keypad step is what blocks a second request: the typing handlers and
    // _usarCredencial() act only in Paso::teclado.
    m_paso = Paso::buscando;
    // Kept for _registrar(), which has to send the same identity again. It is empty when the
    // employee used a PIN.
    m_codigo = codigo;
    rebuild();
    try {
        // The request carries one identity, never both: with a code the PIN goes empty.
        QCoro::Task<Identificacion> request =
            m_api.identificar(codigo, codigo ? std::nullopt : pin, *sucursal);
        Identificacion answer = co_await std::move(request);
        if (!self)
            co_return;
        m_identificacion = std::move(answer);
        m_error.reset();
        m_paso = Paso::opciones;
        rebuild();
    } catch (...) {
        if (self)
            _volverAlTeclado(checador::textoDeFalla(std::current_exception()));
    }
}

QCoro::Task<void> ChecadorScreen::_usarCredencial()
{
    // The step is tested first because _sucursalParaChecar() can reset the screen, which must not
    // happen in the middle of another step.
    if (m_paso != Paso::teclado || !_sucursalParaChecar() || !m_hooks.openScanner)
        co_return;
    QPointer<ChecadorScreen> self(this);
    std::optional<ResultadoEscaneo> result;
    try {
        QCoro::Task<std::optional<ResultadoEscaneo>> scanning = m_hooks.openScanner(*this);
        result = co_await std::move(scanning);
    } catch (...) {
        if (self)
            _volverAlTeclado(u"No se pudo abrir la cámara para leer la credencial."_s);
        co_return;
    }
    // No result means that there was no page stack or that the page went without an answer. The
    // keypad is left as it was.
    if (!self || !result)
        co_return;
    if (result->error) {
        // Unlike _volverAlTeclado(), this keeps the digits already typed, so a camera that fails
        // does not cost the employee the PIN.
        m_error = result->error;
        rebuild();
        co_return;
    }
    if (!result->codigo)
        co_return;
    // The picture waits here until _registrar() sends it. If identification fails,
    // _volverAlTeclado() drops it together with the code.
    m_foto = result->foto;
    QCoro::Task<void> identifying = _identificar(result->codigo, std::nullopt);
    co_await std::move(identifying);
}

QCoro::Task<void> ChecadorScreen::_registrar(QString tipo)
{
    // tipo is a copy, since the rebuild() below removes the widgets whose callback passed it in.
    const std::optional<QString> sucursal = _sucursalUid();
    if (!sucursal || m_paso != Paso::opciones)
        co_return;
    if (_sinConexion()) {
        _volverAlTeclado(checador::kSinConexion);
        co_return;
    }
    QPointer<ChecadorScreen> self(this);
    m_paso = Paso::registrando;
    rebuild();
    // A photo goes only with a credential, and one that cannot be encoded becomes none, so it does
    // not stop the record. A code typed by a USB scanner has no picture either.
    const std::optional<QString> foto =
        m_codigo ? checador::fotoDataUriSegura(m_foto) : std::nullopt;
    try {
        QCoro::Task<ChecadaRegistrada> request = m_api.checar(
            m_codigo, m_codigo ? std::nullopt : std::optional(m_pin), foto, *sucursal, tipo);
        ChecadaRegistrada answer = co_await std::move(request);
        if (!self)
            co_return;
        m_registrada = std::move(answer);
        // The identity is wiped as soon as the record stands; the result step needs nothing but
        // m_registrada.
        m_pin.clear();
        m_codigo.reset();
        m_foto.reset();
        m_identificacion.reset();
        m_paso = Paso::listo;
        // _volverAlTeclado() begins by resetting m_regreso. The handle is therefore moved out
        // first, or the callback would destroy the timer it is running in.
        m_regreso = m_clock.start(std::chrono::seconds(4), false, [this] {
            // Not destroyed while it is firing: it is kept until the screen goes.
            m_vencido = std::move(m_regreso);
            _volverAlTeclado();
        });
        rebuild();
    } catch (...) {
        if (self)
            _volverAlTeclado(checador::textoDeFalla(std::current_exception()));
    }
}

void ChecadorScreen::_volverAlTeclado(std::optional<QString> error)
{
    // When the employee leaves the result before the four seconds are over, the pending timer must
    // go too. It would otherwise fire later and wipe the PIN the next person is typing.
    m_regreso.reset();
    m_tecleado.clear();
    m_paso = Paso::teclado;
    m_pin.clear();
    m_codigo.reset();
    m_foto.reset();
    m_identificacion.reset();
    m_registrada.reset();
    // Called without an error, this also removes the message of an earlier failure.
    m_error = std::move(error);
    rebuild();
}

void ChecadorScreen::rebuild()
{
    // The step's widgets may be running the click that got here: they go once it returns.
    rentalui::clear(m_contenido);
    // Both pointed into the step just cleared. showTyped() relies on the null to know that no dots
    // are on screen.
    m_credencial = nullptr;
    m_dots = nullptr;
    auto *step = new QWidget;
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A step is drawn only when its data is there. The keypad branch serves both typing and
    // searching, and also catches a step whose data is missing.
    if (m_paso == Paso::listo && m_registrada) {
        column->addWidget(new ChecadorResultado(*m_registrada, [this] { _volverAlTeclado(); }));
    } else if ((m_paso == Paso::opciones || m_paso == Paso::registrando) && m_identificacion) {
        column->addWidget(new ChecadorOpciones(
            *m_identificacion, m_paso == Paso::registrando,
            [this](const QString &tipo) { _registrar(tipo); }, [this] { _volverAlTeclado(); }));
    } else {
        if (m_error) {
            column->addWidget(new AppAlert(*m_error, QString(), AppBadgeVariant::destructive));
            column->addSpacing(16);
        }
        m_dots = new ChecadorPinDots(static_cast<int>(m_pin.size()), checador::kPinMax);
        column->addWidget(m_dots);
        // The dots were built from the PIN alone. This corrects them when a longer number or a
        // credential is what should show.
        showTyped();
        column->addSpacing(24);
        const bool busy = m_paso == Paso::buscando;
        // A key pressed on the screen ends what the keyboard was typing.
        column->addWidget(new ChecadorTeclado(
            [this](const QString &d) {
                m_tecleado.clear();
                _tecla(d);
            },
            [this] {
                m_tecleado.clear();
                _borrar();
            },
            [this] { _continuar(); }, checador::puedeContinuar(m_pin), busy));
        column->addSpacing(16);
        m_credencial = rentalui::button(u"Usar credencial"_s, KitButtonVariant::outlined,
                                        u"qr_code_scanner"_s);
        checadorButtonSize(m_credencial, 44);
        m_credencial->setEnabled(!busy);
        connect(m_credencial, &QPushButton::clicked, this, [this] { _usarCredencial(); });
        column->addWidget(m_credencial);
    }
    // The accessors and enterButton() search inside m_step only, so they cannot pick up widgets of
    // an older step that still wait for deletion.
    m_step = step;
    m_contenido->addWidget(step);
    takeKeyboard();
}

void ChecadorScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    takeKeyboard();
}

void ChecadorScreen::takeKeyboard()
{
    // A sheet over the kiosk keeps the keys it has.
    if (!isVisible() || !AppOverlay::openIn(this).isEmpty())
        return;
    // The keypad's buttons never take the focus from a click, but the step they were in may
    // have held it when it was replaced, and the focus then wandered off the page.
    QWidget *focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused) || !focused->isVisible())
        setFocus(Qt::OtherFocusReason);
}

void ChecadorScreen::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (m_paso != Paso::teclado) {
        // Outside the keypad step only Enter has a meaning. Repeats are ignored because an Enter
        // held down since the PIN would otherwise go on to press the first option as soon as the
        // options appear.
        QPushButton *button = enter ? enterButton() : nullptr;
        if (!button) {
            QWidget::keyPressEvent(event);
            return;
        }
        // The credential another employee scans meanwhile ends in Enter too: it records
        // nothing for the one on screen.
        if (!event->isAutoRepeat() && !m_keys->endsBurst(*event) && button->isEnabled())
            button->click();
        return;
    }
    const QString text = event->text();
    if (text.size() == 1 && text.front() >= u'0' && text.front() <= u'9') {
        _teclaDeTeclado(text);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        // Above six digits the number is not in m_pin. Going from 8 to 7 only moves the dots;
        // going from 7 to 6, as in 1234567 to 123456, makes the rest a PIN again.
        if (m_tecleado.size() > checador::kPinMax) {
            m_tecleado.chop(1);
            if (m_tecleado.size() == checador::kPinMax) {
                m_pin = m_tecleado;
                rebuild();
            } else {
                showTyped();
            }
        } else {
            // The two may differ, since keys on the screen empty m_tecleado but not m_pin. After 1
            // and 2 on the screen and 3 on the keyboard, m_tecleado is "3" and m_pin "123";
            // Backspace leaves "" and "12".
            m_tecleado.chop(1);
            _borrar();
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        _enterDeTeclado();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

QPushButton *ChecadorScreen::enterButton() const
{
    // Gives the first option or the result's button. While a record is being sent the options are
    // still shown, but the step test yields null, so Enter cannot record twice.
    QPushButton *main = nullptr;
    if (const ChecadorOpciones *options = opciones(); options && m_paso == Paso::opciones)
        main = options->optionButtons().isEmpty() ? nullptr : options->optionButtons().front();
    else if (const ChecadorResultado *result = resultado(); result && m_paso == Paso::listo)
        main = result->doneButton();
    if (!main)
        return nullptr;
    // A button of the step that has the focus (reached with Tab) is the one pressed.
    auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
    return focused && m_step && m_step->isAncestorOf(focused) ? focused : main;
}

void ChecadorScreen::_teclaDeTeclado(const QString &digito)
{
    // A scanner's burst is short; anything far longer is no credential either.
    if (m_tecleado.size() < 64)
        m_tecleado += digito;
    // Up to six digits the number is still treated as a PIN, so each one goes through _tecla() as
    // well.
    if (m_tecleado.size() <= checador::kPinMax) {
        _tecla(digito);
        return;
    }
    // Past six digits it is no PIN: the dots follow the credential being typed.
    if (!m_pin.isEmpty() || m_error) {
        m_pin.clear();
        m_error.reset();
        rebuild();
        return;
    }
    // From the eighth digit on there is nothing left to clear, so the dots move without a new step
    // being built for each key of a scanner.
    showTyped();
}

void ChecadorScreen::showTyped()
{
    if (!m_dots)
        return;
    // A credential being looked up shows 12 of 12, as m_tecleado is already empty by then.
    // Otherwise 7 typed digits show 7 of 12, 15 show 12 of 12, and a PIN of 3 digits shows 3 of 6.
    if (m_paso == Paso::buscando && m_codigo)
        m_dots->setCount(checador::kCredencialDigitos, checador::kCredencialDigitos);
    else if (m_tecleado.size() > checador::kPinMax)
        m_dots->setCount(int(std::min<qsizetype>(m_tecleado.size(), checador::kCredencialDigitos)),
                         checador::kCredencialDigitos);
    else
        m_dots->setCount(int(m_pin.size()), checador::kPinMax);
}

void ChecadorScreen::_enterDeTeclado()
{
    // Copied and emptied first, because the calls below may rebuild the step and its dots read
    // m_tecleado.
    const QString typed = m_tecleado;
    m_tecleado.clear();
    if (const std::optional<QString> codigo = checador::credencial(typed)) {
        // A typed code comes without a picture, so one left from before must not be sent with it.
        m_foto.reset();
        _identificar(codigo, std::nullopt);
        return;
    }
    // What is left is 7 digits or more that are not a credential, such as 11 or 13. Six or fewer
    // go on as a PIN, and _continuar() ignores them below four.
    if (typed.size() > checador::kPinMax) {
        _volverAlTeclado(checador::kCredencialInvalida);
        return;
    }
    _continuar();
}

ChecadorTeclado *ChecadorScreen::teclado() const
{
    return m_step ? m_step->findChild<ChecadorTeclado *>() : nullptr;
}

ChecadorOpciones *ChecadorScreen::opciones() const
{
    return m_step ? m_step->findChild<ChecadorOpciones *>() : nullptr;
}

ChecadorResultado *ChecadorScreen::resultado() const
{
    return m_step ? m_step->findChild<ChecadorResultado *>() : nullptr;
}
