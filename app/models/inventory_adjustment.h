/*
 * Defines a stock adjustment and its lines, as they are exchanged in JSON and kept in the store. A
 * new record starts active and pending, whereas fromJson yields a synchronized one. Edits go
 * through copyWith, which leaves the original untouched.
 */
#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "app/models/enums.h"
#include "platform/core/date_time.h"
#include "platform/core/json.h"
#include "platform/store/database.h"

// One adjustment line: a signed change of a product's stock (positive adds, negative removes).
struct AdjustmentItem
{
    std::optional<QString> productId{};
    // Null means that no quantity is recorded, which the store keeps distinct from 0; fromJson
    // turns a missing quantity into 0.
    std::optional<double> quantityChange{};
    std::optional<QString> lotCode{};
    std::optional<DateTime> expirationDate{};

    static AdjustmentItem fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const AdjustmentItem &other) const = default;
};

// Signed corrections of stock in one warehouse, with the reason for them.
struct InventoryAdjustment
{
    qint64 id = store::kAutoIncrement;
    QString uid{};
    QString warehouseId{};
    std::vector<AdjustmentItem> items{};
    QString reason{};
    DateTime date{};
    TransactionStatus status = TransactionStatus::active;
    std::optional<QString> syncStatus = QStringLiteral("pendiente");
    std::optional<QString> lastSyncError{};
    std::optional<QString> motivoCancelacion{};

    struct Changes
    {
        std::optional<qint64> id{};
        std::optional<TransactionStatus> status{};
        std::optional<QString> syncStatus{};
        std::optional<QString> motivoCancelacion{};
    };

    static InventoryAdjustment fromJson(const Json &json);
    Json toJson() const;
    InventoryAdjustment copyWith(const Changes &changes) const;

    // Compares the local id and synchronization fields too, so a copy differing only in syncStatus
    // is unequal.
    bool operator==(const InventoryAdjustment &other) const = default;
};
