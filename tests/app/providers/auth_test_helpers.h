#pragma once

#include <memory>
#include <optional>

#include <QTemporaryDir>

#include "app/models/user.h"
#include "app/services/google_auth_service.h"
#include "platform/core/json.h"
#include "tests/support/fake_vendor_server.h"

class ApiService;
class AuthProvider;
class FileSecureStore;
class LocalAuthRepository;
class LocalStoreService;
class Preferences;
class PushNotificationService;

// Tests only: a Google sign-in that answers what it is told and counts its calls.
class FakeGoogle final : public GoogleAuthService
{
public:
    QCoro::Task<std::optional<GoogleUser>> signIn() override;
    QCoro::Task<void> signOut() override;

    std::optional<GoogleUser> account;
    int signIns = 0;
    int signOuts = 0;
};

// Tests only: a device on temporary files with its default database open, and the fake vendor
// server. `reachable` false points the API client at a closed port instead.
class AuthFixture
{
public:
    explicit AuthFixture(bool reachable = true);
    ~AuthFixture();

    // A provider of the open database, once its session check has ended.
    std::unique_ptr<AuthProvider> makeAuth();
    // The local users of the database that is open now.
    LocalAuthRepository repository() const;
    // Stores a local user (password hashed) without logging it in.
    User addLocalUser(const QString &uid, const QString &email, const QString &password,
                      const QString &companyName, UserRole role = UserRole::cashier);
    // Logs `user` in on the device, with stored tokens for `company` when given.
    void logIn(const User &user, const std::optional<QString> &company = std::nullopt);

    // A login answer of the vendor's server for user id 7, with tokens the server accepts.
    Json loginAnswer(const QString &email, const std::optional<QString> &schema,
                     bool admin = false);
    std::optional<QString> secret(const QString &key) const;

    QTemporaryDir dir;
    FakeVendorServer server;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<FileSecureStore> secureStore;
    std::unique_ptr<LocalStoreService> localStore;
    std::unique_ptr<ApiService> api;
    FakeGoogle google;
    std::unique_ptr<PushNotificationService> notices;
};

// A port on 127.0.0.1 that nobody listens on.
quint16 closedPort();
