/*
 * Builds the login page and runs password sign-in, Google sign-in and the password recovery
 * dialog. The widgets are created once; from then on refresh() maps the auth provider's state onto
 * them whenever it signals a change, and applyWidth() switches between one and two columns. The
 * sign-in handlers are coroutines that call the provider, remember the company and user, then
 * either restart on a changed company or open the home page. The screen can be destroyed while a
 * handler is suspended, so they hold a QPointer to it and test that before using members again.
 */
#include "app/screens/login_screen.h"

#include <exception>

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/providers/app_routes.h"
#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/screens/button_busy_ring.h"
#include "app/screens/field_error.h"
#include "app/screens/login_brand.h"
#include "app/screens/recover_password_dialog.h"
#include "app/services/api_service.h"
#include "app/services/app_log.h"
#include "app/services/sync/sync_service.h"
#include "app/theme/app_theme.h"
#include "app/widgets/common/app_dialog.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/common/kit_buttons.h"
#include "app/widgets/common/kit_label.h"
#include "app/widgets/navigation/app_navigator.h"
#include "app/widgets/navigation/app_theme_toggle.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_alert.h"
#include "app/widgets/ui/app_field.h"
#include "app/widgets/ui/app_page_loader.h"
#include "platform/preferences/preferences.h"

namespace {

const QString kGoogleSinEmpresa =
    QStringLiteral("Por favor ingresa el nombre de la empresa antes de iniciar sesión con Google.");

// A hairline in the border colour.
class Rule final : public QWidget
{
public:
    explicit Rule(QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), AppThemeContext::colors(this).border);
    }
};

// A text button that lines up with the fields: no side padding, a shorter box.
QPushButton *linkButton(const QString &text, QWidget *parent)
{
    QPushButton *button = kitButton(text, KitButtonVariant::text, parent);
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 2px; min-height: 32px; }"));
    return button;
}

} // namespace

LoginScreen::LoginScreen(AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("LoginScreen"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_panel = new _PanelMarca(this);
    // The panel and the form side have equal stretch: they halve the width while the panel is
    // shown, and the side takes all of it once applyWidth() hides the panel.
    row->addWidget(m_panel, 1);

    auto *side = new QWidget(this);
    row->addWidget(side, 1);
    auto *column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 12, 12, 0);
    top->addStretch();
    top->addWidget(new AppThemeToggle(side));
    column->addLayout(top);

    // The loader and the scroll area occupy the same place in the column. refresh() shows one and
    // hides the other, which is why both can have stretch 1.
    m_loader =
        new AppPageLoader(QStringLiteral("Cargando"),
                          QStringLiteral("Preparamos la información para ti..."), false, side);
    column->addWidget(m_loader, 1);

    m_scroll = new QScrollArea(side);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so the stretches around the form can centre it; a
    // window too short for the form scrolls vertically.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    auto *centred = new QVBoxLayout(m_content);
    centred->setSpacing(0);
    centred->addStretch(1);
    auto *across = new QHBoxLayout;
    across->setSpacing(0);
    across->addStretch(1);
    // The form takes the width first; the spacers share what lies beyond its maximum.
    across->addWidget(_buildForm(), 1000);
    across->addStretch(1);
    centred->addLayout(across);
    centred->addStretch(1);
    m_scroll->setWidget(m_content);
    column->addWidget(m_scroll, 1);

    // This has to come after the widgets exist, since applyWidth() and refresh() dereference the
    // panel, loader, compact mark, buttons and alert box. The direct refresh() picks up a state
    // the provider already had before the connection was made.
    connect(&m_state.auth(), &AuthProvider::changed, this, &LoginScreen::refresh);
    applyWidth();
    refresh();
    // A QCoro task starts at once and goes on after its handle is destroyed, so the handle can be
    // dropped. With a company in the preferences there is nothing to await, and the fields are
    // filled before the constructor returns.
    QCoro::Task<void> loading = _loadUltimoAcceso();
    Q_UNUSED(loading)
}

LoginScreen::~LoginScreen() = default;

