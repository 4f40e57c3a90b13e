#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QUtf8StringView>

#include "platform/store/database.h"

struct sqlite3_stmt;

namespace store {

// One stored row as read, its columns not yet made into values: for a reader that keeps the
// records in a form of its own and would otherwise convert every text twice. Each answer reads
// as the property's value in a Row would (a column of another storage class reads as null).
class RawRow final
{
public:
    RawRow(sqlite3_stmt *statement, const CollectionSchema &schema)
        : m_statement(statement), m_schema(&schema)
    {}
    qint64 id() const;
    // By the property's place in the schema. The text is valid until the next row.
    std::optional<QUtf8StringView> text(int property) const;
    std::optional<double> real(int property) const;
    std::optional<bool> boolean(int property) const;
    Value value(int property) const;

private:
    sqlite3_stmt *m_statement;
    const CollectionSchema *m_schema;
};

// The plan's stretches side by side, each on a read-only connection and thread of its own
// (the plan must not be onlyHere): `visit(part, row)` runs on the part's thread, in id order.
void readStretchesRaw(const CollectionStore::WholeRead &whole,
                      const std::function<void(int, const RawRow &)> &visit);

// A read of the first `count` rows of a whole read's collection, in id order, in one stretch.
CollectionStore::WholeRead firstRowsOf(const CollectionStore::WholeRead &whole, qint64 count);
// A read, in one stretch, of the rows of `whole` whose `property` equals `ownerKey` of one of the
// first `count` rows of `owners` (a whole read of the same file): through the property's index.
CollectionStore::WholeRead rowsOfFirst(const CollectionStore::WholeRead &whole,
                                       QStringView property,
                                       const CollectionStore::WholeRead &owners,
                                       QStringView ownerKey, qint64 count);

// The ids of the rows whose text `property` matches the engine's GLOB `pattern`, ascending: only
// the first `limit` of them when `limit` is not negative. Read from the property's index alone
// where it has one (no row is read), and with `from` given, only through the index's keys from
// `from` up to the next text that does not start with it (the pattern must then hold `from` as
// its literal start). What a scan of the rows in id order with that pattern and limit finds.
std::vector<qint64> idsMatching(Database &db, const CollectionSchema &schema, QStringView property,
                                const QString &pattern, qint64 limit = -1,
                                const QString &from = {});

// The same on a scan of the rows, the whole read's stretches side by side, each on a read-only
// connection and thread of its own (the plan must not be onlyHere): for a property without an
// index. `stop`, when given, is asked now and then, and ends the read with LocalStoreError once
// it answers true.
std::vector<qint64> idsMatching(const CollectionStore::WholeRead &whole, QStringView property,
                                const QString &pattern, qint64 limit,
                                const std::function<bool()> &stop = {});

} // namespace store
