#pragma once

#include <memory>
#include <vector>

#include <QByteArray>
#include <QHash>

#include "platform/store/database.h"

namespace store {

// What the connection keeps per open collection: the SQL pieces built once from the schema.
struct Database::Table
{
    const CollectionSchema *schema = nullptr;
    QByteArray name;     // quoted table name
    QByteArray columns;  // "id" and every property column, in property-id order
    QByteArray insertSql;
    sqlite3_stmt *insert = nullptr;  // prepared on first use
    std::vector<const IndexDef *> strictUnique;  // unique indexes that fail instead of replacing
    std::vector<const IndexDef *> replacing;     // unique indexes whose stored holder is replaced
};

struct Database::Internals
{
    std::vector<std::unique_ptr<Table>> tables;
    QHash<const CollectionSchema *, Table *> byPointer;
    // Prepared statements by SQL text; a second copy only when a query runs inside the reading
    // of its own rows.
    QHash<QByteArray, std::vector<sqlite3_stmt *>> statements;
};

} // namespace store
