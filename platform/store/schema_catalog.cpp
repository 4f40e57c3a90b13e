/*
 * Validates the schemas, compares an existing file with them read-only, then creates or extends
 * its tables. checkSchemas has to come first, because SQL is built from the names and apply relies
 * on index columns being real properties. checkFile throws on differing ids before anything is
 * written. apply works inside the caller's transaction: it brings each collection's table and
 * indexes up to date and records them in the _store_ tables, which the next checkFile reads.
 */
#include "platform/store/schema_catalog.h"

#include <memory>

#include <sqlite3.h>

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "platform/store/local_store_error.h"
#include "platform/store/sqlite_support.h"

namespace store::catalog {

namespace {

const QString kCollectionKind = QStringLiteral("collection");
const QString kEmbeddedKind = QStringLiteral("embedded");

struct StatementDeleter
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using OwnedStatement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct ConnectionCloser
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};

// A statement prepared for one use, with its binder.
struct OneShot
{
    OneShot(sqlite3 *db, const QByteArray &sql) : statement(sql::prepare(db, sql)), binder(db, statement.get()) {}
    // The order of these two members matters. They are destroyed in reverse, so the binder resets
    // and clears the statement before it is finalized; and the binder's constructor needs the
    // statement already prepared.
    OwnedStatement statement;
    sql::Binder binder;
};

const char *typeName(PropertyType type)
{
    switch (type) {
    case PropertyType::Bool: return "bool";
    case PropertyType::Int: return "int";
    case PropertyType::Long: return "long";
    case PropertyType::Real: return "real";
    case PropertyType::Text: return "text";
    case PropertyType::DateTime: return "dateTime";
    case PropertyType::ByteEnum: return "byteEnum";
    case PropertyType::EnumByName: return "enumByName";
    case PropertyType::Object: return "object";
    case PropertyType::ObjectList: return "objectList";
    case PropertyType::TextList: return "textList";
    }
    return "text";
}

// applyCollection compares this word with the stored one, so renaming it would make recorded
// indexes of that kind look changed and be dropped and built again.
QString indexKindName(IndexKind kind)
{
    return kind == IndexKind::Hash ? QStringLiteral("hash") : QStringLiteral("value");
}

// SQLite keeps index names unique across the whole database, hence the collection prefix: index
// uid of collection Task becomes "Task__uid". Only index.name is read, so an old index can be
// dropped knowing just its name.
QByteArray indexName(const CollectionSchema &collection, const IndexDef &index)
{
    return sql::quoted(collection.name + QStringLiteral("__") + index.name);
}

// SQLite reserves the prefix sqlite_ for itself and _store_ belongs to the catalog tables, so both
// are refused in any letter case. Names such as 2nd or due-date fail the pattern.
void checkIdentifier(const QString &name, const QString &what)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(name).hasMatch() || name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) ||
        name.startsWith(QLatin1String("_store_"), Qt::CaseInsensitive))
        throw LocalStoreError(QStringLiteral("Invalid %1 name \"%2\"").arg(what, name));
}

template <class Schema>
void checkProperties(const Schema &schema)
{
    checkIdentifier(schema.name, QStringLiteral("schema"));
    QSet<QString> seen;
    for (const PropertyDef &property : schema.properties) {
        checkIdentifier(property.name, QStringLiteral("property"));
        // The schema constructors already refuse exact duplicates. This catches names that differ
        // only in case, such as Title and title, which SQLite would take as one column. The name
        // id is kept for the primary key that applyCollection adds.
        const QString folded = property.name.toLower();
        if (folded == QLatin1String("id") || seen.contains(folded))
            throw LocalStoreError(QStringLiteral("Property name %1 of %2 is taken")
                                      .arg(property.name, schema.name));
        seen.insert(folded);
    }
}

// Collections may share an embedded schema, so each name is returned once, in order of first
// appearance, with the first pointer found for it. The collection pointers must not be null.
std::vector<const EmbeddedSchema *> embeddedOf(const std::vector<const CollectionSchema *> &schemas)
{
    std::vector<const EmbeddedSchema *> out;
    QSet<QString> seen;
    for (const CollectionSchema *collection : schemas) {
        for (const EmbeddedSchema *embedded : collection->embedded) {
            if (!seen.contains(embedded->name)) {
                seen.insert(embedded->name);
                out.push_back(embedded);
            }
        }
    }
    return out;
}

// A collection and an embedded schema may share a name, so the kind is part of the key. A checked
// name has no slash, which keeps the keys unambiguous.
QString keyOf(const QString &kind, const QString &name)
{
    return kind + QLatin1Char('/') + name;
}

