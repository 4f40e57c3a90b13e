/*
 * Reads and writes promotion rules as JSON and decides whether a rule applies at a given moment.
 * Reading fills missing fields with defaults and drops list entries it cannot use. The decision
 * checks the enabled flag, the date range, the weekday and the time of day, in that order, and
 * stops at the first that fails; type, products and prices play no part in it. Dates and clock
 * times are first reduced to tuples or integers, so each check is a plain comparison.
 */
#include "app/models/promotion.h"

#include <cmath>
#include <limits>
#include <tuple>

#include "app/models/record_json.h"
#include "platform/core/json_number.h"
#include "platform/core/double_text.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;

namespace {

// Indexed by the enumerator's value, so the order has to follow PromotionType. A new type also
// needs a higher loop limit in promotionTypeFromName.
const QString kTypeNames[] = {u"fixedPrice"_s, u"percentOff"_s, u"buyXPayY"_s, u"buyXGetY"_s};

// A whole number toward zero; jsonNumber has already refused values that are not finite.
qint64 truncated(const double value)
{
    const double whole = std::trunc(value);
    // The literal rounds up to 2^63, the first double above the qint64 range, so the test has to
    // be >=. Casting such a value would be undefined behaviour; here 1e30 gives the maximum, while
    // -2.7 simply gives -2.
    if (whole >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (whole <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(whole);
}

// An absent key and a value that jsonNumber yields nothing for look the same to the caller, which
// supplies the default.
std::optional<double> numberAt(const Json &json, std::string_view key)
{
    const Json *value = json::firstPresent(json, {key});
    return value ? jsonNumber(*value) : std::nullopt;
}

std::optional<DateTime> dateAt(const Json &json, std::string_view key)
{
    const auto text = json::text(json, {key});
    return text ? DateTime::tryParse(*text) : std::nullopt;
}

// Tuples compare by year, then month, then day, so the time of day has no influence.
std::tuple<int, int, int> calendarDay(const DateTime &value)
{
    return {value.year(), value.month(), value.day()};
}

int monthDay(const DateTime &value)
{
    // Keeps calendar order without the year: 31 January is 131 and 1 February is 201.
    return value.month() * 100 + value.day();
}

} // namespace

QString name(const PromotionType type)
{
    return kTypeNames[static_cast<int>(type)];
}

std::optional<PromotionType> promotionTypeFromName(const QString &name)
{
    for (int i = 0; i < 4; ++i) {
        if (kTypeNames[i] == name)
            return static_cast<PromotionType>(i);
    }
    return std::nullopt;
}

Promotion Promotion::fromJson(const Json &json)
{
    Promotion p;
    p.id = idText(json::text(json, {"id"}), "id").value_or(QString());
    p.name = shownText(json::text(json, {"name"})).value_or(QString());
    const auto typeName = json::text(json, {"type"});
    // An unknown name (such as an untranslated server name) reads as fixedPrice.
    p.type = typeName ? promotionTypeFromName(*typeName).value_or(PromotionType::fixedPrice)
                      : PromotionType::fixedPrice;
    p.isEnabled = json::boolean(json, {"isEnabled"}).value_or(true);
    p.repeatsYearly = json::boolean(json, {"repeatsYearly"}).value_or(false);
    p.startDate = dateAt(json, "startDate");
    p.endDate = dateAt(json, "endDate");
    p.startTime = json::text(json, {"startTime"});
    p.endTime = json::text(json, {"endTime"});
    if (const Json *days = json::list(json, {"weekdays"})) {
        for (const Json &day : *days) {
            if (const auto number = jsonNumber(day))
                p.weekdays.append(truncated(*number));
        }
    }
    if (const Json *ids = json::list(json, {"productIds"})) {
        for (const Json &element : *ids) {
            const QString text = idText(json::textForm(element), "productIds");
            if (!text.isEmpty())
                p.productIds.append(text);
        }
    }
    p.promotionalPrice = numberAt(json, "promotionalPrice").value_or(0.0);
    p.percentOff = numberAt(json, "percentOff").value_or(0.0);
    p.buyQuantity = truncated(numberAt(json, "buyQuantity").value_or(0.0));
    p.payQuantity = truncated(numberAt(json, "payQuantity").value_or(0.0));
    p.giftProductId = idText(json::text(json, {"giftProductId"}), "giftProductId");
    p.giftQuantity = truncated(numberAt(json, "giftQuantity").value_or(1.0));
    p.giftDiscountPct = numberAt(json, "giftDiscountPct").value_or(100.0);
    return p;
}

Json Promotion::toJson() const
{
    Json out = Json::object();
    out["id"] = json::fromQString(id);
    out["name"] = json::fromQString(name);
    // The leading :: is needed because the member called name hides the free function inside this
    // class.
    out["type"] = json::fromQString(::name(type));
    out["isEnabled"] = isEnabled;
    out["repeatsYearly"] = repeatsYearly;
    // A local date is written without zone and a UTC one with "Z", so it reads back the same.
    out["startDate"] = recordjson::dateOrNull(startDate, recordjson::storedIso);
    out["endDate"] = recordjson::dateOrNull(endDate, recordjson::storedIso);
    out["startTime"] = recordjson::textOrNull(startTime);
    out["endTime"] = recordjson::textOrNull(endTime);
    Json days = Json::array();
    for (const qint64 day : weekdays)
        days.push_back(day);
    out["weekdays"] = std::move(days);
    out["productIds"] = json::fromStringList(productIds);
    out["promotionalPrice"] = promotionalPrice;
    out["percentOff"] = percentOff;
    out["buyQuantity"] = buyQuantity;
    out["payQuantity"] = payQuantity;
    out["giftProductId"] = recordjson::textOrNull(giftProductId);
    out["giftQuantity"] = giftQuantity;
    out["giftDiscountPct"] = giftDiscountPct;
    return out;
}

bool Promotion::isActiveOn(const DateTime &moment) const
{
    if (!isEnabled)
        return false;
    if (!_inDateRange(moment))
        return false;
    // The weekday is that of the moment itself, also when the time window runs over midnight:
    // 01:00 on Saturday is tested as 6, not as Friday's 5.
    if (!weekdays.isEmpty() && !weekdays.contains(moment.weekday()))
        return false;
    // The window counts only if both times can be read; otherwise the rule holds for the whole
    // day.
    const auto start = _minutes(startTime);
    const auto end = _minutes(endTime);
    if (!start || !end)
        return true;
    const qint64 now = moment.hour() * 60 + moment.minute();
    // Both ends are included: "09:00" to "17:00" is 540 to 1020, so 17:00:59 still counts. "22:00"
    // to "02:00" is 1320 to 120, where 23:30 (1410) and 01:00 (60) match but noon (720) does not.
    if (*start <= *end)
        return *start <= now && now <= *end;
    // The window runs over midnight.
    return now >= *start || now <= *end;
}

bool Promotion::_inDateRange(const DateTime &moment) const
{
    if (repeatsYearly) {
        const int day = monthDay(moment);
        if (!startDate && !endDate)
            return true;
        // With a single date, the rule applies on that one day of every year.
        if (!startDate || !endDate)
            return day == monthDay(startDate ? *startDate : *endDate);
        // From 15 December to 6 January, s is 1215 and e is 106, so 24 December (1224) and 3
        // January (103) match, but 1 June (601) does not.
        const int s = monthDay(*startDate);
        const int e = monthDay(*endDate);
        if (s <= e)
            return s <= day && day <= e;
        return day >= s || day <= e; // over the year end
    }
    // Both ends inclusive, compared as calendar days in each value's own zone.
    const auto day = calendarDay(moment);
    if (startDate && day < calendarDay(*startDate))
        return false;
    if (endDate && day > calendarDay(*endDate))
        return false;
    return true;
}

std::optional<qint64> Promotion::_minutes(const std::optional<QString> &time)
{
    if (!time)
        return std::nullopt;
    // Parts after the second are ignored, so "09:30:15" gives 570.
    const QStringList parts = time->split(u':');
    if (parts.size() < 2)
        return std::nullopt;
    const auto hours = parseInteger(parts.at(0));
    const auto minutes = parseInteger(parts.at(1));
    if (!hours || !minutes)
        return std::nullopt;
    qint64 total = 0;
    // The numbers come from free text, so a product or sum beyond qint64 is treated as an
    // unreadable time.
    if (__builtin_mul_overflow(*hours, qint64(60), &total) ||
        __builtin_add_overflow(total, *minutes, &total))
        return std::nullopt;
    return total;
}

void to_json(Json &json, const Promotion &promotion)
{
    json = promotion.toJson();
}
