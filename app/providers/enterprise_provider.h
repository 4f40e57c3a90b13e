#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include "app/models/company_preference_keys.h"

#include "app/models/category.h"
#include "app/models/doctor.h"
#include "app/models/price_list.h"
#include "app/models/supplier.h"
#include "app/models/tax.h"
#include "app/models/warehouse.h"
#include "app/providers/enterprise/enterprise_records.h"

class ApiService;
class Preferences;
class ProductProvider;

namespace store {
class Database;
}

// The business settings and catalogs of the active company. One per company epoch. The
// settings are "enterprise_" company preferences; the store catalogs are read whole. Its
// operations live in app/providers/enterprise/: the loader, the business settings, the catalogs
// and the recipes and doctors.
class EnterpriseProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnterpriseProvider)

public:
    // The keys the synchronisation also writes come from one list.
    static inline const QString &kPricesIncludeTaxKey = companykeys::kPricesIncludeTax;
    static inline const QString &kAllowSaleWithoutStockKey = companykeys::kAllowSaleWithoutStock;
    static inline const QString kVariantesActivasKey =
        QStringLiteral("enterprise_variantes_activas");
    static inline const QString kTransferenciasDosPasosKey =
        QStringLiteral("enterprise_transferencias_dos_pasos");
    static inline const QString kComprasConOrdenKey =
        QStringLiteral("enterprise_compras_con_orden");
    static inline const QString kPromocionesAcumulablesKey =
        QStringLiteral("enterprise_promociones_acumulables");
    static inline const QString kComprasActualizanCostoKey =
        QStringLiteral("enterprise_compras_actualizan_costo");
    static inline const QString kComprasAjustePrecioKey =
        QStringLiteral("enterprise_compras_ajuste_precio");
    static inline const QString kApartadoAnticipoMinimoPctKey =
        QStringLiteral("enterprise_apartado_anticipo_minimo_pct");
    static inline const QString kApartadoDiasKey = QStringLiteral("enterprise_apartado_dias");
    static inline const QString kApartadoPenalizacionPctKey =
        QStringLiteral("enterprise_apartado_penalizacion_pct");
    static inline const QString &kEasyModeKey = companykeys::kEasyMode;
    static inline const QString &kInitialSetupKey = companykeys::kInitialSetup;
    static inline const QString &kMonedaKey = companykeys::kMoneda;
    static inline const QString &kBusinessTypeKey = companykeys::kBusinessType;
    static inline const QString &kPaymentMethodsKey = companykeys::kPaymentMethods;
    static inline const QString &kUnitsKey = companykeys::kUnits;
    static inline const QString &kProductionRecipesKey = companykeys::kProductionRecipes;
    static inline const QString &kHiddenModulesKey = companykeys::kHiddenModules;
    static inline const QString &kSeededBusinessTypesKey = companykeys::kSeededBusinessTypes;
    static inline const QString kDoctorsKey = QStringLiteral("enterprise_doctors_v1");
    static inline const QString kPrescriptionProductIdsKey =
        QStringLiteral("enterprise_prescription_product_ids_v1");
    static inline const QString &kSettingsDirtyKey = companykeys::kSettingsDirty;
    static inline const QString &kSettingsLastModifiedKey = companykeys::kSettingsLastModified;
    static inline const QString &kCatalogosEliminadosKey = companykeys::kCatalogosEliminados;
    static inline const QString kCategoriesDeletePath = QStringLiteral("/api/categorias/borrar/");

    // Defaults, loading flag on, then init() without waiting.
    EnterpriseProvider(store::Database &db, Preferences &preferences, ApiService &api,
                       QObject *parent = nullptr);

    const std::vector<Tax> &taxes() const { return m_taxes; }
    const std::vector<Supplier> &suppliers() const { return m_suppliers; }
    const std::vector<Warehouse> &warehouses() const { return m_warehouses; }
    const std::vector<PriceList> &priceLists() const { return m_priceLists; }
    const std::vector<Category> &categories() const { return m_categories; }
    const std::vector<EnterprisePaymentMethod> &paymentMethods() const { return m_paymentMethods; }
    const std::vector<EnterpriseUnit> &units() const { return m_units; }
    const std::vector<EnterpriseProductionRecipe> &productionRecipes() const
    {
        return m_productionRecipes;
    }
    const std::vector<Doctor> &doctors() const { return m_doctors; }
    bool pricesIncludeTax() const { return m_pricesIncludeTax; }
    bool allowSaleWithoutStock() const { return m_allowSaleWithoutStock; }
    bool transferenciasDosPasos() const { return m_transferenciasDosPasos; }
    bool comprasConOrden() const { return m_comprasConOrden; }
    bool promocionesAcumulables() const { return m_promocionesAcumulables; }
    bool comprasActualizanCosto() const { return m_comprasActualizanCosto; }
    const QString &comprasAjustePrecio() const { return m_comprasAjustePrecio; }
    double apartadoAnticipoMinimoPct() const { return m_apartadoAnticipoMinimoPct; }
    qint64 apartadoDias() const { return m_apartadoDias; }
    double apartadoPenalizacionPct() const { return m_apartadoPenalizacionPct; }
    bool easyModeEnabled() const { return m_easyModeEnabled; }
    bool initialSetupCompleted() const { return m_initialSetupCompleted; }
    const QString &businessType() const { return m_businessType; }
    // The stored value when there is one, else true only for "ropa".
    bool variantesActivas() const;
    const QString &moneda() const { return m_moneda; }
    const std::set<QString> &hiddenModuleRoutes() const { return m_hiddenModuleRoutes; }
    const std::set<QString> &seededBusinessTypes() const { return m_seededBusinessTypes; }
    bool isLoading() const { return m_isLoading; }
    // Whether this device holds the company's own settings: taken from its server at least
    // once, or changed here. A company entered for the first time has neither until its first
    // synchronisation, and shows the defaults until then.
    bool settingsKnown() const;

    // Set when the last init could not read some store catalog (those kept their previous
    // content); cleared by the next init that reads everything.
    const std::optional<QString> &loadError() const { return m_loadError; }
    // Set while the stored recipe list cannot be read; recipe writes are refused meanwhile, so
    // that the unread recipes are neither overwritten nor reported as removed.
    const std::optional<QString> &recipesError() const { return m_recipesError; }

    // False for an empty route and for a hidden one.
    bool isModuleVisible(const QString &route) const;

    // Trimmed, lower case, English and synonym aliases mapped to their keys.
    static QString normalizeBusinessType(const QString &text);

    // Loads the store catalogs and the business settings; loading flag around it.
    QCoro::Task<void> init();
    // Reads them again after a synchronisation, without the loading flag (the page on screen
    // stays); notifies only when something changed.
    void reload();

    // Business settings.
    QCoro::Task<void> setEasyModeEnabled(bool enabled);
    // Only one of the currency table's codes, exactly; anything else is ignored.
    QCoro::Task<void> setMoneda(QString code);
    // Marks the initial setup pending; not a setting the server is told about by itself.
    QCoro::Task<void> requireInitialSetup();
    QCoro::Task<void> completeInitialSetup(QString businessType, bool easyModeEnabled,
                                           QString moneda,
                                           std::vector<EnterprisePaymentMethod> paymentMethods,
                                           bool pricesIncludeTax);

    // Catalogs.
    // "monedero": the wallet; else the method with exactly that key; else cash.
    EnterprisePaymentMethod metodoPago(const QString &key) const;
    QCoro::Task<void> addCategory(QString name);
    QCoro::Task<void> updateCategory(QString oldName, QString newName, ProductProvider &products);
    // Server first: an ApiException reaches the caller and nothing is deleted locally.
    QCoro::Task<void> deleteCategories(QStringList uids);
    QCoro::Task<void> saveSupplier(Supplier supplier);
    QCoro::Task<void> saveUnit(EnterpriseUnit unit);
    // True when the recipe list was written; false when there was nothing to write or the
    // stored list is unreadable (see recipesError).
    QCoro::Task<bool> saveProductionRecipe(EnterpriseProductionRecipe recipe);
    QCoro::Task<bool> deleteProductionRecipe(QString productId, bool notify = true);
    std::optional<EnterpriseProductionRecipe>
    productionRecipeFor(const std::optional<QString> &productId) const;