// Compares only names present on both sides: a schema or index the file does not know yet passes,
// and so does one that remains only in the file. The first differing id throws.
void checkStoredIds(sqlite3 *db, const QString &path,
                    const std::vector<const CollectionSchema *> &schemas)
{
    QHash<QString, qint64> stored;
    {
        OneShot q(db, "SELECT kind, name, schema_id FROM _store_schemas");
        while (q.binder.step()) {
            const auto *kind = reinterpret_cast<const char *>(sqlite3_column_text(q.statement.get(), 0));
            const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(q.statement.get(), 1));
            stored.insert(keyOf(QString::fromUtf8(kind), QString::fromUtf8(name)),
                          sqlite3_column_int64(q.statement.get(), 2));
        }
    }
    const auto compare = [&](const QString &kind, const QString &name, qint64 id) {
        const auto it = stored.constFind(keyOf(kind, name));
        if (it != stored.constEnd() && *it != id)
            throw LocalStoreError(QStringLiteral("Schema id of %1 in %2 is %3, expected %4")
                                      .arg(name, path, QString::number(*it), QString::number(id)));
    };
    for (const CollectionSchema *collection : schemas)
        compare(kCollectionKind, collection->name, collection->id);
    for (const EmbeddedSchema *embedded : embeddedOf(schemas))
        compare(kEmbeddedKind, embedded->name, embedded->id);

    OneShot q(db, "SELECT collection, name, index_id FROM _store_indexes");
    while (q.binder.step()) {
        const QString collection = QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(q.statement.get(), 0)));
        const QString name = QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(q.statement.get(), 1)));
        const qint64 id = sqlite3_column_int64(q.statement.get(), 2);
        for (const CollectionSchema *schema : schemas) {
            if (schema->name != collection)
                continue;
            const IndexDef *index = schema->index(name);
            if (index && index->id != id)
                throw LocalStoreError(QStringLiteral("Index id of %1.%2 in %3 is %4, expected %5")
                                          .arg(collection, name, path, QString::number(id),
                                               QString::number(index->id)));
        }
    }
}

// Replaces the schema's id row, deletes its old property rows and inserts the current ones.
// Without the delete, a second run would violate the primary key (kind, schema, name), and removed
// properties would stay listed.
void storeProperties(sqlite3 *db, const QString &kind, const QString &schemaName, qint64 id,
                     const std::vector<PropertyDef> &properties)
{
    {
        OneShot q(db, "INSERT OR REPLACE INTO _store_schemas(kind, name, schema_id) VALUES (?, ?, ?)");
        q.binder.bindText(kind);
        q.binder.bindText(schemaName);
        q.binder.bindInt(id);
        q.binder.run();
    }
    {
        OneShot q(db, "DELETE FROM _store_properties WHERE kind = ? AND schema = ?");
        q.binder.bindText(kind);
        q.binder.bindText(schemaName);
        q.binder.run();
    }
    for (const PropertyDef &property : properties) {
        OneShot q(db, "INSERT INTO _store_properties(kind, schema, name, property_id, type, target,"
                      " enum_values) VALUES (?, ?, ?, ?, ?, ?, ?)");
        q.binder.bindText(kind);
        q.binder.bindText(schemaName);
        q.binder.bindText(property.name);
        q.binder.bindInt(property.id);
        q.binder.bindText(QString::fromLatin1(typeName(property.type)));
        property.target.isEmpty() ? q.binder.bindNull() : q.binder.bindText(property.target);
        property.enumValues.isEmpty() ? q.binder.bindNull()
                                      : q.binder.bindText(property.enumValues.join(QLatin1Char(',')));
        q.binder.run();
    }
}

struct StoredIndex
{
    bool unique = false;
    bool replace = false;
    QString kind;
    bool caseSensitive = true;
};

