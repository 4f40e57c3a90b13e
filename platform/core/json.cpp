/*
 * Turns text into JSON, reads typed values out of it and writes it back as compact JSON or as
 * plain text. Parsing checks the size first, then the nesting, then hands the bytes to the
 * library, whose errors leave as JsonTypeError. The typed readers share firstPresent, so a missing
 * key and a null count alike, while a value of the wrong kind is an error and not a default. Both
 * writers walk the tree recursively and check the depth themselves, since a value built in code
 * has not passed through parse.
 */
#include "platform/core/json.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>

#include "platform/core/double_text.h"

namespace {

QString fromStd(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString keyList(std::initializer_list<std::string_view> keys)
{
    QString out;
    for (const std::string_view key : keys) {
        if (!out.isEmpty())
            out += QStringLiteral(", ");
        out += QLatin1Char('"') +
               QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())) + QLatin1Char('"');
    }
    return out;
}

// The runtime's name of a JSON kind, as its type errors name it.
const char *kindName(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "Null";
    case Json::value_t::boolean:
        return "bool";
    // Both integer kinds share one name, as the split between them is the library's: it stores a
    // parsed 5 as unsigned and -5 as signed.
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "int";
    case Json::value_t::number_float:
        return "double";
    case Json::value_t::string:
        return "String";
    case Json::value_t::array:
        return "List<dynamic>";
    case Json::value_t::object:
        return "Map<String, dynamic>";
    default:
        return "Object";
    }
}

// Names all the keys asked for, since it is not told which one matched. Reading text under "name"
// where 5 is stored gives: type 'int' is not a subtype of type 'String?' (key "name").
[[noreturn]] void throwTypeError(const Json &value, const char *expected,
                                 std::initializer_list<std::string_view> keys)
{
    const QString message =
        QStringLiteral("type '%1' is not a subtype of type '%2' (key %3)")
            .arg(QLatin1String(kindName(value)), QLatin1String(expected), keyList(keys));
    throw JsonTypeError(message.toStdString());
}

bool isInteger(const Json &value)
{
    // is_number_integer() is also true for unsigned values, so these are set apart here and
    // range-checked below: 9223372036854775807 passes, 9223372036854775808 does not.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return true;
    // An unsigned value beyond 64-bit signed range is a real to the runtime.
    return value.is_number_unsigned() &&
           value.get<std::uint64_t>() <=
               static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
}

using json::detail::throwTooDeep;

// Containers at `depth` hold values one level down; the top-level value is at depth 1.
void checkDepth(const Json &container, const int depth)
{
    // A scalar one level below the deepest container is allowed; an array or object there is
    // refused, even an empty one. This matches checkNesting, where the 257th open bracket is
    // refused.
    if (depth > json::kMaxDepth && (container.is_array() || container.is_object()))
        throwTooDeep();
}

// Refuses text nested deeper than kMaxDepth with one pass that keeps only a counter, so that
// no recursive parser, copy or writer ever sees such a document.
void checkNesting(const char *text, const qsizetype size)
{
    // Looking at single bytes is enough, because the bytes of a multi-byte UTF-8 character are all
    // above 0x7F and cannot be taken for a quote or a bracket.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        if (inString) {
            // Brackets inside a string do not count, so {"a":"[["} has depth 1. The flag covers
            // one character: after a backslash a quote does not end the string, but after two
            // backslashes it does.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > json::kMaxDepth)
                throwTooDeep();
            break;
        case ']':
        case '}':
            --depth; // unbalanced text is the parser's to report
            break;
        default:
            break;
        }
    }
}

std::string dumpString(const std::string &text)
{
    // Bytes that are not valid UTF-8 become the replacement character; the library's default would
    // throw instead.
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void dumpTo(const Json &value, std::string &out, const int depth)
{
    checkDepth(value, depth);
    switch (value.type()) {
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            out += dumpString(it.key());
            out += ':';
            dumpTo(it.value(), out, depth + 1);
        }
        out += '}';
        break;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json &element : value) {
            if (!first)
                out += ',';
            first = false;
            dumpTo(element, out, depth + 1);
        }
        out += ']';
        break;
    }
    case Json::value_t::number_float: {
        const double number = value.get<double>();
        // The runtime's encoder refuses what JSON cannot hold rather than writing null.
        if (!std::isfinite(number))
            throw JsonTypeError("Converting object to an encodable object failed: " +
                                doubleToText(number).toStdString());
        // doubleToText keeps the point of a whole real: 3.0 is written as 3.0 and reads back as a
        // real, where 3 would read back as an integer.
        out += doubleToText(number).toStdString();
        break;
    }
    default:
        // What is left here holds no children to walk, so the library writes it whole.
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
        break;
    }
}

