#pragma once

#include <optional>
#include <variant>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/core/date_time.h"
#include "platform/core/json.h"
#include "platform/store/schema.h"

namespace store {

// One stored value. Embedded objects are JSON objects keyed by property name (date-times as
// UTC microseconds, byte enumerations as ordinals); embedded lists are JSON arrays whose
// elements may be null.
using Value = std::variant<std::monostate, bool, qint64, double, QString, QStringList, Json>;

// The values of one stored record by property id. A property that the file lacks reads null.
class Row final
{
public:
    explicit Row(const CollectionSchema &schema);

    const CollectionSchema &schema() const { return *m_schema; }
    const Value &at(int propertyId) const { return m_values[propertyId]; }
    void setAt(int propertyId, Value value);
    // Back to all-null, keeping the storage (one Row serves every row of a query).
    void clear();

    // Writers by property name. A name the schema lacks is a programming error (LocalStoreError).
    void setText(QStringView name, const std::optional<QString> &value);
    void setBool(QStringView name, std::optional<bool> value);
    void setInt(QStringView name, std::optional<qint64> value);
    void setReal(QStringView name, std::optional<double> value);  // NaN is written as null
    void setDateTime(QStringView name, const std::optional<DateTime> &value);  // UTC micros
    void setByteEnum(QStringView name, int ordinal);
    void setEnumName(QStringView name, const QString &valueName);
    void setObject(QStringView name, const std::optional<Json> &object);
    void setObjectList(QStringView name, const std::optional<Json> &array);
    void setTextList(QStringView name, const std::optional<QStringList> &list);

    // Readers by property name: std::nullopt when the value is null or missing (and, for reals,
    // not a number). Date-times read back as local time.
    std::optional<QString> text(QStringView name) const;
    std::optional<bool> boolean(QStringView name) const;
    std::optional<qint64> integer(QStringView name) const;
    std::optional<double> real(QStringView name) const;
    std::optional<DateTime> dateTime(QStringView name) const;
    // The ordinal, or `defaultOrdinal` when missing or outside the enumeration.
    int byteEnum(QStringView name, int defaultOrdinal) const;
    // The name, or `defaultName` when missing or not one of the enumeration's names.
    QString enumName(QStringView name, const QString &defaultName) const;
    std::optional<Json> object(QStringView name) const;
    const Json &objectList(QStringView name) const;  // an empty array when null or missing
    QStringList textList(QStringView name) const;  // empty when null or missing

private:
    int idOf(QStringView name) const;

    const CollectionSchema *m_schema;
    std::vector<Value> m_values;
    // Adapters read and write properties in name order, so the next id is usually the one
    // after the last: checking it first saves the binary search.
    mutable int m_next = 0;
};

// Helpers for embedded objects kept as JSON objects keyed by property name; the same
// null/missing rules as Row.
namespace embedded {
std::optional<QString> text(const Json &object, const char *name);
std::optional<bool> boolean(const Json &object, const char *name);
std::optional<qint64> integer(const Json &object, const char *name);
std::optional<double> real(const Json &object, const char *name);
std::optional<DateTime> dateTime(const Json &object, const char *name);  // local
Json fromText(const std::optional<QString> &value);
Json fromReal(std::optional<double> value);  // NaN -> null
Json fromDateTime(const std::optional<DateTime> &value);  // UTC micros or null
} // namespace embedded

} // namespace store
