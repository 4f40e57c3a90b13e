/*
 * Declares the storage adapter for CashRegister, the query helpers and the function that opens its
 * collection. The helpers take a query by reference and return one, so a filter can be followed by
 * sortByName.
 */
#pragma once

#include "app/models/cash_register.h"
#include "platform/store/database.h"

namespace store {

template <> struct StoreAdapter<CashRegister>
{
    static const CollectionSchema &schema();
    // Takes the record as const, so writing a row does not change it; a new id arrives through
    // attach.
    static void serialize(const CashRegister &record, Row &row);
    static CashRegister deserialize(qint64 id, const Row &row);
    static qint64 getId(const CashRegister &record) { return record.id; }
    static void attach(CashRegister &record, qint64 id) { record.id = id; }
};

} // namespace store

struct CashRegisterQueryFilter
{
    static store::Query<CashRegister> &uidEqualTo(store::Query<CashRegister> &q,
                                                  const QString &uid);
    // Always "pendiente": the registers still to push.
    static store::Query<CashRegister> &syncStatusEqualTo(store::Query<CashRegister> &q);
    // Kept apart from "pendiente", since an equality test on that text does not match an unset
    // status.
    static store::Query<CashRegister> &syncStatusIsNull(store::Query<CashRegister> &q);
};

struct CashRegisterQuerySortBy
{
    static store::Query<CashRegister> &sortByName(store::Query<CashRegister> &q);
};

store::Collection<CashRegister> cashRegisters(store::Database &db);
