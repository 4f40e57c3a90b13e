#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "app/models/enums.h"
#include "platform/core/json.h"
#include "platform/store/database.h"

// A user account kept on the device for offline login. Users are never synchronised.
struct User
{
    qint64 id = store::kAutoIncrement;
    QString uid{};
    QString name{};
    QString email{};
    std::optional<QString> password{};  // the hash, never the password itself
    std::optional<QString> googleId{};
    UserRole role = UserRole::cashier;  // least privilege unless told otherwise
    QString companyName{};
    QStringList permissions{};
    std::optional<QString> roleName{};
    std::optional<QString> avatar{};

    // A field left out keeps its value; `id`, `uid` and `companyName` are never changed.
    struct Changes
    {
        std::optional<QString> name{};
        std::optional<QString> email{};
        std::optional<QString> password{};
        std::optional<QString> googleId{};
        std::optional<UserRole> role{};
        std::optional<QStringList> permissions{};
        std::optional<QString> roleName{};
        std::optional<QString> avatar{};
        bool clearPassword = false;  // wins over `password`
    };

    // The local form: 10 keys, nulls written. It carries the password hash: never log it.
    Json toJson() const;
    User copyWith(const Changes &changes) const;

    bool operator==(const User &) const = default;
};
