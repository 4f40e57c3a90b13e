#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QByteArrayView>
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
// JsonTypeError on a value nested deeper than kMaxDepth.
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

// Bounds on JSON read from outside (server answers, stored values, files): deeper nesting is
// refused before anything recursive runs over it, and each source has a size limit in bytes
// of UTF-8 text. No real record comes near either.
inline constexpr int kMaxDepth = 256;
namespace limits {
// A first pull of a 100,000-product catalogue is one answer of about 100 MB.
inline constexpr qsizetype serverAnswer = qsizetype(256) << 20;
inline constexpr qsizetype storedValue = qsizetype(16) << 20; // one column or preference value
inline constexpr qsizetype file = qsizetype(32) << 20;        // a whole file of settings
} // namespace limits

// The one way text becomes JSON. JsonTypeError on malformed text, on nesting deeper than
// kMaxDepth and on text longer than `maxBytes`; the message never quotes the text read.
Json parse(const QString &text, qsizetype maxBytes = limits::storedValue);
Json parse(QByteArrayView utf8, qsizetype maxBytes);
inline Json parse(const QByteArray &utf8, qsizetype maxBytes)
{
    return parse(QByteArrayView(utf8), maxBytes);
}

// The same checks and errors as parse(), for a big answer read without one tree of it: when the
// text is an object whose key `listKey` holds a list, each element of that list is built alone
// and handed to `onElement` as soon as it is read; the answer is the rest of the text, that
// list left empty. Whatever `onElement` throws ends the reading and reaches the caller. A text
// that arrives in pieces is read with json::Splitter.
Json parseSplitting(QByteArrayView utf8, qsizetype maxBytes, std::string_view listKey,
                    const std::function<void(Json &&element)> &onElement);

namespace detail {
[[noreturn]] void throwTooDeep();
[[noreturn]] void throwTooLarge(qsizetype maxBytes);
// The parser's message without the text it last read, which may be a secret or a fragment of
// invalid UTF-8.
std::string parserMessage(const Json::exception &error);
} // namespace detail

// Compact text, as the server forms are written. Like textForm, JsonTypeError on a value
// nested deeper than kMaxDepth.
QString dump(const Json &value);

} // namespace json
