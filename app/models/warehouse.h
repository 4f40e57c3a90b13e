#pragma once

#include <optional>

#include <QString>

#include "platform/core/json.h"
#include "platform/store/database.h"

// A stock location; it belongs to one branch through branchId.
struct Warehouse
{
    qint64 id = store::kAutoIncrement;
    QString uid;
    QString name;
    std::optional<QString> address;
    QString branchId;
    std::optional<QString> syncStatus = QStringLiteral("pendiente");
    std::optional<QString> lastSyncError;

    // Only what the catalogue pull changes.
    struct Changes
    {
        std::optional<qint64> id{};
        std::optional<QString> branchId{};
    };

    static Warehouse fromJson(const Json &json);
    Json toJson() const;
    Warehouse copyWith(const Changes &changes) const;
};
