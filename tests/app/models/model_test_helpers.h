#pragma once

#include <QStringList>

#include "platform/core/json.h"

// The keys of a JSON object in their written order.
inline QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (const auto &item : object.items())
        keys << QString::fromStdString(item.key());
    return keys;
}
