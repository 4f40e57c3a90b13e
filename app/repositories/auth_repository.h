#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "app/models/user.h"

class Preferences;

namespace store {
class Database;
}

// The users of the active company kept on the device for offline login, and who is logged in.
// Passwords are stored as salted PBKDF2 hashes; two older forms (unsalted "sha256$" and plain
// text) are still read and upgraded at the next successful login.
class IAuthRepository
{
public:
    virtual ~IAuthRepository() = default;

    // Offline login; none for an unknown e-mail, a wrong or empty password, or an account
    // without password. Upgrades an older stored form on success.
    virtual std::optional<User> login(const QString &email, const QString &password) = 0;
    // Offline Google login: by Google id; else links the id to the Google-only account with
    // that e-mail. Never creates an account.
    virtual std::optional<User> loginWithGoogle(const QString &googleId, const QString &email,
                                                const std::optional<QString> &name) = 0;
    // The same as saveUser.
    virtual void registerUser(const User &user) = 0;
    // Normalises the e-mail and hashes a password that is not hashed yet.
    virtual void saveUser(const User &user) = 0;
    virtual std::optional<User> getUserByEmail(const QString &email) = 0;
    virtual std::optional<User> getUserByGoogleId(const QString &googleId) = 0;
    virtual std::vector<User> getAllUsers() = 0;
    virtual std::optional<User> getLoggedUser() = 0;
    virtual void setLoggedUser(const QString &uid) = 0;
    virtual void clearSession() = 0;
    // Hashes every stored plain password; "sha256$" texts wait for their next login.
    virtual void migratePlaintextPasswords() = 0;
};

class LocalAuthRepository final : public IAuthRepository
{
public:
    static inline const QString kLoggedUserUidKey = QStringLiteral("logged_user_uid");
    static constexpr int kPbkdf2Rounds = 120000;
    static constexpr int kSaltBytes = 16;
    static constexpr int kKeyBytes = 32;
    // The most HMAC evaluations (rounds × 32-byte blocks) a stored text may ask for: a crafted
    // text must not freeze the till. Ours ask for 120000.
    static constexpr qint64 kMaxPbkdf2Work = 1000000;

    // Keeps both for its whole life; "logged_user_uid" is a company preference.
    LocalAuthRepository(store::Database &db, Preferences &preferences);

    std::optional<User> login(const QString &email, const QString &password) override;
    std::optional<User> loginWithGoogle(const QString &googleId, const QString &email,
                                        const std::optional<QString> &name) override;
    void registerUser(const User &user) override;
    void saveUser(const User &user) override;
    std::optional<User> getUserByEmail(const QString &email) override;
    std::optional<User> getUserByGoogleId(const QString &googleId) override;
    std::vector<User> getAllUsers() override;
    std::optional<User> getLoggedUser() override;
    void setLoggedUser(const QString &uid) override;
    void clearSession() override;
    void migratePlaintextPasswords() override;

    // Trimmed and lower-cased: the form every e-mail is stored and looked up in.
    static QString normalizeEmail(const QString &email);

    static User _buildStoredUser(const User &user, const std::optional<QString> &password);
    // "pbkdf2$120000$" + base64url(16 random bytes) + "$" + base64url(32-byte key).
    static QString _hashPassword(const QString &password);
    // PBKDF2 (RFC 8018) with HMAC-SHA-256 over the password's UTF-8 bytes.
    static QByteArray _derivePbkdf2Hash(int rounds, int keyLength, const QString &password,
                                        const QByteArray &salt);
    // False for any malformed text or a wrong password; a salt or key that is not base64url
    // raises std::invalid_argument.
    static bool _verifyPbkdf2Password(const QString &stored, const QString &password);
    static QString _legacyShaHashPassword(const QString &password);
    static bool _isHashedPassword(const QString &text);

private:
    void putUser(User user);

    store::Database &m_db;
    Preferences &m_preferences;
};
