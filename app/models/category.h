#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "platform/core/json.h"
#include "platform/store/database.h"

// A product category. Products carry its name; the user knows it by its name.
struct Category
{
    qint64 id = store::kAutoIncrement;
    QString uid;
    QString name;
    std::optional<QString> syncStatus = QStringLiteral("pendiente");
    std::optional<QString> lastSyncError;

    // Renaming passes name and syncStatus; the pull passes id. uid and lastSyncError are kept.
    struct Changes
    {
        std::optional<qint64> id{};
        std::optional<QString> name{};
        std::optional<QString> syncStatus{};
    };

    Json toJson() const;
    Category copyWith(const Changes &changes) const;

    // "cat-" and the name in lower case keeping only a-z and 0-9; when nothing remains, "cat-"
    // and a clock id.
    static QString uidForName(const QString &name);
    // The uid for a new category named `name`: uidForName when no stored category holds it,
    // else that uid with "-2", "-3", … until one is free. "Bebidas" and "Bebidas!" give the same
    // base uid, and the replacing uid index would otherwise drop the category added first.
    static QString newUid(const QString &name,
                          const std::function<bool(const QString &)> &uidTaken);
};
