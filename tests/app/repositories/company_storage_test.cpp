/*
 * Switches between companies on real files in a temporary folder and checks what each switch does
 * to the preferences and the open database. Entering a company with cambiarA packs the preferences
 * of the one being left into a snapshot, brings back those of the target, and records which
 * database belongs to whom. Device-wide keys stay out of this exchange. The service then reports a
 * pending change until reiniciarSiCambioEmpresa consumes it and raises the epoch.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/models/price_list_schema.h"
#include "app/repositories/company_identity.h"
#include "app/repositories/company_storage.h"
#include "app/repositories/local_store_service.h"
#include "platform/core/json.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"

using namespace Qt::StringLiterals;

namespace {

class CompanyStorageTest : public testing::Test
{
protected:
    // Opens the store before any test body runs; the tests read service.store() before the first
    // switch and need it there.
    void SetUp() override { service.init(); }

    // Takes every key with its typed value, so two copies compare equal only if no preference was
    // added, lost or changed.
    std::map<QString, PreferenceValue> allPreferences() const
    {
        std::map<QString, PreferenceValue> values;
        for (const QString &key : prefs.keys())
            values.emplace(key, prefs.get(key));
        return values;
    }
    Json jsonPreference(const QString &key) const
    {
        // A missing key reads as JSON null, so a comparison fails with a readable difference
        // instead of a parse error.
        return json::parse(prefs.getString(key).value_or(u"null"_s));
    }

    // The order of these members matters: the preferences and the folder take their paths from
    // `dir`, the service takes both, and the storage takes the service. Destruction runs
    // backwards, so the temporary folder is removed last.
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(u"preferences.json"_s)};
    QString folder = dir.filePath(u"Documents"_s);
    LocalStoreService service{prefs, folder};
    CompanyStorage storage{prefs, service};
};

} // namespace

TEST_F(CompanyStorageTest, FirstLoginOnAFreshDeviceTakesDefaultAndKeepsThePreferences)
{
    store::Database *fresh = service.store();
    prefs.setString(u"enterprise_moneda"_s, u"MXN"_s);
    prefs.setString(u"theme_mode"_s, u"dark"_s);

    storage.cambiarA(u"alfa"_s);

    EXPECT_EQ(jsonPreference(u"company_dbs"_s), Json::parse(R"({"alfa":"default"})"));
    EXPECT_EQ(prefs.getString(u"local_database_company"_s), u"alfa"_s);
    // The first company takes over the database opened before login, the same object, so what was
    // stored there becomes its own.
    EXPECT_EQ(service.store(), fresh);
    EXPECT_EQ(prefs.getString(u"enterprise_moneda"_s), u"MXN"_s);
    // No company was left, so there was nothing to pack.
    EXPECT_FALSE(prefs.containsKey(u"company_snapshot_alfa"_s));
    // The change is pending even though the database did not move: the active company went from
    // none to alfa.
    EXPECT_TRUE(service.cambioEmpresaPendiente());
}

TEST_F(CompanyStorageTest, SwitchingAwayAndBackKeepsEachCompanysPreferencesWithTheirTypes)
{
    storage.cambiarA(u"alfa"_s);
    store::Database *alfaDb = service.store();
    prefs.setString(u"enterprise_moneda"_s, u"USD"_s);
    prefs.setInt(u"sync_cursor"_s, 42);
    // A double with a whole value, the case where a type is easily lost: written as 5 it would
    // come back as an integer.
    prefs.setDouble(u"tasa"_s, 5.0);
    prefs.setBool(u"enterprise_easy_mode_enabled"_s, true);
    prefs.setStringList(u"held_tickets"_s, {u"a"_s, u"b"_s});
    prefs.setString(u"logged_user_uid"_s, u"u1"_s);
    prefs.setString(u"theme_mode"_s, u"dark"_s);
    prefs.setString(u"printer_ticket_name"_s, u"EPSON"_s);
    prefs.setString(u"login_ultimo_email"_s, u"ana@x.mx"_s);

    storage.cambiarA(u"beta"_s);

    const QString alfaSnapshot = prefs.getString(u"company_snapshot_alfa"_s).value_or(QString());
    // Checked on the text itself, because the decimal part is what lets the value be restored as a
    // double.
    EXPECT_TRUE(alfaSnapshot.contains(u"\"tasa\":5.0"_s)) << alfaSnapshot.toStdString();
    // theme_mode, printer_ticket_name and login_ultimo_email are absent: they belong to the
    // device, stay in place during the switch and are checked below.
    EXPECT_EQ(json::parse(alfaSnapshot),
              Json::parse(R"({"enterprise_easy_mode_enabled":true,"enterprise_moneda":"USD",
                              "held_tickets":["a","b"],"logged_user_uid":"u1",
                              "sync_cursor":42,"tasa":5.0})"));
    for (const QString &key : {u"enterprise_moneda"_s, u"sync_cursor"_s, u"tasa"_s,
                              u"logged_user_uid"_s, u"held_tickets"_s})
        EXPECT_FALSE(prefs.containsKey(key)) << key.toStdString();
    EXPECT_EQ(prefs.getString(u"theme_mode"_s), u"dark"_s);
    EXPECT_EQ(prefs.getString(u"printer_ticket_name"_s), u"EPSON"_s);
    EXPECT_EQ(prefs.getString(u"login_ultimo_email"_s), u"ana@x.mx"_s);
    EXPECT_EQ(jsonPreference(u"company_dbs"_s),
              Json::parse(R"({"alfa":"default","beta":"emp_beta"})"));
    EXPECT_EQ(service.store()->name(), u"emp_beta"_s);

    prefs.setString(u"enterprise_moneda"_s, u"EUR"_s);
    // Written through the kept pointer while beta is active, so alfa's database holds a price list
    // when alfa is entered again. The switch back must empty that collection.
    PriceList stale;
    stale.uid = u"menudeo"_s;
    priceLists(*alfaDb).put(stale);

    storage.cambiarA(u"alfa"_s);

    EXPECT_EQ(service.store(), alfaDb);
    EXPECT_TRUE(priceLists(*alfaDb).query().findAll().empty());
    EXPECT_EQ(prefs.getString(u"enterprise_moneda"_s), u"USD"_s);
    EXPECT_EQ(prefs.getInt(u"sync_cursor"_s), 42);
    EXPECT_EQ(prefs.getDouble(u"tasa"_s), 5.0);
    // Restored as a double and nothing else: asking for an integer finds no value.
    EXPECT_EQ(prefs.getInt(u"tasa"_s), std::nullopt);
    EXPECT_EQ(prefs.getBool(u"enterprise_easy_mode_enabled"_s), true);
    EXPECT_EQ(prefs.getStringList(u"held_tickets"_s), (QStringList{u"a"_s, u"b"_s}));
    // Beta's snapshot holds only what was set while beta was active, so nothing of alfa leaked
    // into it.
    EXPECT_EQ(jsonPreference(u"company_snapshot_beta"_s),
              Json::parse(R"({"enterprise_moneda":"EUR"})"));
    // The target's snapshot stays until the company is left again.
    EXPECT_TRUE(prefs.containsKey(u"company_snapshot_alfa"_s));
}

TEST_F(CompanyStorageTest, TheEpochRisesOnceAfterASwitch)
{
    QSignalSpy spy(&service, &LocalStoreService::epocaChanged);
    storage.cambiarA(u"alfa"_s);
    service.reiniciarSiCambioEmpresa();
    // The first call consumes the pending change; this one finds none, so the epoch stays at 1 and
    // no second signal is sent.
    service.reiniciarSiCambioEmpresa();
    EXPECT_EQ(service.epoca(), 1);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    EXPECT_FALSE(service.cambioEmpresaPendiente());
}

TEST_F(CompanyStorageTest, EnteringTheActiveCompanyChangesNothing)
{
    storage.cambiarA(u"alfa"_s);
    // Clears the pending change of the first entry, so the last check can only see one raised by
    // entering alfa again.
    service.reiniciarSiCambioEmpresa();
    prefs.setString(u"enterprise_moneda"_s, u"USD"_s);
    const auto before = allPreferences();
    store::Database *db = service.store();

    storage.cambiarA(u"alfa"_s);

    EXPECT_EQ(allPreferences(), before);
    EXPECT_EQ(service.store(), db);
    EXPECT_FALSE(service.cambioEmpresaPendiente());
}

// Whatever fails in a switch, the company being left stays exactly as it was.
TEST_F(CompanyStorageTest, AFailedSwitchLeavesThePreviousCompanyWhole)
{
    using Sabotage = std::function<void(Preferences &, const QString &folder)>;
    // Each case breaks a different step of entering beta: opening its database, or reading its
    // snapshot. The lambdas return nothing because ASSERT_TRUE needs a void function.
    const std::vector<std::pair<const char *, Sabotage>> sabotages = {
        {"a file that is not a database",
         [](Preferences &, const QString &documents) {
             // Placed under the name beta's database would use. The file object closes at the end
             // of the lambda, so the bytes are on disk before the switch tries to open it.
             QFile junk(QDir(documents).filePath(u"emp_beta.sqlite"_s));
             ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
             junk.write(QByteArray(4096, 'x'));
         }},
        {"an unreadable snapshot of the target",
         [](Preferences &preferences, const QString &) {
             preferences.setString(u"company_snapshot_beta"_s, u"{not json"_s);
         }},
    };
    for (const auto &[what, sabotage] : sabotages) {
        SCOPED_TRACE(what);
        // Each case gets its own device, separate from the fixture's, so the damage of one cannot
        // reach the next.
        QTemporaryDir device;
        const QString documents = device.filePath(u"Documents"_s);
        Preferences preferences(device.filePath(u"preferences.json"_s));
        LocalStoreService local(preferences, documents);
        CompanyStorage companies(preferences, local);
        local.init();
        companies.cambiarA(u"alfa"_s);
        local.reiniciarSiCambioEmpresa();
        preferences.setString(u"enterprise_moneda"_s, u"USD"_s);
        preferences.setInt(u"sync_cursor"_s, 7);
        sabotage(preferences, documents);
        // Taken after the sabotage, so the planted snapshot counts as part of the state that must
        // remain, and a switch that removed it would fail too.
        std::map<QString, PreferenceValue> before;
        for (const QString &key : preferences.keys())
            before.emplace(key, preferences.get(key));
        store::Database *alfaDb = local.store();

        EXPECT_ANY_THROW(companies.cambiarA(u"beta"_s));

        std::map<QString, PreferenceValue> after;
        for (const QString &key : preferences.keys())
            after.emplace(key, preferences.get(key));
        EXPECT_TRUE(after == before);
        EXPECT_EQ(local.store(), alfaDb);
        EXPECT_FALSE(local.cambioEmpresaPendiente());
    }
}

TEST_F(CompanyStorageTest, CompaniesWhoseNamesShareASlugNeverShareADatabase)
{
    storage.cambiarA(u"mi_tienda"_s);
    store::Database *first = service.store();
    prefs.setString(u"enterprise_moneda"_s, u"USD"_s);

    // The first company already holds the default database, so this one gets its own, named with
    // its hyphen intact.
    storage.cambiarA(u"mi-tienda"_s);

    EXPECT_NE(service.store(), first);
    EXPECT_EQ(service.store()->name(), u"emp_mi-tienda"_s);
    EXPECT_FALSE(prefs.containsKey(u"enterprise_moneda"_s));
    // The same id the API client keeps when it stores the login tokens.
    EXPECT_EQ(prefs.getString(u"local_database_company"_s),
              CompanyIdentity::localId(u"mi-tienda"_s));
    // Snapshots are keyed by the local id and not by the shared slug; otherwise leaving one of
    // these companies would overwrite the snapshot of the other.
    EXPECT_TRUE(prefs.containsKey(u"company_snapshot_"_s + CompanyIdentity::localId(u"mi_tienda"_s)));
}

TEST_F(CompanyStorageTest, ActiveDatabaseName)
{
    EXPECT_EQ(CompanyStorage::dbNameActiva(prefs), u"default"_s);
    prefs.setString(u"company_dbs"_s, uR"({"alfa":"default","beta":"emp_beta"})"_s);
    // A table of databases with no active company still gives default.
    EXPECT_EQ(CompanyStorage::dbNameActiva(prefs), u"default"_s);
    prefs.setString(u"local_database_company"_s, u"beta"_s);
    EXPECT_EQ(CompanyStorage::dbNameActiva(prefs), u"emp_beta"_s);
    // An active company that is missing from the table falls back to default; no name is made up
    // from its id.
    prefs.setString(u"local_database_company"_s, u"gamma"_s);
    EXPECT_EQ(CompanyStorage::dbNameActiva(prefs), u"default"_s);
}

TEST(CompanyStorageKeys, DeviceWideKeys)
{
    // Some keys match whole and others by their beginning: printer_ alone is enough, and so is
    // whatever follows it. Snapshots count as device keys, so a switch neither packs them into
    // another snapshot nor removes them.
    for (const QString &key :
         {u"theme_mode"_s, u"velmora_last_activity"_s, u"login_ultima_empresa"_s,
          u"login_ultimo_email"_s, u"last_connectivity_status"_s, u"sync_device_uid"_s,
          u"local_database_company"_s, u"company_dbs"_s, u"printer_"_s, u"printer_label_ip"_s,
          u"company_snapshot_alfa"_s})
        EXPECT_TRUE(CompanyStorage::_isDeviceKey(key)) << key.toStdString();
    // Near misses: another letter case, a trailing space, the prefix not at the start, and the
    // empty key.
    for (const QString &key : {u"logged_user_uid"_s, u"Theme_mode"_s, u"theme_mode "_s,
                              u"enterprise_moneda"_s, u"Printer_x"_s, u"xprinter_"_s, u""_s})
        EXPECT_FALSE(CompanyStorage::_isDeviceKey(key)) << key.toStdString();
}