// Works on the table first, then the indexes, then the catalog rows. Columns must exist before an
// index can name them, and the stored index rows must be read before they are replaced below.
// Existing columns keep their declared type, and columns no longer in the schema stay in the
// table.
void applyCollection(sqlite3 *db, const CollectionSchema &collection)
{
    const QByteArray table = sql::quoted(collection.name);

    // INTEGER PRIMARY KEY makes id an alias of SQLite's rowid. On an existing table this statement
    // changes nothing, so new properties depend on the ALTER TABLE loop below.
    QByteArray create = "CREATE TABLE IF NOT EXISTS " + table + " (\"id\" INTEGER PRIMARY KEY";
    for (const PropertyDef &property : collection.properties)
        create += ", " + sql::quoted(property.name) + ' ' + sql::columnType(property.type);
    create += ')';
    sql::exec(db, create.constData());

    // Column 1 of table_info is the column name. It is folded to lower case because SQLite would
    // refuse to add Title beside title.
    QSet<QString> columns;
    {
        OneShot q(db, "PRAGMA table_info(" + table + ')');
        while (q.binder.step())
            columns.insert(QString::fromUtf8(reinterpret_cast<const char *>(
                                                 sqlite3_column_text(q.statement.get(), 1)))
                               .toLower());
    }
    for (const PropertyDef &property : collection.properties) {
        if (columns.contains(property.name.toLower()))
            continue;
        const QByteArray alter = "ALTER TABLE " + table + " ADD COLUMN " +
                                 sql::quoted(property.name) + ' ' +
                                 sql::columnType(property.type);
        sql::exec(db, alter.constData());
    }

    QHash<QString, StoredIndex> storedIndexes;
    {
        OneShot q(db, "SELECT name, is_unique, replaces, kind, case_sensitive FROM _store_indexes"
                      " WHERE collection = ?");
        q.binder.bindText(collection.name);
        while (q.binder.step()) {
            sqlite3_stmt *s = q.statement.get();
            storedIndexes.insert(
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))),
                StoredIndex{sqlite3_column_int(s, 1) != 0, sqlite3_column_int(s, 2) != 0,
                            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 3))),
                            sqlite3_column_int(s, 4) != 0});
        }
    }
    // An index is dropped when the schema no longer has it or when one of the four compared
    // settings differs. This must precede the creation, since IF NOT EXISTS would keep the old
    // index of that name. If unique goes from false to true, the plain index is dropped here and a
    // unique one built below, which throws if the rows hold duplicates.
    for (auto it = storedIndexes.cbegin(); it != storedIndexes.cend(); ++it) {
        const IndexDef *index = collection.index(it.key());
        const bool same = index && index->unique == it->unique && index->replace == it->replace &&
                          indexKindName(index->kind) == it->kind &&
                          index->caseSensitive == it->caseSensitive;
        if (!same) {
            IndexDef old;
            old.name = it.key();
            const QByteArray drop = "DROP INDEX IF EXISTS " + indexName(collection, old);
            sql::exec(db, drop.constData());
        }
    }
    for (const IndexDef &index : collection.indexes) {
        QByteArrayList columns;
        for (const QString &name : index.properties()) {
            // checkSchemas must have passed, as it makes sure that property() finds each index
            // column.
            const PropertyDef *property = collection.property(name);
            const bool text = property->type == PropertyType::Text ||
                              property->type == PropertyType::EnumByName;
            // NOCASE folds ASCII letters only. With caseSensitive false, a text property title is
            // indexed as "title" COLLATE NOCASE; other types ignore the flag.
            columns.append(sql::quoted(name) +
                           (text && !index.caseSensitive ? " COLLATE NOCASE" : ""));
        }
        // A file written before the index was known gets it here, once.
        const QByteArray sql = QByteArray(index.unique ? "CREATE UNIQUE INDEX" : "CREATE INDEX") +
                               " IF NOT EXISTS " + indexName(collection, index) + " ON " + table +
                               " (" + columns.join(", ") + ')';
        sql::exec(db, sql.constData());
    }

    {
        // Deleting all rows of the collection also forgets the indexes dropped above.
        OneShot q(db, "DELETE FROM _store_indexes WHERE collection = ?");
        q.binder.bindText(collection.name);
        q.binder.run();
    }
    for (const IndexDef &index : collection.indexes) {
        OneShot q(db, "INSERT INTO _store_indexes(collection, name, index_id, is_unique, replaces,"
                      " kind, case_sensitive) VALUES (?, ?, ?, ?, ?, ?, ?)");
        q.binder.bindText(collection.name);
        q.binder.bindText(index.name);
        q.binder.bindInt(index.id);
        q.binder.bindInt(index.unique ? 1 : 0);
        q.binder.bindInt(index.replace ? 1 : 0);
        q.binder.bindText(indexKindName(index.kind));
        q.binder.bindInt(index.caseSensitive ? 1 : 0);
        q.binder.run();
    }
    storeProperties(db, kCollectionKind, collection.name, collection.id, collection.properties);
}

} // namespace

