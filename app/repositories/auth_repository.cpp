/*
 * Checks offline logins against the users in the local store and keeps the logged user's uid in
 * the preferences. The prefix of a stored password text picks how it is matched, and a successful
 * login on an older form rewrites the account with a fresh PBKDF2 hash. Saving, that upgrade and
 * the plain-text migration share _buildStoredUser, so they normalise and hash alike, and the slow
 * hashing is done before a write transaction opens. Neither login method records the session;
 * setLoggedUser does that separately.
 */
#include "app/repositories/auth_repository.h"

#include <stdexcept>

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QStringList>

#include "app/models/user_schema.h"
#include "platform/core/digest.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"

using namespace Qt::StringLiterals;

namespace {

const QString kPbkdf2Prefix = u"pbkdf2$"_s;
const QString kLegacyPrefix = u"sha256$"_s;

// Every byte pair is compared, with no early exit, so the time says nothing of where they differ.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // Different lengths return at once, so the time can show the length but not the content.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Base64url with "=" padding; the standard alphabet is read too. Anything else is a format error.
QByteArray decodeBase64Url(const QString &text)
{
    const auto invalid = [] { return std::invalid_argument("stored password is not base64url"); };
    // Checked before toLatin1, which cannot hold every character and may replace or drop one.
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            throw invalid();
    }
    QByteArray bytes = text.toLatin1();
    bytes.replace('+', '-').replace('/', '_');
    // Without the abort flag Qt skips invalid characters and would return bytes for a damaged
    // text.
    const auto decoded = QByteArray::fromBase64Encoding(
        bytes, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw invalid();
    return decoded.decoded;
}

} // namespace

LocalAuthRepository::LocalAuthRepository(store::Database &db, Preferences &preferences)
    : m_db(db), m_preferences(preferences)
{
}

QString LocalAuthRepository::normalizeEmail(const QString &email)
{
    return email.trimmed().toLower();
}

bool LocalAuthRepository::_isHashedPassword(const QString &text)
{
    return text.startsWith(kPbkdf2Prefix) || text.startsWith(kLegacyPrefix);
}

QString LocalAuthRepository::_legacyShaHashPassword(const QString &password)
{
    return kLegacyPrefix + digest::sha256Hex(password.toUtf8());
}

QByteArray LocalAuthRepository::_derivePbkdf2Hash(const int rounds, const int keyLength,
                                                  const QString &password, const QByteArray &salt)
{
    // The password is set as the key once; reset() clears only the message, so the key serves
    // every round.
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password.toUtf8());
    QByteArray derived;
    // Rounded up to whole 32-byte SHA-256 outputs: 32 bytes need 1 block, 33 need 2, and the
    // excess is cut at the end.
    const int blocks = (keyLength + 31) / 32;
    for (int block = 1; block <= blocks; ++block) {
        // The block number counts from 1 and is written big-endian: block 1 is 0, 0, 0, 1.
        const char index[4] = {char((block >> 24) & 0xff), char((block >> 16) & 0xff),
                               char((block >> 8) & 0xff), char(block & 0xff)};
        mac.reset();
        mac.addData(salt);
        mac.addData(index, 4);
        QByteArray u = mac.result();
        QByteArray t = u;
        // Starts at 1 because the first HMAC is already in t: 120000 rounds run this loop 119999
        // times.
        for (int round = 1; round < rounds; ++round) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype i = 0; i < t.size(); ++i)
                t[i] = char(t[i] ^ u[i]);
        }
        derived += t;
    }
    derived.truncate(keyLength);
    return derived;
}

QString LocalAuthRepository::_hashPassword(const QString &password)
{
    const QByteArray salt = digest::secureRandomBytes(kSaltBytes);
    const QByteArray key = _derivePbkdf2Hash(kPbkdf2Rounds, kKeyBytes, password, salt);
    return kPbkdf2Prefix + QString::number(kPbkdf2Rounds) + u'$' + digest::base64Url(salt) + u'$' +
           digest::base64Url(key);
}

bool LocalAuthRepository::_verifyPbkdf2Password(const QString &stored, const QString &password)
{
    const QStringList parts = stored.split(u'$');
    // The prefix word, rounds, salt and key; base64url has no "$", so a well-formed text always
    // splits into four.
    if (parts.size() != 4)
        return false;
    bool ok = false;
    const qint64 rounds = parts[1].toLongLong(&ok);
    if (!ok || rounds <= 0)
        return false;
    const QByteArray salt = decodeBase64Url(parts[2]);
    const QByteArray expected = decodeBase64Url(parts[3]);
    // An empty key would make the block count below zero, and the division by it invalid.
    if (expected.isEmpty())
        return false;
    const qint64 blocks = (expected.size() + 31) / 32;
    // Divided rather than multiplied, so a huge round count cannot overflow. A 32-byte key is 1
    // block and may ask for 1000000 rounds, a 33-byte key is 2 and may ask for 500000. Passing
    // this also means the rounds fit the int cast below.
    if (rounds > kMaxPbkdf2Work / blocks)
        return false;
    const QByteArray derived =
        _derivePbkdf2Hash(int(rounds), int(expected.size()), password, salt);
    return constantTimeEquals(derived, expected);
}

