#pragma once

#include <set>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include "app/models/category.h"
#include "app/models/price_list.h"
#include "app/models/supplier.h"
#include "app/models/tax.h"
#include "app/models/warehouse.h"

class Preferences;

namespace store {
class Database;
}

// The business settings and catalogs of the active company. One per company epoch. This holds
// what the shell reads (business type, easy mode, initial setup, hidden modules, currency) and
// the catalog lists; the settings operations join it with the accounts module.
class EnterpriseProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnterpriseProvider)

public:
    static inline const QString kBusinessTypeKey = QStringLiteral("enterprise_business_type");
    static inline const QString kEasyModeKey = QStringLiteral("enterprise_easy_mode_enabled");
    static inline const QString kInitialSetupKey =
        QStringLiteral("enterprise_initial_setup_completed");
    static inline const QString kMonedaKey = QStringLiteral("enterprise_moneda");
    static inline const QString kHiddenModulesKey =
        QStringLiteral("enterprise_hidden_module_routes_v1");

    // Defaults, loading flag on, then init().
    EnterpriseProvider(store::Database &db, Preferences &preferences, QObject *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    const QString &businessType() const { return m_businessType; }
    bool easyModeEnabled() const { return m_easyModeEnabled; }
    bool initialSetupCompleted() const { return m_initialSetupCompleted; }
    const std::set<QString> &hiddenModuleRoutes() const { return m_hiddenModuleRoutes; }
    const QString &moneda() const { return m_moneda; }
    const QStringList &paymentMethodKeys() const { return m_paymentMethodKeys; }

    const std::vector<Tax> &taxes() const { return m_taxes; }
    const std::vector<Supplier> &suppliers() const { return m_suppliers; }
    const std::vector<Warehouse> &warehouses() const { return m_warehouses; }
    const std::vector<PriceList> &priceLists() const { return m_priceLists; }
    const std::vector<Category> &categories() const { return m_categories; }

    // False for an empty route and for a hidden one.
    bool isModuleVisible(const QString &route) const;

    // Trimmed, lower case, English and synonym aliases mapped to their keys.
    static QString normalizeBusinessType(const QString &text);

    // Loads the catalogs and the business settings; loading flag around it.
    QCoro::Task<void> init();

signals:
    void changed();

private:
    void _loadPricingSettings();

    store::Database &m_db;
    Preferences &m_preferences;
    bool m_isLoading = true;
    QString m_businessType = QStringLiteral("general");
    QString m_moneda = QStringLiteral("MXN");
    bool m_easyModeEnabled = false;
    bool m_initialSetupCompleted = false;
    std::set<QString> m_hiddenModuleRoutes;
    QStringList m_paymentMethodKeys{QStringLiteral("efectivo"), QStringLiteral("tarjeta"),
                                    QStringLiteral("transferencia")};
    std::vector<Tax> m_taxes;
    std::vector<Supplier> m_suppliers;
    std::vector<Warehouse> m_warehouses;
    std::vector<PriceList> m_priceLists;
    std::vector<Category> m_categories;
};
