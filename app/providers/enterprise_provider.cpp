#include "app/providers/enterprise_provider.h"

#include <QDebug>

#include "app/repositories/catalog_repositories.h"
#include "app/repositories/category_repository.h"
#include "app/utils/app_format.h"
#include "platform/core/json.h"
#include "platform/preferences/preferences.h"

EnterpriseProvider::EnterpriseProvider(store::Database &db, Preferences &preferences,
                                       QObject *parent)
    : QObject(parent), m_db(db), m_preferences(preferences)
{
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
    const QString key = text.trimmed().toLower();
    for (const auto &[alias, target] : aliases) {
        if (key == QLatin1String(alias))
            return QString::fromLatin1(target);
    }
    return key;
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
    // Each list keeps its previous content when its read fails.
    const auto load = [](const char *what, const auto &read) {
        try {
            read();
        } catch (const std::exception &e) {
            qWarning().noquote() << "[Enterprise] No se pudo cargar" << what << ":" << e.what();
        }
    };
    load("impuestos", [this] { m_taxes = LocalTaxRepository(m_db).getTaxes(); });
    load("proveedores", [this] { m_suppliers = LocalSupplierRepository(m_db).getSuppliers(); });
    load("almacenes", [this] { m_warehouses = LocalWarehouseRepository(m_db).getWarehouses(); });
    load("listas de precios",
         [this] { m_priceLists = LocalPriceListRepository(m_db).getPriceLists(); });
    load("categorías", [this] { m_categories = LocalCategoryRepository(m_db).getCategories(); });
    load("ajustes", [this] { _loadPricingSettings(); });
    m_isLoading = false;
    emit changed();
    co_return;
}

void EnterpriseProvider::_loadPricingSettings()
{
    m_easyModeEnabled = m_preferences.getBool(kEasyModeKey).value_or(false);
    m_initialSetupCompleted = m_preferences.getBool(kInitialSetupKey).value_or(true);
    m_moneda = m_preferences.getString(kMonedaKey).value_or(QStringLiteral("MXN"));
    AppFormat::setCurrency(m_moneda);

    const std::optional<QString> storedType = m_preferences.getString(kBusinessTypeKey);
    QString type = normalizeBusinessType(storedType.value_or(QStringLiteral("general")));
    if (type.isEmpty())
        type = QStringLiteral("general");
    if (type != storedType.value_or(QStringLiteral("general")))
        m_preferences.setString(kBusinessTypeKey, type);
    m_businessType = type;

    m_hiddenModuleRoutes.clear();
    const QString hidden = m_preferences.getString(kHiddenModulesKey).value_or(QString());
    if (!hidden.trimmed().isEmpty()) {
        try {
            const Json list = json::parse(hidden);
            if (list.is_array()) {
                for (const Json &item : list) {
                    const QString route =
                        (item.is_string() ? json::toQString(item) : json::textForm(item)).trimmed();
                    if (!route.isEmpty())
                        m_hiddenModuleRoutes.insert(route);
                }
            }
        } catch (const std::exception &) {
            // An unreadable list hides nothing.
        }
    }
}
