#pragma once

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

// Every JSON value in the system: keeps key order, tells 2 from 2.0 and writes 3.0 as "3.0".
using Json = nlohmann::ordered_json;

// A value of another JSON kind than the reader expects, or a missing required value.
class JsonTypeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A text that is not a number where a number is parsed from text.
class NumberFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace json {

// The value of the first key of `keys` that is present and not null; nullptr when none is.
const Json *firstPresent(const Json &object, std::initializer_list<std::string_view> keys);

// The runtime's text form of a value: 42 -> "42", 3.0 -> "3.0", true -> "true", "x" -> "x",
// null -> "null"; lists as "[1, x]" and objects as "{k: v}", texts inside them unquoted.
QString textForm(const Json &value);

QString toQString(const Json &stringValue); // the text of a JSON string; JsonTypeError otherwise
Json fromQString(const QString &text);

// Typed reads of the first present key. Absent or null -> std::nullopt; present with another
// kind -> JsonTypeError naming the key and the expected kind. Integers read as reals; a real
// read as integer is a type error.
std::optional<QString> text(const Json &object, std::initializer_list<std::string_view> keys);
std::optional<bool> boolean(const Json &object, std::initializer_list<std::string_view> keys);
std::optional<qint64> integer(const Json &object, std::initializer_list<std::string_view> keys);
std::optional<double> real(const Json &object, std::initializer_list<std::string_view> keys);
const Json *list(const Json &object, std::initializer_list<std::string_view> keys); // array
const Json *map(const Json &object, std::initializer_list<std::string_view> keys);  // object

// Required text: absent or null -> JsonTypeError.
QString requiredText(const Json &object, std::initializer_list<std::string_view> keys);

// "A number from its text form": the text form of any value parsed as a decimal real;
// std::nullopt when it does not parse (the caller applies its default). Null -> std::nullopt.
std::optional<double> numberFromText(const Json *value);
// Same for integers (a decimal integer text only).
std::optional<qint64> integerFromText(const Json *value);

QStringList toStringList(const Json &array); // JsonTypeError on a non-text element
Json fromStringList(const QStringList &list);

Json parse(const QString &text); // JsonTypeError on malformed text
QString dump(const Json &value); // compact text, as the server forms are written

} // namespace json
