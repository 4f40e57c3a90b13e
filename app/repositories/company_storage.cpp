/*
 * Keeps one database name and one set of preferences for each company, and moves both when the
 * active company changes. cambiarA reads and checks the stored map and the target's snapshot,
 * opens the target database, and only then rewrites preferences and publishes that database.
 * Snapshots are JSON objects stored in the preferences themselves, next to the map and the active
 * id, so _isDeviceKey decides what moves and what stays.
 */
#include "app/repositories/company_storage.h"

#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <QStringList>

#include "app/repositories/company_identity.h"
#include "app/repositories/local_store_service.h"
#include "platform/core/json.h"
#include "platform/preferences/preferences.h"
#include "platform/store/database.h"

using namespace Qt::StringLiterals;

namespace {

// Keeps the JSON type of each alternative, because preferenceValue picks the preference type from
// it on the way back.
Json snapshotValue(const PreferenceValue &value)
{
    return std::visit(
        [](const auto &v) -> Json {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                return nullptr;
            else if constexpr (std::is_same_v<V, QString>)
                return json::fromQString(v);
            else if constexpr (std::is_same_v<V, QStringList>)
                return json::fromStringList(v);
            else
                return v;  // bool, qint64, double (written with its fraction: 5.0)
        },
        value);
}

// The preference a snapshot member stands for; std::monostate for a member that is skipped.
PreferenceValue preferenceValue(const Json &value)
{
    if (value.is_string())
        return json::toQString(value);
    if (value.is_boolean())
        return value.get<bool>();
    // A number above the qint64 maximum, such as 9223372036854775808, cannot be held as a qint64
    // and becomes a double; smaller ones stay integers.
    if (value.is_number_unsigned()) {
        const auto n = value.get<quint64>();
        if (n > quint64(std::numeric_limits<qint64>::max()))
            return double(n);
        return qint64(n);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float())
        return value.get<double>();
    // An array always comes back as a string list, so an element that is not a string is kept as
    // its JSON text: 5 becomes "5".
    if (value.is_array()) {
        QStringList texts;
        for (const Json &element : value)
            texts.append(element.is_string() ? json::toQString(element) : json::textForm(element));
        return texts;
    }
    return std::monostate{};
}

} // namespace

CompanyStorage::CompanyStorage(Preferences &preferences, LocalStoreService &localStore)
    : m_preferences(preferences), m_localStore(localStore)
{
}

QString CompanyStorage::companyId(const QString &company)
{
    return CompanyIdentity::localId(company);
}

QString CompanyStorage::dbNameActiva(const Preferences &preferences)
{
    // The map is read only when a company is recorded, so with no active company a malformed map
    // raises nothing here.
    const std::optional<QString> company = preferences.getString(kLocalDatabaseCompanyKey);
    if (!company)
        return kDefaultDbName;
    const std::map<QString, QString> dbs = _dbs(preferences);
    const auto found = dbs.find(*company);
    return found == dbs.end() ? kDefaultDbName : found->second;
}

std::map<QString, QString> CompanyStorage::_dbs(const Preferences &preferences)
{
    std::map<QString, QString> dbs;
    const std::optional<QString> text = preferences.getString(kCompanyDbsKey);
    if (!text)
        return dbs;
    const Json object = json::parse(*text);
    if (!object.is_object())
        throw JsonTypeError("\"company_dbs\" is not a JSON object");
    for (const auto &[company, name] : object.items()) {
        // One bad entry rejects the whole map, since skipping it would make that company look new
        // and give it another database name.
        if (!name.is_string())
            throw JsonTypeError("\"company_dbs\" holds a database name that is not a text");
        dbs.emplace(QString::fromStdString(company), json::toQString(name));
    }
    return dbs;
}

// True for the keys a switch must leave in place. The map, the active id and the snapshots have to
// be among them: otherwise leaving a company would copy them into its snapshot and then remove
// them, along with the other companies' settings.
bool CompanyStorage::_isDeviceKey(const QString &key)
{
    static const QStringList deviceKeys = {
        u"theme_mode"_s,           u"velmora_last_activity"_s,   u"login_ultima_empresa"_s,
        u"login_ultimo_email"_s,   u"last_connectivity_status"_s, u"sync_device_uid"_s,
        kLocalDatabaseCompanyKey,  kCompanyDbsKey,
    };
    return deviceKeys.contains(key) || key.startsWith(u"printer_"_s) ||
           key.startsWith(kSnapshotPrefix);
}

void CompanyStorage::cambiarA(const QString &company)
{
    const QString target = companyId(company);
    const std::optional<QString> current = m_preferences.getString(kLocalDatabaseCompanyKey);
    // An absent current id never equals the target, so the first company entered on a device goes
    // through the whole switch.
    if (current == target)
        return;

    // Everything that can fail is done before the first preference changes.
    std::map<QString, QString> dbs = _dbs(m_preferences);
    // The keys are collected first because the removal below changes the set being listed.
    QStringList companyKeys;
    for (const QString &key : m_preferences.keys()) {
        if (!_isDeviceKey(key))
            companyKeys.append(key);
    }
    // An active company missing from the map has been using "default", as dbNameActiva answers for
    // it. Recording that here keeps the target from being given the same database.
    if (current && !dbs.contains(*current))
        dbs.emplace(*current, kDefaultDbName);
    if (!dbs.contains(target)) {
        bool defaultTaken = false;
        for (const auto &[id, name] : dbs)
            defaultTaken = defaultTaken || name == kDefaultDbName;
        // The first company takes "default" and later ones get a name of their own. With an empty
        // map and active id "a", "a" is recorded under "default" and a target "b" gets "emp_b".
        dbs.emplace(target, defaultTaken ? u"emp_"_s + target : kDefaultDbName);
    }
    Json restored = Json::object();
    if (const auto text = m_preferences.getString(kSnapshotPrefix + target)) {
        restored = json::parse(*text, json::limits::file); // a whole company's settings
        if (!restored.is_object())
            throw JsonTypeError("a company snapshot is not a JSON object");
    }
    store::Database &targetDb = m_localStore.preparar(dbs.at(target));

    // With no company being left there is no snapshot to write, and the existing company keys stay
    // in place; restored values are set over them.
    if (current) {
        // The snapshot is written before any key is removed: a stop in between loses nothing.
        Json snapshot = Json::object();
        for (const QString &key : std::as_const(companyKeys))
            snapshot[key.toStdString()] = snapshotValue(m_preferences.get(key));
        m_preferences.setString(kSnapshotPrefix + *current, json::dump(snapshot));
        for (const QString &key : std::as_const(companyKeys))
            m_preferences.remove(key);
    }
    for (const auto &[key, value] : restored.items()) {
        const QString name = QString::fromStdString(key);
        const PreferenceValue preference = preferenceValue(value);
        // A device key found in a snapshot must not overwrite the current one, and null or object
        // members have no preference type to return to.
        if (_isDeviceKey(name) || std::holds_alternative<std::monostate>(preference))
            continue;
        m_preferences.set(name, preference);
    }

    Json map = Json::object();
    for (const auto &[id, name] : dbs)
        map[id.toStdString()] = json::fromQString(name);
    // The map is stored before the active id, so the recorded id does not name a company the map
    // lacks, which dbNameActiva would answer with "default".
    m_preferences.setString(kCompanyDbsKey, json::dump(map));
    m_preferences.setString(kLocalDatabaseCompanyKey, target);

    // Published only once the preferences describe the target, so the new store and its settings
    // go together.
    m_localStore.publicar(targetDb);
    m_localStore.marcarCambioEmpresa();
}