// Creates the form without a parent; the constructor's layout adopts it. Everything refresh() and
// applyWidth() touch inside the form is assigned here.
QWidget *LoginScreen::_buildForm()
{
    auto *form = new QWidget;
    form->setMaximumWidth(kFormMaxWidth);
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_compactMark = new _Marca(&AppColors::foreground, form);
    m_compactMark->setContentsMargins(0, 0, 0, 28);
    column->addWidget(m_compactMark);

    column->addWidget(new KitLabel(QStringLiteral("Inicia sesión"), &AppTextTheme::headlineMedium,
                                   nullptr, form));
    column->addSpacing(6);
    auto *lead = new KitLabel(QStringLiteral("Accede a tu punto de venta con tus credenciales."),
                              &AppTextTheme::bodyMedium, &AppColors::mutedForeground, form);
    lead->setWordWrap(true);
    column->addWidget(lead);
    column->addSpacing(28);

    // The gap below the alert is this box's own bottom margin, so hiding the box removes the 20
    // pixels too and the form doesn't keep an empty band when there is no message.
    m_alertBox = new QWidget(form);
    auto *alertColumn = new QVBoxLayout(m_alertBox);
    alertColumn->setContentsMargins(0, 0, 0, 20);
    alertColumn->setSpacing(0);
    m_alertBox->hide();
    column->addWidget(m_alertBox);

    m_company = new QLineEdit;
    m_company->setPlaceholderText(QStringLiteral("Ej. mi-tiendita"));
    m_companyBox = new AppField(
        QStringLiteral("Empresa"), m_company,
        QStringLiteral("Escribe el identificador de tu empresa para conectar con su espacio."),
        false, form);
    column->addWidget(m_companyBox);
    column->addSpacing(18);

    m_user = new QLineEdit;
    m_user->setPlaceholderText(QStringLiteral("usuario@miempresa.com"));
    m_user->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_userBox = new AppField(QStringLiteral("Usuario o correo"), m_user, {}, false, form);
    column->addWidget(m_userBox);
    column->addSpacing(18);

    m_password = new QLineEdit;
    m_password->setPlaceholderText(QStringLiteral("••••••••"));
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText);
    m_eye = m_password->addAction(
        AppIcons::icon(AppIconName::visibility, &AppColors::mutedForeground),
        QLineEdit::TrailingPosition);
    m_passwordBox = new AppField(QStringLiteral("Contraseña"), m_password, {}, false, form);
    column->addWidget(m_passwordBox);
    // Needs both m_password and m_eye. Going through the setter keeps echo mode, icon and tooltip
    // in agreement from the start, with the password masked.
    setPasswordVisible(false);
    column->addSpacing(4);

    auto *forgotRow = new QHBoxLayout;
    forgotRow->addStretch();
    m_forgot = linkButton(QStringLiteral("¿La olvidaste?"), form);
    forgotRow->addWidget(m_forgot);
    column->addLayout(forgotRow);
    column->addSpacing(12);

    m_login = kitButton(QStringLiteral("Iniciar sesión"), KitButtonVariant::filled, form);
    m_loginRing = new ButtonBusyRing(m_login, AppIconName::login, &AppColors::primaryForeground);
    column->addWidget(m_login);
    column->addSpacing(20);

    auto *orRow = new QHBoxLayout;
    orRow->setSpacing(12);
    orRow->addWidget(new Rule(form), 1);
    orRow->addWidget(new KitLabel(QStringLiteral("o"), &AppTextTheme::bodySmall, nullptr, form));
    orRow->addWidget(new Rule(form), 1);
    column->addLayout(orRow);
    column->addSpacing(20);

    m_google = kitButton(QStringLiteral("Continuar con Google"), KitButtonVariant::outlined, form);
    column->addWidget(m_google);
    column->addSpacing(28);
    column->addWidget(new Rule(form));
    column->addSpacing(16);

    auto *signUp = new QHBoxLayout;
    signUp->setSpacing(6);
    signUp->addStretch();
    signUp->addWidget(new KitLabel(QStringLiteral("¿Nuevo negocio?"), &AppTextTheme::bodyMedium,
                                   &AppColors::mutedForeground, form));
    m_register = linkButton(QStringLiteral("Crear cuenta gratis"), form);
    signUp->addWidget(m_register);
    signUp->addStretch();
    column->addLayout(signUp);

    // Enter walks through the form: company to user, user to password, and from the password it
    // submits.
    connect(m_company, &QLineEdit::returnPressed, m_user, [this] { m_user->setFocus(); });
    connect(m_user, &QLineEdit::returnPressed, m_password, [this] { m_password->setFocus(); });
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        // refresh() disables the buttons during a request but leaves the text fields enabled, so
        // Enter needs its own check to avoid starting a second login.
        if (m_state.auth().isLoading())
            return;
        QCoro::Task<void> attempt = _handleLogin();
        Q_UNUSED(attempt)
    });
    connect(m_eye, &QAction::triggered, this, [this] { setPasswordVisible(!m_passwordVisible); });
    connect(m_forgot, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> dialog = _showRecoverPasswordDialog();
        Q_UNUSED(dialog)
    });
    connect(m_login, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> attempt = _handleLogin();
        Q_UNUSED(attempt)
    });
    connect(m_google, &QPushButton::clicked, this, [this] {
        QCoro::Task<void> attempt = _handleGoogleLogin();
        Q_UNUSED(attempt)
    });
    connect(m_register, &QPushButton::clicked, this, [this] {
        if (AppNavigator *navigator = AppNavigator::of(this))
            navigator->push(this, QStringLiteral("/register"));
    });
    return form;
}

