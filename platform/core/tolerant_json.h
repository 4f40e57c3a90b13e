#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "platform/core/date_time.h"
#include "platform/core/json.h"

// The tolerant readers of the answers that are only shown (reports, the home page, physical
// counts): a missing or null value reads as its neutral value and a value of the wrong kind
// never throws.

// Missing/null -> 0; a number as it is; anything else parsed from its text form, 0 when that
// fails. A reading that is not finite ("NaN", "Infinity", 1e400) is no figure to show: 0.
double rNum(const Json *value);
double rNum(const Json &value);
// rNum truncated toward zero; 0 beyond the 64-bit range.
qint64 rInt(const Json *value);
qint64 rInt(const Json &value);
// The objects of a list; missing, null or not a list -> empty; elements that are not objects
// are left out.
std::vector<Json> rList(const Json *value);
std::vector<Json> rList(const Json &value);
// An ISO-8601 date or date-time; none when missing, null or unreadable.
std::optional<DateTime> rDate(const Json *value);
std::optional<DateTime> rDate(const Json &value);

// The value under `key` of an object, or null when it is not there (or `object` is no object).
const Json *rField(const Json &object, const char *key);
