/*
 * Reads loosely typed JSON values without throwing on a wrong kind. rField() answers a pointer
 * that may be null, and the pointer overloads accept that null as a missing value, so the two can
 * be chained with no check between them.
 */
#include "platform/core/tolerant_json.h"

#include <cmath>

#include "platform/core/double_text.h"
#include "platform/core/finite_total.h"

double rNum(const Json *value)
{
    if (!value || value->is_null())
        return 0;
    double number = 0;
    if (value->is_number()) {
        number = value->get<double>();
    } else {
        try {
            number = parseDouble(json::textForm(*value)).value_or(0.0);
        } catch (const std::exception &) {
            return 0; // nested deeper than any answer holds
        }
    }
    return std::isfinite(number) ? number : 0;
}

double rNum(const Json &value)
{
    return rNum(&value);
}

qint64 rInt(const Json *value)
{
    // The value passes through a double, so whole numbers are exact only up to 2^53; -2.7 gives
    // -2.
    return boundedInteger(rNum(value)).value_or(0);
}

qint64 rInt(const Json &value)
{
    return rInt(&value);
}

std::vector<Json> rList(const Json *value)
{
    std::vector<Json> out;
    if (!value || !value->is_array())
        return out;
    out.reserve(value->size());
    for (const Json &element : *value) {
        // Elements are copied, so the answer does not depend on the source staying alive.
        if (element.is_object())
            out.push_back(element);
    }
    return out;
}

std::vector<Json> rList(const Json &value)
{
    return rList(&value);
}

std::optional<DateTime> rDate(const Json *value)
{
    if (!value || value->is_null() || value->is_structured())
        return std::nullopt;
    return DateTime::tryParse(json::textForm(*value).trimmed());
}

std::optional<DateTime> rDate(const Json &value)
{
    return rDate(&value);
}

// The pointer leads into `object` itself, so it must not outlive it.
const Json *rField(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