// The runtime's toString of a value: lists "[a, b]" and maps "{k: v}" with texts unquoted.
void textFormTo(const Json &value, QString &out, const int depth)
{
    checkDepth(value, depth);
    switch (value.type()) {
    case Json::value_t::null:
        out += QStringLiteral("null");
        break;
    case Json::value_t::boolean:
        out += value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case Json::value_t::number_integer:
        out += QString::number(value.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned:
        // A value past the signed range is shown as the real that isInteger takes it for.
        if (isInteger(value))
            out += QString::number(value.get<std::uint64_t>());
        else
            out += doubleToText(value.get<double>());
        break;
    case Json::value_t::number_float:
        out += doubleToText(value.get<double>());
        break;
    case Json::value_t::string:
        // Added without quotes or escapes, so the result cannot in general be parsed back: the
        // text "a, b" in a list looks like two elements.
        out += fromStd(value.get_ref<const std::string &>());
        break;
    case Json::value_t::array: {
        out += QLatin1Char('[');
        bool first = true;
        for (const Json &element : value) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            textFormTo(element, out, depth + 1);
        }
        out += QLatin1Char(']');
        break;
    }
    case Json::value_t::object: {
        out += QLatin1Char('{');
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            out += fromStd(it.key());
            out += QStringLiteral(": ");
            textFormTo(it.value(), out, depth + 1);
        }
        out += QLatin1Char('}');
        break;
    }
    default:
        out += fromStd(value.dump());
        break;
    }
}

using json::detail::parserMessage;
using json::detail::throwTooLarge;

} // namespace

