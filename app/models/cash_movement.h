#pragma once

#include <optional>

#include <QString>

#include "platform/core/date_time.h"
#include "platform/core/json.h"
#include "platform/store/database.h"

enum class CashMovementType { income, expense };

// Cash put into the drawer or taken out of it during a turn, outside a sale. The amount is
// positive; the direction is the type.
struct CashMovement
{
    qint64 id = store::kAutoIncrement;
    QString uid{};
    QString branchId{};
    QString registerId{};
    QString cashCutId{};
    DateTime createdAt{};
    double amount = 0;
    QString reason{};
    QString createdByUserId{};
    CashMovementType type = CashMovementType::income;
    std::optional<QString> syncStatus{};
    std::optional<QString> lastSyncError{};

    struct Changes
    {
        std::optional<qint64> id{};
    };

    static CashMovement fromJson(const Json &json);
    Json toJson() const;
    CashMovement copyWith(const Changes &changes) const;

    bool operator==(const CashMovement &other) const = default;
};
