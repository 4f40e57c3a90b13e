/*
 * Moves a branch between its struct and its row in the store, and supplies the collection and the
 * filters used to query it. The schema, serialize and deserialize each list the same 21 properties
 * by name, so a new field has to be added in all three. The store id is not among them: it reaches
 * deserialize as a separate argument. Optional fields travel as null in both directions, while
 * plain ones get a default on reading.
 */
#include "app/models/branch_schema.h"

#include "app/models/catalog_record_util.h"

using namespace Qt::StringLiterals;
using catalogschema::property;
using store::PropertyType;

namespace store {

// Built on the first call and shared afterwards. The types here must agree with the setters in
// serialize and the getters in deserialize: Text with setText and text, Bool with setBool and
// boolean, Real with setReal and real.
const CollectionSchema &StoreAdapter<Branch>::schema()
{
    static const CollectionSchema schema(u"Branch"_s,
                                         {
                                             property(u"address"_s, PropertyType::Text),
                                             property(u"defaultWarehouseId"_s, PropertyType::Text),
                                             property(u"isActive"_s, PropertyType::Bool),
                                             property(u"lastSyncError"_s, PropertyType::Text),
                                             property(u"name"_s, PropertyType::Text),
                                             property(u"phone"_s, PropertyType::Text),
                                             property(u"priceAdjustPct"_s, PropertyType::Real),
                                             property(u"priceRounding"_s, PropertyType::Real),
                                             property(u"syncStatus"_s, PropertyType::Text),
                                             property(u"ticketBusinessName"_s, PropertyType::Text),
                                             property(u"ticketFarewell"_s, PropertyType::Text),
                                             property(u"ticketPaperWidth"_s, PropertyType::Text),
                                             property(u"ticketRfc"_s, PropertyType::Text),
                                             property(u"ticketShowAddress"_s, PropertyType::Bool),
                                             property(u"ticketShowLogo"_s, PropertyType::Bool),
                                             property(u"ticketShowPayment"_s, PropertyType::Bool),
                                             property(u"ticketShowPhone"_s, PropertyType::Bool),
                                             property(u"ticketShowRfc"_s, PropertyType::Bool),
                                             property(u"ticketShowTax"_s, PropertyType::Bool),
                                             property(u"ticketSlogan"_s, PropertyType::Text),
                                             property(u"uid"_s, PropertyType::Text),
                                         },
                                         {uidIndex()});
    return schema;
}

// Every property is set, including the empty optionals, so the row describes the whole branch and
// not just what changed.
void StoreAdapter<Branch>::serialize(const Branch &b, Row &row)
{
    row.setText(u"address", b.address);
    row.setText(u"defaultWarehouseId", b.defaultWarehouseId);
    row.setBool(u"isActive", b.isActive);
    row.setText(u"lastSyncError", b.lastSyncError);
    row.setText(u"name", b.name);
    row.setText(u"phone", b.phone);
    row.setReal(u"priceAdjustPct", b.priceAdjustPct);
    row.setReal(u"priceRounding", b.priceRounding);
    row.setText(u"syncStatus", b.syncStatus);
    row.setText(u"ticketBusinessName", b.ticketBusinessName);
    row.setText(u"ticketFarewell", b.ticketFarewell);
    row.setText(u"ticketPaperWidth", b.ticketPaperWidth);
    row.setText(u"ticketRfc", b.ticketRfc);
    // The six ticket switches are passed as optionals, so "never set" stays distinct from "off";
    // collapsing them to false here would lose that difference for good.
    row.setBool(u"ticketShowAddress", b.ticketShowAddress);
    row.setBool(u"ticketShowLogo", b.ticketShowLogo);
    row.setBool(u"ticketShowPayment", b.ticketShowPayment);
    row.setBool(u"ticketShowPhone", b.ticketShowPhone);
    row.setBool(u"ticketShowRfc", b.ticketShowRfc);
    row.setBool(u"ticketShowTax", b.ticketShowTax);
    row.setText(u"ticketSlogan", b.ticketSlogan);
    row.setText(u"uid", b.uid);
}

// The counterpart of serialize. Missing values are filled in here, so callers get a complete
// branch even from a sparse row.
Branch StoreAdapter<Branch>::deserialize(const qint64 id, const Row &row)
{
    Branch b;
    b.id = id;
    // The uid, name, address and phone are plain strings in the struct, so null has no place there
    // and becomes an empty string.
    b.uid = row.text(u"uid").value_or(QString());
    b.name = row.text(u"name").value_or(QString());
    b.address = row.text(u"address").value_or(QString());
    // A boolean without a stored default: absent reads as inactive, unlike the JSON reader.
    b.isActive = row.boolean(u"isActive").value_or(false);
    b.defaultWarehouseId = row.text(u"defaultWarehouseId");
    // The same fallbacks as in fromJson, 0 % and a step of 0.5, so a row without these values
    // prices like a server record without the keys.
    b.priceAdjustPct = row.real(u"priceAdjustPct").value_or(0.0);
    b.priceRounding = row.real(u"priceRounding").value_or(0.5);
    b.phone = row.text(u"phone").value_or(QString());
    // From here on null is kept as it is, for the ticket texts and for the switches after them.
    b.ticketBusinessName = row.text(u"ticketBusinessName");
    b.ticketRfc = row.text(u"ticketRfc");
    b.ticketSlogan = row.text(u"ticketSlogan");
    b.ticketFarewell = row.text(u"ticketFarewell");
    b.ticketPaperWidth = row.text(u"ticketPaperWidth");
    b.ticketShowLogo = row.boolean(u"ticketShowLogo");
    b.ticketShowAddress = row.boolean(u"ticketShowAddress");
    b.ticketShowPhone = row.boolean(u"ticketShowPhone");
    b.ticketShowRfc = row.boolean(u"ticketShowRfc");
    b.ticketShowTax = row.boolean(u"ticketShowTax");
    b.ticketShowPayment = row.boolean(u"ticketShowPayment");
    // Assigned even when null, which overrides the struct's default "pendiente". Skipping the
    // assignment for a null would turn such a branch into a pending one, and syncStatusIsNull
    // would no longer find it once it was saved again.
    b.syncStatus = row.text(u"syncStatus");
    b.lastSyncError = row.text(u"lastSyncError");
    return b;
}

} // namespace store

store::Collection<Branch> branchs(store::Database &db)
{
    return db.collection<Branch>();
}

// Looks up by the server's uid and not by the store id: a branch fresh from fromJson knows only
// its uid, its id still being kAutoIncrement.
store::Query<Branch> &BranchQueryFilter::uidEqualTo(store::Query<Branch> &query, const QString &uid)
{
    return query.equalTo(u"uid", uid);
}

store::Query<Branch> &BranchQueryFilter::syncStatusEqualTo(store::Query<Branch> &query)
{
    return query.equalTo(u"syncStatus", u"pendiente"_s);
}

// Selects branches with no status at all. One built by fromJson carries "sincronizado" and matches
// neither this filter nor the one for pending branches.
store::Query<Branch> &BranchQueryFilter::syncStatusIsNull(store::Query<Branch> &query)
{
    return query.isNull(u"syncStatus");
}
