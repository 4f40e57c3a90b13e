#pragma once

#include <optional>

#include <QString>

#include "platform/core/json.h"
#include "platform/store/database.h"

// One cash register (caja) of a branch. The link to the turn open on it stays on this device.
struct CashRegister
{
    qint64 id = store::kAutoIncrement;
    QString uid{};
    QString name{};
    QString branchId{};
    bool isActive = true;
    std::optional<QString> currentCutId{};
    std::optional<QString> syncStatus{};
    std::optional<QString> lastSyncError{};

    struct Changes
    {
        std::optional<qint64> id{};
        std::optional<bool> isActive{};
        std::optional<QString> currentCutId{};
        bool clearCurrentCut = false;
        std::optional<QString> syncStatus{};
    };

    bool isOpen() const { return currentCutId.has_value(); }

    static CashRegister fromJson(const Json &json);
    Json toJson() const;
    CashRegister copyWith(const Changes &changes) const;

    bool operator==(const CashRegister &other) const = default;
};
