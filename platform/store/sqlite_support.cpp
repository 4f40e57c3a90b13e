/*
 * Runs SQL, binds values to placeholders and reads rows back, throwing SQLite's failures as
 * LocalStoreError. A Binder fills a prepared statement's placeholders from left to right, steps
 * it, and resets it when destroyed, while the statement itself stays with its owner. bindValue and
 * readColumn mirror each other by property type, but writing throws on a value of the wrong kind,
 * whereas reading turns a column of unexpected storage into null.
 */
#include "platform/store/sqlite_support.h"

#include <cmath>
#include <limits>

#include <sqlite3.h>

#include <QAnyStringView>
#include <QUtf8StringView>

#include "platform/store/local_store_error.h"

namespace store::sql {

namespace {

// bindValue takes this number as null and stores NULL, while bindInt on its own writes it as it
// is.
constexpr qint64 kNullInteger = std::numeric_limits<qint64>::min();

// Indent -1 gives compact output, so empty values are written as [] and {}, the two forms
// parseJson recognises without parsing.
std::string dumpJson(const Json &value)
{
    // Texts reach here from QString and are valid UTF-8; replacing keeps a stray byte from
    // failing a whole write.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Since this never returns, a caller may use the checked pointer afterwards without a further
// test.
[[noreturn]] void wrongKind(const CollectionSchema &schema, const PropertyDef &property)
{
    throw LocalStoreError(
        QStringLiteral("Value of property %1 of %2 has the wrong kind").arg(property.name, schema.name));
}

} // namespace

void fail(sqlite3 *db, const QString &context)
{
    throw LocalStoreError(context + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db)));
}

void exec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, QString::fromUtf8(sql));
}

sqlite3_stmt *prepare(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, nullptr) != SQLITE_OK) {
        // After a failed prepare the statement is null, so finalizing it does nothing and SQLite's
        // error message survives for fail().
        sqlite3_finalize(statement);
        fail(db, QString::fromUtf8(sql));
    }
    return statement;
}

// A quote inside the name is doubled, as SQL requires: a"b becomes "a""b".
QByteArray quoted(const QString &name)
{
    QByteArray out = name.toUtf8();
    out.replace('"', "\"\"");
    return '"' + out + '"';
}

// The declared type affects what SQLite stores. In a TEXT column the text 12 stays text; an
// INTEGER column would turn it into a number, which readColumn returns as null for a Text
// property.
const char *columnType(PropertyType type)
{
    switch (type) {
    case PropertyType::Bool:
    case PropertyType::Int:
    case PropertyType::Long:
    case PropertyType::DateTime:
    case PropertyType::ByteEnum:
        return "INTEGER";
    case PropertyType::Real:
        return "REAL";
    case PropertyType::Text:
    case PropertyType::EnumByName:
    case PropertyType::Object:
    case PropertyType::ObjectList:
    case PropertyType::TextList:
        return "TEXT";
    }
    return "TEXT";
}

Binder::Binder(sqlite3 *db, sqlite3_stmt *statement) : m_db(db), m_statement(statement) {}

