/*
 * Keeps track of who is logged in on this device and carries the session from the opening check
 * through login to logout. A login asks the server when the company is known and turns to the
 * local users only when the server cannot be reached or fails. An accepted answer moves the device
 * to the company's database and stores the tokens; _entrar then records the user. m_repository is
 * replaced at each such switch, so no reference to it may be kept across one. Coroutines that use
 * members after an await first test a QPointer to the provider.
 */
#include "app/providers/auth_provider.h"

#include <exception>
#include <stdexcept>

#include <QDebug>
#include <QPointer>

#include "app/repositories/auth_repository.h"
#include "app/repositories/company_identity.h"
#include "app/repositories/company_storage.h"
#include "app/repositories/local_store_service.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/services/google_auth_service.h"
#include "app/services/push_notification_service.h"
#include "platform/core/shown_text.h"
#include "platform/store/database.h"

namespace {

// The supervisor is described by what is refused and the cashier by what is granted, so an action
// added to the enum would be open to supervisors and closed to cashiers until it is listed here.
bool roleDefaultAllows(const UserRole role, const PermissionAction action)
{
    switch (role) {
    case UserRole::admin:
        return true;
    case UserRole::supervisor:
        return action != PermissionAction::manageSettings &&
               action != PermissionAction::manageUsers;
    case UserRole::cashier:
        switch (action) {
        case PermissionAction::sell:
        case PermissionAction::viewCustomers:
        case PermissionAction::viewProducts:
        case PermissionAction::openCashCut:
        case PermissionAction::closeCashCut:
        case PermissionAction::registerPayments:
            return true;
        default:
            return false;
        }
    }
    // Reached only by a role value outside the three cases, which gets nothing.
    return false;
}

QString textOf(const Json &profile, const char *key)
{
    const auto value = json::text(profile, {key});
    return value.value_or(QString());
}

// The server could not be reached or failed on its side: the local users may still log in.
bool permiteLoginLocal(const ApiException &e)
{
    // The other kinds do not qualify: the logins rethrow them and _checkSession ends the session.
    return e.tipo() == TipoError::sinConexion || e.tipo() == TipoError::red ||
           e.tipo() == TipoError::servidor;
}

// A local user of another company never logs in here.
bool deLaEmpresa(const std::optional<User> &user, const QString &company)
{
    // An empty company accepts any local user. The stored name is trimmed here and case is
    // ignored, so " Norte " matches "norte", but the company must arrive already trimmed, as both
    // logins make sure.
    return user &&
           (company.isEmpty() || user->companyName.trimmed().toLower() == company.toLower());
}

// logout() starts this without awaiting it. It therefore takes the service as a parameter and uses
// nothing of the provider, which may be gone before it ends, and it catches everything because
// nobody is left to receive an exception.
QCoro::Task<void> cerrarGoogle(GoogleAuthService *google)
{
    try {
        QCoro::Task<void> out = google->signOut();
        co_await out;
    } catch (...) {
        // Failures of the Google sign-out are of no consequence to the logout.
    }
}

} // namespace

AuthProvider::AuthProvider(store::Database &db, Preferences &preferences, ApiService &api,
                           LocalStoreService &localStore, GoogleAuthService *google,
                           PushNotificationService *notices, QObject *parent)
    : QObject(parent), m_api(api), m_preferences(preferences), m_localStore(localStore),
      m_google(google), m_notices(notices),
      m_repository(std::make_unique<LocalAuthRepository>(db, preferences))
{
    // The handler is held by the API client and may be called at any time, so it keeps a guarded
    // pointer instead of a bare this.
    QPointer<AuthProvider> self(this);
    m_api.setAlExpirarSesion([self] {
        if (self)
            self->logout();
    });
    // Comes last because QCoro runs a coroutine at once up to its first suspension, and this one
    // uses the repository and the API client. The returned task is not kept; the coroutine runs on
    // without it.
    _checkSession();
}

AuthProvider::~AuthProvider()
{
    // The next epoch's provider installs its own handler; until then nobody is to be called.
    m_api.setAlExpirarSesion({});
}

// The checks go from broad to narrow: no user is refused, an administrator may do everything, and
// a user with neither company nor permissions gets the role's defaults. For all others only the
// explicit "usuarios." code counts, so a cashier of a company with an empty list may not even
// sell.
bool AuthProvider::userCan(const std::optional<User> &user, const PermissionAction action)
{
    if (!user)
        return false;
    if (user->role == UserRole::admin)
        return true;
    if (user->companyName.trimmed().isEmpty() && user->permissions.isEmpty())
        return roleDefaultAllows(user->role, action);
    return user->permissions.contains(QStringLiteral("usuarios.") + permissionCode(action));
}