User LocalAuthRepository::_buildStoredUser(const User &user, const std::optional<QString> &password)
{
    // A password passed in wins over the user's own: login gives the typed one, since a stored
    // "sha256$" text would count as hashed and be kept.
    const std::optional<QString> given = password ? password : user.password;
    User stored = user.copyWith({.email = normalizeEmail(user.email)});
    if (!given)
        return stored.copyWith({.clearPassword = true});
    // A hashed text goes through unchanged, so saving a loaded user again does not hash the hash.
    return stored.copyWith(
        {.password = _isHashedPassword(*given) ? *given : _hashPassword(*given)});
}

void LocalAuthRepository::putUser(User user)
{
    m_db.writeTxn([&] { users(m_db).put(user); });
}

void LocalAuthRepository::saveUser(const User &user)
{
    // Hashed before the transaction: it takes a while.
    putUser(_buildStoredUser(user, std::nullopt));
}

void LocalAuthRepository::registerUser(const User &user)
{
    saveUser(user);
}

std::optional<User> LocalAuthRepository::login(const QString &email, const QString &password)
{
    if (password.isEmpty())
        return std::nullopt;
    const std::optional<User> user = getUserByEmail(email);
    if (!user || !user->password)
        return std::nullopt;
    const QString &stored = *user->password;
    if (stored.startsWith(kPbkdf2Prefix)) {
        if (_verifyPbkdf2Password(stored, password))
            return user;
        return std::nullopt;
    }
    // A legacy text is matched by hashing what was typed, never by comparing the typed text.
    const QString candidate =
        stored.startsWith(kLegacyPrefix) ? _legacyShaHashPassword(password) : password;
    if (!constantTimeEquals(stored.toUtf8(), candidate.toUtf8()))
        return std::nullopt;
    const User upgraded = _buildStoredUser(*user, password);
    putUser(upgraded);
    return upgraded;
}

std::optional<User> LocalAuthRepository::loginWithGoogle(const QString &googleId,
                                                         const QString &email,
                                                         const std::optional<QString> &name)
{
    // Refused before any lookup, so a blank id cannot match an account stored with an empty one.
    if (googleId.trimmed().isEmpty())
        return std::nullopt;
    const QString normalized = normalizeEmail(email);
    // Once the id matches, the account follows the given e-mail, and the name when there is one;
    // nothing is written if both are the same.
    if (std::optional<User> user = getUserByGoogleId(googleId)) {
        const QString newName = name.value_or(user->name);
        if (user->name == newName && user->email == normalized)
            return user;
        User updated = user->copyWith({.name = newName, .email = normalized});
        putUser(updated);
        return updated;
    }
    const std::optional<User> user = getUserByEmail(normalized);
    // The e-mail alone never opens an account that has a password or another Google id.
    if (!user || user->password || !user->googleId.value_or(QString()).isEmpty())
        return std::nullopt;
    // The next login finds this account by its Google id, whatever the e-mail is then.
    User linked = user->copyWith({.name = name.value_or(user->name), .googleId = googleId});
    putUser(linked);
    return linked;
}

std::optional<User> LocalAuthRepository::getUserByEmail(const QString &email)
{
    auto query = users(m_db).query();
    return UserQueryFilter::emailEqualTo(query, normalizeEmail(email)).findFirst();
}

std::optional<User> LocalAuthRepository::getUserByGoogleId(const QString &googleId)
{
    auto query = users(m_db).query();
    return UserQueryFilter::googleIdEqualTo(query, googleId).findFirst();
}

std::vector<User> LocalAuthRepository::getAllUsers()
{
    return users(m_db).query().findAll();
}

std::optional<User> LocalAuthRepository::getLoggedUser()
{
    const std::optional<QString> uid = m_preferences.getString(kLoggedUserUidKey);
    if (!uid)
        return std::nullopt;
    // A remembered uid whose user is no longer stored gives none, as if nobody were logged in.
    auto query = users(m_db).query();
    return UserQueryFilter::uidEqualTo(query, *uid).findFirst();
}

void LocalAuthRepository::setLoggedUser(const QString &uid)
{
    m_preferences.setString(kLoggedUserUidKey, uid);
}

void LocalAuthRepository::clearSession()
{
    m_preferences.remove(kLoggedUserUidKey);
}

void LocalAuthRepository::migratePlaintextPasswords()
{
    // All hashes are computed first, then written in one transaction, so the store is not held
    // during the derivations. A second run finds nothing left to hash and opens no transaction.
    std::vector<User> migrated;
    for (const User &user : getAllUsers()) {
        if (user.password && !_isHashedPassword(*user.password))
            migrated.push_back(_buildStoredUser(user, std::nullopt));
    }
    if (migrated.empty())
        return;
    m_db.writeTxn([&] {
        auto collection = users(m_db);
        for (User &user : migrated)
            collection.put(user);
    });
}
