#pragma once

#include <QString>

#include "app/providers/cart_provider.h"
#include "platform/core/date_time.h"
#include "platform/core/json.h"

// One held ticket.
struct SuspendedSaleEntry
{
    QString id;    // "suspend-" and the microseconds since the epoch when it was held
    QString label; // "Venta suspendida" when the cashier gave none
    DateTime createdAt;
    qint64 itemCount = 0;
    double total = 0;
    CartSnapshot snapshot = Json::object();

    // The entry map of the preference "suspended_sales_v1".
    Json toMap() const;
    // Never throws: a value of another kind reads as the key's default.
    static SuspendedSaleEntry fromMap(const Json &map);
    // A server entry; its item count and total are worked out from its lines.
    static SuspendedSaleEntry fromApiMap(const Json &map);

    bool operator==(const SuspendedSaleEntry &) const = default;
};
