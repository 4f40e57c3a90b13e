/*
 * Describes collections and embedded objects at run time and answers lookups by name. A
 * constructor moves its lists in, hashes the name into the id, then sorts and numbers the
 * properties, so a property's id is its position in the vector. The binary search relies on that
 * order, which must be kept if the public vector is changed later. Embedded schemas are held as
 * plain pointers and must outlive the collection.
 */
#include "platform/store/schema.h"

#include <algorithm>

#include <xxhash.h>

#include "platform/store/local_store_error.h"

namespace store {

namespace {

// Sorts by UTF-16 code units (QString's own order), numbers from 0 and rejects duplicates.
void numberProperties(std::vector<PropertyDef> &properties, const QString &owner)
{
    std::sort(properties.begin(), properties.end(),
              [](const PropertyDef &a, const PropertyDef &b) { return a.name < b.name; });
    for (size_t i = 0; i < properties.size(); ++i) {
        // Sorting has put equal names side by side, so comparing neighbours finds every duplicate.
        // Names b, a, c end as a = 0, b = 1, c = 2.
        if (i > 0 && properties[i].name == properties[i - 1].name)
            throw LocalStoreError(QStringLiteral("Duplicate property %1 in schema %2")
                                      .arg(properties[i].name, owner));
        properties[i].id = int(i);
    }
}

// The properties are sorted by name, so a lookup needs no hash and no allocation.
int findProperty(const std::vector<PropertyDef> &properties, QStringView name)
{
    // The comparison must order names exactly as the sort above does, or the search would miss
    // existing ones.
    const auto it = std::lower_bound(
        properties.begin(), properties.end(), name,
        [](const PropertyDef &p, QStringView n) { return QStringView(p.name).compare(n) < 0; });
    if (it == properties.end() || QStringView(it->name) != name)
        return -1;
    return int(it - properties.begin());
}

} // namespace

qint64 schemaHash(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    // The cast turns hashes of 2^63 and above negative, which fits SQLite's signed INTEGER. Files
    // store these ids, so a changed hash would make checkFile refuse them.
    return qint64(XXH3_64bits(utf8.constData(), size_t(utf8.size())));
}

// Members are initialized in declaration order, so id hashes the member name, already filled, and
// not the moved-from name_.
EmbeddedSchema::EmbeddedSchema(QString name_, std::vector<PropertyDef> properties_)
    : name(std::move(name_)), id(schemaHash(name)), properties(std::move(properties_))
{
    numberProperties(properties, name);
}

int EmbeddedSchema::propertyId(QStringView n) const
{
    return findProperty(properties, n);
}

const PropertyDef *EmbeddedSchema::property(QStringView n) const
{
    const int i = findProperty(properties, n);
    return i < 0 ? nullptr : &properties[size_t(i)];
}

CollectionSchema::CollectionSchema(QString name_, std::vector<PropertyDef> properties_,
                                   std::vector<IndexDef> indexes_,
                                   std::vector<const EmbeddedSchema *> embedded_)
    : name(std::move(name_)), id(schemaHash(name)), properties(std::move(properties_)),
      indexes(std::move(indexes_)), embedded(std::move(embedded_))
{
    numberProperties(properties, name);
    // Any id the caller set is overwritten.
    for (IndexDef &index : indexes)
        index.id = schemaHash(index.name);
}

int CollectionSchema::propertyId(QStringView n) const
{
    return findProperty(properties, n);
}

const PropertyDef *CollectionSchema::property(QStringView n) const
{
    const int i = findProperty(properties, n);
    return i < 0 ? nullptr : &properties[size_t(i)];
}

const IndexDef *CollectionSchema::index(QStringView n) const
{
    for (const IndexDef &index : indexes) {
        if (QStringView(index.name) == n)
            return &index;
    }
    return nullptr;
}

const EmbeddedSchema *CollectionSchema::embeddedSchema(QStringView n) const
{
    for (const EmbeddedSchema *schema : embedded) {
        if (QStringView(schema->name) == n)
            return schema;
    }
    return nullptr;
}

// The columns list stays empty, so the index covers the property uid, which checkSchemas requires
// the collection to have.
IndexDef uidIndex()
{
    IndexDef index;
    index.name = QStringLiteral("uid");
    index.unique = true;
    index.replace = true;
    index.kind = IndexKind::Hash;
    index.caseSensitive = true;
    index.id = schemaHash(index.name);
    return index;
}

} // namespace store
