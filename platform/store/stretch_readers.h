#pragma once

#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "platform/store/database.h"

struct sqlite3;
struct sqlite3_stmt;

namespace store::sql {

class Binder;

// Binds part `part` of the plan's stretches to `statement` and hands it to `read`, which steps
// it.
void readStretch(sqlite3 *db, sqlite3_stmt *statement, const CollectionStore::WholeRead &whole,
                 int part, const std::function<void(Binder &, int)> &read);

// One thread for each part from `firstPart` on, each on a read-only connection of its own,
// reading its stretch through `read`; a part's failure lands in failures[part]. The threads
// hold `read` and `failures` by reference: the caller keeps them (a named function, not a
// temporary) until it has joined the threads.
std::vector<std::thread> startStretchReaders(const CollectionStore::WholeRead &whole, int firstPart,
                                             const std::function<void(Binder &, int)> &read,
                                             std::vector<std::exception_ptr> &failures);

} // namespace store::sql