signals:
    void changed();

private:
    void _loadEverything();
    std::string _signature() const;
    // Answers the failure text of a store read, none when all went well.
    std::optional<QString> _loadPricingSettings();
    void _loadPaymentMethods(const std::optional<QString> &text);
    void _loadUnits(const std::optional<QString> &text);
    void _loadHiddenModuleRoutes(const std::optional<QString> &text);
    void _loadProductionRecipes(const std::optional<QString> &text);
    void _loadSeededBusinessTypes(const std::optional<QString> &text);
    void _migrateDoctors(const std::optional<QString> &text);
    void _migratePrescriptionProductIds(const std::optional<QString> &text);
    void _loadDoctors();

    void _markSettingsAsDirty();
    void _persistUnits();
    void _persistProductionRecipes();
    bool _refuseRecipeWrite() const;
    static void _anotarEliminados(Preferences &preferences, const QString &kind,
                                  const QString &listKey, const QString &keyField,
                                  const Json &newList);

    store::Database &m_db;
    Preferences &m_preferences;
    ApiService &m_api;

    std::vector<Tax> m_taxes;
    std::vector<Supplier> m_suppliers;
    std::vector<Warehouse> m_warehouses;
    std::vector<PriceList> m_priceLists;
    std::vector<Category> m_categories;
    std::vector<EnterprisePaymentMethod> m_paymentMethods = EnterprisePaymentMethod::builtIn();
    std::vector<EnterpriseUnit> m_units;
    std::vector<EnterpriseProductionRecipe> m_productionRecipes;
    std::vector<Doctor> m_doctors;
    bool m_pricesIncludeTax = true;
    bool m_allowSaleWithoutStock = true;
    std::optional<bool> m_variantesActivas;
    bool m_transferenciasDosPasos = false;
    bool m_comprasConOrden = false;
    bool m_promocionesAcumulables = false;
    bool m_comprasActualizanCosto = true;
    QString m_comprasAjustePrecio = QStringLiteral("porcentaje");
    double m_apartadoAnticipoMinimoPct = 20;
    qint64 m_apartadoDias = 30;
    double m_apartadoPenalizacionPct = 0;
    bool m_easyModeEnabled = false;
    bool m_initialSetupCompleted = false;
    QString m_businessType = QStringLiteral("general");
    QString m_moneda = QStringLiteral("MXN");
    std::set<QString> m_hiddenModuleRoutes;
    std::set<QString> m_seededBusinessTypes;
    bool m_isLoading = true;
    std::optional<QString> m_loadError;
    std::optional<QString> m_recipesError;
    // What the screens were last told; a sync writes the settings before asking for a reload.
    std::string m_shownSignature;
};
