/*
 * Stores user accounts as rows and looks them up by email, googleId or uid. Columns are matched by
 * name between the schema, serialize and deserialize, so the three have to change together.
 * Optional fields keep their null through a save and a load, while a missing plain text comes back
 * empty.
 */
#include "app/models/user_schema.h"

#include "app/models/operation_schema_util.h"

using namespace Qt::StringLiterals;
using store::PropertyType;

namespace store {

const CollectionSchema &StoreAdapter<User>::schema()
{
    static const CollectionSchema schema(
        u"User"_s,
        {
            opschema::prop(u"avatar"_s, PropertyType::Text),
            opschema::prop(u"companyName"_s, PropertyType::Text),
            opschema::prop(u"email"_s, PropertyType::Text),
            opschema::prop(u"googleId"_s, PropertyType::Text),
            opschema::prop(u"name"_s, PropertyType::Text),
            opschema::prop(u"password"_s, PropertyType::Text),
            opschema::prop(u"permissions"_s, PropertyType::TextList),
            opschema::byteEnum(u"role"_s, userRoleNames()),
            opschema::prop(u"roleName"_s, PropertyType::Text),
            opschema::prop(u"uid"_s, PropertyType::Text),
        },
        {uidIndex()});
    return schema;
}

void StoreAdapter<User>::serialize(const User &user, Row &row)
{
    row.setText(u"avatar", user.avatar);
    row.setText(u"companyName", user.companyName);
    row.setText(u"email", user.email);
    row.setText(u"googleId", user.googleId);
    row.setText(u"name", user.name);
    row.setText(u"password", user.password);
    row.setTextList(u"permissions", user.permissions);
    // The enum's number is stored, so a change to the values of UserRole would change the role
    // that existing rows read back as.
    row.setByteEnum(u"role", static_cast<int>(user.role));
    row.setText(u"roleName", user.roleName);
    row.setText(u"uid", user.uid);
}

User StoreAdapter<User>::deserialize(const qint64 id, const Row &row)
{
    User user;
    user.id = id;
    user.uid = row.text(u"uid").value_or(QString());
    user.name = row.text(u"name").value_or(QString());
    user.email = row.text(u"email").value_or(QString());
    // Left optional, so an account without a password stays null and is not confused with one that
    // holds an empty text.
    user.password = row.text(u"password");
    user.googleId = row.text(u"googleId");
    // Both calls need the cashier default: the inner one covers a row without a role, the outer
    // one a number that matches no role.
    user.role = userRoleFromIndex(row.byteEnum(u"role", static_cast<int>(UserRole::cashier)),
                                  UserRole::cashier);
    user.companyName = row.text(u"companyName").value_or(QString());
    user.permissions = row.textList(u"permissions");
    user.roleName = row.text(u"roleName");
    user.avatar = row.text(u"avatar");
    return user;
}

} // namespace store

store::Collection<User> users(store::Database &db)
{
    return db.collection<User>();
}

store::Query<User> &UserQueryFilter::emailEqualTo(store::Query<User> &query, const QString &email)
{
    // The text is passed on as given, with no trimming or change of case here, so the caller has
    // to supply it in the form in which it was stored.
    return query.equalTo(u"email", email);
}

store::Query<User> &UserQueryFilter::googleIdEqualTo(store::Query<User> &query,
                                                     const QString &googleId)
{
    return query.equalTo(u"googleId", googleId);
}

store::Query<User> &UserQueryFilter::uidEqualTo(store::Query<User> &query, const QString &uid)
{
    return query.equalTo(u"uid", uid);
}
