#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include "app/models/user.h"
#include "app/providers/permission_action.h"

class ApiService;
class LocalAuthRepository;
class Preferences;

namespace store {
class Database;
}

// Who is logged in on this device, and what that user may do. One per company epoch.
// This holds the session check, the logout and the permission rules; the logins and account
// calls join it with the accounts module.
class AuthProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthProvider)

public:
    static inline const QString kProfilePath = QStringLiteral("/api/auth/perfil/");

    // Becomes the API client's session-expired handler and starts the session check.
    AuthProvider(store::Database &db, Preferences &preferences, ApiService &api,
                 QObject *parent = nullptr);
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

    // Clears the logged-in user, the stored logged-user uid and the API tokens, then notifies.
    // Never fails for lack of a session; does not navigate.
    QCoro::Task<void> logout();
    QCoro::Task<void> loadUsers();
    void clearError();

signals:
    void changed();

private:
    QCoro::Task<void> _checkSession();

    ApiService &m_api;
    std::unique_ptr<LocalAuthRepository> m_repository;
    std::optional<User> m_user;
    std::vector<User> m_users;
    bool m_isLoading = false;
    std::optional<QString> m_error;
};