// Reads the widget's own hidden flag; isVisible() would also be false whenever the window around
// it is not on screen.
bool LoginScreen::isLoaderShown() const
{
    return !m_loader->isHidden();
}

RecoverPasswordDialog *LoginScreen::recoverDialog() const
{
    return m_recover;
}

bool LoginScreen::loginBusyShown() const
{
    return m_loginRing->isBusy();
}

void LoginScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

// Runs from the constructor and on each resize. The margins are set before the early return
// because the gutter and the two-column layout switch at different widths: a resize may cross the
// first limit and not the second.
void LoginScreen::applyWidth()
{
    const bool wide = width() >= kWideFrom;
    // The page margin of the shell: 16 on a narrow window, else 24.
    const int gutter = width() < AppThemeContext::kCompactWidth ? 16 : 24;
    m_content->layout()->setContentsMargins(gutter, 8, gutter, 32);
    // Comparing m_wide alone is not enough: the panel's actual hidden flag is checked as well, so
    // a panel that disagrees with the stored mode still gets corrected.
    if (wide == m_wide && m_panel->isHidden() == !wide)
        return;
    m_wide = wide;
    m_panel->setVisible(wide);
    m_compactMark->setVisible(!wide);
}

// Derives the whole visible state from the provider and m_localError, so it can be called at any
// time and repeated without harm. The full-page loader replaces the form only while loading with
// no users known; with users present, the form stays and the login button shows the ring.
void LoginScreen::refresh()
{
    const AuthProvider &auth = m_state.auth();
    const bool loading = auth.isLoading();
    const bool loader = loading && auth.users().empty();
    m_loader->setVisible(loader);
    m_scroll->setVisible(!loader);
    for (QPushButton *button : {m_forgot, m_login, m_google, m_register})
        button->setEnabled(!loading);
    m_loginRing->setBusy(loading);

    // The screen's own message wins until the next attempt clears it.
    const QString text = m_localError.value_or(auth.error().value_or(QString()));
    // Providers signal for many reasons, so the alert is rebuilt only when its text changes or
    // when its presence doesn't match the text. For example, an empty text with no alert returns
    // here, while going from a message to an empty text deletes the alert and hides the box.
    if (text == m_alertText && (m_alert != nullptr) == !text.isEmpty())
        return;
    m_alertText = text;
    delete m_alert;
    m_alert = nullptr;
    if (!text.isEmpty()) {
        m_alert = new AppAlert(text, {}, AppBadgeVariant::destructive, nullptr, m_alertBox);
        m_alertBox->layout()->addWidget(m_alert);
    }
    m_alertBox->setVisible(m_alert != nullptr);
}

void LoginScreen::setPasswordVisible(const bool visible)
{
    m_passwordVisible = visible;
    m_password->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    m_eye->setIcon(AppIcons::icon(visible ? AppIconName::visibilityOff : AppIconName::visibility,
                                  &AppColors::mutedForeground));
    m_eye->setToolTip(visible ? QStringLiteral("Ocultar contraseña")
                              : QStringLiteral("Mostrar contraseña"));
}

// Works out all three messages before returning, so the user sees every missing field at once.
// Company and user are trimmed but the password is not: with company "  ", user "ana" and password
// " ", only the company is reported and the result is false.
bool LoginScreen::validate()
{
    const QString company = m_company->text().trimmed().isEmpty()
                                ? QStringLiteral("Ingresa el nombre de la empresa.")
                                : QString();
    const QString user = m_user->text().trimmed().isEmpty()
                             ? QStringLiteral("Ingresa tu usuario o correo.")
                             : QString();
    const QString password =
        m_password->text().isEmpty() ? QStringLiteral("Ingresa tu contraseña.") : QString();
    showFieldError(m_companyBox, company);
    showFieldError(m_userBox, user);
    showFieldError(m_passwordBox, password);
    return company.isEmpty() && user.isEmpty() && password.isEmpty();
}

