#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include "app/models/user.h"
#include "app/providers/permission_action.h"
#include "platform/core/date_time.h"
#include "platform/core/json.h"

class ApiException;
class ApiService;
class GoogleAuthService;
class LocalAuthRepository;
class LocalStoreService;
class Preferences;
class PushNotificationService;

namespace store {
class Database;
}

enum class GoogleLoginStatus { success, notFound, cancelled, error };

struct GoogleLoginResult
{
    GoogleLoginStatus status = GoogleLoginStatus::error;
};

// Who is logged in on this device, and what that user may do. One per company epoch.
// The logins, the session check, the logout and the permission rules live in
// auth_provider.cpp; the registration calls in auth/auth_registration.cpp and the profile calls
// in auth/auth_profile.cpp.
class AuthProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthProvider)

public:
    static inline const QString kProfilePath = QStringLiteral("/api/auth/perfil/");
    static inline const QString kLoginPath = QStringLiteral("/api/auth/login/");
    static inline const QString kGoogleLoginPath = QStringLiteral("/api/auth/google/");
    static inline const QString kRegisterPath = QStringLiteral("/api/public/empresas/registrar/");
    static inline const QString kPasswordResetPath =
        QStringLiteral("/api/auth/password/reset/request/");
    static inline const QString kDeleteCompanyPath = QStringLiteral("/api/auth/empresa/eliminar/");
    // The company name sent when the registration leaves it blank.
    static inline const QString kDefaultCompanyName = QStringLiteral("velmorahq-mobile");

    // Becomes the API client's session-expired handler and starts the session check.
    // `google` and `notices` may be null: no Google account, no server notices.
    AuthProvider(store::Database &db, Preferences &preferences, ApiService &api,
                 LocalStoreService &localStore, GoogleAuthService *google,
                 PushNotificationService *notices, QObject *parent = nullptr);
    ~AuthProvider() override;

    const std::optional<User> &currentUser() const { return m_user; }
    bool isLoggedIn() const { return m_user.has_value(); }
    const std::vector<User> &users() const { return m_users; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }

    bool can(PermissionAction action) const { return userCan(m_user, action); }
    // The permission rule for a given (or no) user.
    static bool userCan(const std::optional<User> &user, PermissionAction action);
    bool canViewReports() const { return can(PermissionAction::viewReports); }
    bool canManageProducts() const { return can(PermissionAction::manageProducts); }
    bool canManageSettings() const { return can(PermissionAction::manageSettings); }

    // True when a user is logged in. Online first; offline against the local users when the
    // server cannot be reached. After a switch to another company it answers true with
    // isLoading() still true: the caller raises the epoch.
    QCoro::Task<bool> login(QString userOrEmail, QString password, QString company);
    QCoro::Task<GoogleLoginResult> loginWithGoogle(QString company);

    // Clears the logged-in user, the stored logged-user uid and the API tokens, then notifies.
    // Never fails for lack of a session; does not navigate.
    QCoro::Task<void> logout();
    QCoro::Task<void> loadUsers();
    void clearError();

    // Registration (auth/auth_registration.cpp).
    QCoro::Task<bool> createInitialAdmin(QString companyName, QString email, QString fullName,
                                         QString password);
    QCoro::Task<bool> createInitialAdminWithGoogle(QString companyName);
    QCoro::Task<bool> requestPasswordResetEmail(QString company, QString email);

    // Profile (auth/auth_profile.cpp). The deletion answers the local date from which the
    // company will be deleted; both leave the message in error() when they fail.
    QCoro::Task<std::optional<DateTime>> eliminarEmpresa(QString confirmacion, QString password);
    QCoro::Task<bool> updateAvatar(std::optional<QString> preset, std::optional<QString> photoPath);
    static QString _mensajeEliminarEmpresa(const ApiException &exception);

    // The user of a login answer ("usuario"), of `company`, with either the typed password
    // (stored hashed) or the Google id. Throws JsonTypeError for an unusable answer.
    static User _serverUser(const Json &answer, const QString &company,
                            const std::optional<QString> &password,
                            const std::optional<QString> &googleId);

signals:
    void changed();

private:
    QCoro::Task<void> _checkSession();
    // Enters `company` (switching the database and preferences when it is another one) and
    // points the repository at the database now open.
    void _usarEmpresa(const QString &company);
    // A login answer read whole (tokens and user) before anything changes, then its company
    // entered and its tokens stored. Answers the server's user.
    QCoro::Task<User> _aplicarRespuesta(Json answer, QString company,
                                        std::optional<QString> password,
                                        std::optional<QString> googleId);
    // "empresa"."schema" when the answer names the company, else the company asked for.
    static QString _identificadorEmpresa(const Json &answer, const QString &company);
    // Ends an operation with `message` for the screens: not busy any more, and notified.
    void _fallar(const QString &message);
    // The common end of a login: the user is saved, remembered and greeted with the notices.
    void _entrar(const User &user);
    // Tells the notice poll that a user is in; never awaited, never fails.
    void _avisarInicioSesion();
    // Stores the new administrator and makes it the logged user of the company now open.
    void _guardarAdministrador(const User &user);
    // The end of a registration once the administrator is stored.
    QCoro::Task<bool> _terminarRegistro(User user);

    ApiService &m_api;
    Preferences &m_preferences;
    LocalStoreService &m_localStore;
    GoogleAuthService *m_google = nullptr;
    PushNotificationService *m_notices = nullptr;
    std::unique_ptr<LocalAuthRepository> m_repository;
    std::optional<User> m_user;
    std::vector<User> m_users;
    bool m_isLoading = false;
    std::optional<QString> m_error;
};
