#pragma once

#include <optional>

#include <QString>

#include "platform/core/json.h"
#include "platform/store/database.h"

// A unit of measure as the server's catalogue holds it; mirrored in the store for the sync only.
struct UnidadMedida
{
    qint64 id = store::kAutoIncrement;
    QString uid;
    QString clave;
    QString name;
    QString symbol;
    bool isActive = true;
    std::optional<QString> syncStatus = QStringLiteral("pendiente");
    std::optional<QString> lastSyncError;

    struct Changes
    {
        std::optional<qint64> id{};
        std::optional<QString> uid{};
        std::optional<QString> clave{};
        std::optional<QString> name{};
        std::optional<QString> symbol{};
        std::optional<bool> isActive{};
        std::optional<QString> syncStatus{};
        std::optional<QString> lastSyncError{};
    };

    static UnidadMedida fromJson(const Json &json);
    Json toJson() const;
    UnidadMedida copyWith(const Changes &changes) const;
};
