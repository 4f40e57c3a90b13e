#pragma once

#include <optional>

#include "platform/core/json.h"

// A JSON value to a real number: null -> std::nullopt; an integer or real unchanged; any other
// value (text, boolean) is parsed from its text form, a text that does not parse failing with
// NumberFormatError; an infinite or NaN result fails with NumberFormatError("Número JSON no
// válido.").
std::optional<double> jsonNumber(const Json &value);
