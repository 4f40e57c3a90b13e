/*
 * Runs the life of one rental on screen: loading, page choice, saving and the guard around server
 * actions. The form state is the shared centre: its change signal schedules refresh(), which
 * derives the page from the loaded contract and the loading and error flags. Saving goes from
 * _confirmar() or _guardarSiHaceFalta() through _guardar() to _accion(), and the server's answer
 * is then applied to the form, which brings up the contract page. Coroutines hold a guarded
 * pointer and test it after waits, because the screen may be destroyed meanwhile.
 */
#include "app/screens/rentals/rental_form_screen.h"

#include <exception>

#include <QDebug>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/rentals/rental_form_rules.h"
#include "app/screens/rentals/rental_contract_view.h"
#include "app/screens/rentals/rental_form_failure.h"
#include "app/screens/rentals/rental_ui.h"
#include "app/screens/rentals/rental_wizard_view.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/utils/app_format.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/common/kit_surface.h"
#include "app/widgets/common/share_documents.h"
#include "app/widgets/common/unsaved_changes.h"
#include "app/widgets/navigation/app_navigator.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_page_loader.h"
#include "app/widgets/ui/app_scaffold.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

// A number of the shortage answer: its text form read as the screen reads typed numbers.
double formFaltanteNumber(const Json &entry, const char *key)
{
    // A missing or null figure counts as 0, so an incomplete entry still gives a readable line in
    // the shortage dialog.
    const auto found = entry.find(key);
    if (found == entry.end() || found->is_null())
        return 0;
    return rentalform::_parse(json::textForm(*found));
}

} // namespace

RentalFormScreen::RentalFormScreen(AppState &state, std::optional<QString> uid, QWidget *parent)
    : RentalFormScreen(state, std::move(uid), installedHooks(), parent)
{}

RentalFormScreen::RentalFormScreen(AppState &state, std::optional<QString> uid, Hooks hooks,
                                   QWidget *parent)
    : QWidget(parent), m_state(state), m_hooks(std::move(hooks)), m_nueva(!uid.has_value()),
      m_api(*state.services().api), m_layout(new QVBoxLayout(this)),
      m_refresh(this, [this] { refresh(); })
{
    setObjectName(u"RentalFormScreen"_s);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_form, &RentalFormState::changed, this, [this] { m_refresh.schedule(); });
    // The wizard's bar follows turns opened or closed elsewhere.
    connect(&m_state.cash(), &CashProvider::changed, this, [this] { m_refresh.schedule(); });
    connect(&m_state.branches(), &BranchProvider::changed, this, [this] { m_refresh.schedule(); });
    if (uid) {
        // The form is put in its opening state before the load starts. The coroutine runs at once
        // up to its first real wait and continues by itself after the returned task is dropped.
        m_form.abrir(*uid);
        _cargarRenta(*uid);
    } else {
        m_form.nueva(DateTime::now());
    }
    // Setting up the form may already have scheduled a refresh. The direct call below does that
    // work now, so the first page exists when the constructor ends.
    m_refresh.cancel();
    refresh();
}

RentalFormScreen::~RentalFormScreen() = default;

RentalFormScreen::Hooks RentalFormScreen::installedHooks()
{
    Hooks hooks;
    hooks.openPos = [](RentalFormScreen &screen) -> QWidget * {
        AppNavigator *navigator = AppNavigator::of(&screen);
        PageStack *stack = PageStack::of(&screen);
        if (!navigator || !stack)
            return nullptr;
        const int depth = stack->depth();
        navigator->push(&screen, u"/pos"_s);
        // A push may leave the stack unchanged, so success is judged by depth: from 2 to 3 gives
        // the new page, while staying at 2 gives null.
        return stack->depth() > depth ? stack->currentPage() : nullptr;
    };
    hooks.share = rentalShareDocument;
    return hooks;
}

bool RentalFormScreen::_salirSinPerder()
{
    return m_form.sucio() && leavePageAfterAsking(this);
}

RentalWizardView *RentalFormScreen::wizard() const
{
    // Null whenever another kind of page is up, which lets callers use it as a test of what is
    // shown.
    return qobject_cast<RentalWizardView *>(m_page.data());
}

RentalContractView *RentalFormScreen::contract() const
{
    return qobject_cast<RentalContractView *>(m_page.data());
}

