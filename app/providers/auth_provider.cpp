#include "app/providers/auth_provider.h"

#include <QDebug>
#include <QPointer>

#include "app/repositories/auth_repository.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "platform/core/json.h"

namespace {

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
    return false;
}

QString textOf(const Json &profile, const char *key)
{
    const auto value = json::text(profile, {key});
    return value.value_or(QString());
}

} // namespace

AuthProvider::AuthProvider(store::Database &db, Preferences &preferences, ApiService &api,
                           QObject *parent)
    : QObject(parent), m_api(api),
      m_repository(std::make_unique<LocalAuthRepository>(db, preferences))
{
    QPointer<AuthProvider> self(this);
    m_api.setAlExpirarSesion([self] {
        if (self)
            self->logout();
    });
    _checkSession();
}

AuthProvider::~AuthProvider()
{
    // The next epoch's provider installs its own handler; until then nobody is to be called.
    m_api.setAlExpirarSesion({});
}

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

QCoro::Task<void> AuthProvider::_checkSession()
{
    QPointer<AuthProvider> self(this);
    try {
        m_isLoading = true;
        emit changed();
        m_repository->migratePlaintextPasswords();
        m_user = m_repository->getLoggedUser();

        bool refresh = false;
        if (m_user && !m_user->companyName.trimmed().isEmpty()) {
            QCoro::Task<std::optional<QString>> tokenTask = m_api.obtenerAccessToken();
            const std::optional<QString> token = co_await tokenTask;
            if (!self)
                co_return;
            refresh = token.has_value() && !token->isEmpty();
        }
        if (refresh) {
            bool logOut = false;
            try {
                QCoro::Task<Json> profileTask = m_api.get(kProfilePath);
                const Json profile = co_await profileTask;
                if (!self)
                    co_return;
                if (m_user) {
                    const Json *es = json::firstPresent(profile, {"es_admin"});
                    const bool admin =
                        es && ((es->is_boolean() && es->get<bool>()) ||
                               (es->is_string() && es->get<std::string>() == "true"));
                    QStringList permisos;
                    if (const Json *list = json::list(profile, {"permisos"})) {
                        for (const Json &item : *list)
                            permisos.append(json::textForm(item));
                    }
                    User::Changes changes;
                    changes.name =
                        (textOf(profile, "nombre") + QLatin1Char(' ') + textOf(profile, "apellido"))
                            .trimmed();
                    changes.role = admin ? UserRole::admin : UserRole::cashier;
                    changes.permissions = permisos;
                    changes.roleName = json::text(profile, {"rol"});
                    changes.avatar = json::text(profile, {"avatar"});
                    m_user = m_user->copyWith(changes);
                    m_repository->saveUser(*m_user);
                }
            } catch (const ApiException &e) {
                logOut = e.tipo() != TipoError::sinConexion && e.tipo() != TipoError::red &&
                         e.tipo() != TipoError::servidor;
            } catch (...) {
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

QCoro::Task<void> AuthProvider::logout()
{
    QPointer<AuthProvider> self(this);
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
}

QCoro::Task<void> AuthProvider::loadUsers()
{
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
