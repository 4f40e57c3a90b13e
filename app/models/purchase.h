#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "app/models/enums.h"
#include "platform/core/date_time.h"
#include "platform/core/json.h"
#include "platform/store/database.h"

// One line of a purchase: a product received, in its base unit, at a unit cost.
struct PurchaseItem
{
    std::optional<QString> productId{};
    std::optional<QString> productName{};
    double quantity = 0;
    double unitCost = 0;
    std::optional<QString> lotCode{};
    std::optional<DateTime> expirationDate{};

    double total() const { return quantity * unitCost; }

    static PurchaseItem fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const PurchaseItem &other) const = default;
};

// Goods received from a supplier into one warehouse, optionally against a purchase order.
struct Purchase
{
    qint64 id = store::kAutoIncrement;
    QString uid{};
    QString supplierId{};
    QString warehouseId{};
    DateTime date{};
    std::vector<PurchaseItem> items{};
    double total = 0;
    TransactionStatus status = TransactionStatus::active;
    std::optional<QString> syncStatus = QStringLiteral("pendiente");
    std::optional<QString> lastSyncError{};
    std::optional<QString> motivoCancelacion{};
    std::optional<QString> ordenCompraUid{};

    // No syncStatus here: cancelling a purchase keeps its synchronisation state.
    struct Changes
    {
        std::optional<qint64> id{};
        std::optional<TransactionStatus> status{};
        std::optional<QString> motivoCancelacion{};
    };

    static Purchase fromJson(const Json &json);
    Json toJson() const;
    Purchase copyWith(const Changes &changes) const;

    bool operator==(const Purchase &other) const = default;
};
