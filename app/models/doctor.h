#pragma once

#include <optional>

#include <QString>

#include "platform/core/json.h"
#include "platform/store/database.h"

// A prescribing physician offered by the prescription form of the sale screen.
struct Doctor
{
    qint64 id = store::kAutoIncrement;
    QString uid;
    QString name;
    QString professionalId;
    QString specialty;
    QString phone;
    bool isActive = true;
    std::optional<QString> syncStatus = QStringLiteral("pendiente");
    std::optional<QString> lastSyncError;

    struct Changes
    {
        std::optional<qint64> id{};
        std::optional<QString> uid{};
        std::optional<QString> name{};
        std::optional<QString> professionalId{};
        std::optional<QString> specialty{};
        std::optional<QString> phone{};
        std::optional<bool> isActive{};
        std::optional<QString> syncStatus{};
        std::optional<QString> lastSyncError{};
    };

    // Texts never fail: any value is taken in its text form, trimmed. Only a non-boolean
    // "es_activo"/"isActive" fails the read.
    static Doctor fromJson(const Json &json);
    Json toJson() const;
    Doctor copyWith(const Changes &changes) const;
};