void AuthProvider::_usarEmpresa(const QString &company)
{
    // The storage keys the database by the company's identity (two names that only share a
    // slug never share a database), the same key the API client checks when storing tokens.
    CompanyStorage(m_preferences, m_localStore).cambiarA(company);
    // Asked for again after the switch, because another database may be open now; the repository
    // is rebuilt on it so that later reads and writes go to the right company.
    store::Database *db = m_localStore.store();
    if (!db)
        throw std::logic_error("La base local no está abierta.");
    m_repository = std::make_unique<LocalAuthRepository>(*db, m_preferences);
}

// The tokens and the user are read before anything is changed, so an incomplete answer throws with
// the device still on its old company. The tokens are saved only after the switch, when the
// storage already has the key they are checked against. Parameters are taken by value because the
// coroutine suspends.
QCoro::Task<User> AuthProvider::_aplicarRespuesta(Json answer, QString company,
                                                  std::optional<QString> password,
                                                  std::optional<QString> googleId)
{
    const QString access = json::requiredText(answer, {"access"});
    const QString refresh = json::requiredText(answer, {"refresh"});
    User user = _serverUser(answer, company, password, googleId);
    _usarEmpresa(company);
    QCoro::Task<void> save = m_api.guardarTokens(access, company, refresh);
    co_await save;
    co_return User(user);
}

// An answer with {"empresa": {"schema": "norte"}} gives "norte", whatever the user typed; without
// a schema the given name is kept.
QString AuthProvider::_identificadorEmpresa(const Json &answer, const QString &company)
{
    if (const Json *empresa = json::map(answer, {"empresa"})) {
        if (const auto schema = json::text(*empresa, {"schema"}))
            return idText(*schema, "schema");
    }
    return company;
}

// Sets the message and ends the loading state under one changed signal, so listeners never see the
// error while loading still shows.
void AuthProvider::_fallar(const QString &message)
{
    m_error = message;
    m_isLoading = false;
    emit changed();
}

// A failure is only logged: this runs inside the login's try block, where an exception would turn
// a valid login into a failed one.
void AuthProvider::_avisarInicioSesion()
{
    if (!m_notices)
        return;
    try {
        m_notices->alIniciarSesion();
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("[Auth] No se iniciaron los avisos: ") +
                                  QString::fromUtf8(e.what());
    }
}

// For a server login m_repository must already be on the user's company, which _aplicarRespuesta
// sees to. The user is saved before the session names its uid.
void AuthProvider::_entrar(const User &user)
{
    m_repository->saveUser(user);
    m_repository->setLoggedUser(user.uid);
    // The stored copy carries the password hash, never the typed password.
    std::optional<User> stored = m_repository->getLoggedUser();
    m_user = stored ? std::move(stored) : user.copyWith({.clearPassword = true});
    _avisarInicioSesion();
}

QCoro::Task<bool> AuthProvider::login(QString userOrEmail, QString password, QString company)
{
    const QPointer<AuthProvider> self(this);
    company = company.trimmed();
    m_isLoading = true;
    m_error.reset();
    emit changed();
    try {
        const QString userText = userOrEmail.trimmed().toLower();
        // With no company typed, the one of the local user with this email is taken. If that is
        // blank too, the server is not asked and only the local login below is tried.
        if (company.isEmpty()) {
            const std::optional<User> local = m_repository->getUserByEmail(userText);
            company = local ? local->companyName.trimmed() : QString();
        }

        std::optional<User> user;
        bool local = company.isEmpty();
        if (!company.isEmpty()) {
            try {
                const Json body = {{"company_name", json::fromQString(company)},
                                   {"username", json::fromQString(userText)},
                                   {"password", json::fromQString(password)}};
                QCoro::Task<Json> request = m_api.post(kLoginPath, body, true);
                const Json answer = co_await request;
                if (!self)
                    co_return false;
                // Replaces the typed name with the server's identifier before it is used for the
                // database, the tokens and the stored user.
                company = _identificadorEmpresa(answer, company);
                // The whole answer is read before anything changes on the device.
                QCoro::Task<User> apply =
                    _aplicarRespuesta(answer, company, password, std::nullopt);
                User serverUser = co_await apply;
                if (!self)
                    co_return false;
                user = std::move(serverUser);
            } catch (const ApiException &e) {
                // Rethrown to the outer handler, so a login the server refuses cannot succeed
                // against a password still stored on the device.
                if (!permiteLoginLocal(e))
                    throw;
                qDebug().noquote() << QStringLiteral("Fallo login API: ") + e.toString() +
                                          QStringLiteral(". Intentando login offline...");
                local = true;
            }
        }
        if (local) {
            // Looks in the database that is open now; a match from another company is dropped and
            // ends in the same message as a wrong password.
            std::optional<User> found = m_repository->login(userText, password);
            if (deLaEmpresa(found, company))
                user = std::move(found);
        }

        if (!user) {
            _fallar(QStringLiteral("Email o contraseña incorrectos, o sin conexión al servidor."));
            co_return false;
        }
        _entrar(*user);
        // Leaves m_isLoading up and announces nothing: the session is already stored, and the
        // provider of the next epoch reads it from the new database.
        if (m_localStore.cambioEmpresaPendiente())
            co_return true;
        m_isLoading = false;
        emit changed();
        co_return true;
    } catch (const ApiException &e) {
        if (!self)
            co_return false;
        m_error = QStringLiteral("Error de autenticación: ") + e.toString();
    } catch (const std::exception &e) {
        if (!self)
            co_return false;
        m_error = QStringLiteral("Error de autenticación: ") + QString::fromUtf8(e.what());
    }
    m_isLoading = false;
    emit changed();
    co_return false;
}

