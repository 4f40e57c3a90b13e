#pragma once

#include <QString>
#include <QStringList>

namespace store {

class Database;
struct CollectionSchema;

// A stored count of a collection's records per combination of the given text properties, kept
// exact by triggers on every insert, replace, update and delete, so that counting the records
// of one combination costs the same at 200 records as at 200,000. Created (and filled from the
// stored records) on the first call, in one write transaction.
void ensureCountIndex(Database &db, const CollectionSchema &schema, const QStringList &properties);

// How many records have exactly these values (compared as `equalTo` does: case-sensitive, and a
// stored null never equals a text). Needs ensureCountIndex with the same properties first.
qint64 countIndexed(Database &db, const CollectionSchema &schema, const QStringList &properties,
                    const QStringList &values);

// An index over several properties in the given order (equal values of the first ones, then a
// range or an order on the last), for the queries a single-property index cannot serve. Made on
// the first call over the stored records; later calls find it and do nothing.
void ensureCompositeIndex(Database &db, const CollectionSchema &schema,
                          const QStringList &properties);

} // namespace store
