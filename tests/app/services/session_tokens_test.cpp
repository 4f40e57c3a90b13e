/*
 * Tests how ApiService keeps a session's tokens and company name in a secure store, moves older
 * copies out of the preferences, and refuses a company that does not own the local database. The
 * fixture puts a FlakyStore over a file-backed store and hands it to the service, while checks
 * read the file store directly. Two plain tests pin the text rules for the company slug and the
 * local database id. Every fixture test has its own temporary directory, so nothing stored passes
 * from one to the next.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QTemporaryDir>

#include "app/repositories/company_identity.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "tests/support/run_task.h"

namespace {

// Compared whole with the exception's message, so rewording it in the service breaks the refusal
// tests.
const QString kAjena = QStringLiteral("La base local no corresponde a esta empresa.");

// A secure store whose reads fail while `failures` is above zero.
class FlakyStore final : public SecureStore
{
public:
    explicit FlakyStore(SecureStore &inner) : m_inner(inner) {}

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Counts down before throwing: with `failures` at 1, the first read throws and the second
        // reaches the inner store. This is a coroutine, so the caller gets the exception when it
        // awaits the task.
        if (failures > 0) {
            --failures;
            throw SecureStoreError("keyring locked");
        }
        co_return co_await m_inner.read(key);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        co_await m_inner.write(key, value);
    }
    QCoro::Task<void> remove(QString key) override { co_await m_inner.remove(key); }

    int failures = 0;

private:
    // Not owned; the inner store must outlive this one.
    SecureStore &m_inner;
};

class SessionTokensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
        file = std::make_unique<FileSecureStore>(dir.filePath(QStringLiteral("secure.json")));
        flaky = std::make_unique<FlakyStore>(*file);
        api = std::make_unique<ApiService>(QStringLiteral("http://127.0.0.1:9"), *flaky, *prefs);
    }

    // Reads beneath the FlakyStore and the service, so a check neither uses up a planned failure
    // nor sets off a migration.
    std::optional<QString> secure(const QString &key) { return runTask(file->read(key)); }

    // Tries to save "a2" and "r2" for `company` and returns the refusal's message, or an empty
    // string when the save is accepted. An accepted call really changes the stores and the session
    // counter.
    QString refusal(const QString &company)
    {
        try {
            runTask(api->guardarTokens(QStringLiteral("a2"), company, QStringLiteral("r2")));
        } catch (const ApiException &e) {
            EXPECT_EQ(e.tipo(), TipoError::solicitud);
            // The refusal carries no HTTP status.
            EXPECT_EQ(e.statusCode(), std::nullopt);
            return e.mensaje();
        }
        return {};
    }

    // Members are destroyed in reverse order: the service goes before the stores it was built on,
    // the flaky store before the file store it refers to, and the directory last.
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<FileSecureStore> file;
    std::unique_ptr<FlakyStore> flaky;
    std::unique_ptr<ApiService> api;
};

TEST(CompanySlug, FoldsTheTableDropsTheRestAndTrimsDashes)
{
    // Only some accents fold: in "Crème brûlée" the final é becomes e, while è and û are dropped.
    // A space and an underscore side by side give a dash each ("a--b"), yet spaces mixed with
    // dashes shrink to one.
    const std::pair<const char *, const char *> cases[] = {
        {"Café Ñandú", "cafe-nandu"},
        {"Mi Tienda, S.A. de C.V.", "mi-tienda-sa-de-cv"},
        {"ÁRBOL_Verde", "arbol-verde"},
        {"Tienda #1", "tienda-1"},
        {"Crème brûlée", "crme-brlee"},
        {"  __Hola__  ", "hola"},
        {"a _b", "a--b"},
        {"Pingüino - - Feliz", "pinguino-feliz"},
        {"", ""},
    };
    for (const auto &[name, slug] : cases)
        EXPECT_EQ(ApiService::slugEmpresa(QString::fromUtf8(name)), QString::fromUtf8(slug))
            << name;
}

TEST(CompanyIdentityTest, CompaniesSharingASlugGetTheirOwnLocalDatabase)
{
    EXPECT_EQ(CompanyIdentity::localId(QStringLiteral("mi-tienda")), QStringLiteral("mi-tienda"));
    EXPECT_EQ(CompanyIdentity::localId(QStringLiteral(" Mi-Tienda ")), QStringLiteral("mi-tienda"));

    // "mi_tienda" has the slug "mi-tienda" too, so its id is that slug, a dot and a suffix that
    // keeps the two databases apart. Case is ignored here as well: "MI_TIENDA" gives the same id.
    const QString underscore = CompanyIdentity::localId(QStringLiteral("mi_tienda"));
    EXPECT_TRUE(underscore.startsWith(QStringLiteral("mi-tienda.")));
    EXPECT_NE(underscore, CompanyIdentity::localId(QStringLiteral("mi-tienda")));
    EXPECT_NE(underscore, CompanyIdentity::localId(QStringLiteral("Mi Tienda")));
    EXPECT_EQ(underscore, CompanyIdentity::localId(QStringLiteral("MI_TIENDA")));
    EXPECT_TRUE(
        CompanyIdentity::sameCompany(QStringLiteral("MI_TIENDA "), QStringLiteral("mi_tienda")));
}

TEST_F(SessionTokensTest, TokensMoveOutOfThePreferencesOnceAndTheSecureValueWins)
{
    // One case per key: the access token is in both places, the refresh token only in the
    // preferences, and the company name has the wrong type.
    runTask(file->write(ApiService::kAccessTokenKey, QStringLiteral("seguro")));
    prefs->setString(ApiService::kAccessTokenKey, QStringLiteral("viejo"));
    prefs->setString(ApiService::kRefreshTokenKey, QStringLiteral("r-prefs"));
    prefs->setBool(ApiService::kCompanyNameKey, true); // not a text: dropped, not copied

    EXPECT_EQ(runTask(api->obtenerAccessToken()), QStringLiteral("seguro"));
    EXPECT_EQ(runTask(api->obtenerRefreshToken()), QStringLiteral("r-prefs"));
    EXPECT_EQ(runTask(api->obtenerCompanyName()), std::nullopt);
    // The preference copies go in all three cases, even the one that lost to the secure value.
    EXPECT_FALSE(prefs->containsKey(ApiService::kAccessTokenKey));
    EXPECT_FALSE(prefs->containsKey(ApiService::kRefreshTokenKey));
    EXPECT_FALSE(prefs->containsKey(ApiService::kCompanyNameKey));

    // Kept after success: a key written to the preferences later is not migrated again.
    prefs->setString(ApiService::kCompanyNameKey, QStringLiteral("tarde"));
    EXPECT_EQ(runTask(api->obtenerCompanyName()), std::nullopt);
}

TEST_F(SessionTokensTest, AFailedMigrationIsRetriedByTheNextCaller)
{
    prefs->setString(ApiService::kAccessTokenKey, QStringLiteral("a"));
    // Makes the service's first secure read fail, in the middle of the migration.
    flaky->failures = 1;
    EXPECT_THROW(runTask(api->obtenerAccessToken()), SecureStoreError);
    // The preferences held the only copy of "a", so the failed attempt must have left it there; it
    // is removed once the retry succeeds.
    EXPECT_EQ(runTask(api->obtenerAccessToken()), QStringLiteral("a"));
    EXPECT_FALSE(prefs->containsKey(ApiService::kAccessTokenKey));
}

TEST_F(SessionTokensTest, SavingAndClearingRaiseTheCounterAndWriteTheStores)
{
    EXPECT_EQ(api->sesion(), 0);
    runTask(api->guardarTokens(QStringLiteral("a1"), QStringLiteral("mi_tienda"),
                               QStringLiteral("r1")));
    // The recorded owner is the local id, not the name as typed.
    EXPECT_EQ(prefs->getString(ApiService::kLocalDatabaseCompanyKey),
              CompanyIdentity::localId(QStringLiteral("mi_tienda")));
    EXPECT_EQ(secure(ApiService::kAccessTokenKey), QStringLiteral("a1"));
    EXPECT_EQ(secure(ApiService::kRefreshTokenKey), QStringLiteral("r1"));
    EXPECT_EQ(secure(ApiService::kCompanyNameKey), QStringLiteral("mi_tienda"));

    // Differs from the first company only in case, so the local id matches and the save is
    // accepted. The counter goes 0, 1, 2 with the saves and 3 with the logout.
    runTask(api->guardarTokens(QStringLiteral("a2"), QStringLiteral("Mi_Tienda"),
                               QStringLiteral("r2")));
    EXPECT_EQ(api->sesion(), 2);
    runTask(api->limpiarSesion());
    EXPECT_EQ(api->sesion(), 3);
    EXPECT_EQ(secure(ApiService::kAccessTokenKey), std::nullopt);
    EXPECT_EQ(secure(ApiService::kRefreshTokenKey), std::nullopt);
    EXPECT_EQ(secure(ApiService::kCompanyNameKey), std::nullopt);
    // The database keeps its owner after a logout.
    EXPECT_TRUE(prefs->containsKey(ApiService::kLocalDatabaseCompanyKey));
}

TEST_F(SessionTokensTest, AnotherCompanyIsRefusedAndNothingChanges)
{
    runTask(api->guardarTokens(QStringLiteral("a1"), QStringLiteral("mi_tienda"),
                               QStringLiteral("r1")));
    const auto owner = prefs->getString(ApiService::kLocalDatabaseCompanyKey);

    // A different slug, and the same slug under another identity.
    EXPECT_EQ(refusal(QStringLiteral("Otra Tienda")), kAjena);
    // Both names give the id "mi-tienda" without a suffix, which is not the recorded owner's id.
    EXPECT_EQ(refusal(QStringLiteral("mi-tienda")), kAjena);
    EXPECT_EQ(refusal(QStringLiteral("Mi Tienda")), kAjena);

    // Still 1 from the first save: three refusals neither raise the counter nor write "a2".
    EXPECT_EQ(api->sesion(), 1);
    EXPECT_EQ(prefs->getString(ApiService::kLocalDatabaseCompanyKey), owner);
    EXPECT_EQ(secure(ApiService::kAccessTokenKey), QStringLiteral("a1"));
    EXPECT_EQ(secure(ApiService::kCompanyNameKey), QStringLiteral("mi_tienda"));
}

TEST_F(SessionTokensTest, WithoutARecordedOwnerTheStoredCompanyDecides)
{
    // Written straight to the file store, so the preferences hold no owner and the service has
    // only this name to compare with.
    runTask(file->write(ApiService::kCompanyNameKey, QStringLiteral("mi_tienda")));
    EXPECT_EQ(refusal(QStringLiteral("mi-tienda")), kAjena);
    // Empty means accepted. Only this save counts, hence the 1 below.
    EXPECT_EQ(refusal(QStringLiteral("mi_tienda")), QString());
    EXPECT_EQ(api->sesion(), 1);
}

} // namespace