// Follows the same path as login(), with the Google account in place of the password and a status
// that tells a cancelled sign-in and an unknown user from an error.
QCoro::Task<GoogleLoginResult> AuthProvider::loginWithGoogle(QString company)
{
    const QPointer<AuthProvider> self(this);
    company = company.trimmed();
    m_isLoading = true;
    m_error.reset();
    emit changed();
    try {
        std::optional<GoogleUser> account;
        if (m_google) {
            QCoro::Task<std::optional<GoogleUser>> signIn = m_google->signIn();
            account = co_await signIn;
            if (!self)
                co_return GoogleLoginResult{GoogleLoginStatus::cancelled};
        }
        // Also the way out when there is no Google service. No message is set, as cancelling is
        // not an error.
        if (!account) {
            m_isLoading = false;
            emit changed();
            co_return GoogleLoginResult{GoogleLoginStatus::cancelled};
        }

        if (company.isEmpty()) {
            // The Google id is tried first and the email second, so a user stored without a Google
            // id can still lead to its company.
            std::optional<User> local = m_repository->getUserByGoogleId(account->id);
            if (!local)
                local = m_repository->getUserByEmail(account->email);
            company = local ? local->companyName.trimmed() : QString();
        }

        std::optional<User> user;
        bool local = company.isEmpty();
        if (!company.isEmpty()) {
            try {
                const Json body = {{"company_name", json::fromQString(company)},
                                   {"access_token", json::fromQString(account->accessToken)}};
                QCoro::Task<Json> request = m_api.post(kGoogleLoginPath, body, true);
                const Json answer = co_await request;
                if (!self)
                    co_return GoogleLoginResult{GoogleLoginStatus::error};
                company = _identificadorEmpresa(answer, company);
                QCoro::Task<User> apply =
                    _aplicarRespuesta(answer, company, std::nullopt, account->id);
                User serverUser = co_await apply;
                if (!self)
                    co_return GoogleLoginResult{GoogleLoginStatus::error};
                user = std::move(serverUser);
            } catch (const ApiException &e) {
                if (!permiteLoginLocal(e))
                    throw;
                qDebug().noquote() << QStringLiteral("Fallo login Google API: ") + e.toString() +
                                          QStringLiteral(". Intentando login offline...");
                local = true;
            }
        }
        if (local) {
            // No password is involved; the identity comes from the sign-in completed above, and
            // the company check is the same as in login().
            std::optional<User> found =
                m_repository->loginWithGoogle(account->id, account->email, account->name);
            if (deLaEmpresa(found, company))
                user = std::move(found);
        }

        if (!user) {
            _fallar(QStringLiteral("No tienes una cuenta registrada en este dispositivo. Pide al "
                                   "administrador que cree tu usuario o regístrate como "
                                   "empresa."));
            co_return GoogleLoginResult{GoogleLoginStatus::notFound};
        }
        _entrar(*user);
        if (m_localStore.cambioEmpresaPendiente())
            co_return GoogleLoginResult{GoogleLoginStatus::success};
        m_isLoading = false;
        emit changed();
        co_return GoogleLoginResult{GoogleLoginStatus::success};
    } catch (const ApiException &e) {
        if (!self)
            co_return GoogleLoginResult{GoogleLoginStatus::error};
        m_error = QStringLiteral("Error al iniciar sesión con Google: ") + e.toString();
    } catch (const std::exception &e) {
        if (!self)
            co_return GoogleLoginResult{GoogleLoginStatus::error};
        m_error =
            QStringLiteral("Error al iniciar sesión con Google: ") + QString::fromUtf8(e.what());
    }
    m_isLoading = false;
    emit changed();
    co_return GoogleLoginResult{GoogleLoginStatus::error};
}