Binder::~Binder()
{
    // The bound texts are SQLITE_STATIC pointers into m_texts and m_utf8, which are destroyed
    // right after this body. A reset alone keeps bindings, so they are cleared to leave no dead
    // pointers in a reused statement.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

QString Binder::context() const
{
    return QString::fromUtf8(sqlite3_sql(m_statement));
}

void Binder::check(int rc)
{
    if (rc != SQLITE_OK)
        fail(m_db, context());
}

void Binder::bindNull()
{
    // A null uses up its placeholder too; without this call the later values would shift by one.
    check(sqlite3_bind_null(m_statement, m_next++));
}

void Binder::bindInt(qint64 value)
{
    check(sqlite3_bind_int64(m_statement, m_next++, value));
}

void Binder::bindReal(double value)
{
    check(sqlite3_bind_double(m_statement, m_next++, value));
}

void Binder::bindText(const QString &text)
{
    m_texts.push_back(text.toUtf8());
    const QByteArray &utf8 = m_texts.back();
    check(sqlite3_bind_text(m_statement, m_next++, utf8.constData(), int(utf8.size()),
                            SQLITE_STATIC));
}

void Binder::bindUtf8(std::string text)
{
    // A short std::string may keep its bytes inside the object, so m_utf8 must be a container
    // whose push_back leaves earlier elements in place.
    m_utf8.push_back(std::move(text));
    const std::string &utf8 = m_utf8.back();
    check(sqlite3_bind_text(m_statement, m_next++, utf8.data(), int(utf8.size()), SQLITE_STATIC));
}

void Binder::bindValue(const CollectionSchema &schema, const PropertyDef &property,
                       const Value &value)
{
    if (std::holds_alternative<std::monostate>(value)) {
        bindNull();
        return;
    }
    switch (property.type) {
    case PropertyType::Bool:
    case PropertyType::Int:
    case PropertyType::Long:
    case PropertyType::DateTime:
    case PropertyType::ByteEnum:
        // Bool also accepts an integer: 5 is stored as 5, and readColumn returns it as true.
        if (const auto *b = std::get_if<bool>(&value))
            bindInt(*b ? 1 : 0);
        else if (const auto *i = std::get_if<qint64>(&value))
            *i == kNullInteger ? bindNull() : bindInt(*i);
        else
            wrongKind(schema, property);
        return;
    case PropertyType::Real:
        if (const auto *d = std::get_if<double>(&value))
            std::isnan(*d) ? bindNull() : bindReal(*d);
        else if (const auto *i = std::get_if<qint64>(&value))
            bindReal(double(*i));
        else
            wrongKind(schema, property);
        return;
    case PropertyType::Text:
    case PropertyType::EnumByName:
        if (const auto *s = std::get_if<QString>(&value))
            bindText(*s);
        else
            wrongKind(schema, property);
        return;
    case PropertyType::Object:
    case PropertyType::ObjectList: {
        const auto *json = std::get_if<Json>(&value);
        if (!json)
            wrongKind(schema, property);
        // For Object, [] fails the first test, as {} does for ObjectList. The number 5 passes it
        // for ObjectList, being no object, and is stopped by the second test.
        if (json->is_null())
            bindNull();
        else if (json->is_object() == (property.type == PropertyType::Object) &&
                 (json->is_object() || json->is_array()))
            bindUtf8(dumpJson(*json));
        else
            wrongKind(schema, property);
        return;
    }
    case PropertyType::TextList: {
        const auto *list = std::get_if<QStringList>(&value);
        if (!list)
            wrongKind(schema, property);
        Json array = Json::array();
        for (const QString &text : *list)
            array.push_back(text.toStdString());
        bindUtf8(dumpJson(array));
        return;
    }
    }
}

// True means a row is ready to read, false that the statement is done. Another call after false
// would start it again.
bool Binder::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail(m_db, context());
    return false;
}

void Binder::run()
{
    while (step()) {
    }
}

namespace {

Json parseJson(sqlite3_stmt *statement, int column, const PropertyDef &property)
{
    // The text is fetched before its size, since fetching may convert the value and change its
    // length.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    // Most stored lists are empty: a catalogue's load need not start the parser for them.
    if (size == 2 && text[0] == '[' && text[1] == ']')
        return Json::array();
    if (size == 2 && text[0] == '{' && text[1] == '}')
        return Json::object();
    try {
        return json::parse(QByteArrayView(text, size), json::limits::storedValue);
    } catch (const JsonTypeError &) {
        throw LocalStoreError(
            QStringLiteral("Stored value of property %1 is not valid JSON").arg(property.name));
    }
}

} // namespace

QString TextReuse::text(const int column, const char *utf8, const int bytes)
{
    // The index is the statement's column number, not the property id, so m_columns must reach the
    // last column read.
    Column &c = m_columns[size_t(column)];
    // A fresh column has a null last, which compares equal to an empty text. Without the null
    // test, a stored empty text would come back as null.
    if (!c.last.isNull() && QAnyStringView::equal(QUtf8StringView(utf8, bytes), c.last))
        return c.last;
    c.last = seenText(c, utf8, bytes);
    return c.last;
}

