/*
 * Reads stored rows directly from SQLite columns and builds or runs whole reads that are split
 * into stretches of ids. firstRowsOf and rowsOfFirst only rewrite a read's select and touch no
 * database; the plan they return still has to be run. readStretchesRaw and the scanning
 * idsMatching share readSideBySide, which starts the reader threads, joins them and only then
 * rethrows a failure. The other idsMatching stays on the caller's connection and thread. Both
 * forms of idsMatching return ascending ids and cut them to the limit at the end.
 */
#include "platform/store/raw_read.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <sqlite3.h>

#include "platform/store/local_store_error.h"
#include "platform/store/sqlite_support.h"
#include "platform/store/stretch_readers.h"

namespace store {

qint64 RawRow::id() const
{
    return sqlite3_column_int64(m_statement, 0);
}

// Column 0 is the id; the properties follow in schema order.
std::optional<QUtf8StringView> RawRow::text(const int property) const
{
    const int column = property + 1;
    // The storage class is tested before the text is fetched, because sqlite3_column_text converts
    // a number to text and the type is no longer meaningful after that.
    if (sqlite3_column_type(m_statement, column) != SQLITE_TEXT)
        return std::nullopt;
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    // The length is asked for after the text, so it counts the bytes of the UTF-8 form just
    // fetched, and a zero byte inside the text does not cut the view short.
    return QUtf8StringView(text, sqlite3_column_bytes(m_statement, column));
}

std::optional<double> RawRow::real(const int property) const
{
    const int column = property + 1;
    const int storage = sqlite3_column_type(m_statement, column);
    // A whole number may be held as an integer: a stored 3 answers 3.0 instead of null.
    if (storage == SQLITE_INTEGER)
        return double(sqlite3_column_int64(m_statement, column));
    if (storage != SQLITE_FLOAT)
        return std::nullopt;
    const double value = sqlite3_column_double(m_statement, column);
    return std::isnan(value) ? std::nullopt : std::optional<double>(value);
}

std::optional<bool> RawRow::boolean(const int property) const
{
    const int column = property + 1;
    if (sqlite3_column_type(m_statement, column) != SQLITE_INTEGER)
        return std::nullopt;
    return sqlite3_column_int64(m_statement, column) != 0;
}

Value RawRow::value(const int property) const
{
    // The two indexes differ on purpose: the statement has the id in front, the schema's property
    // list does not.
    return sql::readColumn(m_statement, property + 1, m_schema->properties[size_t(property)]);
}

namespace {

const QByteArray kInIdOrder = " ORDER BY \"id\"";

// A whole read's select without its order, checked: the page reads add to its conditions.
QByteArray unordered(const CollectionStore::WholeRead &whole)
{
    // The callers append conditions or a LIMIT, which is valid SQL only before the ORDER BY. The
    // exact ending is therefore required, and cut off here to be put back last.
    if (!whole.schema || !whole.select.endsWith(kInIdOrder))
        throw LocalStoreError(QStringLiteral("Not a whole read to take a page of"));
    return whole.select.chopped(kInIdOrder.size());
}

// Every stretch through `read` on a thread of its own; the first part's failure, if any, is
// thrown once all have ended.
void readSideBySide(const CollectionStore::WholeRead &whole,
                    const std::function<void(sql::Binder &, int)> &read,
                    std::vector<std::exception_ptr> &failures)
{
    // Each thread records a failure in `failures` instead of throwing across threads. Every thread
    // is joined before the rethrow, since they use `read` and `failures`, which belong to the
    // callers' frames. With failures in parts 1 and 3, part 1's is thrown and the other is
    // dropped.
    std::vector<std::thread> threads = sql::startStretchReaders(whole, 0, read, failures);
    for (std::thread &thread : threads)
        thread.join();
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

} // namespace

CollectionStore::WholeRead firstRowsOf(const CollectionStore::WholeRead &whole, const qint64 count)
{
    CollectionStore::WholeRead first = whole;
    // A negative count becomes LIMIT 0, because SQLite takes a negative LIMIT as no limit at all.
    first.select =
        unordered(whole) + kInIdOrder + " LIMIT " + QByteArray::number(std::max<qint64>(count, 0));
    first.total = count;
    // One stretch over the full range of ids: with several, the LIMIT would apply to each stretch
    // by itself and the read could give up to `count` rows per stretch.
    first.stretches = {CollectionStore::Stretch{std::numeric_limits<qint64>::min(),
                                                std::numeric_limits<qint64>::max(), -1}};
    return first;
}

CollectionStore::WholeRead rowsOfFirst(const CollectionStore::WholeRead &whole,
                                       const QStringView property,
                                       const CollectionStore::WholeRead &owners,
                                       const QStringView ownerKey, const qint64 count)
{
    // Comes first because it also throws when `whole` has no schema, which the next line
    // dereferences. It supplies the single stretch too; its select is replaced below.
    CollectionStore::WholeRead rows = firstRowsOf(whole, count);
    const PropertyDef *own = whole.schema->property(property);
    const PropertyDef *key = owners.schema ? owners.schema->property(ownerKey) : nullptr;
    if (!own || !key || owners.path != whole.path)
        throw LocalStoreError(
            QStringLiteral("No rows of %1 by %2").arg(whole.schema->name, property.toString()));
    // Plain equality on the column, as its index compares.
    rows.select = unordered(whole) + " AND " + sql::quoted(own->name) + " IN (SELECT " +
                  sql::quoted(key->name) + " FROM " + sql::quoted(owners.schema->name) +
                  kInIdOrder + " LIMIT " + QByteArray::number(std::max<qint64>(count, 0)) + ')' +
                  kInIdOrder;
    return rows;
}

void readStretchesRaw(const CollectionStore::WholeRead &whole,
                      const std::function<void(int, const RawRow &)> &visit)
{
    if (whole.onlyHere)
        throw LocalStoreError(
            QStringLiteral("A read planned inside a write runs on its connection"));
    // One slot per stretch, sized before the threads start, so no slot moves while they run.
    std::vector<std::exception_ptr> failures(whole.stretches.size());
    // Named: the threads hold it by reference until they are joined.
    const std::function<void(sql::Binder &, int)> read = [&](sql::Binder &binder, const int part) {
        // One RawRow serves the whole stretch: it holds the statement, not the data, so each step
        // moves it to the next row. `visit` can run on several threads at once, and whatever it
        // changes should be kept apart by `part`.
        const RawRow row(binder.statement(), *whole.schema);
        while (binder.step())
            visit(part, row);
    };
    readSideBySide(whole, read, failures);
}

std::vector<qint64> idsMatching(Database &db, const CollectionSchema &schema,
                                const QStringView property, const QString &pattern,
                                const qint64 limit, const QString &from)
{
    const PropertyDef *column = schema.property(property);
    if (!column || column->type != PropertyType::Text)
        throw LocalStoreError(
            QStringLiteral("No text %1 of %2 to match").arg(property.toString(), schema.name));
    const QByteArray name = sql::quoted(column->name);
    QByteArray sql =
        "SELECT \"id\" FROM " + sql::quoted(schema.name) + " WHERE " + name + " GLOB ?";
    // Every text that starts with `from` sorts from it and below `from` with its last character
    // raised (texts compare byte by byte in UTF-8, which keeps the order of the characters).
    QString below;
    // A last character that is half of a surrogate pair, or is U+FFFF, cannot simply be raised by
    // one. The range is then left out and the GLOB alone selects the rows.
    if (!from.isEmpty() && !from.back().isSurrogate() && from.back().unicode() < 0xFFFF) {
        below = from;
        // For `from` "abc" this gives "abd", so the range holds "abc" and "abcz" but not "abd".
        below.back() = QChar(char16_t(from.back().unicode() + 1));
        sql += " AND " + name + " >= ? AND " + name + " < ?";
    }
    sqlite3_stmt *statement = sql::prepare(db.handle(), sql);
    std::vector<qint64> ids;
    try {
        // The binder lives inside the try block, so it is gone before the statement is finalized
        // on either way out.
        sql::Binder binder(db.handle(), statement);
        binder.bindText(pattern);
        // `below` is filled exactly when the range was added to the SQL, so the bound values match
        // the placeholders in number and order.
        if (!below.isEmpty()) {
            binder.bindText(from);
            binder.bindText(below);
        }
        while (binder.step())
            ids.push_back(sqlite3_column_int64(statement, 0));
    } catch (...) {
        sqlite3_finalize(statement);
        throw;
    }
    sqlite3_finalize(statement);
    // The index hands them in the order of its texts.
    std::sort(ids.begin(), ids.end());
    // The limit waits for the sort. If the texts "a" and "b" belong to ids 7 and 2, a LIMIT of 1
    // in the SQL could keep 7, while the answer has to be 2.
    if (limit >= 0 && ids.size() > std::size_t(limit))
        ids.resize(std::size_t(limit));
    return ids;
}

std::vector<qint64> idsMatching(const CollectionStore::WholeRead &whole, const QStringView property,
                                const QString &pattern, const qint64 limit,
                                const std::function<bool()> &stop)
{
    if (whole.onlyHere)
        throw LocalStoreError(
            QStringLiteral("A read planned inside a write runs on its connection"));
    const PropertyDef *column = whole.schema ? whole.schema->property(property) : nullptr;
    if (!column || column->type != PropertyType::Text)
        throw LocalStoreError(QStringLiteral("No text %1 to match").arg(property.toString()));
    // The copy keeps the plan's stretches and replaces only the select, so the read fetches ids
    // instead of whole records.
    CollectionStore::WholeRead ids = whole;
    ids.select = "SELECT \"id\" FROM " + sql::quoted(whole.schema->name) +
                 " WHERE \"id\" >= ? AND \"id\" <= ? AND " + sql::quoted(column->name) +
                 " GLOB ? ORDER BY \"id\" LIMIT ?";
    // Each thread appends only to its own part's list, so no lock is needed.
    std::vector<std::vector<qint64>> found(ids.stretches.size());
    std::vector<std::exception_ptr> failures(ids.stretches.size());
    // Named: the threads hold it by reference until they are joined.
    const std::function<void(sql::Binder &, int)> read = [&](sql::Binder &binder, const int part) {
        sqlite3 *connection = sqlite3_db_handle(binder.statement());
        // The handler belongs to a connection, so each thread sets its own, and `stop` may be
        // called from several threads at once. Its address stays valid because the threads are
        // joined before this function returns. A nonzero answer makes SQLite interrupt the running
        // step.
        if (stop) {
            sqlite3_progress_handler(
                connection, 4000,
                [](void *asked) {
                    return (*static_cast<const std::function<bool()> *>(asked))() ? 1 : 0;
                },
                const_cast<std::function<bool()> *>(&stop));
        }
        // The two id bounds are the first placeholders and must already be bound here; the pattern
        // and the limit follow in the order of the select. A negative limit means no limit to
        // SQLite too.
        binder.bindText(pattern);
        binder.bindInt(limit);
        while (binder.step())
            found[size_t(part)].push_back(sqlite3_column_int64(binder.statement(), 0));
    };
    readSideBySide(ids, read, failures);
    // The stretches follow each other in id order.
    std::vector<qint64> all;
    // Each stretch applied the full limit, since the first matches may all lie in one of them.
    // With a limit of 5 and parts of 3 and 4 ids, the loop gathers 7 and the resize below keeps
    // the first 5.
    for (const std::vector<qint64> &part : found) {
        all.insert(all.end(), part.begin(), part.end());
        if (limit >= 0 && all.size() >= std::size_t(limit))
            break;
    }
    if (limit >= 0 && all.size() > std::size_t(limit))
        all.resize(std::size_t(limit));
    return all;
}

} // namespace store
