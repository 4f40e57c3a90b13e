#pragma once

#include <utility>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

namespace store {

// XXH3 64-bit, seed 0, of the UTF-8 bytes, read as a signed number.
qint64 schemaHash(const QString &name);

enum class PropertyType {
    Bool,
    Int,        // 32-bit integer
    Long,       // 64-bit integer
    Real,       // double; null is NaN in the engine's terms, null here
    Text,
    DateTime,   // microseconds since the epoch, UTC
    ByteEnum,   // ordinal; `enumValues` lists the names by ordinal
    EnumByName, // the value's name as text; `enumValues` lists the names
    Object,     // embedded object, `target` names the embedded schema
    ObjectList, // list of embedded objects
    TextList,
};

struct PropertyDef
{
    // Lets a schema list its properties as {name, type} or {name, type, target, values}.
    PropertyDef(QString name_ = {}, PropertyType type_ = PropertyType::Text, QString target_ = {},
                QStringList enumValues_ = {})
        : name(std::move(name_)), type(type_), target(std::move(target_)),
          enumValues(std::move(enumValues_))
    {
    }

    QString name;
    PropertyType type = PropertyType::Text;
    QString target;         // embedded schema name for Object / ObjectList
    QStringList enumValues; // ByteEnum / EnumByName
    int id = -1;            // assigned by the schema: position in UTF-16 name order
};

enum class IndexKind { Hash, Value };

struct IndexDef
{
    QString name;       // also the indexed property's name, unless `columns` says otherwise
    bool unique = false;
    bool replace = false;
    IndexKind kind = IndexKind::Hash;
    bool caseSensitive = true;
    qint64 id = 0;      // assigned: schemaHash(name)
    // An ordered index over several properties (a record's place among one product's by
    // date): empty for the usual index on the property of its name.
    QStringList columns;

    // The indexed properties, in order.
    QStringList properties() const { return columns.isEmpty() ? QStringList{name} : columns; }
};

// An embedded object type: no id, no indexes, no links.
struct EmbeddedSchema
{
    EmbeddedSchema(QString name, std::vector<PropertyDef> properties);

    QString name;
    qint64 id = 0;
    std::vector<PropertyDef> properties;  // sorted by name (UTF-16 code units), ids assigned

    int propertyId(QStringView name) const;  // -1 when absent
    const PropertyDef *property(QStringView name) const;
};

struct CollectionSchema
{
    // Properties may be given in any order; they are sorted by UTF-16 name and numbered.
    CollectionSchema(QString name, std::vector<PropertyDef> properties,
                     std::vector<IndexDef> indexes = {},
                     std::vector<const EmbeddedSchema *> embedded = {});

    QString name;
    qint64 id = 0;
    QString idName = QStringLiteral("id");
    std::vector<PropertyDef> properties;
    std::vector<IndexDef> indexes;
    std::vector<const EmbeddedSchema *> embedded;

    int propertyId(QStringView name) const;  // -1 when absent
    const PropertyDef *property(QStringView name) const;
    const IndexDef *index(QStringView name) const;
    const EmbeddedSchema *embeddedSchema(QStringView name) const;
};

// The standard unique "uid" index: hash, case-sensitive, replace on conflict.
IndexDef uidIndex();

} // namespace store
