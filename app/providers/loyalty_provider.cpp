/*
 * Fills the loyalty settings from the preferences, once during construction and again on every
 * loadSettings call, then emits changed. Two readers accept a number stored either as an integer
 * or as a real, and loyaltyTake copies a value only when one was found, so a missing or unreadable
 * key leaves its member alone.
 */
#include "app/providers/loyalty_provider.h"

#include <cmath>
#include <optional>

#include "platform/core/double_text.h"
#include "platform/preferences/preferences.h"

namespace {

// A number stored by the settings step may come as an integer or a real; both are read.
std::optional<double> loyaltyReal(const Preferences &preferences, const QString &key)
{
    const PreferenceValue value = preferences.get(key);
    if (const double *real = std::get_if<double>(&value))
        return *real;
    if (const qint64 *whole = std::get_if<qint64>(&value))
        return static_cast<double>(*whole);
    return std::nullopt;
}

// The integer counterpart of loyaltyReal: a stored integer is returned as it is and a real passes
// through truncatedInteger. A value of another type counts as absent.
std::optional<qint64> loyaltyInteger(const Preferences &preferences, const QString &key)
{
    const PreferenceValue value = preferences.get(key);
    if (const qint64 *whole = std::get_if<qint64>(&value))
        return *whole;
    if (const double *real = std::get_if<double>(&value))
        return truncatedInteger(*real);
    return std::nullopt;
}

// An empty optional keeps the member's current value. On a reload that is the value loaded before,
// not the default, so a key removed from the preferences does not reset its setting.
template <typename T> void loyaltyTake(T &member, const std::optional<T> &stored)
{
    if (stored)
        member = *stored;
}

} // namespace

LoyaltyProvider::LoyaltyProvider(Preferences &preferences, QObject *parent)
    : QObject(parent), m_preferences(preferences)
{
    // The task is dropped because nothing in it suspends: the settings are in place when the
    // constructor returns. Nobody can be connected to changed yet, so the first owner reads the
    // state directly.
    loadSettings();
}

QCoro::Task<void> LoyaltyProvider::loadSettings()
{
    const Preferences &p = m_preferences;
    loyaltyTake(m_enabled, p.getBool(kEnabledKey));
    loyaltyTake(m_pointsPerCurrency, loyaltyReal(p, kPointsPerCurrencyKey));
    loyaltyTake(m_discountRewardEnabled, p.getBool(kDiscountRewardEnabledKey));
    loyaltyTake(m_discountRewardPoints, loyaltyInteger(p, kDiscountRewardPointsKey));
    loyaltyTake(m_discountRewardAmount, loyaltyReal(p, kDiscountRewardAmountKey));
    loyaltyTake(m_freeProductRewardEnabled, p.getBool(kFreeProductRewardEnabledKey));
    loyaltyTake(m_freeProductRewardPoints, loyaltyInteger(p, kFreeProductRewardPointsKey));
    loyaltyTake(m_exclusiveDiscountEnabled, p.getBool(kExclusiveDiscountEnabledKey));
    loyaltyTake(m_exclusiveDiscountPercent, loyaltyReal(p, kExclusiveDiscountPercentKey));
    loyaltyTake(m_exclusiveMinPurchases, loyaltyReal(p, kExclusiveMinPurchasesKey));
    // Emitted after the last member is taken, so a listener never sees a half-loaded mix of
    // settings.
    emit changed();
    co_return;
}
