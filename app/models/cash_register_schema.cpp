/*
 * Maps CashRegister to stored rows and builds its queries. Unlike the JSON form, the row keeps
 * currentCutId, so the link to an open turn survives a restart of the program. Whether a register
 * is open follows from that link, and the stored flag is merely a copy of it made on writing.
 */
#include "app/models/cash_register_schema.h"

#include "app/models/operation_schema_util.h"

using namespace Qt::StringLiterals;
using namespace opschema;

namespace store {

const CollectionSchema &StoreAdapter<CashRegister>::schema()
{
    // Created once, on first use, and shared by later calls. Lookups by uid and branch are
    // indexed.
    static const CollectionSchema s(u"CashRegister"_s,
                                    {
                                        prop(u"branchId"_s, PropertyType::Text),
                                        prop(u"currentCutId"_s, PropertyType::Text),
                                        prop(u"isActive"_s, PropertyType::Bool),
                                        prop(u"isOpen"_s, PropertyType::Bool),
                                        prop(u"lastSyncError"_s, PropertyType::Text),
                                        prop(u"name"_s, PropertyType::Text),
                                        prop(u"syncStatus"_s, PropertyType::Text),
                                        prop(u"uid"_s, PropertyType::Text),
                                    },
                                    {uidIndex(), hashIndex(u"branchId"_s)});
    return s;
}

void StoreAdapter<CashRegister>::serialize(const CashRegister &r, Row &row)
{
    row.setText(u"branchId", r.branchId);
    // Passed on while still optional; an unset link means that no turn is open.
    row.setText(u"currentCutId", r.currentCutId);
    row.setBool(u"isActive", r.isActive);
    // Derived from the link; kept for readers of the single property, never read back.
    row.setBool(u"isOpen", r.isOpen());
    row.setText(u"lastSyncError", r.lastSyncError);
    row.setText(u"name", r.name);
    row.setText(u"syncStatus", r.syncStatus);
    row.setText(u"uid", r.uid);
}

// Leaves the isOpen column unread, since isOpen() works it out from currentCutId. A row with a
// link therefore reads as open even if its stored flag says false.
CashRegister StoreAdapter<CashRegister>::deserialize(const qint64 id, const Row &row)
{
    CashRegister r;
    r.id = id;
    r.uid = row.text(u"uid").value_or(QString());
    r.name = row.text(u"name").value_or(QString());
    r.branchId = row.text(u"branchId").value_or(QString());
    // A row without the flag reads as active, matching the default in fromJson.
    r.isActive = row.boolean(u"isActive").value_or(true);
    r.currentCutId = row.text(u"currentCutId");
    r.syncStatus = row.text(u"syncStatus");
    r.lastSyncError = row.text(u"lastSyncError");
    return r;
}

} // namespace store

store::Query<CashRegister> &CashRegisterQueryFilter::uidEqualTo(store::Query<CashRegister> &q,
                                                                const QString &uid)
{
    return q.equalTo(u"uid", uid);
}

// Matches the exact text "pendiente", so code that marks a register for pushing has to store that
// spelling.
store::Query<CashRegister> &
CashRegisterQueryFilter::syncStatusEqualTo(store::Query<CashRegister> &q)
{
    return q.equalTo(u"syncStatus", u"pendiente"_s);
}

// Finds registers with no sync status at all, such as one built from defaults and saved without
// setting it.
store::Query<CashRegister> &CashRegisterQueryFilter::syncStatusIsNull(store::Query<CashRegister> &q)
{
    return q.isNull(u"syncStatus");
}

store::Query<CashRegister> &CashRegisterQuerySortBy::sortByName(store::Query<CashRegister> &q)
{
    return q.sortBy(u"name");
}

// Typed access to the registers kept in the given database, and the starting point for the queries
// above.
store::Collection<CashRegister> cashRegisters(store::Database &db)
{
    return db.collection<CashRegister>();
}
