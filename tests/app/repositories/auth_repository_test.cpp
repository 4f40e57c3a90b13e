/*
 * Checks how users are stored and logged in, by password and by Google account, against a
 * temporary company store and preferences file. Passwords may be stored as plain text, as an old
 * SHA text or as a PBKDF2 text, and the tests follow each form through login, saving and migration
 * to see when it is rewritten. Users put in with storeRaw skip the hashing that saveUser does,
 * which is how the older forms get into the store. The logged user is kept in the preferences, not
 * in the store.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <QStringList>
#include <QTemporaryDir>

#include "app/models/user_schema.h"
#include "app/repositories/auth_repository.h"
#include "local_store_test_helpers.h"
#include "platform/core/digest.h"
#include "platform/preferences/preferences.h"

using namespace Qt::StringLiterals;

namespace {

class AuthRepositoryTest : public testing::Test
{
protected:
    // A user without a password stands for an account that can only enter through Google.
    User user(const QString &uid, const QString &email, std::optional<QString> password) const
    {
        User u;
        u.uid = uid;
        u.name = u"Ana"_s;
        u.email = email;
        u.password = std::move(password);
        return u;
    }
    // Stores the user exactly as given, as an older build would have.
    void storeRaw(User u) { users(*company.db).put(u); }
    std::optional<QString> storedPassword(const QString &uid)
    {
        auto query = users(*company.db).query();
        // An unknown uid throws here, so it cannot be mistaken for a user without a password.
        return UserQueryFilter::uidEqualTo(query, uid).findFirst().value().password;
    }
    // Builds a stored text, pbkdf2$rounds$salt$key, with a fixed 16-byte salt and a 32-byte key.
    // The rounds are free, so a test can use 1000 instead of the 120000 that saving uses.
    static QString pbkdf2Text(int rounds, const QString &password)
    {
        const QByteArray salt = "0123456789abcdef";
        return u"pbkdf2$"_s + QString::number(rounds) + u'$' + digest::base64Url(salt) + u'$' +
               digest::base64Url(
                   LocalAuthRepository::_derivePbkdf2Hash(rounds, 32, password, salt));
    }

    // Members are built in this order: the repository takes the store and the preferences, so it
    // has to come last.
    local_store_test::CompanyDb company;
    QTemporaryDir prefsDir;
    Preferences prefs{prefsDir.filePath(u"preferences.json"_s)};
    LocalAuthRepository repo{*company.db, prefs};
};

} // namespace

TEST(AuthPbkdf2, MatchesTheStandardVectors)
{
    struct Case
    {
        QString password;
        QByteArray salt;
        int rounds;
        int length;
        QByteArray hex;
    };
    // The last case asks for 40 bytes, more than the 32 of a stored password, so lengths other
    // than the usual one are covered too.
    const Case cases[] = {
        {u"password"_s, "salt", 1, 32,
         "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {u"password"_s, "salt", 2, 32,
         "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
        {u"password"_s, "salt", 4096, 32,
         "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        {u"passwordPASSWORDpassword"_s, "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LocalAuthRepository::_derivePbkdf2Hash(c.rounds, c.length, c.password, c.salt)
                      .toHex(),
                  c.hex)
            << c.rounds;
    }
}

TEST_F(AuthRepositoryTest, SavingHashesAPlainPasswordWithAFreshSaltEachTime)
{
    // The e-mail is trimmed and lower-cased on saving. The second save has the same uid and
    // replaces the user, so one remains.
    repo.saveUser(user(u"u1"_s, u"  Ana@Tienda.MX "_s, u"secreta"_s));
    const QString first = storedPassword(u"u1"_s).value();
    repo.saveUser(user(u"u1"_s, u"ana@tienda.mx"_s, u"secreta"_s));
    const QString second = storedPassword(u"u1"_s).value();

    for (const QString &text : {first, second}) {
        // 6 for the name, 6 for the rounds, 24 for the salt, 44 for the key and 3 separators make
        // 83. In base64, 16 bytes give 24 characters ending in two equals signs and 32 bytes give
        // 44.
        EXPECT_EQ(text.size(), 83);
        const QStringList parts = text.split(u'$');
        ASSERT_EQ(parts.size(), 4);
        EXPECT_EQ(parts[0], u"pbkdf2"_s);
        EXPECT_EQ(parts[1], u"120000"_s);
        EXPECT_EQ(parts[2].size(), 24);
        EXPECT_TRUE(parts[2].endsWith(u"=="_s));
        EXPECT_EQ(parts[3].size(), 44);
        EXPECT_TRUE(LocalAuthRepository::_verifyPbkdf2Password(text, u"secreta"_s));
        EXPECT_FALSE(LocalAuthRepository::_verifyPbkdf2Password(text, u"Secreta"_s));
    }
    // The same password gives two different texts because the salt is new each time.
    EXPECT_NE(first, second);
    EXPECT_EQ(repo.getAllUsers().size(), 1u);
    EXPECT_EQ(repo.getAllUsers().front().email, u"ana@tienda.mx"_s);
    // A text that is already hashed is stored as it is.
    repo.saveUser(user(u"u2"_s, u"b@x.mx"_s, first));
    EXPECT_EQ(storedPassword(u"u2"_s), first);
}

TEST_F(AuthRepositoryTest, APlainPasswordLogsInOnceAndIsUpgraded)
{
    storeRaw(user(u"u1"_s, u"ana@tienda.mx"_s, u"secreta"_s));

    const auto logged = repo.login(u"  ANA@tienda.mx"_s, u"secreta"_s);
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->uid, u"u1"_s);
    const QString upgraded = storedPassword(u"u1"_s).value();
    EXPECT_TRUE(upgraded.startsWith(u"pbkdf2$120000$"_s));
    // The returned user already carries the new text, so saving it again would not bring the plain
    // password back.
    EXPECT_EQ(logged->password, upgraded);

    EXPECT_TRUE(repo.login(u"ana@tienda.mx"_s, u"secreta"_s));
    // An upgraded text is left alone; hashing again would show, since a fresh salt changes it.
    EXPECT_EQ(storedPassword(u"u1"_s), upgraded);
    EXPECT_FALSE(repo.login(u"ana@tienda.mx"_s, u"otra"_s));
}

TEST_F(AuthRepositoryTest, ALegacyShaTextIsMatchedOnlyByHashingWhatWasTyped)
{
    const QString legacy = LocalAuthRepository::_legacyShaHashPassword(u"secreta"_s);
    EXPECT_EQ(legacy, u"sha256$"_s + digest::sha256Hex("secreta"));
    storeRaw(user(u"u1"_s, u"ana@tienda.mx"_s, legacy));

    // Comparing the typed text with the stored one as plain text would accept this, as the two are
    // equal.
    EXPECT_FALSE(repo.login(u"ana@tienda.mx"_s, legacy));  // the stored text itself
    EXPECT_FALSE(repo.login(u"ana@tienda.mx"_s, u"incorrecta"_s));
    // Failed logins do not upgrade the stored text.
    EXPECT_EQ(storedPassword(u"u1"_s), legacy);

    EXPECT_TRUE(repo.login(u"ana@tienda.mx"_s, u"secreta"_s));
    EXPECT_TRUE(storedPassword(u"u1"_s).value().startsWith(u"pbkdf2$"_s));
}

TEST_F(AuthRepositoryTest, NoPasswordAndEmptyPasswordNeverLogIn)
{
    // Four ways of having no real password. The two hashed ones are correct hashes of an empty
    // text, so comparing hashes would accept them; the empty password has to be refused in its own
    // right.
    storeRaw(user(u"google"_s, u"g@x.mx"_s, std::nullopt));
    storeRaw(user(u"emptyPlain"_s, u"e@x.mx"_s, u""_s));
    storeRaw(user(u"emptyHashed"_s, u"h@x.mx"_s, pbkdf2Text(1000, u""_s)));
    storeRaw(user(u"emptySha"_s, u"s@x.mx"_s, LocalAuthRepository::_legacyShaHashPassword(u""_s)));

    EXPECT_FALSE(repo.login(u"g@x.mx"_s, u""_s));
    EXPECT_FALSE(repo.login(u"g@x.mx"_s, u"algo"_s));
    for (const QString &email : {u"e@x.mx"_s, u"h@x.mx"_s, u"s@x.mx"_s})
        EXPECT_FALSE(repo.login(email, u""_s)) << email.toStdString();
    EXPECT_FALSE(repo.login(u"nadie@x.mx"_s, u"secreta"_s));
}

TEST_F(AuthRepositoryTest, StoredPbkdf2TextsKeepTheirRoundsAndMalformedOnesNeverMatch)
{
    const QString thousand = pbkdf2Text(1000, u"secreta"_s);
    storeRaw(user(u"u1"_s, u"ana@x.mx"_s, thousand));
    EXPECT_TRUE(repo.login(u"ana@x.mx"_s, u"secreta"_s));
    // The text is verified with its own 1000 rounds and is not raised to 120000 on login.
    EXPECT_EQ(storedPassword(u"u1"_s), thousand);

    const QString salt = digest::base64Url("0123456789abcdef");
    const QString key = thousand.section(u'$', 3);
    // 32 x 64 = 2048 bytes. PBKDF2 work grows with the key length as well as the rounds, so an
    // ordinary 120000 rounds is too much here.
    const QString hugeKey = digest::base64Url(QByteArray(32 * 64, 'k'));
    // In order: rounds that are no number, zero or negative, a missing key, a field too many and
    // an empty key. Of the oversized ones, the second has more digits than a 64-bit integer can
    // hold.
    for (const QString &text :
         {u"pbkdf2$mil$"_s + salt + u'$' + key, u"pbkdf2$0$"_s + salt + u'$' + key,
          u"pbkdf2$-5$"_s + salt + u'$' + key, u"pbkdf2$1000$"_s + salt,
          u"pbkdf2$1000$"_s + salt + u'$' + key + u"$x"_s, u"pbkdf2$1000$"_s + salt + u"$"_s,
          // Work beyond the cap is refused at once instead of freezing the till.
          u"pbkdf2$2000000000$"_s + salt + u'$' + key,
          u"pbkdf2$99999999999999999999$"_s + salt + u'$' + key,
          u"pbkdf2$120000$"_s + salt + u'$' + hugeKey})
        EXPECT_FALSE(LocalAuthRepository::_verifyPbkdf2Password(text, u"secreta"_s))
            << text.toStdString();

    // The asterisk is not a base64 character. Unlike the texts above, this one makes login throw
    // instead of returning no user.
    storeRaw(user(u"u2"_s, u"bad@x.mx"_s, u"pbkdf2$1000$"_s + salt + u"$no*base64"_s));
    EXPECT_THROW(repo.login(u"bad@x.mx"_s, u"secreta"_s), std::invalid_argument);
}

TEST_F(AuthRepositoryTest, GoogleLoginLinksOnlyAGoogleOnlyAccount)
{
    storeRaw(user(u"googleOnly"_s, u"g@x.mx"_s, std::nullopt));
    storeRaw(user(u"withPassword"_s, u"p@x.mx"_s, pbkdf2Text(1000, u"secreta"_s)));
    User other = user(u"otherGoogle"_s, u"o@x.mx"_s, std::nullopt);
    other.googleId = u"G-OTHER"_s;
    storeRaw(other);

    // The e-mail matches after trimming and ignoring case, and the account takes both the Google
    // id and the name given.
    const auto linked = repo.loginWithGoogle(u"G-1"_s, u" G@X.mx"_s, u"Ana López"_s);
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->uid, u"googleOnly"_s);
    EXPECT_EQ(linked->googleId, u"G-1"_s);
    EXPECT_EQ(linked->name, u"Ana López"_s);
    EXPECT_EQ(repo.getUserByGoogleId(u"G-1"_s)->uid, u"googleOnly"_s);

    // The e-mail alone never opens an account with a password or with another Google id.
    EXPECT_FALSE(repo.loginWithGoogle(u"G-2"_s, u"p@x.mx"_s, u"Intruso"_s));
    // The refused login must not leave its Google id behind, or the next attempt would get in by
    // id.
    EXPECT_FALSE(repo.getUserByEmail(u"p@x.mx"_s)->googleId);
    EXPECT_FALSE(repo.loginWithGoogle(u"G-3"_s, u"o@x.mx"_s, u"Intruso"_s));
    EXPECT_EQ(repo.getUserByEmail(u"o@x.mx"_s)->googleId, u"G-OTHER"_s);
    // An empty Google id is refused even with the e-mail of a linked account.
    EXPECT_FALSE(repo.loginWithGoogle(u""_s, u"g@x.mx"_s, std::nullopt));

    // Unknown id and e-mail: nothing is created.
    EXPECT_FALSE(repo.loginWithGoogle(u"G-9"_s, u"nadie@x.mx"_s, u"Nadie"_s));
    EXPECT_EQ(repo.getAllUsers().size(), 3u);
}

TEST_F(AuthRepositoryTest, GoogleLoginByIdWritesOnlyWhenNameOrEmailDiffer)
{
    User google = user(u"u1"_s, u"g@x.mx"_s, std::nullopt);
    google.googleId = u"G-1"_s;
    storeRaw(google);
    int writes = 0;
    // Counts change signals as writes. It is connected after storeRaw, so the setup is not
    // counted.
    QObject::connect(company.db.get(), &store::Database::collectionChanged, company.db.get(),
                     [&writes](const QString &) { ++writes; });

    // A missing name keeps the stored one, and the e-mail is compared once trimmed and
    // lower-cased, so neither call has anything to write.
    EXPECT_EQ(repo.loginWithGoogle(u"G-1"_s, u"G@x.mx "_s, std::nullopt)->name, u"Ana"_s);
    EXPECT_EQ(repo.loginWithGoogle(u"G-1"_s, u"g@x.mx"_s, u"Ana"_s)->uid, u"u1"_s);
    EXPECT_EQ(writes, 0);
    const auto renamed = repo.loginWithGoogle(u"G-1"_s, u"nuevo@x.mx"_s, u"Ana María"_s);
    // Name and e-mail change together in a single write.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(renamed->email, u"nuevo@x.mx"_s);
    EXPECT_EQ(repo.getUserByGoogleId(u"G-1"_s)->name, u"Ana María"_s);
}

TEST_F(AuthRepositoryTest, TheLoggedUserIsACompanyPreference)
{
    storeRaw(user(u"u1"_s, u"a@x.mx"_s, std::nullopt));
    EXPECT_FALSE(repo.getLoggedUser());
    repo.setLoggedUser(u"u1"_s);
    EXPECT_EQ(prefs.getString(u"logged_user_uid"_s), u"u1"_s);
    EXPECT_EQ(repo.getLoggedUser()->uid, u"u1"_s);
    // A uid without a user is accepted here; reading the logged user then gives none.
    repo.setLoggedUser(u"gone"_s);
    EXPECT_FALSE(repo.getLoggedUser());
    repo.clearSession();
    EXPECT_FALSE(prefs.containsKey(u"logged_user_uid"_s));
}

TEST_F(AuthRepositoryTest, MigrationHashesOnlyPlainPasswords)
{
    const QString legacy = LocalAuthRepository::_legacyShaHashPassword(u"x"_s);
    // Stored with a space and capitals; after the migration the user is found under the trimmed,
    // lower-case e-mail.
    storeRaw(user(u"plain"_s, u" Plain@X.mx"_s, u"clave"_s));
    storeRaw(user(u"legacy"_s, u"l@x.mx"_s, legacy));
    storeRaw(user(u"none"_s, u"n@x.mx"_s, std::nullopt));

    repo.migratePlaintextPasswords();

    EXPECT_TRUE(storedPassword(u"plain"_s).value().startsWith(u"pbkdf2$120000$"_s));
    EXPECT_EQ(repo.getUserByEmail(u"plain@x.mx"_s)->uid, u"plain"_s);
    // The SHA text cannot be turned into a PBKDF2 one without the password, so it waits for the
    // next login.
    EXPECT_EQ(storedPassword(u"legacy"_s), legacy);
    EXPECT_EQ(storedPassword(u"none"_s), std::nullopt);
    EXPECT_TRUE(repo.login(u"plain@x.mx"_s, u"clave"_s));

    int writes = 0;
    QObject::connect(company.db.get(), &store::Database::collectionChanged, company.db.get(),
                     [&writes](const QString &) { ++writes; });
    // Repeating the migration finds nothing plain and writes nothing.
    repo.migratePlaintextPasswords();
    EXPECT_EQ(writes, 0);
}
