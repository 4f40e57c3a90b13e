#pragma once

#include <QString>

#include "platform/core/json.h"

// Readings of the demo server's stored JSON, as lenient as the records it keeps.
namespace demojson {

// The text under `key`: a text as it is, another value as JSON, "" when absent or null.
QString textOf(const Json &object, const char *key);
// The number under `key`, or its text read as one; 0 for anything else.
double numberOf(const Json &object, const char *key);
// A stock figure to the millionth of a base unit, as the device keeps it: weighed sums
// (50 - 0.1 - 0.2) land on the decimal a person writes, never on a binary remainder.
double stockFigure(double value);
// Lower case without accents, as the application's searches compare texts: "Azúcar" is "azucar".
QString folded(const QString &text);

} // namespace demojson
