// AuthProvider: registering a company with its first administrator, and the password-reset
// request.

#include "app/providers/auth_provider.h"

#include <chrono>
#include <exception>

#include <QPointer>
#include <QStringList>

#include "app/providers/auth/password_policy.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/services/google_auth_service.h"
#include "platform/core/shown_text.h"

namespace {

// Registration creates the company's schema on the server, which takes a while.
constexpr std::chrono::milliseconds kRegistroTimeout{90000};

QString textOr(const Json &object, const char *key)
{
    return json::text(object, {key}).value_or(QString());
}

} // namespace

// Only reads the answer and changes nothing on the device, so _aplicarRespuesta can call it before
// switching company. A missing user, id or email throws, and the whole answer is refused.
User AuthProvider::_serverUser(const Json &answer, const QString &company,
                               const std::optional<QString> &password,
                               const std::optional<QString> &googleId)
{
    const Json *usuario = json::map(answer, {"usuario"});
    if (!usuario)
        throw JsonTypeError("the login answer has no \"usuario\"");
    const Json *id = json::firstPresent(*usuario, {"id"});
    if (!id)
        throw JsonTypeError("the login answer's user has no \"id\"");

    User user;
    user.uid = idText(json::textForm(*id), "id");
    // Trimming the joined text removes the blank a missing half leaves: "Ana" without a surname
    // gives "Ana " and then "Ana".
    user.name = shownText(
        (textOr(*usuario, "nombre") + QLatin1Char(' ') + textOr(*usuario, "apellido")).trimmed());
    // The email names the account in an offline login: whole, or the answer is refused.
    user.email = idText(json::requiredText(*usuario, {"email"}), "email");
    // Only a JSON boolean true makes an administrator. A missing field or one of another type
    // falls to cashier, the lesser role.
    const auto admin = usuario->find("es_admin");
    user.role = admin != usuario->end() && admin->is_boolean() && admin->get<bool>()
                    ? UserRole::admin
                    : UserRole::cashier;
    // Without "permisos" the list stays empty, and userCan then refuses a cashier of a company
    // every action, as the role defaults apply only to users without a company.
    if (const Json *permisos = json::list(*usuario, {"permisos"})) {
        for (const Json &permiso : *permisos)
            user.permissions.append(json::textForm(permiso));
    }
    user.roleName = shownText(json::text(*usuario, {"rol"}));
    user.avatar = json::text(*usuario, {"avatar"});
    user.companyName = company;
    // Still the password as typed. _terminarRegistro and _entrar therefore read the user back from
    // the repository before it becomes m_user.
    user.password = password;
    user.googleId = googleId;
    return user;
}

// Writes to whichever database m_repository is on, so the switch to the new company must come
// first. The user is stored before the session names its uid.
void AuthProvider::_guardarAdministrador(const User &user)
{
    m_repository->registerUser(user);
    m_repository->setLoggedUser(user.uid);
}

// Runs after _aplicarRespuesta has moved the device to the new company. It answers true whenever
// it finishes; a failure to store the user leaves as an exception for the caller to report.
QCoro::Task<bool> AuthProvider::_terminarRegistro(User user)
{
    const QPointer<AuthProvider> self(this);
    _guardarAdministrador(user);
    // Another company's database is open: the new provider of the next epoch finds the user.
    if (m_localStore.cambioEmpresaPendiente())
        co_return true;
    std::optional<User> stored = m_repository->getLoggedUser();
    // If the stored copy cannot be found, the user is kept without its password, so the typed one
    // never stays in m_user.
    m_user = stored ? std::move(stored) : user.copyWith({.clearPassword = true});
    QCoro::Task<void> load = loadUsers();
    co_await load;
    // The account is already registered and stored, so losing the provider here still counts as
    // success.
    if (!self)
        co_return true;
    m_isLoading = false;
    emit changed();
    co_return true;
}

