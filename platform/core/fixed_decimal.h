#pragma once

#include <QString>

// The exact binary value of `value` rounded half away from zero to `digits` decimals:
// 0.125 -> "0.13", 2.675 -> "2.67", 1.125 -> "1.13", -0.125 -> "-0.13". Plain digits, a point,
// no grouping; a negative value keeps its sign ("-0.00"). From 1e21 on, and for Infinity and
// NaN, the plain text form ("1e+21", "Infinity", "NaN"). `digits` outside 0-20 throws
// std::out_of_range.
QString toStringAsFixed(double value, int digits);

// Rounds to `digits` decimals by the same rule and answers the double nearest that decimal.
double roundToDecimals(double value, int digits);

// round(x * 100) as money is compared: the double product rounded half away from zero
// (2.675 -> 268, as 2.675 * 100 is exactly 267.5). Throws std::domain_error for NaN, infinity
// and products beyond 64-bit integers, as the runtime's round() refuses them.
qint64 toCents(double value);
