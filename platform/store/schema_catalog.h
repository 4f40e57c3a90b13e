#pragma once

#include <vector>

#include <QString>

#include "platform/store/schema.h"

struct sqlite3;

// The schema tables kept as data in each database file: collection and embedded schema ids,
// property names, ids and types, and index ids. They are checked before anything is written.
namespace store::catalog {

// Names that become SQL identifiers must be plain identifiers, distinct without regard to case
// (SQLite's own rule) and not "id". Fails with LocalStoreError.
void checkSchemas(const std::vector<const CollectionSchema *> &schemas);

// Reads an existing file without writing to it: it must be a SQLite database written by this
// store (or one without tables) whose stored schema and index ids equal the given ones.
void checkFile(const QString &path, const std::vector<const CollectionSchema *> &schemas);

// Inside a write transaction: creates the catalog and the collection tables, adds the columns
// and indexes an older file lacks, and stores the current schema tables.
void apply(sqlite3 *db, const std::vector<const CollectionSchema *> &schemas);

} // namespace store::catalog
