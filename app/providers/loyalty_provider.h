#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class Preferences;

// The loyalty programme settings of the active company: ten "loyalty_" company preferences
// that the synchronisation of the company settings writes. One per company epoch; starts with
// the defaults.
class LoyaltyProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoyaltyProvider)

public:
    static inline const QString kEnabledKey = QStringLiteral("loyalty_enabled");
    static inline const QString kPointsPerCurrencyKey =
        QStringLiteral("loyalty_points_per_currency");
    static inline const QString kDiscountRewardEnabledKey =
        QStringLiteral("loyalty_discount_reward_enabled");
    static inline const QString kDiscountRewardPointsKey =
        QStringLiteral("loyalty_discount_reward_points");
    static inline const QString kDiscountRewardAmountKey =
        QStringLiteral("loyalty_discount_reward_amount");
    static inline const QString kFreeProductRewardEnabledKey =
        QStringLiteral("loyalty_free_product_reward_enabled");
    static inline const QString kFreeProductRewardPointsKey =
        QStringLiteral("loyalty_free_product_reward_points");
    static inline const QString kExclusiveDiscountEnabledKey =
        QStringLiteral("loyalty_exclusive_discount_enabled");
    static inline const QString kExclusiveDiscountPercentKey =
        QStringLiteral("loyalty_exclusive_discount_percent");
    static inline const QString kExclusiveMinPurchasesKey =
        QStringLiteral("loyalty_exclusive_min_purchases");

    // Defaults, then loadSettings() without waiting.
    explicit LoyaltyProvider(Preferences &preferences, QObject *parent = nullptr);

    bool enabled() const { return m_enabled; }
    double pointsPerCurrency() const { return m_pointsPerCurrency; }
    bool discountRewardEnabled() const { return m_discountRewardEnabled; }
    qint64 discountRewardPoints() const { return m_discountRewardPoints; }
    double discountRewardAmount() const { return m_discountRewardAmount; }
    bool freeProductRewardEnabled() const { return m_freeProductRewardEnabled; }
    qint64 freeProductRewardPoints() const { return m_freeProductRewardPoints; }
    bool exclusiveDiscountEnabled() const { return m_exclusiveDiscountEnabled; }
    double exclusiveDiscountPercent() const { return m_exclusiveDiscountPercent; }
    double exclusiveMinPurchases() const { return m_exclusiveMinPurchases; }

    // Each setting whose preference is present takes it; the others keep their value. One
    // notification at the end.
    QCoro::Task<void> loadSettings();

signals:
    void changed();

private:
    Preferences &m_preferences;
    bool m_enabled = true;
    double m_pointsPerCurrency = 0.1;
    bool m_discountRewardEnabled = true;
    qint64 m_discountRewardPoints = 100;
    double m_discountRewardAmount = 50;
    bool m_freeProductRewardEnabled = true;
    qint64 m_freeProductRewardPoints = 150;
    bool m_exclusiveDiscountEnabled = true;
    double m_exclusiveDiscountPercent = 5;
    double m_exclusiveMinPurchases = 1000;
};
