/*
 * Defines a price list as the device keeps it, with its JSON conversions and a copy that applies
 * selected changes.
 */
#pragma once

#include <optional>

#include <QString>

#include "platform/core/json.h"
#include "platform/store/database.h"

// One named price list; the per-list prices of a presentation name it by uid.
struct PriceList
{
    qint64 id = store::kAutoIncrement;
    QString uid;
    QString name;
    QString currency = QStringLiteral("USD");
    bool isActive = true;
    // A list made on the device starts out pending; fromJson overwrites this.
    std::optional<QString> syncStatus = QStringLiteral("pendiente");
    std::optional<QString> lastSyncError;

    // Each field left empty keeps the record's value in copyWith.
    struct Changes
    {
        std::optional<qint64> id{};
        std::optional<QString> uid{};
        std::optional<QString> name{};
        std::optional<QString> currency{};
        std::optional<bool> isActive{};
        std::optional<QString> syncStatus{};
        std::optional<QString> lastSyncError{};
    };

    static PriceList fromJson(const Json &json);
    Json toJson() const;
    PriceList copyWith(const Changes &changes) const;
};

void to_json(Json &json, const PriceList &priceList);
