/*
 * Checks how LoyaltyProvider reads its settings from Preferences: at construction and again on
 * loadSettings(). The test writes preferences, then compares all values at once through a snapshot
 * struct, so a setting that changes by mistake fails too.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/providers/loyalty_provider.h"
#include "platform/preferences/preferences.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;

// The order of the fields matters: of() and kDefaults both fill them by position, and a swap of
// two fields of the same type would still compile.
struct LoyaltyValues
{
    bool enabled;
    double pointsPerCurrency;
    bool discountRewardEnabled;
    qint64 discountRewardPoints;
    double discountRewardAmount;
    bool freeProductRewardEnabled;
    qint64 freeProductRewardPoints;
    bool exclusiveDiscountEnabled;
    double exclusiveDiscountPercent;
    double exclusiveMinPurchases;

    static LoyaltyValues of(const LoyaltyProvider &p)
    {
        return {p.enabled(),
                p.pointsPerCurrency(),
                p.discountRewardEnabled(),
                p.discountRewardPoints(),
                p.discountRewardAmount(),
                p.freeProductRewardEnabled(),
                p.freeProductRewardPoints(),
                p.exclusiveDiscountEnabled(),
                p.exclusiveDiscountPercent(),
                p.exclusiveMinPurchases()};
    }
    bool operator==(const LoyaltyValues &) const = default;
};

const LoyaltyValues kDefaults{true, 0.1, true, 100, 50, true, 150, true, 5, 1000};

TEST(LoyaltyProvider, DefaultsThenEachStoredSettingOnItsOwn)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(u"p.json"_s));
    {
        const LoyaltyProvider loyalty(prefs);
        EXPECT_EQ(LoyaltyValues::of(loyalty), kDefaults);
    }

    // Written before the next provider is built, so the value has to arrive through the
    // constructor.
    prefs.setDouble(LoyaltyProvider::kPointsPerCurrencyKey, 0.5);
    LoyaltyProvider loyalty(prefs);
    LoyaltyValues expected = kDefaults;
    expected.pointsPerCurrency = 0.5;
    EXPECT_EQ(LoyaltyValues::of(loyalty), expected);

    // The server turns the programme off; a removed setting keeps its last value; numbers may
    // arrive as integers or reals.
    QSignalSpy spy(&loyalty, &LoyaltyProvider::changed);
    prefs.setBool(LoyaltyProvider::kEnabledKey, false);
    prefs.remove(LoyaltyProvider::kPointsPerCurrencyKey);
    prefs.setInt(LoyaltyProvider::kDiscountRewardAmountKey, 80);
    prefs.setDouble(LoyaltyProvider::kFreeProductRewardPointsKey, 200.0);
    prefs.setBool(LoyaltyProvider::kExclusiveDiscountEnabledKey, false);
    // A text where a number belongs is passed over, so the expected value stays at 1000.
    prefs.setString(LoyaltyProvider::kExclusiveMinPurchasesKey, u"mucho"_s);
    runTask(loyalty.loadSettings());
    EXPECT_EQ(spy.count(), 1);
    expected.enabled = false;
    expected.discountRewardAmount = 80;
    expected.freeProductRewardPoints = 200;
    expected.exclusiveDiscountEnabled = false;
    // pointsPerCurrency is still 0.5 here, not the default 0.1, although its key was removed.
    EXPECT_EQ(LoyaltyValues::of(loyalty), expected);
}

} // namespace
