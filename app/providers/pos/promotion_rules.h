#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "app/models/promotion.h"

namespace promotionrules {

// The unit price one fixed-price, percent or buy-X-pay-Y rule gives on base price `a` at
// quantity `q`; `a` for a rule that does not apply (and for buy-X-get-Y, which gives gifts).
// No rounding.
double candidatePrice(const Promotion &rule, double a, double q);

// The rules stored under "promotions_config": none for an absent or empty text, a text that is
// not a JSON list, or a list with any map that is not a valid rule (the whole list goes).
// Elements that are not maps are skipped.
std::vector<Promotion> decode(const std::optional<QString> &text);

} // namespace promotionrules
