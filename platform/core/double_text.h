#pragma once

#include <optional>

#include <QString>

// A double as text: the shortest text that reads back to the same double, ".0" for whole
// values ("3.0", "0.1", "100.0"), exponent form from 1e21 ("1e+21") and below 1e-6 ("1e-7"),
// "NaN", "Infinity", "-Infinity". An integer-typed value is written by QString::number instead.
QString doubleToText(double value);

// The longest text read as a number, spaces included: no number is written with more (a
// double's shortest form takes at most 24 characters). Every reader of a number given as text
// refuses a longer one before it parses or copies it.
inline constexpr qsizetype kNumberTextLimit = 64;
// Whether `text` is short enough to be read as a number.
inline bool fitsNumberText(const QString &text)
{
    return text.size() <= kNumberTextLimit;
}

// Parses a decimal real number text (leading/trailing spaces allowed, exponent allowed,
// "Infinity"/"NaN" accepted). std::nullopt when it does not parse or is longer than
// kNumberTextLimit.
std::optional<double> parseDouble(const QString &text);
std::optional<qint64> parseInteger(const QString &text);

// `value` cut toward zero as a 64-bit integer; none when it is not finite or lies outside the
// 64-bit range (converting such a double is undefined behaviour). Every number read from
// outside goes through here or saturatedInteger before it becomes an integer.
std::optional<qint64> truncatedInteger(double value);
// The same, held at the nearest end of the 64-bit range when too large; 0 for NaN.
qint64 saturatedInteger(double value);
// `value` rounded half away from zero, as saturatedInteger otherwise.
qint64 roundedInteger(double value);
