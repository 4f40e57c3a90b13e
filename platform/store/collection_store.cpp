#include "platform/store/database.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <thread>

#include <sqlite3.h>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include "platform/core/background_threads.h"
#include "platform/store/database_internals.h"
#include "platform/store/sqlite_support.h"
#include "platform/store/stretch_readers.h"

namespace store {

namespace {

void checkRowSchema(const CollectionSchema &collection, const Row &row)
{
    if (&row.schema() != &collection &&
        (row.schema().name != collection.name ||
         row.schema().properties.size() != collection.properties.size()))
        throw LocalStoreError(QStringLiteral("A row of %1 cannot be stored in %2")
                                  .arg(row.schema().name, collection.name));
}

// Whether writing `next` over `stored` would store the same: the same kind, the same bits of a
// number (0.0 and -0.0 differ), the same text of a JSON value (1 and 1.0 differ).
bool storesSame(const Value &stored, const Value &next)
{
    if (stored.index() != next.index())
        return false;
    if (const double *a = std::get_if<double>(&stored))
        return std::bit_cast<quint64>(*a) == std::bit_cast<quint64>(std::get<double>(next));
    if (const Json *a = std::get_if<Json>(&stored))
        return a->dump() == std::get<Json>(next).dump();
    return stored == next;
}

} // namespace

// A record already stored under `id` is written in place, in the columns whose value changes
// only: the pages of an index over unchanged columns stay as they are, so the commit logs and
// syncs none of them (a sale's products change their stock, not their uid or status). Answers
// false when no record is stored under `id`. UPDATE OR REPLACE settles constraints as the
// INSERT OR REPLACE of a new record does.
bool CollectionStore::updateInPlace(const qint64 id, const Row &row)
{
    const Database::Table &table = m_db->table(m_schema);
    std::vector<int> changed;
    {
        sql::Binder read(m_db->m_db, m_db->cachedStatement("SELECT " + table.columns + " FROM " +
                                                           table.name + " WHERE \"id\" = ?"));
        read.bindInt(id);
        if (!read.step())
            return false;
        const Row stored = sql::readRow(read.statement(), *m_schema, 1);
        for (std::size_t i = 0; i < m_schema->properties.size(); ++i) {
            if (!storesSame(stored.at(int(i)), row.at(int(i))))
                changed.push_back(int(i));
        }
    }
    if (changed.empty())
        return true;
    QByteArray update = "UPDATE OR REPLACE " + table.name + " SET ";
    for (std::size_t k = 0; k < changed.size(); ++k) {
        update += (k ? ", " : "") +
                  sql::quoted(m_schema->properties[std::size_t(changed[k])].name) + " = ?";
    }
    update += " WHERE \"id\" = ?";
    sql::Binder write(m_db->m_db, m_db->cachedStatement(update));
    for (const int i : changed)
        write.bindValue(*m_schema, m_schema->properties[std::size_t(i)], row.at(i));
    write.bindInt(id);
    write.run();
    return true;
}

qint64 CollectionStore::put(qint64 id, const Row &row)
{
    checkRowSchema(*m_schema, row);
    Database::Table &table = m_db->table(m_schema);
    // The stored record that holds the value of a unique index, other than the one written.
    const auto holder = [&](const IndexDef &index) -> std::optional<qint64> {
        const PropertyDef &property = m_schema->properties[size_t(m_schema->propertyId(index.name))];
        const Value &value = row.at(property.id);
        if (std::holds_alternative<std::monostate>(value))
            return std::nullopt;
        const bool noCase = !index.caseSensitive && (property.type == PropertyType::Text ||
                                                     property.type == PropertyType::EnumByName);
        const QByteArray sql = "SELECT \"id\" FROM " + table.name + " WHERE " +
                               sql::quoted(property.name) +
                               (noCase ? " = ? COLLATE NOCASE" : " = ?") +
                               " AND \"id\" IS NOT ? LIMIT 1";
        sql::Binder check(m_db->m_db, m_db->cachedStatement(sql));
        check.bindValue(*m_schema, property, value);
        id == kAutoIncrement ? check.bindNull() : check.bindInt(id);
        if (!check.step())
            return std::nullopt;
        return qint64(sqlite3_column_int64(check.statement(), 0));
    };
    return m_db->writeTxn([&] {
        for (const IndexDef *index : table.strictUnique) {
            if (holder(*index))
                throw LocalStoreError(QStringLiteral("Unique index %1 of %2 violated")
                                          .arg(index->name, m_schema->name));
        }
        // REPLACE deletes these: they are announced with the write.
        for (const IndexDef *index : table.replacing) {
            if (const std::optional<qint64> replaced = holder(*index))
                m_db->markChanged(m_schema->name, *replaced);
        }
        if (id != kAutoIncrement && updateInPlace(id, row)) {
            m_db->markChanged(m_schema->name, id);
            return id;
        }
        if (!table.insert)
            table.insert = m_db->cachedStatement(table.insertSql);
        sql::Binder insert(m_db->m_db, table.insert);
        id == kAutoIncrement ? insert.bindNull() : insert.bindInt(id);
        const size_t count = m_schema->properties.size();
        for (size_t i = 0; i < count; ++i)
            insert.bindValue(*m_schema, m_schema->properties[i], row.at(int(i)));
        insert.run();
        const qint64 stored = qint64(sqlite3_last_insert_rowid(m_db->m_db));
        m_db->markChanged(m_schema->name, stored);
        return stored;
    });
}

std::optional<Row> CollectionStore::get(qint64 id) const
{
    Database::Table &table = m_db->table(m_schema);
    const QByteArray sql =
        "SELECT " + table.columns + " FROM " + table.name + " WHERE \"id\" = ?";
    sql::Binder binder(m_db->m_db, m_db->cachedStatement(sql));
    binder.bindInt(id);
    if (!binder.step())
        return std::nullopt;
    return sql::readRow(binder.statement(), *m_schema, 1);
}

bool CollectionStore::remove(qint64 id)
{
    Database::Table &table = m_db->table(m_schema);
    const QByteArray sql = "DELETE FROM " + table.name + " WHERE \"id\" = ?";
    return m_db->writeTxn([&] {
        sql::Binder binder(m_db->m_db, m_db->cachedStatement(sql));
        binder.bindInt(id);
        binder.run();
        const bool removed = sqlite3_changes64(m_db->m_db) > 0;
        if (removed)
            m_db->markChanged(m_schema->name, id);
        return removed;
    });
}

qint64 CollectionStore::deleteAllByIndex(QStringView indexName, const std::vector<Value> &values)
{
    // The query checks the index; one delete per value keeps a single cached statement.
    return m_db->writeTxn([&] {
        qint64 deleted = 0;
        for (const Value &value : values) {
            QueryBase q = query();
            q.addIndexEqualTo(indexName, value);
            deleted += q.deleteRows();
        }
        return deleted;
    });
}

std::optional<std::pair<qint64, Row>> CollectionStore::getByIndex(QStringView indexName,
                                                                  const Value &value) const
{
    QueryBase q = query();
    q.addIndexEqualTo(indexName, value);
    q.setLimit(1);
    auto rows = q.findRows();
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

qint64 CollectionStore::count() const
{
    Database::Table &table = m_db->table(m_schema);
    sql::Binder binder(m_db->m_db, m_db->cachedStatement("SELECT count(*) FROM " + table.name));
    return binder.step() ? sqlite3_column_int64(binder.statement(), 0) : 0;
}

void adviseLargeArray(void *data, const size_t bytes)
{
#ifdef Q_OS_LINUX
    constexpr uintptr_t kLargePage = 2u << 20;
    if (bytes < 4 * kLargePage)
        return;
    // Only the whole large pages inside the array.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kLargePage - 1);
    if (end > first)
        madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
    // Each page is made (cleared) at its first touch, and the array's first touch would be the
    // default records written one by one on the calling thread: touched here on several cores
    // instead, one byte per page, before any record lives there.
    const int cores = std::min(background_threads::spareCores(), 8);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t stop = begin + bytes;
    const uintptr_t chunk = ((bytes / uintptr_t(cores)) + kLargePage - 1) & ~(kLargePage - 1);
    std::vector<std::thread> touching;
    for (uintptr_t from = begin; from < stop; from += chunk) {
        touching.emplace_back([from, to = std::min(from + chunk, stop)] {
            constexpr uintptr_t kPage = 4096;
            for (uintptr_t at = from; at < to; at += kPage)
                *reinterpret_cast<volatile char *>(at) = 0;
        });
    }
    for (std::thread &thread : touching)
        thread.join();
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

qint64 CollectionStore::WholeRead::rows() const
{
    return total;
}

CollectionStore::WholeRead CollectionStore::planWholeRead(int parts) const
{
    // Below this many rows per part, opening a connection costs more than it saves.
    constexpr qint64 kRowsPerPart = 10000;
    constexpr int kMostParts = 8;
    Database::Table &table = m_db->table(m_schema);
    qint64 first = 0;
    qint64 last = -1;
    qint64 rows = 0;
    {
        // Each in a subquery of its own: min and max then come from the ends of the id tree
        // and the count from the smallest index; together in one select they scan the table.
        sql::Binder range(m_db->m_db,
                          m_db->cachedStatement("SELECT (SELECT min(\"id\") FROM " + table.name +
                                                "), (SELECT max(\"id\") FROM " + table.name +
                                                "), (SELECT count(*) FROM " + table.name + ")"));
        if (range.step() && sqlite3_column_type(range.statement(), 0) != SQLITE_NULL) {
            first = sqlite3_column_int64(range.statement(), 0);
            last = sqlite3_column_int64(range.statement(), 1);
            rows = sqlite3_column_int64(range.statement(), 2);
        }
    }
    WholeRead whole;
    whole.select = "SELECT " + table.columns + " FROM " + table.name +
                   " WHERE \"id\" >= ? AND \"id\" <= ? ORDER BY \"id\"";
    whole.path = m_db->path();
    whole.schema = m_schema;
    whole.onlyHere = m_db->inWriteTxn();
    whole.total = rows;
    // At most one core short of the machine's: the interface keeps one.
    if (parts <= 0)
        parts = int(std::clamp<qint64>(rows / kRowsPerPart, 1,
                                       std::min(kMostParts, background_threads::spareCores())));
    if (whole.onlyHere || rows == 0)
        parts = 1;
    parts = int(std::min<qint64>(parts, std::max<qint64>(last - first + 1, 1)));
    if (parts == 1) {
        whole.stretches = {
            Stretch{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), rows}};
        return whole;
    }

    std::vector<Stretch> &plan = whole.stretches;
    const qint64 span = (last - first) / parts + 1;
    // Ids are unique, so as many rows as ids between the ends means every id is there: each
    // stretch holds as many rows as ids. With gaps a stretch is not counted here: a count walks
    // the table's pages as the read does, and this is the interface's connection.
    const bool dense = rows == last - first + 1;
    for (int part = 0; part < parts; ++part) {
        Stretch stretch;
        stretch.from = part == 0 ? std::numeric_limits<qint64>::min() : first + span * part;
        stretch.to = part == parts - 1 ? std::numeric_limits<qint64>::max()
                                       : first + span * (part + 1) - 1;
        stretch.rows =
            dense ? std::max<qint64>(std::min(stretch.to, last) - std::max(stretch.from, first) + 1,
                                     0)
                  : -1;
        plan.push_back(stretch);
    }
    return whole;
}

void CollectionStore::readStretches(const WholeRead &whole, const CollectionStore *here,
                                    const std::function<void(int, qint64, Row &)> &visit)
{
    if (whole.onlyHere && !here)
        throw LocalStoreError(
            QStringLiteral("A read planned inside a write runs on its connection"));
    const CollectionSchema &schema = *whole.schema;
    // Named: the threads hold it by reference until they are joined.
    const std::function<void(sql::Binder &, int)> read = [&](sql::Binder &binder, const int part) {
        Row row(schema);
        sql::TextReuse reuse(int(schema.properties.size()) + 1);
        while (binder.step()) {
            sql::readRowInto(binder.statement(), row, 1, &reuse);
            visit(part, sqlite3_column_int64(binder.statement(), 0), row);
        }
    };
    std::vector<std::exception_ptr> failures(whole.stretches.size());
    std::vector<std::thread> threads =
        sql::startStretchReaders(whole, here ? 1 : 0, read, failures);
    // A plan always has its first stretch.
    if (here) {
        try {
            sql::readStretch(here->m_db->m_db, here->m_db->cachedStatement(whole.select), whole, 0,
                             read);
        } catch (...) {
            failures[0] = std::current_exception();
        }
    }
    for (std::thread &thread : threads)
        thread.join();
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

namespace sql {

void readStretch(sqlite3 *db, sqlite3_stmt *statement, const CollectionStore::WholeRead &whole,
                 const int part, const std::function<void(Binder &, int)> &read)
{
    Binder binder(db, statement);
    binder.bindInt(whole.stretches[size_t(part)].from);
    binder.bindInt(whole.stretches[size_t(part)].to);
    read(binder, part);
}

namespace {

// About what a row read into a record allocates: its texts and lists.
constexpr std::size_t kHeapPerRow = 256;

} // namespace

std::vector<std::thread> startStretchReaders(const CollectionStore::WholeRead &whole,
                                             const int firstPart,
                                             const std::function<void(Binder &, int)> &read,
                                             std::vector<std::exception_ptr> &failures)
{
    std::vector<std::thread> threads;
    const int parts = int(whole.stretches.size());
    for (int part = firstPart; part < parts; ++part) {
        // Each at the priority of the thread that reads the plan (a background job's is lower).
        threads.emplace_back([&whole, &read, &failures, part, parts] {
            // A new thread's arena would grow a page at a time with the rows it reads.
            const qint64 rows = whole.stretches[size_t(part)].rows >= 0
                                    ? whole.stretches[size_t(part)].rows
                                    : whole.total / parts;
            background_threads::reserveHeap(std::size_t(std::max<qint64>(rows, 0)) * kHeapPerRow);
            sqlite3 *db = nullptr;
            sqlite3_stmt *statement = nullptr;
            try {
                const QByteArray path = whole.path.toUtf8();
                const int rc = sqlite3_open_v2(path.constData(), &db,
                                               SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
                if (rc != SQLITE_OK)
                    fail(db, QStringLiteral("Cannot open a reader of %1").arg(whole.path));
                sqlite3_busy_timeout(db, 5000);
                // One pass in id order: a page is not read twice, so few are kept.
                exec(db, "PRAGMA cache_size = 64");
                statement = prepare(db, whole.select);
                readStretch(db, statement, whole, part, read);
            } catch (...) {
                failures[size_t(part)] = std::current_exception();
            }
            sqlite3_finalize(statement);
            sqlite3_close(db);
        });
    }
    return threads;
}

} // namespace sql

qint64 CollectionStore::clear()
{
    Database::Table &table = m_db->table(m_schema);
    const QByteArray sql = "DELETE FROM " + table.name;
    return m_db->writeTxn([&] {
        sql::Binder binder(m_db->m_db, m_db->cachedStatement(sql));
        binder.run();
        const qint64 deleted = sqlite3_changes64(m_db->m_db);
        if (deleted > 0)
            m_db->markChanged(m_schema->name);
        return deleted;
    });
}

} // namespace store