namespace json {

namespace detail {

void throwTooDeep()
{
    throw JsonTypeError("JSON nested deeper than " + std::to_string(json::kMaxDepth) + " levels");
}

void throwTooLarge(const qsizetype maxBytes)
{
    throw JsonTypeError("JSON text larger than " + std::to_string(maxBytes) + " bytes");
}

std::string parserMessage(const Json::exception &error)
{
    std::string message = error.what();
    // The library puts the offending token after this mark and may follow it with what it
    // expected; both go, while the position and the cause stay.
    if (const auto cut = message.find("; last read:"); cut != std::string::npos)
        message.erase(cut);
    return message;
}

} // namespace detail

const Json *firstPresent(const Json &object, std::initializer_list<std::string_view> keys)
{
    // Anything but an object has no keys, so it counts as absent: the optional readers then answer
    // nullopt or nullptr, and requiredText throws.
    if (!object.is_object())
        return nullptr;
    // The order of `keys` decides, not that of the object: for keys a, b and {"b":1,"a":2} the
    // answer is 2, and for {"a":null,"b":0} it is 0. The pointer leads into `object` and holds
    // while that is neither changed nor destroyed.
    for (const std::string_view key : keys) {
        const auto it = object.find(std::string(key));
        if (it != object.end() && !it->is_null())
            return &*it;
    }
    return nullptr;
}

QString textForm(const Json &value)
{
    QString out;
    textFormTo(value, out, 1);
    return out;
}

QString toQString(const Json &stringValue)
{
    if (!stringValue.is_string())
        throw JsonTypeError(QStringLiteral("type '%1' is not a subtype of type 'String'")
                                .arg(QLatin1String(kindName(stringValue)))
                                .toStdString());
    return fromStd(stringValue.get_ref<const std::string &>());
}

Json fromQString(const QString &text)
{
    return Json(text.toStdString());
}

std::optional<QString> text(const Json &object, std::initializer_list<std::string_view> keys)
{
    const Json *value = firstPresent(object, keys);
    if (!value)
        return std::nullopt;
    // The first key that is not null settles it: with keys a, b and {"a":1,"b":"x"} this throws
    // and does not go on to b.
    if (!value->is_string())
        throwTypeError(*value, "String?", keys);
    return fromStd(value->get_ref<const std::string &>());
}

std::optional<bool> boolean(const Json &object, std::initializer_list<std::string_view> keys)
{
    const Json *value = firstPresent(object, keys);
    if (!value)
        return std::nullopt;
    // No conversion is tried: 0, 1 and "true" are errors here.
    if (!value->is_boolean())
        throwTypeError(*value, "bool?", keys);
    return value->get<bool>();
}

std::optional<qint64> integer(const Json &object, std::initializer_list<std::string_view> keys)
{
    const Json *value = firstPresent(object, keys);
    if (!value)
        return std::nullopt;
    // 2.0 is refused although it is whole. The check also keeps the read below from wrapping an
    // unsigned value past the signed range.
    if (!isInteger(*value))
        throwTypeError(*value, "int?", keys);
    return value->get<qint64>();
}

std::optional<double> real(const Json &object, std::initializer_list<std::string_view> keys)
{
    const Json *value = firstPresent(object, keys);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        throwTypeError(*value, "num?", keys);
    // An integer past 2^53 may lose its last digits here: 9007199254740993 becomes
    // 9007199254740992.
    return value->get<double>();
}

const Json *list(const Json &object, std::initializer_list<std::string_view> keys)
{
    const Json *value = firstPresent(object, keys);
    // A null pointer skips the check and is returned as it is, so the caller can tell an absent
    // list from an empty one.
    if (value && !value->is_array())
        throwTypeError(*value, "List<dynamic>?", keys);
    return value;
}

const Json *map(const Json &object, std::initializer_list<std::string_view> keys)
{
    const Json *value = firstPresent(object, keys);
    if (value && !value->is_object())
        throwTypeError(*value, "Map<String, dynamic>?", keys);
    return value;
}

QString requiredText(const Json &object, std::initializer_list<std::string_view> keys)
{
    // An empty text is present and passes; a value of another kind has already thrown inside
    // text().
    const std::optional<QString> value = text(object, keys);
    if (!value)
        throw JsonTypeError(QStringLiteral("type 'Null' is not a subtype of type 'String' (key %1)")
                                .arg(keyList(keys))
                                .toStdString());
    return *value;
}

std::optional<double> numberFromText(const Json *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    // Going through the text form lets 5 and "5" read the same, while true or [5] give none. The
    // text "Infinity" comes back as an infinity, so a caller that needs a finite figure has to
    // check.
    return parseDouble(textForm(*value));
}

std::optional<qint64> integerFromText(const Json *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    // A real does not pass even when whole: 3.0 has the text form "3.0", which is no integer text.
    return parseInteger(textForm(*value));
}

QStringList toStringList(const Json &array)
{
    if (!array.is_array())
        throw JsonTypeError(QStringLiteral("type '%1' is not a subtype of type 'List<dynamic>'")
                                .arg(QLatin1String(kindName(array)))
                                .toStdString());
    QStringList out;
    out.reserve(static_cast<qsizetype>(array.size()));
    // One element of another kind, null included, throws, and no part of the list is returned.
    for (const Json &element : array)
        out.append(toQString(element));
    return out;
}

Json fromStringList(const QStringList &list)
{
    // Starts as an array so that an empty list gives []; a default Json would be null.
    Json out = Json::array();
    for (const QString &item : list)
        out.push_back(item.toStdString());
    return out;
}

Json parse(const QString &text, const qsizetype maxBytes)
{
    // A UTF-8 text is never shorter than its UTF-16 form: refuse a huge text before copying it.
    if (text.size() > maxBytes)
        throwTooLarge(maxBytes);
    const QByteArray utf8 = text.toUtf8();
    // The size is checked again there in bytes, as characters outside ASCII take more bytes than
    // UTF-16 units: "ñ" is one unit and two bytes.
    return parse(QByteArrayView(utf8), maxBytes);
}

Json parse(const QByteArrayView utf8, const qsizetype maxBytes)
{
    if (utf8.size() > maxBytes)
        throwTooLarge(maxBytes);
    // Has to run before the parser, which would otherwise build the very tree the limit is meant
    // to keep out.
    checkNesting(utf8.data(), utf8.size());
    try {
        return Json::parse(utf8.begin(), utf8.end());
    } catch (const Json::exception &error) {
        // Callers thus meet one error type for size, nesting and syntax alike.
        throw JsonTypeError(parserMessage(error));
    }
}

QString dump(const Json &value)
{
    std::string out;
    // The outermost value counts as depth 1, as in textForm, so 256 nested arrays are written and
    // 257 throw.
    dumpTo(value, out, 1);
    return fromStd(out);
}

} // namespace json
