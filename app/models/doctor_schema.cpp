/*
 * Maps doctors to store rows and back, and builds the queries that find them by uid or
 * synchronization state. The schema, serialize and deserialize refer to each property by the same
 * text, so adding or renaming one means changing all three. The filters name properties by text
 * too and have to follow a rename.
 */
#include "app/models/doctor_schema.h"

#include "app/models/catalog_record_util.h"

using namespace Qt::StringLiterals;
using catalogschema::property;
using store::PropertyType;

namespace store {

const CollectionSchema &StoreAdapter<Doctor>::schema()
{
    // Built once, on the first call, and shared by later calls, so the returned reference stays
    // valid.
    static const CollectionSchema schema(u"Doctor"_s,
                                         {
                                             property(u"isActive"_s, PropertyType::Bool),
                                             property(u"lastSyncError"_s, PropertyType::Text),
                                             property(u"name"_s, PropertyType::Text),
                                             property(u"phone"_s, PropertyType::Text),
                                             property(u"professionalId"_s, PropertyType::Text),
                                             property(u"specialty"_s, PropertyType::Text),
                                             property(u"syncStatus"_s, PropertyType::Text),
                                             property(u"uid"_s, PropertyType::Text),
                                         },
                                         {uidIndex()});
    return schema;
}

// The id is not written here: it is no property of the schema, and deserialize gets it as a
// separate argument.
void StoreAdapter<Doctor>::serialize(const Doctor &d, Row &row)
{
    row.setBool(u"isActive", d.isActive);
    row.setText(u"lastSyncError", d.lastSyncError);
    row.setText(u"name", d.name);
    row.setText(u"phone", d.phone);
    row.setText(u"professionalId", d.professionalId);
    row.setText(u"specialty", d.specialty);
    row.setText(u"syncStatus", d.syncStatus);
    row.setText(u"uid", d.uid);
}

Doctor StoreAdapter<Doctor>::deserialize(const qint64 id, const Row &row)
{
    Doctor d;
    d.id = id;
    // The plain QString fields have no null state of their own in the record, so a property
    // without text is read as an empty string.
    d.uid = row.text(u"uid").value_or(QString());
    d.name = row.text(u"name").value_or(QString());
    d.professionalId = row.text(u"professionalId").value_or(QString());
    d.specialty = row.text(u"specialty").value_or(QString());
    d.phone = row.text(u"phone").value_or(QString());
    d.isActive = row.boolean(u"isActive").value_or(true);
    // Assigned without a fallback: a stored null has to replace the "pendiente" that a new Doctor
    // starts with, or the record would look pending after loading.
    d.syncStatus = row.text(u"syncStatus");
    d.lastSyncError = row.text(u"lastSyncError");
    return d;
}

} // namespace store

store::Collection<Doctor> doctors(store::Database &db)
{
    return db.collection<Doctor>();
}

store::Query<Doctor> &DoctorQueryFilter::uidEqualTo(store::Query<Doctor> &query, const QString &uid)
{
    return query.equalTo(u"uid", uid);
}

store::Query<Doctor> &DoctorQueryFilter::syncStatusEqualTo(store::Query<Doctor> &query)
{
    return query.equalTo(u"syncStatus", u"pendiente"_s);
}

store::Query<Doctor> &DoctorQueryFilter::syncStatusIsNull(store::Query<Doctor> &query)
{
    return query.isNull(u"syncStatus");
}
