#pragma once

#include <QString>

// The exact binary value of `value` rounded half away from zero to `digits` decimals:
// 0.125 -> "0.13", 2.675 -> "2.67", 1.125 -> "1.13", -0.125 -> "-0.13". Plain digits, a point,
// no grouping. Infinity and NaN give "Infinity", "-Infinity" and "NaN".
QString toStringAsFixed(double value, int digits);

// Rounds to `digits` decimals by the same rule and answers the double nearest that decimal.
double roundToDecimals(double value, int digits);

// round(x * 100) as the spec compares money: half away from zero.
qint64 toCents(double value);
