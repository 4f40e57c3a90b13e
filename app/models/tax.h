/*
 * Defines the tax record, its partial edit for copyWith and its JSON conversions. A tax built in
 * code starts active, at 0 percent and "pendiente".
 */
#pragma once

#include <optional>

#include <QString>

#include "platform/core/json.h"
#include "platform/store/database.h"

// One tax rate of the business; products name it by uid.
struct Tax
{
    qint64 id = store::kAutoIncrement;
    QString uid;
    QString name;
    double percentage = 0;
    bool isActive = true;
    std::optional<QString> syncStatus = QStringLiteral("pendiente");
    std::optional<QString> lastSyncError;

    // Unset means "keep", so an explicit 0 or false does take effect: percentage 0.0 over 16 gives
    // 0, while an unset one leaves 16.
    struct Changes
    {
        std::optional<qint64> id{};
        std::optional<QString> uid{};
        std::optional<QString> name{};
        std::optional<double> percentage{};
        std::optional<bool> isActive{};
        std::optional<QString> syncStatus{};
        std::optional<QString> lastSyncError{};
    };

    static Tax fromJson(const Json &json);
    Json toJson() const;
    Tax copyWith(const Changes &changes) const;
};

// Lets the JSON library convert a Tax by itself, found through the argument type; it gives the
// same object as toJson.
void to_json(Json &json, const Tax &tax);
