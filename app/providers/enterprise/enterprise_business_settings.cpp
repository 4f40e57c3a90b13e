// The settings the user changes on this device: easy mode, currency and the initial setup.
#include <QStringList>

#include "app/providers/enterprise_provider.h"
#include "app/utils/app_currency.h"
#include "app/utils/app_format.h"
#include "platform/core/date_time.h"
#include "platform/preferences/preferences.h"

using namespace Qt::StringLiterals;

QCoro::Task<void> EnterpriseProvider::setEasyModeEnabled(const bool enabled)
{
    m_easyModeEnabled = enabled;
    m_preferences.setBool(kEasyModeKey, enabled);
    _markSettingsAsDirty();
    emit changed();
    co_return;
}

QCoro::Task<void> EnterpriseProvider::setMoneda(const QString code)
{
    // An unknown code changes nothing: no preference is written, the settings are not marked as
    // modified and no signal is sent.
    if (!AppCurrency::find(code))
        co_return;
    m_moneda = code;
    // Set before changed() is emitted, so that listeners which format amounts again already get
    // the new currency.
    AppFormat::setCurrency(code);
    m_preferences.setString(kMonedaKey, code);
    _markSettingsAsDirty();
    emit changed();
}

QCoro::Task<void> EnterpriseProvider::requireInitialSetup()
{
    // Unlike the setters above, this leaves the dirty flag and the modification time alone.
    m_initialSetupCompleted = false;
    m_preferences.setBool(kInitialSetupKey, false);
    emit changed();
    co_return;
}

QCoro::Task<void> EnterpriseProvider::completeInitialSetup(
    const QString businessType, const bool easyModeEnabled, const QString moneda,
    const std::vector<EnterprisePaymentMethod> paymentMethods, const bool pricesIncludeTax)
{
    const QString type = normalizeBusinessType(businessType);

    std::vector<EnterprisePaymentMethod> cleaned;
    QStringList keys;
    for (const EnterprisePaymentMethod &method : paymentMethods) {
        const QString key = method.key.trimmed();
        const QString name = method.name.trimmed();
        // The first of several equal keys wins. Keys are compared trimmed but case-sensitively: "
        // cash " and "cash" are one method, "Cash" is another.
        if (key.isEmpty() || name.isEmpty() || keys.contains(key))
            continue;
        keys << key;
        const QString icon = method.iconKey.trimmed().isEmpty() ? u"payments"_s : method.iconKey;
        cleaned.push_back({key, name, icon});
    }

    m_easyModeEnabled = easyModeEnabled;
    m_pricesIncludeTax = pricesIncludeTax;
    m_allowSaleWithoutStock = true;
    // The list does not end up empty through the cleaning: when no entry survives, the built-in
    // methods take its place.
    m_paymentMethods = cleaned.empty() ? EnterprisePaymentMethod::builtIn() : std::move(cleaned);
    m_businessType = type.isEmpty() ? u"general"_s : type;
    // Types are added to the set, so those from an earlier setup stay in it.
    m_seededBusinessTypes.insert(m_businessType);
    m_hiddenModuleRoutes.clear();
    m_initialSetupCompleted = true;
    m_moneda = moneda;
    AppFormat::setCurrency(moneda);

    // Built from the member, not the parameter, so that the cleaned list or the built-in fallback
    // is what gets stored.
    Json methods = Json::array();
    for (const EnterprisePaymentMethod &method : m_paymentMethods)
        methods.push_back(method.toMap());
    QStringList seeded; // std::set keeps them sorted
    for (const QString &seededType : m_seededBusinessTypes)
        seeded << seededType;

    m_preferences.setBool(kEasyModeKey, m_easyModeEnabled);
    m_preferences.setBool(kPricesIncludeTaxKey, m_pricesIncludeTax);
    m_preferences.setBool(kAllowSaleWithoutStockKey, true);
    m_preferences.setBool(kInitialSetupKey, true);
    m_preferences.setString(kBusinessTypeKey, m_businessType);
    m_preferences.setString(kMonedaKey, m_moneda);
    m_preferences.setString(kPaymentMethodsKey, json::dump(methods));
    m_preferences.setString(kSeededBusinessTypesKey, json::dump(json::fromStringList(seeded)));
    // Matches the m_hiddenModuleRoutes cleared above; without it the old hidden modules would
    // remain in the preferences.
    m_preferences.setString(kHiddenModulesKey, u"[]"_s);

    _markSettingsAsDirty();
    emit changed();
    co_return;
}

// Callers run this after writing their own preferences and before emitting changed(). The time is
// stored in UTC, so it does not depend on the device's time zone.
void EnterpriseProvider::_markSettingsAsDirty()
{
    m_preferences.setBool(kSettingsDirtyKey, true);
    m_preferences.setString(kSettingsLastModifiedKey, DateTime::now().toUtc().toIso8601String());
}
