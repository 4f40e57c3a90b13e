#pragma once

#include "app/models/transfer.h"
#include "platform/store/database.h"

namespace store {

template <> struct StoreAdapter<Transfer>
{
    static const CollectionSchema &schema();
    static void serialize(const Transfer &record, Row &row);
    static Transfer deserialize(qint64 id, const Row &row);
    static qint64 getId(const Transfer &record) { return record.id; }
    static void attach(Transfer &record, qint64 id) { record.id = id; }
};

} // namespace store

// The embedded line, kept as a JSON object keyed by property name; a null element of a stored
// list reads as a line with quantity 0 and every other field null.
const store::EmbeddedSchema &transferItemSchema();
Json transferItemSerialize(const TransferItem &item);
TransferItem transferItemDeserialize(const Json &object);

struct TransferQueryFilter
{
    static store::Query<Transfer> &uidEqualTo(store::Query<Transfer> &q, const QString &uid);
    // Always "pendiente": the transfers still to push.
    static store::Query<Transfer> &syncStatusEqualTo(store::Query<Transfer> &q);
    static store::Query<Transfer> &syncStatusIsNull(store::Query<Transfer> &q);
};

store::Collection<Transfer> transfers(store::Database &db);
