#pragma once

#include <deque>
#include <string>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QString>

#include "platform/store/row.h"
#include "platform/store/schema.h"

struct sqlite3;
struct sqlite3_stmt;

// Small helpers over the SQLite C API shared by the store's classes; not for other modules.
namespace store::sql {

[[noreturn]] void fail(sqlite3 *db, const QString &context);
void exec(sqlite3 *db, const char *sql);
sqlite3_stmt *prepare(sqlite3 *db, const QByteArray &sql);

// An identifier quoted for SQL. Names come from the schemas and are checked when the database
// is opened, so quoting only guards against a mistake.
QByteArray quoted(const QString &name);
const char *columnType(PropertyType type);

// Binds parameters of a (usually cached) statement and, when destroyed, resets it and clears
// the bindings so that no cached statement keeps a read lock or points at freed text.
class Binder final
{
public:
    Binder(sqlite3 *db, sqlite3_stmt *statement);
    ~Binder();
    Binder(const Binder &) = delete;
    Binder &operator=(const Binder &) = delete;

    sqlite3_stmt *statement() const { return m_statement; }
    void bindNull();
    void bindInt(qint64 value);
    void bindReal(double value);
    void bindText(const QString &text);
    void bindUtf8(std::string text);
    // A property value in its stored form; a value of the wrong kind fails with LocalStoreError.
    void bindValue(const CollectionSchema &schema, const PropertyDef &property, const Value &value);

    bool step();  // true while a row is available; throws on an error
    void run();   // steps a statement that answers no rows
    QString context() const;

private:
    void check(int rc);

    sqlite3 *m_db;
    sqlite3_stmt *m_statement;
    int m_next = 1;
    std::vector<QByteArray> m_texts;
    std::deque<std::string> m_utf8;  // a deque: growing it never moves a bound text
};

// Texts repeated down the columns of one long read (units, statuses, categories) are made once
// and shared by every row that holds them: fewer allocations and far less memory for a large
// catalogue. A column stops being looked up once it proved to hold mostly distinct values; a
// text equal to the row before's is still shared.
class TextReuse final
{
public:
    explicit TextReuse(int columns) : m_columns(size_t(columns)) {}
    QString text(int column, const char *utf8, int bytes);

private:
    // A column whose distinct texts pass this many is read as is from then on.
    static constexpr qsizetype kMostDistinct = 64;
    static constexpr int kLongest = 96;
    struct Column
    {
        QHash<QByteArray, QString> seen;
        bool off = false;
        // The text of the row before: the rows of one record's parts stand side by side (a
        // product's presentations name it one after another).
        QString last;
    };
    static QString seenText(Column &c, const char *utf8, int bytes);
    std::vector<Column> m_columns;
};

// Reads result column `column` as the stored form of `property`. A value of another storage
// class than the property's reads as null. `reuse`, when given, shares repeated texts.
Value readColumn(sqlite3_stmt *statement, int column, const PropertyDef &property,
                 TextReuse *reuse = nullptr);

// Reads the property columns that follow `firstColumn - 1` into a row of `schema`, whose
// properties are in the same order as the table's columns.
Row readRow(sqlite3_stmt *statement, const CollectionSchema &schema, int firstColumn);
void readRowInto(sqlite3_stmt *statement, Row &row, int firstColumn, TextReuse *reuse = nullptr);

} // namespace store::sql
