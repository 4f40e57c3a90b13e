/*
 * Covers the user record in its local JSON form, in copies and in the store, with extra weight on
 * access rights and the password hash. The sample user feeds the JSON, copy and store tests, and
 * the store tests use the shared fixture for raw rows and round trips. Raw rows let the tests
 * store role values that the enum cannot express. The last test installs a Qt message handler
 * around the whole path and searches what was logged for the hash.
 */
#include <gtest/gtest.h>

#include <QMutex>
#include <QStringList>

#include "app/models/user_schema.h"
#include "operation_records_helpers.h"
#include "model_test_helpers.h"

using namespace Qt::StringLiterals;

namespace {

// The log test searches for this full text and for its "pbkdf2" prefix, so a replacement value
// must keep that prefix.
const QString kHash = u"pbkdf2$120000$c2FsdA==$ZGVyaXZlZGtleQ=="_s;

User sampleUser()
{
    User user;
    user.uid = u"42"_s;
    user.name = u"Luis Gómez"_s;
    user.email = u"luis@example.mx"_s;
    user.password = kHash;
    user.googleId = u"g-123"_s;
    user.role = UserRole::supervisor;
    user.companyName = u"Ferretería Luna"_s;
    user.permissions = {u"ventas.ver"_s, u"reportes.ver"_s};
    user.roleName = u"Encargado"_s;
    user.avatar = u"preset:3"_s;
    return user;
}

// Every message Qt logs while it is alive.
class LogCapture
{
public:
    // Qt takes a plain function pointer as handler, so the state has to be static. Installing
    // returns the handler that was active, which the destructor puts back. Only one capture may be
    // alive at a time, because a second would overwrite the saved handler.
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    static QStringList messages() { return s_messages; }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        // Messages are collected but not passed on to the previous handler, so they do not appear
        // in the test output. The list is static and is not emptied between captures.
        s_messages << message;
    }
    static inline QStringList s_messages;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

TEST(UserJson, WritesTenKeys)
{
    const Json form = sampleUser().toJson();
    // The list comparison checks the order of the keys as well as their names.
    EXPECT_EQ(keysOf(form), (QStringList{u"id"_s, u"name"_s, u"email"_s, u"password"_s,
                                         u"googleId"_s, u"rol"_s, u"companyName"_s, u"permisos"_s,
                                         u"roleName"_s, u"avatar"_s}));
    EXPECT_EQ(form["id"], "42");
    EXPECT_EQ(form["rol"], "supervisor");
    EXPECT_EQ(json::dump(form["permisos"]), uR"(["ventas.ver","reportes.ver"])"_s);

    User bare;
    bare.uid = u"admin-1714579200000"_s;
    bare.role = UserRole::admin;
    const Json bareForm = bare.toJson();
    EXPECT_EQ(bareForm.size(), 10u);
    // Unset optional fields are written as null instead of being dropped, so the form keeps its
    // ten keys with four nulls among them. Empty permissions are written as an empty array, not as
    // null.
    int nulls = 0;
    for (const auto &item : bareForm.items())
        nulls += item.value().is_null() ? 1 : 0;
    EXPECT_EQ(nulls, 4);
    EXPECT_EQ(bareForm["rol"], "admin");
    EXPECT_EQ(bareForm["permisos"], Json::array());
}

TEST(UserCopy, ChangesOnlyTheGivenFields)
{
    const User user = sampleUser();
    const User renamed = user.copyWith({.name = u"Luis G."_s});
    EXPECT_EQ(renamed.name, u"Luis G."_s);
    EXPECT_EQ(renamed.password, kHash);
    EXPECT_EQ(renamed.googleId, user.googleId);
    EXPECT_EQ(renamed.role, user.role);
    EXPECT_EQ(renamed.permissions, user.permissions);
    EXPECT_EQ(user.copyWith({}), user);

    // A nullopt password would mean "not given", so emptying the field needs its own flag. The
    // flag wins when a password is passed in the same call.
    EXPECT_EQ(user.copyWith({.password = u"otro"_s, .clearPassword = true}).password, std::nullopt);
    EXPECT_EQ(user.copyWith({.password = u"otro"_s}).password, u"otro"_s);

    User stored = user;
    stored.id = 9;
    // An empty list and an empty string count as given values: the permissions are emptied and the
    // avatar becomes "", not null. Fields left out, such as companyName, keep their old value, and
    // so does the key 9.
    const User changed = stored.copyWith({.email = u"x@y.mx"_s,
                                          .googleId = u"g-9"_s,
                                          .role = UserRole::cashier,
                                          .permissions = QStringList{},
                                          .roleName = u"Cajero"_s,
                                          .avatar = u""_s});
    EXPECT_EQ(changed.id, 9);
    EXPECT_EQ(changed.uid, user.uid);
    EXPECT_EQ(changed.companyName, user.companyName);
    EXPECT_EQ(changed.role, UserRole::cashier);
    EXPECT_TRUE(changed.permissions.isEmpty());
    EXPECT_EQ(changed.avatar, u""_s);
}

class UserStore : public opstest::StoreTest<User>
{
};

TEST_F(UserStore, SchemaAndRoundTrip)
{
    const store::CollectionSchema &schema = store::StoreAdapter<User>::schema();
    EXPECT_EQ(schema.name, u"User"_s);
    EXPECT_EQ(schema.id, -7838171048429979076);
    // Alphabetical again, with the position as the property id. The size is asserted first so that
    // a missing or extra property is reported before the loop compares positions.
    const QStringList names{u"avatar"_s, u"companyName"_s, u"email"_s, u"googleId"_s, u"name"_s,
                            u"password"_s, u"permissions"_s, u"role"_s, u"roleName"_s, u"uid"_s};
    ASSERT_EQ(schema.properties.size(), size_t(names.size()));
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(schema.propertyId(names[i]), i) << names[i].toStdString();
    ASSERT_EQ(schema.indexes.size(), 1u);
    EXPECT_EQ(schema.indexes[0].id, 8193695471701937315);

    User user = sampleUser();
    EXPECT_EQ(roundTrip(user), user);
    User noPassword = sampleUser().copyWith({.clearPassword = true});
    // Given its own uid so that it does not meet the record with "42" stored just above on the uid
    // index.
    noPassword.uid = u"43"_s;
    EXPECT_EQ(roundTrip(noPassword).password, std::nullopt);
}

// A damaged or older record must never read as an administrator: an access right that fails
// open would hand every permission to whoever logs in with it.
TEST_F(UserStore, MissingOrUnknownRoleReadsAsCashier)
{
    // Admin is stored as byte 0, so a reader that fell back to zero would turn a missing role into
    // an administrator. The values 3, 200 and -1 lie outside the three known bytes 0 to 2.
    const struct
    {
        const char *what;
        std::optional<qint64> byte;
        UserRole expected;
    } cases[] = {
        {"missing", std::nullopt, UserRole::cashier},
        {"byte 3", 3, UserRole::cashier},
        {"byte 200", 200, UserRole::cashier},
        {"negative", -1, UserRole::cashier},
        {"admin", 0, UserRole::admin},
        {"supervisor", 1, UserRole::supervisor},
        {"cashier", 2, UserRole::cashier},
    };
    for (const auto &c : cases) {
        const qint64 id = putRaw([&c](store::Row &row) {
            row.setText(u"uid", QString::fromUtf8(c.what));
            // The "missing" case leaves the property unwritten. The others write a bare number by
            // position, which allows values that no UserRole has.
            if (c.byte)
                row.setAt(row.schema().propertyId(u"role"), *c.byte);
        });
        EXPECT_EQ(collection().get(id)->role, c.expected) << c.what;
    }
    EXPECT_EQ(User{}.role, UserRole::cashier);
}

TEST_F(UserStore, ReadDefaultsAndLookups)
{
    // Not even a uid is set, yet the read must succeed. Names come back as empty text, while
    // password and avatar come back as null.
    const qint64 id = putRaw([](store::Row &) {});
    const User empty = collection().get(id).value();
    EXPECT_TRUE(empty.permissions.isEmpty());
    EXPECT_EQ(empty.name, QString());
    EXPECT_EQ(empty.companyName, QString());
    EXPECT_EQ(empty.password, std::nullopt);
    EXPECT_EQ(empty.avatar, std::nullopt);

    User stored = sampleUser();
    // Email lookup compares case exactly: the lower-case form finds nothing and only the stored
    // spelling matches. Callers have to pass the address as it was saved.
    stored.email = u"Luis@Example.mx"_s;
    collection().put(stored);
    auto lower = collection().query();
    EXPECT_EQ(UserQueryFilter::emailEqualTo(lower, u"luis@example.mx"_s).count(), 0);
    auto exact = collection().query();
    EXPECT_EQ(UserQueryFilter::emailEqualTo(exact, u"Luis@Example.mx"_s).count(), 1);
    auto google = collection().query();
    EXPECT_EQ(UserQueryFilter::googleIdEqualTo(google, u"g-123"_s).findFirst()->uid, u"42"_s);
    auto byUid = collection().query();
    EXPECT_EQ(UserQueryFilter::uidEqualTo(byUid, u"42"_s).findFirst()->id, stored.id);
}

// The local form carries the password hash; nothing on the way to or from the store logs it.
TEST_F(UserStore, PasswordHashIsNeverLogged)
{
    // Must be in place before the first step that touches the hash, or messages logged earlier
    // would be missed.
    LogCapture capture;
    User user = sampleUser();
    const QString text = json::dump(user.toJson());
    // Shows that the hash really is in the text being handled; without this, silence in the log
    // would prove little.
    EXPECT_TRUE(text.contains(kHash));
    collection().put(user);
    auto byUid = collection().query();
    User read = UserQueryFilter::uidEqualTo(byUid, u"42"_s).findFirst().value();
    // The changed password still contains the original hash, so the search below would catch it as
    // well.
    const User copy = read.copyWith({.password = kHash + u"x"_s});
    collection().put(read);
    // The result is thrown away because the call is made only for what it might log.
    static_cast<void>(copy.toJson());
    for (const QString &message : LogCapture::messages())
        EXPECT_FALSE(message.contains(u"pbkdf2"_s) || message.contains(kHash)) << message.toStdString();
}
