#pragma once

#include <optional>

#include <QString>

// Amounts and weights as the point of sale's fields hold them: a comma is the decimal point.
namespace posamount {

// The text, trimmed, with every comma read as a point, as a finite number; none otherwise.
std::optional<double> parse(const QString &text);
// parse(), 0 when the text is not a number.
double orZero(const QString &text);

} // namespace posamount
