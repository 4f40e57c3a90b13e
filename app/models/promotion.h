#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/core/date_time.h"
#include "platform/core/json.h"

enum class PromotionType { fixedPrice, percentOff, buyXPayY, buyXGetY };

QString name(PromotionType type);
// The value whose name equals `name` exactly; std::nullopt when none does.
std::optional<PromotionType> promotionTypeFromName(const QString &name);

// One promotion rule. Not stored in the database: the list is kept as JSON in the company
// preference "promotions_config", one toJson map per promotion.
struct Promotion
{
    QString id;
    QString name;
    PromotionType type = PromotionType::fixedPrice;
    bool isEnabled = true;
    bool repeatsYearly = false;
    std::optional<DateTime> startDate;
    std::optional<DateTime> endDate;
    std::optional<QString> startTime; // "HH:mm"
    std::optional<QString> endTime;   // "HH:mm", the whole minute counts
    QList<qint64> weekdays;           // 1 = Monday … 7 = Sunday; empty: every day
    QStringList productIds;
    double promotionalPrice = 0;
    double percentOff = 0;
    qint64 buyQuantity = 0;
    qint64 payQuantity = 0;
    std::optional<QString> giftProductId;
    qint64 giftQuantity = 1;
    double giftDiscountPct = 100;

    static Promotion fromJson(const Json &json);
    Json toJson() const;

    // Whether the rule applies at the local moment `moment`.
    bool isActiveOn(const DateTime &moment) const;

private:
    bool _inDateRange(const DateTime &moment) const;
    static std::optional<qint64> _minutes(const std::optional<QString> &time);
};

void to_json(Json &json, const Promotion &promotion);
