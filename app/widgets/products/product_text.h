#pragma once

#include <optional>

#include <QString>

// How the product forms read and write numbers.
namespace ProductText {

// The text trimmed, every "," read as ".", as a finite decimal number; none when it does not
// read (blank included).
std::optional<double> readDecimal(const QString &text);
// The shortest text that reads back as the value, whole numbers with ".0" (25 -> 25.0).
QString decimal(double value);

} // namespace ProductText