// Registers the company, then logs in with the same credentials: only the schema is taken from the
// first answer, and the tokens and the user come from the second. Each failure that finds the
// provider alive goes through _fallar, which also ends the loading state.
QCoro::Task<bool> AuthProvider::createInitialAdmin(QString companyName, QString email,
                                                   QString fullName, QString password)
{
    const QPointer<AuthProvider> self(this);
    m_isLoading = true;
    m_error.reset();
    emit changed();
    try {
        // Lower case, as login() does with the typed text, so the user name derived from it
        // matches what a later login sends.
        email = email.trimmed().toLower();
        // Checked before the first request, so a rejected password creates nothing on the server.
        if (const std::optional<QString> problem = PasswordPolicy::validate(password)) {
            _fallar(*problem);
            co_return false;
        }
        // The first word is the name and the rest the surname: "Ana María Ruiz" gives "Ana" and
        // "María Ruiz". Splitting an empty text still yields one empty piece, so first() is valid.
        const QStringList pieces = fullName.trimmed().split(QLatin1Char(' '));
        const QString nombre = pieces.first();
        const QString apellido =
            pieces.size() >= 2 ? pieces.mid(1).join(QLatin1Char(' ')) : QString();
        const QString company =
            companyName.trimmed().isEmpty() ? kDefaultCompanyName : companyName.trimmed();
        // In "caja@x" the sign is at 4, so left(4) gives "caja"; a text without the sign is used
        // whole.
        const qsizetype at = email.indexOf(QLatin1Char('@'));
        const QString usuario = at < 0 ? email : email.left(at);

        User user;
        // This inner block covers the exchange with the server, whose error text is shown to the
        // user. What _terminarRegistro throws goes to the outer handler and gets a general
        // message.
        try {
            const Json registro = {{"nombre_empresa", json::fromQString(company)},
                                   {"nombre_usuario", json::fromQString(usuario)},
                                   {"contrasena", json::fromQString(password)},
                                   {"nombre", json::fromQString(nombre)},
                                   {"apellido", json::fromQString(apellido)},
                                   {"email", json::fromQString(email)}};
            QCoro::Task<Json> registrar =
                m_api.post(kRegisterPath, registro, true, kRegistroTimeout);
            const Json answer = co_await registrar;
            if (!self)
                co_return false;
            // From here on the company goes by the schema the server assigned, not by the typed
            // name; the login and the local database both use it.
            const QString schema = json::requiredText(answer, {"schema"});
            _usarEmpresa(schema);

            const Json credenciales = {{"company_name", json::fromQString(schema)},
                                       {"username", json::fromQString(usuario)},
                                       {"password", json::fromQString(password)}};
            QCoro::Task<Json> entrar = m_api.post(kLoginPath, credenciales, true);
            const Json login = co_await entrar;
            if (!self)
                co_return false;
            QCoro::Task<User> apply = _aplicarRespuesta(login, schema, password, std::nullopt);
            User registered = co_await apply;
            if (!self)
                co_return false;
            user = std::move(registered);
        } catch (const ApiException &e) {
            if (!self)
                co_return false;
            _fallar(e.mensaje());
            co_return false;
        } catch (const std::exception &e) {
            if (!self)
                co_return false;
            _fallar(QStringLiteral("Error del servidor: ") + QString::fromUtf8(e.what()));
            co_return false;
        }

        QCoro::Task<bool> terminar = _terminarRegistro(std::move(user));
        // Awaited inside the try, so an exception from the local storing is rethrown here and
        // reaches the handler below.
        co_return co_await terminar;
    } catch (const std::exception &) {
    }
    if (!self)
        co_return false;
    _fallar(QStringLiteral("No se pudo crear el administrador"));
    co_return false;
}

// Needs a single request: the answer already carries the tokens and the user, so no login follows.
// There is no password, so the stored user gets the Google id instead.
QCoro::Task<bool> AuthProvider::createInitialAdminWithGoogle(QString companyName)
{
    const QPointer<AuthProvider> self(this);
    m_isLoading = true;
    m_error.reset();
    emit changed();
    try {
        std::optional<GoogleUser> account;
        if (m_google) {
            QCoro::Task<std::optional<GoogleUser>> signIn = m_google->signIn();
            account = co_await signIn;
            if (!self)
                co_return false;
        }
        // A device without the Google service arrives here too, with no account, and is reported
        // in the same way as a cancelled sign-in.
        if (!account) {
            _fallar(QStringLiteral("Se canceló el inicio de sesión con Google"));
            co_return false;
        }

        const QString company =
            companyName.trimmed().isEmpty() ? kDefaultCompanyName : companyName.trimmed();
        User user;
        try {
            const Json registro = {{"company_name", json::fromQString(company)},
                                   {"email", json::fromQString(account->email.trimmed().toLower())},
                                   {"name", json::fromQString(account->name)},
                                   {"access_token", json::fromQString(account->accessToken)}};
            QCoro::Task<Json> registrar =
                m_api.post(kGoogleLoginPath, registro, true, kRegistroTimeout);
            const Json answer = co_await registrar;
            if (!self)
                co_return false;
            // The server's schema when the answer has one, otherwise the name that was sent.
            const QString schema = _identificadorEmpresa(answer, company);
            QCoro::Task<User> apply = _aplicarRespuesta(answer, schema, std::nullopt, account->id);
            User registered = co_await apply;
            if (!self)
                co_return false;
            user = std::move(registered);
        } catch (const ApiException &e) {
            if (!self)
                co_return false;
            _fallar(e.mensaje());
            co_return false;
        } catch (const std::exception &e) {
            if (!self)
                co_return false;
            _fallar(QStringLiteral("Error en servidor al registrar con Google: ") +
                    QString::fromUtf8(e.what()));
            co_return false;
        }

        QCoro::Task<bool> terminar = _terminarRegistro(std::move(user));
        co_return co_await terminar;
    } catch (const std::exception &e) {
        if (!self)
            co_return false;
        m_error = QStringLiteral("No se pudo crear el administrador con Google: ") +
                  QString::fromUtf8(e.what());
    }
    m_isLoading = false;
    emit changed();
    co_return false;
}

// Changes no session state. The company is sent only when one was typed, and true means the server
// accepted the request.
QCoro::Task<bool> AuthProvider::requestPasswordResetEmail(QString company, QString email)
{
    const QPointer<AuthProvider> self(this);
    m_isLoading = true;
    m_error.reset();
    emit changed();
    try {
        Json body = {{"email", json::fromQString(email.trimmed().toLower())}};
        if (!company.trimmed().isEmpty())
            body["company_name"] = json::fromQString(company.trimmed());
        QCoro::Task<Json> request = m_api.post(kPasswordResetPath, body, true);
        // The content of the answer is not read; getting past this line without an exception is
        // the success.
        co_await request;
        if (!self)
            co_return false;
        m_isLoading = false;
        emit changed();
        co_return true;
    } catch (const ApiException &e) {
        if (!self)
            co_return false;
        // Only sinConexion gets its own text here; the other kinds, red among them, show the
        // exception's message.
        m_error = e.tipo() == TipoError::sinConexion
                      ? QStringLiteral("Necesitas conexión a internet para recuperar tu contraseña")
                      : e.mensaje();
    } catch (const std::exception &) {
        if (!self)
            co_return false;
        m_error = QStringLiteral("No se pudo enviar el correo de recuperación");
    }
    m_isLoading = false;
    emit changed();
    co_return false;
}
