/*
 * Shared helpers for catalogue records: one group reads and writes JSON values with fallbacks, the
 * other builds column and index definitions for schemas.
 */
#include "app/models/catalog_record_util.h"

#include "platform/core/json_number.h"

namespace catalogjson {

// Returns the same element, not a copy, so the reference lives as long as the caller's JSON.
// Anything but an object throws JsonTypeError naming the kind found; 5, for example, is reported
// as 'int'.
const Json &requireObject(const Json &element)
{
    if (element.is_object())
        return element;
    const char *kind = "Object";
    switch (element.type()) {
    case Json::value_t::null:
        kind = "Null";
        break;
    case Json::value_t::boolean:
        kind = "bool";
        break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        kind = "int";
        break;
    case Json::value_t::number_float:
        kind = "double";
        break;
    case Json::value_t::string:
        kind = "String";
        break;
    case Json::value_t::array:
        kind = "List<dynamic>";
        break;
    default:
        break;
    }
    throw JsonTypeError(std::string("type '") + kind
                        + "' is not a subtype of type 'Map<String, dynamic>'");
}

// Converts the first key present; if that value yields no number, later keys are not tried.
std::optional<double> number(const Json &object, std::initializer_list<std::string_view> keys)
{
    const Json *value = json::firstPresent(object, keys);
    return value ? jsonNumber(*value) : std::nullopt;
}

QString textOrIfBlank(const Json &object, std::initializer_list<std::string_view> keys,
                      const QString &fallback)
{
    const std::optional<QString> value = json::text(object, keys);
    // Trimming is for the test alone: "  " gives the fallback, but " Ana " is returned with its
    // spaces.
    if (!value || value->trimmed().isEmpty())
        return fallback;
    return *value;
}

Json realOrNull(const std::optional<double> value)
{
    // An unset value is written as null, which keeps it distinct from a real 0.
    return value ? Json(*value) : Json(nullptr);
}

} // namespace catalogjson

namespace catalogschema {

store::PropertyDef property(const QString &name, const store::PropertyType type,
                            const QString &target)
{
    store::PropertyDef def;
    def.name = name;
    def.type = type;
    def.target = target;
    return def;
}

store::IndexDef valueIndex(const QString &name)
{
    store::IndexDef def;
    def.name = name;
    def.kind = store::IndexKind::Value;
    def.caseSensitive = true;
    return def;
}

} // namespace catalogschema
