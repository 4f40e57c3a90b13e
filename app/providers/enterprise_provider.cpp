/*
 * Holds the business settings and catalogs in memory, read from the preferences and the local
 * database. The constructor connects a recorder to changed and then loads once through init; later
 * reload calls read everything again and emit changed only when the signature differs from the one
 * last recorded. m_isLoading sets the first load apart: while it is on, no signature is recorded
 * and no reload starts. Failed reads end up together in one message in m_loadError.
 */
#include "app/providers/enterprise_provider.h"

#include <QDebug>

#include "platform/preferences/preferences.h"

#include "app/repositories/catalog_repositories.h"
#include "app/repositories/category_repository.h"

EnterpriseProvider::EnterpriseProvider(store::Database &db, Preferences &preferences,
                                       ApiService &api, QObject *parent)
    : QObject(parent), m_db(db), m_preferences(preferences), m_api(api)
{
    // Each announcement records what the screens now show; a reload compares against it.
    connect(this, &EnterpriseProvider::changed, this, [this] {
        // init emits changed before it has read anything; a signature taken then would describe
        // lists that are not loaded yet.
        if (!m_isLoading)
            m_shownSignature = _signature();
    });
    // Called after the connect, so that the announcement at the end of the load records the first
    // signature. A QCoro task starts at once and init never suspends, so the load has run when the
    // constructor returns.
    init();
}

QString EnterpriseProvider::normalizeBusinessType(const QString &text)
{
    static const std::pair<const char *, const char *> aliases[] = {
        {"restaurant", "general"},      {"restaurante", "general"},
        {"grocery", "abarrotes"},       {"bakery", "panaderia"},
        {"butcher", "carniceria"},      {"fashion", "ropa"},
        {"beauty", "belleza"},          {"hardware", "ferreteria"},
        {"electronics", "electronica"}, {"plants", "plantas"},
        {"pharmacy", "farmacia"},       {"petshop", "mascotas"},
        {"parking", "estacionamiento"}, {"convenience", "conveniencia"},
    };
    // " Bakery " becomes "bakery" and then "panaderia". A text that is no alias comes back trimmed
    // and in lower case, and a blank one comes back empty. No target is itself an alias, so
    // normalizing twice changes nothing.
    const QString key = text.trimmed().toLower();
    for (const auto &[alias, target] : aliases) {
        if (key == QLatin1String(alias))
            return QString::fromLatin1(target);
    }
    return key;
}

// An explicit choice wins, also an explicit false; unset follows the business type, on for "ropa"
// and off for the others.
bool EnterpriseProvider::variantesActivas() const
{
    return m_variantesActivas.value_or(m_businessType == QStringLiteral("ropa"));
}

// True once a last sync is on record or while the settings are marked dirty; before that, the
// values in memory may be just the loader's defaults.
bool EnterpriseProvider::settingsKnown() const
{
    return m_preferences.getString(companykeys::kSettingsLastSync).has_value() ||
           m_preferences.getBool(companykeys::kSettingsDirty).value_or(false);
}

bool EnterpriseProvider::isModuleVisible(const QString &route) const
{
    const QString trimmed = route.trimmed();
    return !trimmed.isEmpty() && !m_hiddenModuleRoutes.contains(trimmed);
}

QCoro::Task<void> EnterpriseProvider::init()
{
    m_isLoading = true;
    emit changed();
    _loadEverything();
    m_isLoading = false;
    emit changed();
    co_return;
}

std::string EnterpriseProvider::_signature() const
{
    // What the screens show of the business, in one text: the settings as stored and the
    // catalogs as read.
    Json all = Json::array();
    for (const QString &key : m_preferences.keys()) {
        if (!key.startsWith(QStringLiteral("enterprise_")))
            continue;
        // Doubles are written with 17 significant digits, enough for two different values not to
        // share a text and hide a change.
        const PreferenceValue value = m_preferences.get(key);
        QString text;
        if (const auto *t = std::get_if<QString>(&value))
            text = *t;
        else if (const auto *b = std::get_if<bool>(&value))
            text = *b ? QStringLiteral("true") : QStringLiteral("false");
        else if (const auto *i = std::get_if<qint64>(&value))
            text = QString::number(*i);
        else if (const auto *d = std::get_if<double>(&value))
            text = QString::number(*d, 'g', 17);
        else if (const auto *l = std::get_if<QStringList>(&value))
            text = l->join(QChar(0x1f));
        all.push_back(json::fromQString(key + QChar(0x1e) + text));
    }
    const auto add = [&all](const auto &records) {
        for (const auto &record : records)
            all.push_back(record.toJson());
    };
    add(m_taxes);
    add(m_suppliers);
    add(m_warehouses);
    add(m_priceLists);
    add(m_categories);
    add(m_doctors);
    // The error is part of what is shown, so a reload that only starts or stops failing is
    // announced as well.
    all.push_back(json::fromQString(m_loadError.value_or(QString())));
    return all.dump();
}

void EnterpriseProvider::reload()
{
    if (m_isLoading)
        return;
    _loadEverything();
    // Only a real change reaches the screens: an open editor is not rebuilt for nothing.
    if (_signature() != m_shownSignature)
        emit changed();
}

void EnterpriseProvider::_loadEverything()
{
    // A failed read keeps that list as it was; the failure is reported instead of leaving the
    // loading flag on for good, which would hold the session gate on its loader.
    QStringList failed;
    // Each callable assigns its member only after the read has returned, so a throw leaves the
    // earlier list in place and the following reads still run.
    const auto load = [&failed](const QString &what, const auto &read) {
        try {
            read();
        } catch (const std::exception &e) {
            qWarning().noquote() << "[Enterprise] No se pudo cargar" << what << ":" << e.what();
            failed << what;
        }
    };
    load(QStringLiteral("impuestos"), [this] { m_taxes = LocalTaxRepository(m_db).getTaxes(); });
    load(QStringLiteral("proveedores"),
         [this] { m_suppliers = LocalSupplierRepository(m_db).getSuppliers(); });
    load(QStringLiteral("almacenes"),
         [this] { m_warehouses = LocalWarehouseRepository(m_db).getWarehouses(); });
    load(QStringLiteral("listas de precios"),
         [this] { m_priceLists = LocalPriceListRepository(m_db).getPriceLists(); });
    load(QStringLiteral("categorías"),
         [this] { m_categories = LocalCategoryRepository(m_db).getCategories(); });
    if (const std::optional<QString> settingsFailure = _loadPricingSettings())
        failed << *settingsFailure;

    // A pass without failures clears the earlier message. If suppliers and doctors fail, the
    // brackets hold "proveedores, médicos".
    if (failed.isEmpty())
        m_loadError.reset();
    else
        m_loadError = QStringLiteral("No se pudieron cargar los datos del negocio (%1); se "
                                     "muestran los últimos que se leyeron.")
                          .arg(failed.join(QStringLiteral(", ")));
}