// Restores the stored user first, so the session is there without a connection, then refreshes it
// from the server's profile if a token exists, and finally loads the user list. Whatever goes
// wrong, the end lowers m_isLoading if the provider still exists.
QCoro::Task<void> AuthProvider::_checkSession()
{
    QPointer<AuthProvider> self(this);
    try {
        m_isLoading = true;
        emit changed();
        // Runs before the user is read, so m_user is not taken from a record that is still to be
        // migrated.
        m_repository->migratePlaintextPasswords();
        m_user = m_repository->getLoggedUser();

        bool refresh = false;
        // A user without a company is purely local: no token is looked up and the server is not
        // asked.
        if (m_user && !m_user->companyName.trimmed().isEmpty()) {
            QCoro::Task<std::optional<QString>> tokenTask = m_api.obtenerAccessToken();
            const std::optional<QString> token = co_await tokenTask;
            if (!self)
                co_return;
            refresh = token.has_value() && !token->isEmpty();
        }
        if (refresh) {
            // The decision is carried out of the handlers in a flag, because C++ does not allow
            // co_await inside a catch block.
            bool logOut = false;
            try {
                QCoro::Task<Json> profileTask = m_api.get(kProfilePath);
                const Json profile = co_await profileTask;
                if (!self)
                    co_return;
                // A logout may have emptied m_user while the profile was on its way; refreshing it
                // then would bring the session back.
                if (m_user) {
                    const Json *es = json::firstPresent(profile, {"es_admin"});
                    // The profile's "es_admin" counts as a boolean true or as the text "true";
                    // anything else gives a cashier, whose real rights come from the permissions
                    // list.
                    const bool admin =
                        es && ((es->is_boolean() && es->get<bool>()) ||
                               (es->is_string() && es->get<std::string>() == "true"));
                    QStringList permisos;
                    if (const Json *list = json::list(profile, {"permisos"})) {
                        for (const Json &item : *list)
                            permisos.append(json::textForm(item));
                    }
                    // Only the fields set here come from the profile; the uid, the email and the
                    // company stay those of the stored user.
                    User::Changes changes;
                    changes.name = shownText(
                        (textOf(profile, "nombre") + QLatin1Char(' ') + textOf(profile, "apellido"))
                            .trimmed());
                    changes.role = admin ? UserRole::admin : UserRole::cashier;
                    changes.permissions = permisos;
                    changes.roleName = shownText(json::text(profile, {"rol"}));
                    changes.avatar = json::text(profile, {"avatar"});
                    m_user = m_user->copyWith(changes);
                    m_repository->saveUser(*m_user);
                    // For a restored session the notices start only once the server has answered
                    // the profile, so not when working offline.
                    _avisarInicioSesion();
                }
            } catch (const ApiException &e) {
                // An unreachable or failing server keeps the session alive; any other API error,
                // such as a rejected token, ends it.
                logOut = !permiteLoginLocal(e);
            } catch (...) {
                // Other failures, including a profile with unexpected types or a failed save, end
                // the session as well.
                logOut = true;
            }
            if (!self)
                co_return;
            if (logOut) {
                QCoro::Task<void> out = logout();
                co_await out;
                if (!self)
                    co_return;
            }
        }
        QCoro::Task<void> load = loadUsers();
        co_await load;
        if (!self)
            co_return;
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Auth] Fallo la revisión de sesión:" << e.what();
    }
    if (!self)
        co_return;
    m_isLoading = false;
    emit changed();
}

// Forgets the user in memory before the first suspension, so nobody counts as logged in while the
// tokens are being removed. The local session and the tokens are cleared in separate blocks, so a
// failure in one is logged and does not stop the other.
QCoro::Task<void> AuthProvider::logout()
{
    QPointer<AuthProvider> self(this);
    // Told first, while the tokens are still stored.
    if (m_notices)
        m_notices->alCerrarSesion();
    m_user.reset();
    m_error.reset();
    try {
        m_repository->clearSession();
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Auth] No se pudo olvidar la sesión local:" << e.what();
    }
    try {
        QCoro::Task<void> clear = m_api.limpiarSesion();
        co_await clear;
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Auth] No se pudieron borrar los tokens:" << e.what();
    }
    if (!self)
        co_return;
    emit changed();
    // Started but not awaited, so the logout does not wait for Google.
    if (m_google)
        cerrarGoogle(m_google);
}

QCoro::Task<void> AuthProvider::loadUsers()
{
    // Nothing here suspends, so the list is ready when the call returns. If the read throws,
    // m_users keeps its previous content, and changed is emitted either way.
    try {
        m_users = m_repository->getAllUsers();
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Auth] No se pudieron leer los usuarios:" << e.what();
    }
    emit changed();
    co_return;
}

void AuthProvider::clearError()
{
    m_error.reset();
    emit changed();
}
