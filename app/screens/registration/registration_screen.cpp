/*
 * Runs the registration of a company as a form in steps, with one list of steps for e-mail and a
 * shorter one for Google. m_step and m_google are the state: refresh() derives the texts, progress
 * and visible body from them, and refreshBusy() the buttons and the page in front from the auth
 * provider. The primary button validates a step and moves on, or on the last step submits.
 * Submitting puts an animated scene in front while the account is created; failure brings the form
 * back, and success is passed to the scene, whose callback leads to _entrar(). The coroutines can
 * outlive the screen, so after waiting they check a QPointer before touching members.
 */
#include "app/screens/registration/registration_screen.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth/password_policy.h"
#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/screens/registration/creando_empresa_scene.h"
#include "app/screens/registration/registration_parts.h"
#include "app/services/app_log.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/navigation/app_logo_tile.h"
#include "app/widgets/navigation/app_navigator.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_page_loader.h"
#include "app/widgets/ui/app_spinner.h"

namespace {

const QString kSinCuenta = QStringLiteral("No se pudo crear la cuenta inicial.");

} // namespace

// The order matters: _validateStep() knows the company, administrator and password steps by their
// indices 0, 2 and 3. The list is built once and lives until the program ends, so the reference
// stays valid.
const QList<_RegistrationStepItem> &RegistrationScreen::emailSteps()
{
    static const QList<_RegistrationStepItem> steps = {
        {QStringLiteral("Empresa"), QStringLiteral("Nombre comercial")},
        {QStringLiteral("Método de acceso"), QStringLiteral("Elegir cómo iniciar sesión")},
        {QStringLiteral("Administrador"), QStringLiteral("Usuario principal")},
        {QStringLiteral("Contraseña"), QStringLiteral("Seguridad")},
        {QStringLiteral("Confirmación"), QStringLiteral("Revisar y crear")},
    };
    return steps;
}

// Here index 2 is already the confirmation, whereas in the e-mail list it is the administrator;
// that is why _validateStep() also looks at m_google.
const QList<_RegistrationStepItem> &RegistrationScreen::googleSteps()
{
    static const QList<_RegistrationStepItem> steps = {
        {QStringLiteral("Empresa"), QStringLiteral("Nombre comercial")},
        {QStringLiteral("Método de acceso"), QStringLiteral("Elegir cómo iniciar sesión")},
        {QStringLiteral("Confirmación"), QStringLiteral("Revisar y crear")},
    };
    return steps;
}