void checkSchemas(const std::vector<const CollectionSchema *> &schemas)
{
    QSet<QString> tables;
    for (const CollectionSchema *collection : schemas) {
        if (!collection)
            throw LocalStoreError(QStringLiteral("Missing collection schema"));
        checkProperties(*collection);
        // SQLite compares table names without regard to case, so Task and task would be the same
        // table.
        const QString folded = collection->name.toLower();
        if (tables.contains(folded))
            throw LocalStoreError(QStringLiteral("Collection %1 is given twice").arg(collection->name));
        tables.insert(folded);
        for (const IndexDef &index : collection->indexes) {
            // An index without columns must bear a property's name. One with columns may have
            // another name, but each column must be a property.
            for (const QString &name : index.properties()) {
                if (!collection->property(name))
                    throw LocalStoreError(QStringLiteral("Index %1 of %2 names no property")
                                              .arg(index.name, collection->name));
            }
        }
    }
    // Null collections were refused in the loop above, so embeddedOf can follow each pointer.
    for (const EmbeddedSchema *embedded : embeddedOf(schemas))
        checkProperties(*embedded);
}

void checkFile(const QString &path, const std::vector<const CollectionSchema *> &schemas)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LocalStoreError(QStringLiteral("Cannot read the database file %1").arg(path));
    if (file.size() == 0)
        return;  // SQLite takes an empty file as a new database
    // The 15 characters and the zero byte make 16. The length is passed because QByteArray would
    // otherwise stop at the zero. A file shorter than 16 bytes yields a shorter array and is
    // refused too.
    static const QByteArray kHeader("SQLite format 3\0", 16);
    if (file.read(16) != kHeader)
        throw LocalStoreError(QStringLiteral("The file %1 is not a database").arg(path));
    file.close();

    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // sqlite3_open_v2 usually hands back a handle even when it fails, so it is owned before rc is
    // checked.
    std::unique_ptr<sqlite3, ConnectionCloser> db(raw);
    if (rc != SQLITE_OK)
        throw LocalStoreError(QStringLiteral("Cannot open the database %1: %2")
                                  .arg(path, QString::fromUtf8(sqlite3_errstr(rc))));
    // Waits up to five seconds for a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout(raw, 5000);

    QStringList tables;
    // SQLite reads the file lazily, so damage may show only at this first query; the error is
    // thrown again with the path in it.
    try {
        OneShot q(raw, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (q.binder.step())
            tables.append(QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(q.statement.get(), 0))));
    } catch (const LocalStoreError &error) {
        throw LocalStoreError(QStringLiteral("The file %1 is not a usable database (%2)")
                                  .arg(path, error.message()));
    }
    // Without the catalog table, only a database with no tables of its own passes: one holding
    // just sqlite_sequence is accepted, one holding notes is refused.
    if (!tables.contains(QLatin1String("_store_schemas"))) {
        for (const QString &table : std::as_const(tables)) {
            if (!table.startsWith(QLatin1String("sqlite_")))
                throw LocalStoreError(
                    QStringLiteral("The database %1 was not written by this store").arg(path));
        }
        return;
    }
    checkStoredIds(raw, path, schemas);
}

void apply(sqlite3 *db, const std::vector<const CollectionSchema *> &schemas)
{
    // The catalog tables come first because applyCollection queries _store_indexes even in a new
    // file. Collections in the file that are not in the list keep their tables and rows.
    sql::exec(db, "CREATE TABLE IF NOT EXISTS _store_schemas (kind TEXT NOT NULL,"
                  " name TEXT NOT NULL, schema_id INTEGER NOT NULL, PRIMARY KEY (kind, name))");
    sql::exec(db, "CREATE TABLE IF NOT EXISTS _store_properties (kind TEXT NOT NULL,"
                  " schema TEXT NOT NULL, name TEXT NOT NULL, property_id INTEGER NOT NULL,"
                  " type TEXT NOT NULL, target TEXT, enum_values TEXT,"
                  " PRIMARY KEY (kind, schema, name))");
    sql::exec(db, "CREATE TABLE IF NOT EXISTS _store_indexes (collection TEXT NOT NULL,"
                  " name TEXT NOT NULL, index_id INTEGER NOT NULL, is_unique INTEGER NOT NULL,"
                  " replaces INTEGER NOT NULL, kind TEXT NOT NULL, case_sensitive INTEGER NOT NULL,"
                  " PRIMARY KEY (collection, name))");
    for (const CollectionSchema *collection : schemas)
        applyCollection(db, *collection);
    // Embedded schemas get catalog rows only, since their values are stored as JSON text inside
    // collection columns.
    for (const EmbeddedSchema *embedded : embeddedOf(schemas))
        storeProperties(db, kEmbeddedKind, embedded->name, embedded->id, embedded->properties);
}

} // namespace store::catalog
