/*
 * Defines the supplier record and the partial edit that copyWith applies to it. A supplier built
 * in code starts with the store's auto-increment id and as "pendiente", and one read by fromJson
 * starts as "sincronizado".
 */
#pragma once

#include <optional>

#include <QString>

#include "platform/core/json.h"
#include "platform/store/database.h"

// A vendor of goods, named by products and purchases through their supplierId.
struct Supplier
{
    qint64 id = store::kAutoIncrement;
    QString uid;
    QString name;
    std::optional<QString> contactName;
    std::optional<QString> phone;
    std::optional<QString> email;
    std::optional<QString> address;
    std::optional<QString> notes;
    std::optional<QString> syncStatus = QStringLiteral("pendiente");
    std::optional<QString> lastSyncError;

    // Each unset field means "keep the current value". Null can't be asked for: to blank the
    // phone, pass an empty string, which is stored as text and not as null.
    struct Changes
    {
        std::optional<qint64> id{};
        std::optional<QString> uid{};
        std::optional<QString> name{};
        std::optional<QString> contactName{};
        std::optional<QString> phone{};
        std::optional<QString> email{};
        std::optional<QString> address{};
        std::optional<QString> notes{};
        std::optional<QString> syncStatus{};
        std::optional<QString> lastSyncError{};
    };

    static Supplier fromJson(const Json &json);
    Json toJson() const;
    Supplier copyWith(const Changes &changes) const;
};