// The pages must be added in this order, form at 0 and loader at 1, because refreshBusy() and
// loaderShown() use these numbers. The scene is added behind them while it is needed.
RegistrationScreen::RegistrationScreen(AppState &state, SceneClock *clock, QWidget *parent)
    : QWidget(parent), m_state(state), m_clock(clock)
{
    setObjectName(QStringLiteral("RegistrationScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    m_formScroll = new QScrollArea;
    m_formScroll->setFrameShape(QFrame::NoFrame);
    // The content fills the viewport when there is room, which lets the stretches centre the form,
    // and scrolls when it is higher.
    m_formScroll->setWidgetResizable(true);
    m_formScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_formScroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *centred = new QVBoxLayout(content);
    centred->setContentsMargins(16, 16, 16, 16);
    centred->setSpacing(0);
    centred->addStretch(1);
    auto *across = new QHBoxLayout;
    across->addStretch(1);
    // With 1000 against 1 on each side, the form takes nearly the whole width until it reaches its
    // maximum; beyond that the side stretches share the rest.
    across->addWidget(buildForm(), 1000);
    across->addStretch(1);
    centred->addLayout(across);
    centred->addStretch(1);
    m_formScroll->setWidget(content);
    m_pages->addWidget(m_formScroll);

    auto *loaderPage = new QWidget;
    auto *loaderColumn = new QVBoxLayout(loaderPage);
    loaderColumn->addStretch(1);
    m_loader = new AppPageLoader(QStringLiteral("Cargando"),
                                 QStringLiteral("Preparamos la información para ti..."), false,
                                 loaderPage);
    m_loader->setFixedHeight(220);
    loaderColumn->addWidget(m_loader);
    loaderColumn->addStretch(1);
    m_pages->addWidget(loaderPage);

    // Connected with this screen as receiver, so the connection ends with it.
    connect(&m_state.auth(), &AuthProvider::changed, this, &RegistrationScreen::refreshBusy);
    // Comes last because it reads widgets that buildForm() and the lines above create.
    refresh();
}

RegistrationScreen::~RegistrationScreen() = default;

// Creates the widgets that the refresh methods write to, and leaves the step texts empty because
// refresh() fills them.
QWidget *RegistrationScreen::buildForm()
{
    auto *form = new QWidget;
    form->setMaximumWidth(kMaxWidth);
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *logoRow = new QHBoxLayout;
    logoRow->addStretch();
    logoRow->addWidget(new AppLogoTile(56, form));
    logoRow->addStretch();
    column->addLayout(logoRow);
    column->addSpacing(16);
    auto *heading = new KitLabel(QStringLiteral("Registrar empresa"), &AppTextTheme::headlineMedium,
                                 nullptr, form);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    column->addSpacing(6);
    auto *lead =
        new KitLabel(QStringLiteral("Crea tu empresa y tu usuario administrador en pocos pasos."),
                     &AppTextTheme::bodyMedium, &AppColors::mutedForeground, form);
    lead->setAlignment(Qt::AlignHCenter);
    lead->setWordWrap(true);
    column->addWidget(lead);
    column->addSpacing(24);

    m_counter = new KitLabel(QString(), &AppTextTheme::bodySmall, nullptr, form);
    column->addWidget(m_counter);
    column->addSpacing(8);
    m_progress = new StepProgress(form);
    column->addWidget(m_progress);
    column->addSpacing(20);
    m_stepTitle = new KitLabel(QString(), &AppTextTheme::titleMedium, nullptr, form);
    column->addWidget(m_stepTitle);
    column->addSpacing(2);
    m_stepSubtitle = new KitLabel(QString(), &AppTextTheme::bodySmall, nullptr, form);
    column->addWidget(m_stepSubtitle);
    column->addSpacing(16);

    m_bodies = new FittingStack(form);
    m_companyBody = buildCompanyStep();
    m_methodBody = buildMethodStep();
    m_adminBody = buildAdminStep();
    m_passwordBody = buildPasswordStep();
    // Two boxes, since the note is fixed at construction and differs by method. Both start without
    // rows.
    m_emailReview = new _ReviewBox(
        {},
        QStringLiteral("Después te llevaremos a la configuración inicial para crear tu sucursal "
                       "principal, un almacén, una caja, elegir el giro comercial y definir si "
                       "tus precios incluyen IVA."));
    m_googleReview = new _ReviewBox(
        {},
        QStringLiteral("Al hacer clic en \"Crear cuenta\", se abrirá Google para que selecciones "
                       "tu cuenta. Esta cuenta será la administradora."));
    // The casts give the list a single element type, which a braced list in a for loop needs. The
    // order only decides which body shows first; refresh() picks one by pointer, not by index.
    for (QWidget *body :
         {m_companyBody, m_methodBody, m_adminBody, m_passwordBody,
          static_cast<QWidget *>(m_emailReview), static_cast<QWidget *>(m_googleReview)})
        m_bodies->addWidget(body);
    column->addWidget(m_bodies);
    column->addSpacing(24);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_back = kitButton(QStringLiteral("Atrás"), KitButtonVariant::outlined, form);
    m_primary = kitButton(QStringLiteral("Continuar"), KitButtonVariant::filled, form);
    // The spinner lives inside the button, centred by a layout of its own, and refreshBusy()
    // empties the button's text while it turns.
    m_primarySpinner = new AppSpinner(20, 2, m_primary, &AppColors::primaryForeground);
    auto *inside = new QHBoxLayout(m_primary);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->addWidget(m_primarySpinner, 0, Qt::AlignCenter);
    m_primarySpinner->hide();
    buttons->addWidget(m_back, 1);
    buttons->addWidget(m_primary, 1);
    column->addLayout(buttons);
    column->addSpacing(8);
    m_toLogin = kitButton(QStringLiteral("Volver al login"), KitButtonVariant::text, form);
    column->addWidget(m_toLogin);
    // Room to spare stays under the form, never between its lines.
    column->addStretch(1);

    // The last field of a step hands on to the primary button.
    for (QLineEdit *last : {m_company, m_email})
        connect(last, &QLineEdit::returnPressed, m_primary, [this] { m_primary->setFocus(); });
    // The click doesn't wait for the task. Dropping a QCoro task doesn't cancel it: the coroutine
    // runs on to its end.
    connect(m_primary, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> pressed = _handleContinue();
        Q_UNUSED(pressed)
    });
    connect(m_back, &QPushButton::clicked, this, &RegistrationScreen::_atras);
    connect(m_toLogin, &QPushButton::clicked, this, &RegistrationScreen::_volverAlLogin);
    return form;
}

int RegistrationScreen::stepCount() const
{
    return static_cast<int>((m_google ? googleSteps() : emailSteps()).size());
}

QString RegistrationScreen::counterText() const
{
    return m_counter->text();
}

double RegistrationScreen::progressValue() const
{
    return m_progress->value();
}

QString RegistrationScreen::stepTitle() const
{
    return m_stepTitle->text();
}

QString RegistrationScreen::stepSubtitle() const
{
    return m_stepSubtitle->text();
}

CreandoEmpresaScene *RegistrationScreen::scene() const
{
    return m_scene;
}

bool RegistrationScreen::loaderShown() const
{
    return m_pages->currentIndex() == 1;
}

bool RegistrationScreen::primaryBusy() const
{
    // isHidden() tells whether the spinner itself was hidden, so the answer holds even when the
    // form is behind another page.
    return !m_primarySpinner->isHidden();
}

_ReviewBox *RegistrationScreen::reviewBox() const
{
    // The cast gives null on a step whose body is not a review box.
    auto *box = qobject_cast<_ReviewBox *>(m_bodies->currentWidget());
    return box;
}

// To be called after each change of m_step or m_google; nothing else updates the step texts and
// the body.
void RegistrationScreen::refresh()
{
    const QList<_RegistrationStepItem> &steps = m_google ? googleSteps() : emailSteps();
    const int count = static_cast<int>(steps.size());
    // The list may have become shorter: index 4 of the five e-mail steps becomes 2 with Google's
    // three.
    m_step = std::clamp(m_step, 0, count - 1);
    m_counter->setText(QStringLiteral("Paso %1 de %2").arg(m_step + 1).arg(count));
    // The current step counts as reached: the first of five shows 0.2 and the last shows 1. The
    // cast avoids integer division, which would give 0 before the last step.
    m_progress->setValue(static_cast<double>(m_step + 1) / count);
    m_stepTitle->setText(steps.at(m_step).title);
    m_stepSubtitle->setText(steps.at(m_step).subtitle);
    m_bodies->setCurrentWidget(_buildCurrentStep());
    m_back->setVisible(m_step > 0);
    refreshBusy();
}

// Runs on each change of the auth provider as well as from refresh(), so it must not depend on
// which step was left or entered.
void RegistrationScreen::refreshBusy()
{
    const AuthProvider &auth = m_state.auth();
    const bool busy = auth.isLoading();
    for (QPushButton *button : {m_back, m_primary, m_toLogin})
        button->setEnabled(!busy);
    const bool last = m_step + 1 == stepCount();
    m_primary->setText(
        busy ? QString() : (last ? QStringLiteral("Crear cuenta") : QStringLiteral("Continuar")));
    m_primarySpinner->setVisible(busy);
    // While an account is being created the scene stays in front, whatever the provider reports;
    // otherwise its loading state could bring the form or the loader forward.
    if (m_creating && m_scene) {
        m_pages->setCurrentWidget(m_scene);
        return;
    }
    // The full loader appears only when the provider is busy and knows no users; with users known,
    // the form stays and its button shows the spinner.
    m_pages->setCurrentIndex(busy && auth.users().empty() ? 1 : 0);
}

// Switching at the second step turns "Paso 2 de 5" into "Paso 2 de 3", and the progress goes from
// 0.4 to about 0.67.
void RegistrationScreen::setGoogle(const bool google)
{
    if (google == m_google)
        return;
    // The step stays where it is; the list in force (and its length) changes.
    m_google = google;
    m_googleTile->setSelected(google);
    m_emailTile->setSelected(!google);
    refresh();
}

void RegistrationScreen::_atras()
{
    // The button is disabled or hidden in these cases, but the check also covers direct calls.
    // Going back validates nothing and leaves the fields as they are.
    if (m_state.auth().isLoading() || m_step == 0)
        return;
    --m_step;
    refresh();
}

void RegistrationScreen::_volverAlLogin()
{
    if (m_state.auth().isLoading())
        return;
    // Opened over the login: back to it, with what was typed there. Opened alone: the login
    // page takes its place.
    if (PageStack::isPushed(this)) {
        if (PageStack *stack = PageStack::of(this))
            stack->pop();
        // Returns even when no stack was found, so a pushed screen doesn't go on to replace itself
        // with the login.
        return;
    }
    if (AppNavigator *navigator = AppNavigator::of(this))
        navigator->replace(this, QStringLiteral("/login"), {});
}

// Stops at the first rule that fails, so one message is shown at a time. Steps without a rule here
// pass: the choice of method, the confirmation and, with Google, everything after the company.
bool RegistrationScreen::_validateStep(const int step)
{
    std::optional<QString> refusal;
    if (step == 0) {
        if (m_company->text().trimmed().isEmpty())
            refusal = QStringLiteral("Ingresa el nombre de tu empresa.");
    } else if (step == 2 && !m_google) {
        if (m_firstNames->text().trimmed().isEmpty())
            refusal = QStringLiteral("Ingresa el nombre(s) del administrador.");
        else if (m_lastNames->text().trimmed().isEmpty())
            refusal = QStringLiteral("Ingresa los apellidos del administrador.");
        else if (m_email->text().trimmed().isEmpty())
            refusal = QStringLiteral("Ingresa el correo del administrador.");
        else if (!m_email->text().trimmed().contains(QLatin1Char('@')))
            refusal = QStringLiteral("Ingresa un correo válido.");
    } else if (step == 3 && !m_google) {
        // The password is neither trimmed here nor when it is sent, unlike the other fields, so
        // spaces at its ends count. The confirmation is compared only once the password meets the
        // policy.
        if (const std::optional<QString> rule = PasswordPolicy::validate(m_password->text()))
            refusal = rule;
        else if (m_confirmation->text().isEmpty())
            refusal = QStringLiteral("Confirma tu contraseña.");
        else if (m_confirmation->text() != m_password->text())
            refusal = QStringLiteral("Las contraseñas no coinciden.");
    }
    if (refusal)
        showAppSnack(this, *refusal, AppSnackKind::error);
    return !refusal;
}

QCoro::Task<void> RegistrationScreen::_handleContinue()
{
    // m_creating stays true after a success, so a further press during the closing scene can't
    // create a second account.
    if (m_state.auth().isLoading() || m_creating)
        co_return;
    // With five steps, indices 0 to 3 validate and advance, and index 4 submits.
    if (m_step < stepCount() - 1) {
        if (_validateStep(m_step)) {
            ++m_step;
            refresh();
        }
        co_return;
    }
    // Nothing may use a member after this wait, because the screen may be gone by then.
    co_await _submit();
}

QCoro::Task<void> RegistrationScreen::_submit()
{
    QPointer<RegistrationScreen> self(this);
    // The input steps are checked again before anything is sent. The first refusal ends the
    // submission, and the user stays on the confirmation with its message.
    if (!_validateStep(0))
        co_return;
    if (!m_google && (!_validateStep(2) || !_validateStep(3)))
        co_return;

    // Set before the scene and the call, so that provider changes during the call find the scene
    // protected in refreshBusy().
    m_creating = true;
    m_serverDone = false;
    showScene();

    AuthProvider &auth = m_state.auth();
    bool ok = false;
    try {
        if (m_google) {
            QCoro::Task<bool> call = auth.createInitialAdminWithGoogle(m_company->text().trimmed());
            ok = co_await std::move(call);
        } else {
            const QString fullName =
                m_firstNames->text().trimmed() + QLatin1Char(' ') + m_lastNames->text().trimmed();
            QCoro::Task<bool> call =
                auth.createInitialAdmin(m_company->text().trimmed(), m_email->text().trimmed(),
                                        fullName, m_password->text());
            ok = co_await std::move(call);
        }
    } catch (...) {
        // An exception leaves ok false and so takes the same path as a refused creation, instead
        // of escaping into a task that no one awaits.
        AppLog::noAtrapadoActual();
    }
    if (!self)
        co_return;
    if (ok) {
        // The screen doesn't navigate yet: the scene is told, and its callback decides when
        // _entrar() starts. m_creating stays set, which keeps the scene in front.
        m_serverDone = true;
        if (m_scene)
            m_scene->setServerDone(true);
        co_return;
    }
    // The form comes back on the review step with every field as it was.
    m_creating = false;
    // The scene has to be gone before refresh(), so that refreshBusy() chooses between the form
    // and the loader again.
    dropScene();
    refresh();
    // A missing error and an empty one both fall back to the general text; the optional is
    // dereferenced only when it holds something.
    showAppSnack(this,
                 m_state.auth().error().value_or(QString()).isEmpty() ? kSinCuenta
                                                                      : *m_state.auth().error(),
                 AppSnackKind::error);
}

void RegistrationScreen::showScene()
{
    // A scene left from an earlier attempt goes first, so there is at most one.
    dropScene();
    QPointer<RegistrationScreen> self(this);
    // The callback holds a guarded pointer and does nothing once the screen is gone.
    m_scene = new CreandoEmpresaScene(
        [self] {
            if (!self)
                return;
            QCoro::Task<void> entering = self->_entrar();
            Q_UNUSED(entering)
        },
        m_clock);
    // Adding the scene to the stack gives it a parent that owns it, and places it after the two
    // fixed pages, whose indices stay valid.
    m_pages->addWidget(m_scene);
    m_pages->setCurrentWidget(m_scene);
}

void RegistrationScreen::dropScene()
{
    if (!m_scene)
        return;
    // Removed at once: its timers go with it, so nothing it had pending fires.
    CreandoEmpresaScene *scene = m_scene;
    // The member is cleared first, so anything that runs during the removal finds no scene.
    // Because the scene is deleted on the spot, this must not be called from its own callback.
    m_scene = nullptr;
    m_pages->removeWidget(scene);
    delete scene;
}

QCoro::Task<void> RegistrationScreen::_entrar()
{
    QPointer<RegistrationScreen> self(this);
    // Fetched before the wait and kept in a local, because it is used below after pops that may
    // destroy this screen; m_state couldn't be reached through it then.
    LocalStoreService *localStore = m_state.services().localStore;
    try {
        QCoro::Task<void> pending = m_state.enterprise().requireInitialSetup();
        co_await std::move(pending);
    } catch (...) {
        // A failure here doesn't stop the entry: the account exists already, so the code goes on
        // to the next page.
        AppLog::noAtrapadoActual();
    }
    if (!self)
        co_return;
    if (localStore && localStore->cambioEmpresaPendiente()) {
        // Back to the start route, then a new state tree on the new company; its session gate
        // leads the administrator to the initial setup.
        if (PageStack *stack = PageStack::of(this)) {
            // Pops until a single page is left. From here on only locals are used.
            while (stack->depth() > 1)
                stack->pop();
        }
        localStore->reiniciarSiCambioEmpresa();
        co_return;
    }
    // Reached when no change of company is pending: the same state tree stays, and the setup page
    // takes this screen's place.
    if (AppNavigator *navigator = AppNavigator::of(this))
        navigator->replace(this, QStringLiteral("/initial-setup"), {});
}