QString TextReuse::seenText(Column &c, const char *utf8, const int bytes)
{
    if (c.off || bytes > kLongest)
        return QString::fromUtf8(utf8, bytes);
    // The lookup key only borrows SQLite's bytes and saves a copy. The insert below makes its own,
    // because the buffer does not outlive the next step.
    const QByteArray key = QByteArray::fromRawData(utf8, bytes);
    if (const auto it = c.seen.constFind(key); it != c.seen.cend())
        return it.value();
    QString text = QString::fromUtf8(utf8, bytes);
    // Once kMostDistinct texts are held, the next new one empties the map and turns it off, so a
    // column of mostly distinct texts stops using memory. The comparison with last in text() goes
    // on.
    if (c.seen.size() >= kMostDistinct) {
        c.off = true;
        c.seen.clear();
    } else {
        c.seen.insert(QByteArray(utf8, bytes), text);
    }
    return text;
}

Value readColumn(sqlite3_stmt *statement, int column, const PropertyDef &property,
                 TextReuse *reuse)
{
    // The type is asked for before the value, because it is undefined after SQLite converts a
    // column.
    const int storage = sqlite3_column_type(statement, column);
    if (storage == SQLITE_NULL)
        return {};
    switch (property.type) {
    case PropertyType::Bool:
        if (storage == SQLITE_INTEGER)
            return sqlite3_column_int64(statement, column) != 0;
        return {};
    case PropertyType::Int:
    case PropertyType::Long:
    case PropertyType::DateTime:
    case PropertyType::ByteEnum:
        if (storage == SQLITE_INTEGER)
            return qint64(sqlite3_column_int64(statement, column));
        return {};
    case PropertyType::Real:
        if (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER)
            return sqlite3_column_double(statement, column);
        return {};
    case PropertyType::Text:
    case PropertyType::EnumByName:
        if (storage == SQLITE_TEXT) {
            const auto *text =
                reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
            const int bytes = sqlite3_column_bytes(statement, column);
            return reuse ? reuse->text(column, text, bytes) : QString::fromUtf8(text, bytes);
        }
        return {};
    case PropertyType::Object:
    case PropertyType::ObjectList:
        if (storage == SQLITE_TEXT) {
            Json json = parseJson(statement, column, property);
            // Valid JSON of the wrong shape gives null, while text that is not JSON throws in
            // parseJson.
            const bool fits =
                property.type == PropertyType::Object ? json.is_object() : json.is_array();
            return fits ? Value(std::move(json)) : Value();
        }
        return {};
    case PropertyType::TextList:
        if (storage == SQLITE_TEXT) {
            const Json json = parseJson(statement, column, property);
            if (!json.is_array())
                return {};
            QStringList list;
            list.reserve(qsizetype(json.size()));
            // An element that is no string becomes a null QString, so the others keep their
            // places: ["a", 5, "b"] still gives three entries.
            for (const Json &element : json)
                list.append(element.is_string()
                                ? QString::fromStdString(element.get_ref<const std::string &>())
                                : QString());
            return list;
        }
        return {};
    }
    return {};
}

Row readRow(sqlite3_stmt *statement, const CollectionSchema &schema, int firstColumn)
{
    Row row(schema);
    readRowInto(statement, row, firstColumn);
    return row;
}

void readRowInto(sqlite3_stmt *statement, Row &row, int firstColumn, TextReuse *reuse)
{
    row.clear();
    const CollectionSchema &schema = row.schema();
    const int count = int(schema.properties.size());
    // The statement must select the properties in id order from firstColumn on: with firstColumn
    // 1, property 0 comes from column 1 and property 2 from column 3.
    for (int i = 0; i < count; ++i) {
        Value value =
            readColumn(statement, firstColumn + i, schema.properties[size_t(i)], reuse);
        // Nulls are not set, so a reused row depends on the clear() above to lose the previous
        // row's value.
        if (!std::holds_alternative<std::monostate>(value))
            row.setAt(i, std::move(value));
    }
}

} // namespace store::sql
