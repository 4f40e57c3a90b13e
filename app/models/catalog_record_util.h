#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

#include <QString>

#include "platform/core/json.h"
#include "platform/store/schema.h"

// Helpers shared by the catalogue records (products, presentations, cart lines).
namespace catalogjson {

// The element itself when it is a JSON object; JsonTypeError otherwise.
const Json &requireObject(const Json &element);

// `jsonNumber` of the first present key; std::nullopt when every key is absent or null.
std::optional<double> number(const Json &object, std::initializer_list<std::string_view> keys);

// Text of the first present key, taken untrimmed; `fallback` when absent, null or blank.
QString textOrIfBlank(const Json &object, std::initializer_list<std::string_view> keys,
                      const QString &fallback);

Json realOrNull(std::optional<double> value);

} // namespace catalogjson

namespace catalogschema {

store::PropertyDef property(const QString &name, store::PropertyType type,
                            const QString &target = QString());
store::IndexDef valueIndex(const QString &name);

} // namespace catalogschema
