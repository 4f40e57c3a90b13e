/*
 * Keeps small side tables next to a collection's table and lets SQLite triggers update them, so a
 * count or a highest value is read through a primary key instead of by scanning records. The
 * ensure functions create a table, fill it from the stored records and add its triggers; the two
 * read functions rebuild the same table name from the schema and property names and look up one
 * row. A read therefore needs the matching ensure call first, with the same properties in the same
 * order. The composite index is a plain SQLite index and needs no triggers.
 */
#include "platform/store/lookup_index.h"

#include <functional>
#include <memory>

#include <sqlite3.h>

#include "platform/store/database.h"
#include "platform/store/sqlite_support.h"

namespace store {

namespace {

// The column list of `properties`, each checked against the open collection.
QByteArray checkedColumns(Database &db, const CollectionSchema &schema,
                          const QStringList &properties, const char *what)
{
    // The names are checked against the schema of the open collection, not against the one passed
    // in.
    const CollectionStore open = db.collection(schema.name);
    if (properties.isEmpty())
        throw LocalStoreError(
            QStringLiteral("A %1 of %2 names no property").arg(QLatin1String(what), schema.name));
    QByteArray columns;
    for (const QString &name : properties) {
        if (!open.schema().property(name))
            throw LocalStoreError(
                QStringLiteral("%1 has no property %2 to index").arg(schema.name, name));
        // The order of the list is kept: properties a and b give "a", "b", each quoted.
        columns += (columns.isEmpty() ? "" : ", ") + sql::quoted(name);
    }
    return columns;
}

// Lets a unique_ptr finalize its statement on every way out, exceptions and early returns
// included.
struct Finalize
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// The property order is part of the name: collection c with a and b gives c__count__a__b, while b
// and a give a different table.
QString countTableName(const CollectionSchema &schema, const QStringList &properties)
{
    return schema.name + QStringLiteral("__count__") + properties.join(QStringLiteral("__"));
}

// Joins one SQL term per property: `term` gets the key column ("k0", "k1", …) and the quoted
// property name.
QByteArray joinTerms(const QStringList &properties, const char *separator,
                     const std::function<QByteArray(const QByteArray &, const QByteArray &)> &term)
{
    // The separator goes before every term but the first, so an empty list gives an empty text.
    QByteArray out;
    for (qsizetype i = 0; i < properties.size(); ++i)
        out += QByteArray(i ? separator : "") +
               term("k" + QByteArray::number(i), sql::quoted(properties[i]));
    return out;
}

// Keys are kept as quote(value): quote() keeps null apart from every text, which a plain key
// column would not (SQLite lets unique keys repeat nulls).
QByteArray keyValues(const QStringList &properties, const QByteArray &prefix)
{
    // With the prefix NEW. a column a becomes quote(NEW."a"); with an empty prefix it reads the
    // column of the selected table.
    return joinTerms(properties, ", ", [&](const QByteArray &, const QByteArray &column) {
        return "quote(" + prefix + column + ')';
    });
}

} // namespace

// The recursive trigger setting belongs to the connection and is not stored in the file, so it is
// made on every call, even when the table is already there.
void ensureCountIndex(Database &db, const CollectionSchema &schema, const QStringList &properties)
{
    const QByteArray watched = checkedColumns(db, schema, properties, "count index");
    const QString name = countTableName(schema, properties);
    const QByteArray table = sql::quoted(name);
    const QByteArray source = sql::quoted(schema.name);
    const QByteArray keys =
        joinTerms(properties, ", ", [](const QByteArray &key, const QByteArray &) { return key; });

    // A put over a stored uid is an INSERT OR REPLACE: its implicit delete fires the delete
    // trigger only with recursive triggers on.
    sql::exec(db.handle(), "PRAGMA recursive_triggers = ON");
    // Lookup, table, first fill and triggers share one transaction, so no record can be written
    // between the fill and the triggers and be missed. For the same reason finding the table is
    // enough to know that its triggers exist too.
    db.writeTxn([&] {
        const Statement lookup(sql::prepare(
            db.handle(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
        {
            sql::Binder exists(db.handle(), lookup.get());
            exists.bindText(name);
            if (exists.step())
                return;
        }
        // The primary key over all key columns serves both the ON CONFLICT clause of the insert
        // trigger and the lookup in countIndexed.
        sql::exec(db.handle(), ("CREATE TABLE " + table + " (" + keys +
                                ", n INTEGER NOT NULL, PRIMARY KEY (" + keys + "))")
                                   .constData());
        // Grouping by the quoted value matches what the triggers write later. Three records with x
        // and one with null give two rows, with n = 3 and n = 1.
        sql::exec(db.handle(), ("INSERT INTO " + table + " (" + keys + ", n) SELECT " +
                                keyValues(properties, QByteArray()) + ", count(*) FROM " + source +
                                " GROUP BY " + keyValues(properties, QByteArray()))
                                   .constData());
        // The first record of a new combination adds a row with n = 1; the next one meets the
        // primary key and raises it to 2.
        const QByteArray add = "INSERT INTO " + table + " (" + keys + ", n) VALUES (" +
                               keyValues(properties, "NEW.") + ", 1) ON CONFLICT (" + keys +
                               ") DO UPDATE SET n = n + 1;";
        const QByteArray match = joinTerms(
            properties, " AND ", [](const QByteArray &key, const QByteArray &column) {
                return key + " = quote(OLD." + column + ')';
            });
        // A combination whose last record goes keeps its row with n = 0, which countIndexed
        // reports just like a missing row.
        const QByteArray remove = "UPDATE " + table + " SET n = n - 1 WHERE " + match + ';';
        sql::exec(db.handle(), ("CREATE TRIGGER " + sql::quoted(name + QStringLiteral("__insert")) +
                                " AFTER INSERT ON " + source + " BEGIN " + add + " END")
                                   .constData());
        sql::exec(db.handle(), ("CREATE TRIGGER " + sql::quoted(name + QStringLiteral("__delete")) +
                                " AFTER DELETE ON " + source + " BEGIN " + remove + " END")
                                   .constData());
        // An update that sets a key column takes the record out of its old combination and puts it
        // in the new one. When the value stays the same, the two steps cancel out. Updates of
        // other columns do not fire it.
        sql::exec(db.handle(), ("CREATE TRIGGER " + sql::quoted(name + QStringLiteral("__update")) +
                                " AFTER UPDATE OF " + watched + " ON " + source + " BEGIN " +
                                remove + ' ' + add + " END")
                                   .constData());
    });
}

namespace {

// The value property stands before the key properties, so each pair of value and keys has its own
// table.
QString maxTableName(const CollectionSchema &schema, const QStringList &properties,
                     const QString &valueProperty)
{
    return schema.name + QStringLiteral("__max__") + valueProperty + QStringLiteral("__") +
           properties.join(QStringLiteral("__"));
}

// The name is bound as a plain value, so it is passed unquoted, unlike in the CREATE statements.
bool tableExists(Database &db, const QString &name)
{
    const Statement lookup(
        sql::prepare(db.handle(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    sql::Binder exists(db.handle(), lookup.get());
    exists.bindText(name);
    return exists.step();
}

} // namespace

// The stored n is a high-water mark per combination: it rises with inserts and updates, and there
// is no delete trigger, so deleting a record or lowering its value leaves it as it was. That is
// also why the recursive trigger setting of ensureCountIndex is not needed here.
void ensureMaxIndex(Database &db, const CollectionSchema &schema, const QStringList &properties,
                    const QString &valueProperty)
{
    // The value column is watched along with the keys, since a change of either can raise a mark.
    const QByteArray watched = checkedColumns(db, schema, properties, "max index") + ", " +
                               checkedColumns(db, schema, {valueProperty}, "max index");
    const QString name = maxTableName(schema, properties, valueProperty);
    const QByteArray table = sql::quoted(name);
    const QByteArray source = sql::quoted(schema.name);
    const QByteArray value = sql::quoted(valueProperty);
    const QByteArray keys =
        joinTerms(properties, ", ", [](const QByteArray &key, const QByteArray &) { return key; });

    // Made once per file: afterwards no write lock is taken (a sale builds its repository).
    if (tableExists(db, name))
        return;
    db.writeTxn([&] {
        // Checked again under the write transaction, because another connection may have made the
        // table after the first check.
        if (tableExists(db, name))
            return;
        sql::exec(db.handle(), ("CREATE TABLE " + table + " (" + keys +
                                ", n INTEGER NOT NULL, PRIMARY KEY (" + keys + "))")
                                   .constData());
        // A null value counts as 0; without coalesce a group of nulls alone would give null and
        // break NOT NULL.
        sql::exec(db.handle(), ("INSERT INTO " + table + " (" + keys + ", n) SELECT " +
                                keyValues(properties, QByteArray()) + ", max(coalesce(" + value +
                                ", 0)) FROM " + source + " GROUP BY " +
                                keyValues(properties, QByteArray()))
                                   .constData());
        // Here max takes two arguments and compares the stored n with the new value: with n = 7, a
        // 5 leaves 7 and a 9 gives 9.
        const QByteArray raise = "INSERT INTO " + table + " (" + keys + ", n) VALUES (" +
                                 keyValues(properties, "NEW.") + ", coalesce(NEW." + value +
                                 ", 0)) ON CONFLICT (" + keys +
                                 ") DO UPDATE SET n = max(n, excluded.n);";
        sql::exec(db.handle(), ("CREATE TRIGGER " + sql::quoted(name + QStringLiteral("__insert")) +
                                " AFTER INSERT ON " + source + " BEGIN " + raise + " END")
                                   .constData());
        // A record moved to another combination raises the mark there; the old combination keeps
        // its own.
        sql::exec(db.handle(), ("CREATE TRIGGER " + sql::quoted(name + QStringLiteral("__update")) +
                                " AFTER UPDATE OF " + watched + " ON " + source + " BEGIN " +
                                raise + " END")
                                   .constData());
    });
}

void ensureCompositeIndex(Database &db, const CollectionSchema &schema,
                          const QStringList &properties)
{
    const QByteArray columns = checkedColumns(db, schema, properties, "composite index");
    const QString name = schema.name + QStringLiteral("__by__") + properties.join(QStringLiteral("__"));
    const Statement lookup(sql::prepare(
        db.handle(), "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"));
    sql::Binder exists(db.handle(), lookup.get());
    exists.bindText(name);
    // An existing index ends the call before any write transaction is opened; IF NOT EXISTS below
    // covers another connection creating it in between.
    if (exists.step())
        return;
    db.writeTxn([&] {
        sql::exec(db.handle(), ("CREATE INDEX IF NOT EXISTS " + sql::quoted(name) + " ON " +
                                sql::quoted(schema.name) + " (" + columns + ")")
                                   .constData());
    });
}

// The values pair with the properties by position, and only their number is checked. The result is
// 0 when the combination has no row, which cannot be told from a stored highest value of 0.
qint64 maxIndexed(Database &db, const CollectionSchema &schema, const QStringList &properties,
                  const QString &valueProperty, const QStringList &values)
{
    if (values.size() != properties.size())
        throw LocalStoreError(QStringLiteral("A highest value of %1 needs one value per property")
                                  .arg(schema.name));
    const QByteArray where = joinTerms(properties, " AND ", [](const QByteArray &key,
                                                               const QByteArray &) {
        // The bound text goes through quote() as the stored keys did, so both sides have the same
        // form.
        return key + " = quote(?)";
    });
    const QByteArray sql = "SELECT n FROM " +
                           sql::quoted(maxTableName(schema, properties, valueProperty)) +
                           " WHERE " + where;
    const Statement statement(sql::prepare(db.handle(), sql));
    // Declared after the statement, so the binder is destroyed before the statement is finalized.
    sql::Binder highest(db.handle(), statement.get());
    for (const QString &text : values)
        highest.bindUtf8(text.toStdString());
    return highest.step() ? sqlite3_column_int64(highest.statement(), 0) : 0;
}

qint64 countIndexed(Database &db, const CollectionSchema &schema, const QStringList &properties,
                    const QStringList &values)
{
    if (values.size() != properties.size())
        throw LocalStoreError(QStringLiteral("A count of %1 needs one value per property")
                                  .arg(schema.name));
    const QByteArray where = joinTerms(properties, " AND ", [](const QByteArray &key,
                                                               const QByteArray &) {
        return key + " = quote(?)";
    });
    const QByteArray sql =
        "SELECT n FROM " + sql::quoted(countTableName(schema, properties)) + " WHERE " + where;
    const Statement statement(sql::prepare(db.handle(), sql));
    sql::Binder count(db.handle(), statement.get());
    // The values are bound as text, so the key properties must hold text: a stored number 5 is
    // kept as 5, while the text 5 is quoted to '5' and would not match.
    for (const QString &value : values)
        count.bindUtf8(value.toStdString());
    return count.step() ? sqlite3_column_int64(count.statement(), 0) : 0;
}

} // namespace store
