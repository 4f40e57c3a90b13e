#pragma once

#include <vector>

#include "app/models/cart_item.h"
#include "platform/core/json.h"
#include "platform/store/schema.h"

// The embedded forms of a sale line and its lot allocations, kept as JSON objects keyed by
// property name inside a stored sale. A null (or non-object) element reads as the default.
const store::EmbeddedSchema &cartItemSchema();
const store::EmbeddedSchema &cartItemLotAllocationSchema();

// Writes "total" from the price and quantity at the moment of writing; it is never read back.
Json cartItemSerialize(const CartItem &item);
CartItem cartItemDeserialize(const Json &object);
Json cartItemLotAllocationSerialize(const CartItemLotAllocation &allocation);
CartItemLotAllocation cartItemLotAllocationDeserialize(const Json &object);

// Whole lists, for the sale's "items" property.
Json cartItemListSerialize(const std::vector<CartItem> &items);
std::vector<CartItem> cartItemListDeserialize(const Json &array);