// Prefills the form with the last user and company. The preferences are read before the await, and
// `self` is tested after it, because the screen may be gone when the company arrives.
QCoro::Task<void> LoginScreen::_loadUltimoAcceso()
{
    QPointer<LoginScreen> self(this);
    Preferences &preferences = *m_state.services().preferences;
    ApiService *api = m_state.services().api;
    const std::optional<QString> email = preferences.getString(kUltimoEmailKey);
    std::optional<QString> company = preferences.getString(kUltimaEmpresaKey);
    // The API is asked only when no company is in the preferences. If it throws, the error is
    // logged and the field is left as it was.
    if (!company && api) {
        try {
            QCoro::Task<std::optional<QString>> stored = api->obtenerCompanyName();
            company = co_await std::move(stored);
        } catch (...) {
            AppLog::noAtrapadoActual();
        }
    }
    if (!self)
        co_return;
    if (email)
        m_user->setText(*email);
    if (company)
        m_company->setText(*company);
    // Set after the fields are filled, and also when nothing was stored. The focus call then
    // respects a field the user has already entered; if the screen isn't visible yet it does
    // nothing, and showEvent() places the focus later.
    m_accessLoaded = true;
    focusFirstEmptyField(false);
}

// Picks the first blank of company and user, and otherwise the password, even if that has text.
// With company "mi-tiendita" and no user, focus goes to the user field. `force` skips the test for
// focus already being inside the screen, but not the visibility test.
void LoginScreen::focusFirstEmptyField(const bool force)
{
    // The keyboard starts on the first field left to fill (after a logout, the password), unless
    // the user is already in the form.
    if (!isVisible())
        return;
    if (QWidget *focused = QApplication::focusWidget();
        !force && focused && isAncestorOf(focused))
        return;
    QLineEdit *first = m_company->text().trimmed().isEmpty() ? m_company
                       : m_user->text().trimmed().isEmpty()  ? m_user
                                                             : m_password;
    first->setFocus(Qt::OtherFocusReason);
}

// Moves the focus on the first show only, so showing the screen again leaves the user's place
// alone. The zero timer defers it until control is back in the event loop, and `this` as context
// cancels it if the screen is destroyed first.
void LoginScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // After the gate placed the screen; the remembered access may still be on its way.
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    QTimer::singleShot(0, this, [this] { focusFirstEmptyField(true); });
}

// Takes all it needs as arguments because callers run it after an await, before they know whether
// the screen still exists. A blank user keeps the previously stored one, which matters for Google
// sign-in, where that field may be empty; the company is written each time.
void LoginScreen::_guardarUltimoAcceso(Preferences &preferences, const QString &user,
                                       const QString &company)
{
    if (!user.trimmed().isEmpty())
        preferences.setString(kUltimoEmailKey, user.trimmed());
    preferences.setString(kUltimaEmpresaKey, company.trimmed());
}

