#pragma once

#include <QString>

// The company preferences that the business state reads and the synchronisation writes; both
// sides take the names from here.
namespace companykeys {

inline const QString kPricesIncludeTax = QStringLiteral("enterprise_prices_include_tax");
inline const QString kAllowSaleWithoutStock = QStringLiteral("enterprise_allow_sale_without_stock");
inline const QString kEasyMode = QStringLiteral("enterprise_easy_mode_enabled");
inline const QString kInitialSetup = QStringLiteral("enterprise_initial_setup_completed");
inline const QString kMoneda = QStringLiteral("enterprise_moneda");
inline const QString kBusinessType = QStringLiteral("enterprise_business_type");
inline const QString kPaymentMethods = QStringLiteral("enterprise_payment_methods_v1");
inline const QString kUnits = QStringLiteral("enterprise_units_v1");
inline const QString kProductionRecipes = QStringLiteral("enterprise_production_recipes_v1");
inline const QString kHiddenModules = QStringLiteral("enterprise_hidden_module_routes_v1");
inline const QString kSeededBusinessTypes = QStringLiteral("enterprise_seeded_business_types_v1");
// Set when a setting changed on this device and is still to be sent.
inline const QString kSettingsDirty = QStringLiteral("enterprise_settings_dirty");
// The server's "actualizado_en" of the settings last taken from it.
inline const QString kSettingsLastSync = QStringLiteral("enterprise_settings_last_sync");
inline const QString kSettingsLastModified = QStringLiteral("enterprise_settings_last_modified");
inline const QString kCatalogosEliminados = QStringLiteral("enterprise_catalogos_eliminados_v1");
// The promotions as JSON, merged by id from the server's.
inline const QString kPromotionsConfig = QStringLiteral("promotions_config");

} // namespace companykeys
