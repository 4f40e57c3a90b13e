#pragma once

#include <optional>

#include <QString>

#include "platform/core/json.h"

// The stock of a product in one warehouse, in the product's base unit.
struct WarehouseStock
{
    std::optional<QString> warehouseId{};
    double quantity = 0;  // may be negative

    // A balance object of the server's product form; JsonTypeError when it is not an object.
    static WarehouseStock fromJson(const Json &json);
    Json toJson() const;

    bool operator==(const WarehouseStock &) const = default;
};
