#pragma once

#include <optional>
#include <string_view>

#include <QString>

#include "app/models/cart_item.h"
#include "platform/core/json.h"

// Tolerant readers of the maps this system stores itself (cart snapshots, held tickets): they
// never throw, and a value of another kind than expected reads as absent, so one odd key does
// not cost the cashier a whole held ticket.
namespace snapshotread {

// The value under `key` when `object` is a map and the value is not null; null otherwise
// (json::firstPresent of one key).
const Json *at(const Json &object, std::string_view key);
// A text as it is; a number or boolean in its text form; anything else none.
std::optional<QString> text(const Json *value);
// text(), for an identifier: one longer than any reads as absent, never cut into another one.
std::optional<QString> id(const Json *value);
// A finite number, or a text that reads as one.
std::optional<double> number(const Json *value);
std::optional<bool> boolean(const Json *value);
// A number truncated toward zero, bounded to 64 bits.
std::optional<qint64> integer(const Json *value);

// One line map of a snapshot. Reads back what CartItem::toJson writes, presentation, conversion
// factor, unit symbol and bulk flag included; tax per unit 0 (a line map carries none). Names
// are bounded for the screens (shownText), identifiers read with id().
CartItem line(const Json &map);

} // namespace snapshotread
