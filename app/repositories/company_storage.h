#pragma once

#include <map>

#include <QString>

class LocalStoreService;
class Preferences;

// Which database belongs to which company, and the company switch: the preferences of the
// company being left go into its snapshot and those of the company being entered come back, so
// that every preference but the device-wide ones belongs to one company.
//
// A company is known on the device by its id, CompanyIdentity::localId of the company's name,
// the value the API client also keeps under "local_database_company": two companies whose names
// only share a slug ("mi_tienda", "mi-tienda") get two ids and never share a database.
class CompanyStorage final
{
public:
    static inline const QString kLocalDatabaseCompanyKey = QStringLiteral("local_database_company");
    static inline const QString kCompanyDbsKey = QStringLiteral("company_dbs");
    static inline const QString kSnapshotPrefix = QStringLiteral("company_snapshot_");
    static inline const QString kDefaultDbName = QStringLiteral("default");

    CompanyStorage(Preferences &preferences, LocalStoreService &localStore);

    // Enters `company` (its name as the server gives it). Nothing happens when it is already the
    // active company. The target database is opened and cleaned before any preference changes,
    // so a failure leaves the previous company whole; afterwards store() addresses the target
    // and the switch mark is set.
    void cambiarA(const QString &company);

    // The id under which `company` is kept on the device.
    static QString companyId(const QString &company);

    // The name of the active company's database ("default" when none is recorded).
    static QString dbNameActiva(const Preferences &preferences);
    // "company_dbs": company id -> database name; empty when absent. A stored value that is not
    // such a JSON object raises JsonTypeError rather than let two companies share "default".
    static std::map<QString, QString> _dbs(const Preferences &preferences);
    static bool _isDeviceKey(const QString &key);

private:
    Preferences &m_preferences;
    LocalStoreService &m_localStore;
};
