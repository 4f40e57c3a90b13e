/*
 * Holds one record as a list of values indexed by property id, and reads and writes them by
 * property name with type checks. Each named access goes through idOf, which tries the property
 * after the last one used, then a per-thread cache, then the schema's own lookup. Named writers
 * check the type the schema declares and throw on a mismatch, while readers look only at the kind
 * of value held and answer null or a default when it does not fit. The embedded helpers do the
 * same for members of JSON objects. Even const readers move m_next, so one Row must not be used by
 * two threads at once.
 */
#include "platform/store/row.h"

#include <array>
#include <cmath>
#include <limits>

#include "platform/store/local_store_error.h"

namespace store {

namespace {

// The engine's null integer: a stored value equal to it reads as null.
constexpr qint64 kNullInteger = std::numeric_limits<qint64>::min();

[[noreturn]] void wrongType(const CollectionSchema &schema, const PropertyDef &property,
                            const char *kind)
{
    throw LocalStoreError(QStringLiteral("Property %1 of %2 is not %3")
                              .arg(property.name, schema.name, QLatin1String(kind)));
}

// The ids found by name lately on this thread. Adapters pass the same literal for a property
// on every row, so its address finds the id; the name is still compared, so a reused address
// only misses.
struct RecentId
{
    // A fresh slot has no schema, so it cannot match a lookup.
    const CollectionSchema *schema = nullptr;
    const QChar *name = nullptr;
    int id = -1;
};
// Shared by all Rows of the thread, whatever their schema. Being per thread, it needs no lock.
thread_local std::array<RecentId, 256> t_recentIds;

RecentId &recentSlot(const CollectionSchema *schema, QStringView name)
{
    // The shifts drop low address bits that alignment tends to keep equal. With a schema part of 0
    // and a name at 0x1000, the slot is (0x800 ^ 0x8) % 256 = 8. Two names that share a slot
    // overwrite each other, which costs a lookup but never gives a wrong id.
    const auto key = quintptr(name.data()) ^ (quintptr(schema) >> 4);
    return t_recentIds[size_t((key >> 1) ^ (key >> 9)) % t_recentIds.size()];
}

} // namespace

Row::Row(const CollectionSchema &schema) : m_schema(&schema), m_values(schema.properties.size())
{
}

void Row::setAt(int propertyId, Value value)
{
    // The sign is tested before the cast, which would turn -1 into a huge index. Unlike the named
    // writers, this one does not compare the value with the property's type.
    if (propertyId < 0 || size_t(propertyId) >= m_values.size())
        throw LocalStoreError(QStringLiteral("Unknown property with id ") +
                              QString::number(propertyId));
    m_values[size_t(propertyId)] = std::move(value);
}

void Row::clear()
{
    // The sizes differ when the schema's property list has changed length since the values were
    // made; the list is then rebuilt to fit, so that ids found by name stay inside it.
    if (m_values.size() != m_schema->properties.size()) {
        m_values.assign(m_schema->properties.size(), Value());
    } else {
        for (Value &value : m_values)
            value = Value();
    }
    // The next record is expected to start again at the first property.
    m_next = 0;
}

int Row::idOf(QStringView name) const
{
    const auto &properties = m_schema->properties;
    // Properties used in schema order hit here each time: ids 0, 1, 2 cost one comparison each. A
    // skipped or repeated name falls through to the cache.
    if (size_t(m_next) < properties.size() && QStringView(properties[size_t(m_next)].name) == name)
        return m_next++;
    RecentId &recent = recentSlot(m_schema, name);
    // Schema and address are compared first because that is cheap. The range check also guards the
    // index that follows, and the text comparison catches a buffer that now holds another name.
    if (recent.schema == m_schema && recent.name == name.data() &&
        size_t(recent.id) < properties.size() &&
        QStringView(properties[size_t(recent.id)].name) == name) {
        m_next = recent.id + 1;
        return recent.id;
    }
    const int id = m_schema->propertyId(name);
    // Only names that were found are remembered, so an unknown one goes through the lookup and
    // throws every time.
    if (id >= 0)
        recent = RecentId{m_schema, name.data(), id};
    // Set before the throw: an unknown name gives -1 + 1 = 0, which leaves a valid position for a
    // caller that catches the error.
    m_next = id + 1;
    if (id < 0)
        throw LocalStoreError(QStringLiteral("Unknown property %1 in %2")
                                  .arg(name.toString(), m_schema->name));
    return id;
}

void Row::setText(QStringView name, const std::optional<QString> &value)
{
    const int id = idOf(name);
    const PropertyType type = m_schema->properties[size_t(id)].type;
    // Enumerations kept by name are texts as well, so both types are accepted. The check precedes
    // the assignment, so a rejected write leaves the old value in place.
    if (type != PropertyType::Text && type != PropertyType::EnumByName)
        wrongType(*m_schema, m_schema->properties[size_t(id)], "a text");
    m_values[size_t(id)] = value ? Value(*value) : Value();
}

void Row::setBool(QStringView name, std::optional<bool> value)
{
    const int id = idOf(name);
    if (m_schema->properties[size_t(id)].type != PropertyType::Bool)
        wrongType(*m_schema, m_schema->properties[size_t(id)], "a boolean");
    m_values[size_t(id)] = value ? Value(*value) : Value();
}

void Row::setInt(QStringView name, std::optional<qint64> value)
{
    const int id = idOf(name);
    const PropertyType type = m_schema->properties[size_t(id)].type;
    if (type != PropertyType::Int && type != PropertyType::Long)
        wrongType(*m_schema, m_schema->properties[size_t(id)], "an integer");
    // The reserved integer is turned into null at once, so a record reads the same before it is
    // stored as after.
    m_values[size_t(id)] = value && *value != kNullInteger ? Value(*value) : Value();
}

void Row::setReal(QStringView name, std::optional<double> value)
{
    const int id = idOf(name);
    if (m_schema->properties[size_t(id)].type != PropertyType::Real)
        wrongType(*m_schema, m_schema->properties[size_t(id)], "a real");
    // NaN becomes null here, matching real(), which never returns one.
    m_values[size_t(id)] = value && !std::isnan(*value) ? Value(*value) : Value();
}

void Row::setDateTime(QStringView name, const std::optional<DateTime> &value)
{
    const int id = idOf(name);
    if (m_schema->properties[size_t(id)].type != PropertyType::DateTime)
        wrongType(*m_schema, m_schema->properties[size_t(id)], "a date-time");
    // The instant in microseconds is the same whatever the value's zone flag.
    const qint64 micros = value ? value->microsecondsSinceEpoch() : kNullInteger;
    // A missing date-time and one that falls exactly on the reserved integer both end up as null.
    m_values[size_t(id)] = micros != kNullInteger ? Value(micros) : Value();
}

void Row::setByteEnum(QStringView name, int ordinal)
{
    const int id = idOf(name);
    if (m_schema->properties[size_t(id)].type != PropertyType::ByteEnum)
        wrongType(*m_schema, m_schema->properties[size_t(id)], "a byte enumeration");
    // The ordinal is kept unchecked; byteEnum compares it with the enumeration when it is read.
    m_values[size_t(id)] = Value(qint64(ordinal));
}

void Row::setEnumName(QStringView name, const QString &valueName)
{
    const int id = idOf(name);
    const PropertyType type = m_schema->properties[size_t(id)].type;
    if (type != PropertyType::EnumByName && type != PropertyType::Text)
        wrongType(*m_schema, m_schema->properties[size_t(id)], "an enumeration by name");
    // The name is not compared with the enumeration's names here; enumName does that on reading
    // and falls back to its default.
    m_values[size_t(id)] = Value(valueName);
}

void Row::setObject(QStringView name, const std::optional<Json> &object)
{
    const int id = idOf(name);
    if (m_schema->properties[size_t(id)].type != PropertyType::Object)
        wrongType(*m_schema, m_schema->properties[size_t(id)], "an embedded object");
    // An absent object and a JSON null are stored as the same empty value, so a reader cannot tell
    // them apart.
    if (!object || object->is_null()) {
        m_values[size_t(id)] = Value();
        return;
    }
    if (!object->is_object())
        wrongType(*m_schema, m_schema->properties[size_t(id)], "given a JSON object");
    m_values[size_t(id)] = Value(*object);
}

void Row::setObjectList(QStringView name, const std::optional<Json> &array)
{
    const int id = idOf(name);
    if (m_schema->properties[size_t(id)].type != PropertyType::ObjectList)
        wrongType(*m_schema, m_schema->properties[size_t(id)], "an embedded object list");
    if (!array || array->is_null()) {
        m_values[size_t(id)] = Value();
        return;
    }
    // Only the outer array is checked; its elements are stored as they come, nulls included.
    if (!array->is_array())
        wrongType(*m_schema, m_schema->properties[size_t(id)], "given a JSON array");
    m_values[size_t(id)] = Value(*array);
}

void Row::setTextList(QStringView name, const std::optional<QStringList> &list)
{
    const int id = idOf(name);
    if (m_schema->properties[size_t(id)].type != PropertyType::TextList)
        wrongType(*m_schema, m_schema->properties[size_t(id)], "a text list");
    m_values[size_t(id)] = list ? Value(*list) : Value();
}

std::optional<QString> Row::text(QStringView name) const
{
    // The variant's kind decides, not the schema's type: a value of another kind reads as null and
    // does not throw. An unknown name still throws in idOf.
    if (const auto *v = std::get_if<QString>(&m_values[size_t(idOf(name))]))
        return *v;
    return std::nullopt;
}

std::optional<bool> Row::boolean(QStringView name) const
{
    const Value &value = m_values[size_t(idOf(name))];
    if (const auto *v = std::get_if<bool>(&value))
        return *v;
    // An integer is accepted as a boolean too: 0 is false, anything else true.
    if (const auto *v = std::get_if<qint64>(&value))
        return *v != 0;
    return std::nullopt;
}

std::optional<qint64> Row::integer(QStringView name) const
{
    const Value &value = m_values[size_t(idOf(name))];
    if (const auto *v = std::get_if<qint64>(&value)) {
        if (*v != kNullInteger)
            return *v;
    }
    return std::nullopt;
}

std::optional<double> Row::real(QStringView name) const
{
    const Value &value = m_values[size_t(idOf(name))];
    if (const auto *v = std::get_if<double>(&value)) {
        if (!std::isnan(*v))
            return *v;
    } else if (const auto *i = std::get_if<qint64>(&value)) {
        return double(*i);
    }
    return std::nullopt;
}

std::optional<DateTime> Row::dateTime(QStringView name) const
{
    const Value &value = m_values[size_t(idOf(name))];
    if (const auto *v = std::get_if<qint64>(&value)) {
        if (*v != kNullInteger)
            return DateTime::fromMicrosecondsSinceEpoch(*v, false);
    }
    return std::nullopt;
}

int Row::byteEnum(QStringView name, int defaultOrdinal) const
{
    const int id = idOf(name);
    const auto *v = std::get_if<qint64>(&m_values[size_t(id)]);
    // Negative values are ruled out here, so only the upper end is left to test below.
    if (!v || *v < 0)
        return defaultOrdinal;
    const QStringList &names = m_schema->properties[size_t(id)].enumValues;
    // Without the value names only the byte's own range can be checked.
    const qint64 count = names.isEmpty() ? 256 : names.size();
    // With three names, a stored 2 is returned and a stored 3 gives the default. Without names,
    // 255 passes and 256 does not. The bound also keeps the cast to int from losing anything.
    return *v < count ? int(*v) : defaultOrdinal;
}

QString Row::enumName(QStringView name, const QString &defaultName) const
{
    const int id = idOf(name);
    const auto *v = std::get_if<QString>(&m_values[size_t(id)]);
    if (!v)
        return defaultName;
    const QStringList &names = m_schema->properties[size_t(id)].enumValues;
    // With no names to compare against, only an empty text gives the default; otherwise the text
    // has to be one of the names exactly.
    if (names.isEmpty() ? v->isEmpty() : !names.contains(*v))
        return defaultName;
    return *v;
}

std::optional<Json> Row::object(QStringView name) const
{
    if (const auto *v = std::get_if<Json>(&m_values[size_t(idOf(name))])) {
        if (v->is_object())
            return *v;
    }
    return std::nullopt;
}

const Json &Row::objectList(QStringView name) const
{
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call. A reference to a held list stays good only until that property is set again or the Row
    // is cleared or destroyed.
    static const Json empty = Json::array();
    if (const auto *v = std::get_if<Json>(&m_values[size_t(idOf(name))])) {
        if (v->is_array())
            return *v;
    }
    return empty;
}

QStringList Row::textList(QStringView name) const
{
    if (const auto *v = std::get_if<QStringList>(&m_values[size_t(idOf(name))]))
        return *v;
    return {};
}

namespace embedded {

namespace {

// Returns a pointer into `object`, valid only while that object is unchanged. A member that is a
// JSON null is returned as such; the type tests in the callers then turn it into no value.
const Json *member(const Json &object, const char *name)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

std::optional<QString> text(const Json &object, const char *name)
{
    const Json *v = member(object, name);
    if (!v || !v->is_string())
        return std::nullopt;
    return QString::fromStdString(v->get_ref<const std::string &>());
}

std::optional<bool> boolean(const Json &object, const char *name)
{
    const Json *v = member(object, name);
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

std::optional<qint64> integer(const Json &object, const char *name)
{
    const Json *v = member(object, name);
    // Only numbers written as integers pass: 3.0 gives no value here, while real() accepts both 3
    // and 3.0.
    if (!v || !v->is_number_integer())
        return std::nullopt;
    const qint64 value = v->get<qint64>();
    if (value == kNullInteger)
        return std::nullopt;
    return value;
}

std::optional<double> real(const Json &object, const char *name)
{
    const Json *v = member(object, name);
    if (!v || !v->is_number())
        return std::nullopt;
    const double value = v->get<double>();
    if (std::isnan(value))
        return std::nullopt;
    return value;
}

std::optional<DateTime> dateTime(const Json &object, const char *name)
{
    // Going through integer() means a missing member, a fractional number and the reserved integer
    // all give no date-time.
    const std::optional<qint64> micros = integer(object, name);
    if (!micros)
        return std::nullopt;
    return DateTime::fromMicrosecondsSinceEpoch(*micros, false);
}

Json fromText(const std::optional<QString> &value)
{
    // Only an absent value becomes JSON null; an empty string stays a string, so text() can tell
    // the two apart.
    if (!value)
        return nullptr;
    return Json(value->toStdString());
}

Json fromReal(std::optional<double> value)
{
    // JSON has no NaN, so it is written as null, which real() reads back as no value.
    if (!value || std::isnan(*value))
        return nullptr;
    return Json(*value);
}

Json fromDateTime(const std::optional<DateTime> &value)
{
    // The reserved integer is written as null, just as Row::setDateTime does, and dateTime() would
    // not read it back anyway.
    if (!value || value->microsecondsSinceEpoch() == kNullInteger)
        return nullptr;
    return Json(value->microsecondsSinceEpoch());
}

} // namespace embedded

} // namespace store