// Clears the screen's own message first, so an earlier Google notice disappears even if validation
// then stops the attempt. A failed or throwing login leaves `ok` false and ends here; an error the
// provider holds reaches the alert through refresh().
QCoro::Task<void> LoginScreen::_handleLogin()
{
    QPointer<LoginScreen> self(this);
    m_localError.reset();
    refresh();
    if (!validate())
        co_return;
    // Copied before the await: m_state is a member of the screen and can't be reached afterwards
    // if the screen has been destroyed. The texts are copied for the same reason.
    const AppServices services = m_state.services();
    const QString user = m_user->text();
    const QString company = m_company->text();
    bool ok = false;
    try {
        QCoro::Task<bool> login = m_state.auth().login(user, m_password->text(), company);
        ok = co_await std::move(login);
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
    if (!ok)
        co_return;
    // Comes before the `self` test on purpose: a successful login is remembered, and a company
    // change is handled, even if the screen disappeared meanwhile.
    _guardarUltimoAcceso(*services.preferences, user, company);
    if (services.localStore->cambioEmpresaPendiente()) {
        // The root rebuilds every state object, and this screen, on the new company.
        services.localStore->reiniciarSiCambioEmpresa();
        co_return;
    }
    if (!self)
        co_return;
    // Not awaited, so the home page opens without waiting for the synchronisation to finish.
    QCoro::Task<void> sync = startSync(&m_state.sync());
    Q_UNUSED(sync)
    openHome();
}

// Needs the company but neither user nor password, so it checks that one field itself instead of
// calling validate(), which would demand all three.
QCoro::Task<void> LoginScreen::_handleGoogleLogin()
{
    QPointer<LoginScreen> self(this);
    AuthProvider &auth = m_state.auth();
    auth.clearError();
    if (m_company->text().trimmed().isEmpty()) {
        // refresh() gives m_localError priority over the provider's error, so this notice stays in
        // the alert until another attempt resets it.
        m_localError = kGoogleSinEmpresa;
        refresh();
        co_return;
    }
    m_localError.reset();
    refresh();
    const AppServices services = m_state.services();
    const QString user = m_user->text();
    const QString company = m_company->text();
    GoogleLoginResult result;
    try {
        QCoro::Task<GoogleLoginResult> login = auth.loginWithGoogle(company);
        result = co_await std::move(login);
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
    if (result.status != GoogleLoginStatus::success)
        co_return;
    // As in _handleLogin(), saving and the company check rely on the copies taken before the await
    // and precede the `self` test.
    _guardarUltimoAcceso(*services.preferences, user, company);
    if (services.localStore->cambioEmpresaPendiente()) {
        services.localStore->reiniciarSiCambioEmpresa();
        co_return;
    }
    if (!self)
        co_return;
    openHome();
}

// Uses no member of the screen, so it can go on after the login page is replaced. Exceptions are
// caught here because the caller drops the task and nobody would receive them.
QCoro::Task<void> LoginScreen::startSync(QPointer<SyncService> sync)
{
    if (!sync)
        co_return;
    try {
        QCoro::Task<void> run = sync->sincronizarTodo();
        co_await std::move(run);
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
}

// Acts only on a page whose route is "/login"; anywhere else it returns without navigating. The
// home route is computed at this point, after sign-in, because it depends on the auth and
// enterprise state.
void LoginScreen::openHome()
{
    // Inside the session gate or a route guard, the holder turns to the home page by itself
    // when the user arrives; only the route "/login" has to give way.
    const RouteSettings settings = PageStack::settingsOf(this);
    if (settings.name != QStringLiteral("/login"))
        return;
    const QString home = AppRoutes::homeRouteFor(m_state.auth(), m_state.enterprise());
    // The history stays as it was, so "back" never returns to the login.
    if (AppNavigator *navigator = AppNavigator::of(this))
        navigator->replace(this, home, settings.history);
}

// Opens the dialog and stays suspended until it closes. m_recover points to the dialog in the
// meantime and is cleared afterwards, provided the screen still exists.
QCoro::Task<void> LoginScreen::_showRecoverPasswordDialog()
{
    QPointer<LoginScreen> self(this);
    QCoro::Task<QVariant> shown = showAppDialog(this, [this](AppOverlay &overlay) -> QWidget * {
        auto *dialog = new RecoverPasswordDialog(overlay);
        m_recover = dialog;
        // Guarded pointers, because the user can close the dialog while a request is running;
        // sendRecoveryLink() then skips the dialog and overlay calls.
        QPointer<RecoverPasswordDialog> guard(dialog);
        QPointer<AppOverlay> host(&overlay);
        connect(dialog, &RecoverPasswordDialog::sendRequested, this,
                [this, guard, host](const QString &email) {
                    QCoro::Task<void> sending = sendRecoveryLink(guard, host, email);
                    Q_UNUSED(sending)
                });
        return dialog;
    });
    co_await std::move(shown);
    if (self)
        m_recover = nullptr;
}

// Sends one recovery request for the company typed in the login form. The parameters are taken by
// value so they live in the coroutine's frame: the signal's `email` reference would not outlast
// the first suspension.
QCoro::Task<void> LoginScreen::sendRecoveryLink(QPointer<RecoverPasswordDialog> dialog,
                                                QPointer<AppOverlay> overlay, QString email)
{
    QPointer<LoginScreen> self(this);
    if (dialog)
        dialog->setSending(true);
    bool ok = false;
    try {
        QCoro::Task<bool> request =
            m_state.auth().requestPasswordResetEmail(m_company->text(), email);
        ok = co_await std::move(request);
    } catch (...) {
        AppLog::noAtrapadoActual();
    }
    // Both outcomes below show a snack on this screen, so without it there is nothing left to
    // report to. A closed dialog doesn't stop the snack.
    if (!self)
        co_return;
    // Success closes the dialog through its overlay. The text is conditional, so it doesn't tell
    // whether the address has an account.
    if (ok) {
        if (overlay)
            overlay->finish();
        showAppSnack(this,
                     QStringLiteral("Si el correo existe, recibirás el enlace en unos minutos. "
                                    "Revisa también spam."),
                     AppSnackKind::success);
        co_return;
    }
    // After a failure the dialog stays open and leaves its sending state, with the provider's
    // error or a general text in the snack.
    if (dialog)
        dialog->setSending(false);
    showAppSnack(this,
                 m_state.auth().error().value_or(QStringLiteral("No se pudo enviar el correo")),
                 AppSnackKind::error);
}
