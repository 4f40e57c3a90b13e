/*
 * Maps a stock movement to a store row and back, and builds the queries over the stored ledger.
 * Reading passes through the StockMovement constructor, so the rule for returnSynced is applied to
 * the stored flag. The Where functions look values up through an index declared in the schema,
 * while the Filter functions add plain conditions; both take the caller's query and return a
 * reference for chaining.
 */
#include "app/models/stock_movement_schema.h"

#include <limits>

#include "app/models/operation_schema_util.h"

using namespace Qt::StringLiterals;
using namespace opschema;

namespace store {

const CollectionSchema &StoreAdapter<StockMovement>::schema()
{
    // The type is stored by name, so enumerators may be reordered without touching stored rows,
    // but renaming one changes how existing rows read. The single-column index names here are the
    // ones passed to indexEqualTo below.
    static const CollectionSchema s(
        u"StockMovement"_s,
        {
            prop(u"balanceAfter"_s, PropertyType::Real),
            prop(u"date"_s, PropertyType::DateTime),
            prop(u"productId"_s, PropertyType::Text),
            prop(u"quantity"_s, PropertyType::Real),
            prop(u"reason"_s, PropertyType::Text),
            prop(u"referenceId"_s, PropertyType::Text),
            prop(u"returnSynced"_s, PropertyType::Bool),
            prop(u"returnUid"_s, PropertyType::Text),
            enumByName(u"type"_s, movementTypeNames()),
            prop(u"warehouseId"_s, PropertyType::Text),
        },
        {hashIndex(u"returnUid"_s), valueIndex(u"returnSynced"_s), hashIndex(u"productId"_s),
         hashIndex(u"warehouseId"_s), hashIndex(u"referenceId"_s),
         // The kardex's pages, newest first: the whole ledger,
         // one product's, one warehouse's.
         valueIndex(u"date"_s), compositeIndex(u"productId_date"_s, {u"productId"_s, u"date"_s}),
         compositeIndex(u"warehouseId_date"_s, {u"warehouseId"_s, u"date"_s})});
    return s;
}

void StoreAdapter<StockMovement>::serialize(const StockMovement &m, Row &row)
{
    row.setReal(u"balanceAfter", m.balanceAfter);
    row.setDateTime(u"date", m.date);
    row.setText(u"productId", m.productId);
    row.setReal(u"quantity", m.quantity);
    row.setText(u"reason", m.reason);
    row.setText(u"referenceId", m.referenceId);
    row.setBool(u"returnSynced", m.returnSynced);
    row.setText(u"returnUid", m.returnUid);
    row.setEnumName(u"type", name(m.type));
    row.setText(u"warehouseId", m.warehouseId);
}

StockMovement StoreAdapter<StockMovement>::deserialize(const qint64 id, const Row &row)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Both a missing name and a name that matches no movement type end up as a sale.
    const QString typeName = row.enumName(u"type", name(MovementType::sale));
    // A missing returnSynced reads as false, which the constructor turns into true for everything
    // but a sale return. A sale return stored without the flag thus counts as still to be pushed.
    // The designated initializers must follow the order in which Args declares its fields.
    return StockMovement({
        .id = id,
        .productId = row.text(u"productId").value_or(QString()),
        .warehouseId = row.text(u"warehouseId").value_or(QString()),
        .type = movementTypeFromName(typeName).value_or(MovementType::sale),
        .quantity = row.real(u"quantity").value_or(nan),
        .balanceAfter = row.real(u"balanceAfter").value_or(nan),
        .referenceId = row.text(u"referenceId").value_or(QString()),
        .reason = row.text(u"reason").value_or(QString()),
        .date = row.dateTime(u"date").value_or(DateTime::fromMicrosecondsSinceEpoch(0)),
        .returnUid = row.text(u"returnUid"),
        .returnSynced = row.boolean(u"returnSynced").value_or(false),
    });
}

} // namespace store

store::Query<StockMovement> &
StockMovementQuerySortBy::sortByDateDesc(store::Query<StockMovement> &q)
{
    return q.sortByDesc(u"date");
}

store::Query<StockMovement> &
StockMovementQueryWhere::returnSyncedEqualTo(store::Query<StockMovement> &q)
{
    return q.indexEqualTo(u"returnSynced", false);
}

store::Query<StockMovement> &
StockMovementQueryWhere::returnUidEqualTo(store::Query<StockMovement> &q, const QString &returnUid)
{
    return q.indexEqualTo(u"returnUid", returnUid);
}

store::Query<StockMovement> &
StockMovementQueryWhere::referenceIdEqualTo(store::Query<StockMovement> &q,
                                            const QString &referenceId)
{
    // Looks the reference up through its hash index; the filter of the same name below compares
    // the property with equalTo instead.
    return q.indexEqualTo(u"referenceId", referenceId);
}

store::Query<StockMovement> &StockMovementQueryFilter::typeEqualTo(store::Query<StockMovement> &q,
                                                                   const MovementType type)
{
    // Compares names, because that is how the type is stored.
    return q.equalTo(u"type", name(type));
}

store::Query<StockMovement> &
StockMovementQueryFilter::productIdEqualTo(store::Query<StockMovement> &q, const QString &productId)
{
    return q.equalTo(u"productId", productId);
}

store::Query<StockMovement> &
StockMovementQueryFilter::referenceIdEqualTo(store::Query<StockMovement> &q,
                                             const QString &referenceId)
{
    return q.equalTo(u"referenceId", referenceId);
}

store::Query<StockMovement> &
StockMovementQueryFilter::quantityGreaterThan(store::Query<StockMovement> &q)
{
    // The comparison is strict, so a movement with a quantity of 0 is left out along with the
    // negative ones.
    return q.greaterThan(u"quantity", 0.0);
}

store::Query<StockMovement> &
StockMovementQueryFilter::reasonStartsWith(store::Query<StockMovement> &q)
{
    // The prefix of returns pulled from the server begins with this same text, so those movements
    // match as well.
    return q.startsWith(u"reason", StockMovement::kSaleReturnReasonPrefix);
}

store::Collection<StockMovement> stockMovements(store::Database &db)
{
    return db.collection<StockMovement>();
}
