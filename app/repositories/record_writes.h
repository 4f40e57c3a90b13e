#pragma once

#include "platform/store/database.h"

// Writes shared by the small repositories: each write is its own transaction.
namespace record_writes {

// Stores the record as given: the store assigns an id to a new one, and the unique uid index
// replaces a stored record with the same uid.
template <class T>
void putOne(store::Database &db, T record)
{
    db.writeTxn([&] { db.collection<T>().put(record); });
}

} // namespace record_writes
