#pragma once

#include <QString>
#include <QStringList>

#include "platform/store/schema.h"

// Short builders for the schema tables of the operation records.
namespace opschema {

inline store::PropertyDef prop(const QString &name, const store::PropertyType type)
{
    store::PropertyDef p;
    p.name = name;
    p.type = type;
    return p;
}

inline store::PropertyDef byteEnum(const QString &name, const QStringList &values)
{
    store::PropertyDef p = prop(name, store::PropertyType::ByteEnum);
    p.enumValues = values;
    return p;
}

inline store::PropertyDef enumByName(const QString &name, const QStringList &values)
{
    store::PropertyDef p = prop(name, store::PropertyType::EnumByName);
    p.enumValues = values;
    return p;
}

inline store::PropertyDef objectList(const QString &name, const QString &target)
{
    store::PropertyDef p = prop(name, store::PropertyType::ObjectList);
    p.target = target;
    return p;
}

// A non-unique reference to another record: hash, case-sensitive.
inline store::IndexDef hashIndex(const QString &name)
{
    store::IndexDef index;
    index.name = name;
    index.kind = store::IndexKind::Hash;
    index.caseSensitive = true;
    return index;
}

// A non-unique ordered index.
inline store::IndexDef valueIndex(const QString &name)
{
    store::IndexDef index;
    index.name = name;
    index.kind = store::IndexKind::Value;
    index.caseSensitive = false;
    return index;
}

// An ordered index over several properties, named for the whole of them.
inline store::IndexDef compositeIndex(const QString &name, const QStringList &properties)
{
    store::IndexDef index;
    index.name = name;
    index.kind = store::IndexKind::Value;
    index.caseSensitive = true;
    index.columns = properties;
    return index;
}

} // namespace opschema