QString RentalFormScreen::sucursalUid() const
{
    const std::optional<Branch> &branch = m_state.branches().currentBranch();
    return branch ? branch->uid : QString();
}

std::optional<CashRegister> RentalFormScreen::cajaAbierta() const
{
    const QString sucursal = sucursalUid();
    // An empty uid is turned into "none" here, so the provider does not look for a branch whose
    // uid is the empty string.
    return m_state.cash().openRegisterFor(
        sucursal.isEmpty() ? std::nullopt : std::optional<QString>(sucursal), m_state.auth());
}

bool RentalFormScreen::puedeCobrar() const
{
    return cajaAbierta().has_value();
}

void RentalFormScreen::aviso(const QString &message)
{
    showAppSnack(this, message, AppSnackKind::warning);
}

void RentalFormScreen::refresh()
{
    QString kind;
    // The loader needs both a running load and no contract. During a reload the second test fails,
    // so the contract stays visible. The error flag is likewise consulted only when there is no
    // contract.
    if (m_form.cargando() && !m_form.renta())
        kind = u"loader"_s;
    else if (m_form.renta())
        kind = u"contract"_s;
    else if (!m_form.errorCarga())
        kind = u"wizard"_s;
    else
        kind = u"error"_s;
    // A page is rebuilt only when its kind changes; otherwise the wizard or contract refreshes in
    // place and the same widget lives on. The first call finds m_shown empty and therefore builds
    // a page.
    if (kind != m_shown) {
        showPage(kind);
        return;
    }
    if (RentalWizardView *view = wizard())
        view->refresh();
    else if (RentalContractView *view = contract())
        view->refresh();
}

void RentalFormScreen::showPage(const QString &kind)
{
    if (m_page) {
        m_layout->removeWidget(m_page);
        m_page->hide();
        // Deletion waits for the event loop, so code of the old page that is still on the call
        // stack can finish. Hiding it first keeps it from showing beside its successor.
        m_page->deleteLater();
    }
    m_shown = kind;
    QWidget *page = nullptr;
    // Made as children of the screen: a page built parentless would be a window of its own until
    // the layout takes it, and keep a window's size.
    if (kind == u"wizard"_s) {
        page = new RentalWizardView(*this, this);
    } else if (kind == u"contract"_s) {
        page = new RentalContractView(*this, this);
    } else if (kind == u"loader"_s) {
        AppScaffold::Inputs inputs;
        inputs.title = m_nueva ? u"Nueva renta"_s : u"Renta"_s;
        inputs.body = new AppPageLoader(u"Cargando"_s, u"Preparamos la información para ti..."_s);
        page = new AppScaffold(inputs);
    } else {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(AppScaffold::gutter(this), 16, AppScaffold::gutter(this), 16);
        auto *retry = kitButton(u"Reintentar"_s, KitButtonVariant::text);
        retry->setObjectName(u"RentalReintentar"_s);
        connect(retry, &QPushButton::clicked, this, [this] { _cargarRenta(m_form.uid()); });
        column->addWidget(new AppAlert(u"No se pudo cargar el contrato"_s,
                                       u"Revisa la conexión e intenta de nuevo."_s,
                                       AppBadgeVariant::destructive, retry));
        column->addStretch(1);
        AppScaffold::Inputs inputs;
        inputs.title = u"Renta"_s;
        inputs.body = body;
        page = new AppScaffold(inputs);
    }
    m_page = page;
    m_layout->addWidget(page);
    page->show();
}

// The uid is taken by value because the coroutine outlives the call, and the retry button passes a
// temporary.
QCoro::Task<void> RentalFormScreen::_cargarRenta(QString uid)
{
    QPointer<RentalFormScreen> self(this);
    // Touches the flags only if they do not already say "loading, no error", as on a retry after a
    // failed load.
    if (!m_form.cargando() || m_form.errorCarga()) {
        m_form.setCargando(true);
        m_form.setErrorCarga(false);
    }
    QString failure;
    try {
        QCoro::Task<Rental> loading = m_api.get(uid);
        const Rental renta = co_await std::move(loading);
        if (!self)
            co_return;
        m_form.aplicar(renta);
    } catch (const ApiException &e) {
        failure = e.mensaje();
    } catch (const std::exception &e) {
        failure = u"No se pudo leer el contrato: "_s + QString::fromUtf8(e.what());
    }
    // Tested again after the catch blocks, since a request can also fail after the screen has been
    // destroyed.
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        // A failed reload keeps the contract already shown.
        m_form.setErrorCarga(m_form.esNueva());
        showAppSnack(this, failure, AppSnackKind::error);
    }
    // Cleared last, once the contract or the error flag is set: with no contract, no load and no
    // error, refresh() would choose the wizard.
    m_form.setCargando(false);
}

// Takes the operation by value so that it lives in this coroutine's frame. A lambda coroutine
// reads its captures from the function object, which must therefore survive until the operation
// has finished.
QCoro::Task<bool> RentalFormScreen::_accion(std::function<QCoro::Task<void>()> operation)
{
    if (m_form.ocupado())
        co_return false;
    QPointer<RentalFormScreen> self(this);
    m_form.setOcupado(true);
    bool done = false;
    std::optional<Json> shortage;
    QString refusal;
    // Outcomes are stored and handled after the try, because co_await is not allowed inside a
    // catch block and the shortage dialog has to be awaited.
    std::exception_ptr other;
    try {
        QCoro::Task<void> running = operation();
        co_await std::move(running);
        done = true;
    } catch (const ApiException &e) {
        const std::optional<Json> &body = e.body();
        // Only a 409 whose "codigo" is "sin_disponibilidad" counts as a shortage; another 409, or
        // one without an object body, is treated as an ordinary refusal.
        if (e.statusCode() == 409 && body && body->is_object() &&
            body->value("codigo", Json()) == Json("sin_disponibilidad"))
            shortage = *body;
        else
            refusal = e.mensaje();
    } catch (...) {
        other = std::current_exception();
    }
    if (self && shortage) {
        QCoro::Task<void> dialog = _mostrarFaltantes(*shortage);
        co_await std::move(dialog);
        // Steps count from 0, so this is the second one. The screen is tested again because the
        // dialog was awaited; the form stays busy until after this move.
        if (self && m_form.esNueva())
            m_form.irAPaso(1);
    } else if (self && !refusal.isEmpty()) {
        showAppSnack(this, refusal, AppSnackKind::error);
    }
    if (self)
        m_form.setOcupado(false);
    // Other exceptions go on to the caller, but only after the busy flag is released; thrown
    // earlier, they would leave the form refusing further actions.
    if (other)
        std::rethrow_exception(other);
    co_return done && !self.isNull();
}

QCoro::Task<void> RentalFormScreen::_mostrarFaltantes(Json body)
{
    QString message = u"No hay suficientes unidades en esas fechas."_s;
    if (const auto found = body.find("mensaje"); found != body.end() && !found->is_null())
        message = shownText(json::textForm(*found));
    QStringList lines;
    if (const auto list = body.find("faltantes"); list != body.end() && list->is_array()) {
        for (const Json &entry : *list) {
            if (!entry.is_object())
                continue;
            const QString name = entry.contains("nombre") && !entry["nombre"].is_null()
                                     ? shownText(json::textForm(entry["nombre"]))
                                     : u"null"_s;
            // An entry asking for 5 with 2 free reads "pediste 5, hay 2." after its name.
            lines.append(name + u": pediste "_s +
                         AppFormat::number(formFaltanteNumber(entry, "pedido")) + u", hay "_s +
                         AppFormat::number(formFaltanteNumber(entry, "disponible")) + u"."_s);
        }
    }
    const QString button = m_form.esNueva() ? u"Cambiar artículos"_s : u"Entendido"_s;
    // The builder captures locals by reference. They live in this coroutine's frame, which stays
    // alive while the dialog is awaited below.
    QCoro::Task<QVariant> shown = showAppDialog(this, [&](AppOverlay &overlay) -> QWidget * {
        auto *panel = new KitSurface(KitSurface::Look{}, nullptr);
        panel->setObjectName(u"RentalFaltantes"_s);
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(12);
        auto *title = new KitLabel(u"Sin disponibilidad"_s, &AppTextTheme::titleLarge);
        column->addWidget(title);
        auto *text = new KitLabel(message, &AppTextTheme::bodyMedium, &AppColors::mutedForeground);
        text->setWordWrap(true);
        column->addWidget(text);
        for (const QString &line : lines) {
            auto *label = new KitLabel(line, &AppTextTheme::bodyMedium, &AppColors::foreground);
            label->setObjectName(u"RentalFaltante"_s);
            label->setWordWrap(true);
            column->addWidget(label);
        }
        column->addSpacing(8);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        auto *ok = kitButton(button, KitButtonVariant::filled, panel);
        ok->setDefault(true);
        AppOverlay *host = &overlay;
        // The overlay is the connection's context, so the click handler is dropped along with it.
        connect(ok, &QPushButton::clicked, host, [host] { host->finish(true); });
        row->addWidget(ok);
        column->addLayout(row);
        panel->setMinimumWidth(320);
        panel->setMaximumWidth(468);
        rentalui::focusSoon(ok);
        return panel;
    });
    co_await std::move(shown);
}

// Validates, sends and applies the whole contract. The result is true only when the server's
// answer has reached the form, so callers can build on a saved contract; a refused check ends here
// without a request.
QCoro::Task<bool> RentalFormScreen::_guardar()
{
    QPointer<RentalFormScreen> self(this);
    const std::variant<Json, RentalFormState::Rechazo> checked = m_form.cuerpo(sucursalUid());
    if (const auto *refused = std::get_if<RentalFormState::Rechazo>(&checked)) {
        showAppSnack(this, refused->mensaje,
                     refused->error ? AppSnackKind::error : AppSnackKind::warning);
        co_return false;
    }
    const Json body = std::get<Json>(checked);
    // Read before the request because applying the answer can change it, and the success message
    // must tell a creation from an update.
    const bool nueva = m_form.esNueva();
    const QString uid = m_form.uid();
    std::optional<Rental> answer;
    // The operation returns nothing, so the answer comes back through a captured reference. That
    // holds because this coroutine waits for _accion() before its locals go away.
    QCoro::Task<bool> saving = _accion([this, &answer, &uid, &body]() -> QCoro::Task<void> {
        QCoro::Task<Rental> request = m_api.save(uid, body);
        answer = co_await std::move(request);
    });
    const bool done = co_await std::move(saving);
    if (!self || !done || !answer)
        co_return false;
    m_form.aplicar(*answer);
    showAppSnack(this, nueva ? u"Renta creada"_s : u"Contrato guardado"_s, AppSnackKind::success);
    co_return true;
}

QCoro::Task<bool> RentalFormScreen::_guardarSiHaceFalta()
{
    // A saved contract without edits needs no request and counts as success. A new one is saved
    // even when it has no unsaved edits, since the server does not hold it yet.
    if (!m_form.esNueva() && !m_form.sucio())
        co_return true;
    QCoro::Task<bool> saving = _guardar();
    co_return co_await std::move(saving);
}

void RentalFormScreen::_siguiente()
{
    if (const std::optional<QString> warning = m_form.siguiente(); warning && !warning->isEmpty())
        aviso(*warning);
}

void RentalFormScreen::_atras()
{
    // On step 0 there is nowhere to go back to, so the call does nothing.
    if (m_form.paso() > 0)
        m_form.irAPaso(m_form.paso() - 1);
}

QCoro::Task<void> RentalFormScreen::_confirmar(const bool cobrar)
{
    QPointer<RentalFormScreen> self(this);
    try {
        // A value means "do not go on", even when its text is empty; the text only decides whether
        // a warning appears. Confirmation goes ahead when there is no value at all.
        if (const std::optional<QString> warning = m_form.confirmar()) {
            if (!warning->isEmpty())
                aviso(*warning);
            co_return;
        }
        if (cobrar) {
            QCoro::Task<void> charging = _cobrarEnPos();
            co_await std::move(charging);
        } else {
            QCoro::Task<bool> saving = _guardar();
            // The bool is dropped on purpose: _guardar() tells the user about validation problems
            // and refusals itself, and the remaining exceptions reach the catch below.
            co_await std::move(saving);
        }
    } catch (...) {
        rentalFormFailed(self, u"Guardar renta"_s);
    }
}

bool rentalShareDocument(const QString &path, const QString &text)
{
    // The same text fills both text fields of the document; the bool tells the hook's caller
    // whether it could be opened.
    return openSharedDocument(SharedDocument{path, text, text});
}
