/*
 * Checks an audit entry on its three ways out: the uid made from the clock, the JSON sent to the
 * server and the row kept in the local store. The uid tests replace the process-wide clock, which
 * their fixture restores afterwards. The JSON and store tests start from one sample entry and
 * change only the field under test. Words, keys and schema ids are compared with literals, so a
 * change to a stored or sent form fails here.
 */
#include <gtest/gtest.h>

#include "app/models/audit_log.h"
#include "operation_records_helpers.h"
#include "platform/core/clock.h"
#include "model_test_helpers.h"

using namespace Qt::StringLiterals;

namespace {

AuditLog sampleEntry()
{
    AuditLog entry;
    entry.uid = u"1714579200123456-movement"_s;
    entry.createdAt = DateTime::local(2024, 5, 1, 10, 0, 0, 123, 456);
    entry.userId = u"42"_s;
    entry.branchId = u"S1"_s;
    entry.entity = AuditEntity::cashMovement;
    entry.action = AuditAction::close;
    entry.entityId = u"MOV-1"_s;
    entry.description = u"Retiro de efectivo por $500.00"_s;
    entry.syncStatus = u"pendiente"_s;
    return entry;
}

class AuditUid : public ::testing::Test
{
protected:
    // The clock and the id generator are global, so a fixed time left in place would leak into
    // later tests.
    void TearDown() override
    {
        Clock::setForTesting(nullptr);
        UniqueClockIds::resetForTesting();
    }
};

} // namespace

TEST_F(AuditUid, MicrosecondsHyphenWord)
{
    // Forgets ids handed out by earlier tests, so the first uid is the bare clock value.
    UniqueClockIds::resetForTesting();
    Clock::setForTesting([] { return qint64(1000000); });
    EXPECT_EQ(AuditLog::nuevoUid(u"cut"_s), u"1000000-cut"_s);
}

// Two entries made in the same clock tick must not share a uid: the unique index would
// silently replace the first.
TEST_F(AuditUid, SameTickStillGivesDistinctUids)
{
    UniqueClockIds::resetForTesting();
    Clock::setForTesting([] { return qint64(1714579200123456); });
    const QString first = AuditLog::nuevoUid(u"purchase"_s);
    const QString second = AuditLog::nuevoUid(u"purchase"_s);
    EXPECT_EQ(first, u"1714579200123456-purchase"_s);
    // How the second number is made unique is left open; just the difference and the suffix are
    // fixed.
    EXPECT_NE(first, second);
    EXPECT_TRUE(second.endsWith(u"-purchase"_s));
}

TEST(AuditLogJson, WritesEightKeys)
{
    // Set before the entry is built, because `sampleEntry` uses local time: 10:00 in Mexico City,
    // at UTC-6, must be written as 16:00 UTC.
    opstest::useMexicoCityTime();
    const Json form = sampleEntry().toJson();
    EXPECT_EQ(keysOf(form), (QStringList{u"uid"_s, u"usuario_uid"_s, u"sucursal_uid"_s,
                                         u"entidad"_s, u"accion"_s, u"entidad_id"_s,
                                         u"descripcion"_s, u"creado_en"_s}));
    EXPECT_EQ(form["entidad"], "movimiento_caja");
    EXPECT_EQ(form["accion"], "cerrar");
    EXPECT_EQ(form["creado_en"], "2024-05-01T16:00:00.123456Z");
    EXPECT_EQ(form["uid"], "1714579200123456-movement");

    // The server form of the uid is cut to 36 characters: 40 becomes 36, while 36, 35 and an empty
    // uid pass unchanged. The sample uid has 25, so it was sent whole above.
    const struct
    {
        int length;
        int sent;
    } cases[] = {{40, 36}, {36, 36}, {35, 35}, {0, 0}};
    for (const auto &c : cases) {
        AuditLog entry = sampleEntry();
        entry.uid = QString(c.length, u'a');
        EXPECT_EQ(entry.uidServidor().size(), c.sent) << c.length;
        EXPECT_EQ(entry.toJson()["uid"].get<std::string>().size(), size_t(c.sent)) << c.length;
    }
}

TEST(AuditLogJson, EnumWords)
{
    const QStringList entities{u"compra"_s, u"traspaso"_s, u"ajuste"_s,
                               u"caja"_s,   u"corte"_s,    u"movimiento_caja"_s};
    // Casting the index also pins the order of the enumerators, starting at 0. The store test
    // below writes these fields as numbers, so a reordering would change what existing rows mean.
    for (int i = 0; i < entities.size(); ++i)
        EXPECT_EQ(serverWord(static_cast<AuditEntity>(i)), entities[i]);
    const QStringList actions{u"crear"_s, u"actualizar"_s, u"eliminar"_s, u"abrir"_s,
                              u"cerrar"_s};
    for (int i = 0; i < actions.size(); ++i)
        EXPECT_EQ(serverWord(static_cast<AuditAction>(i)), actions[i]);
    // The enumerator needs its underscore because `delete` is a C++ keyword; the name drops it.
    EXPECT_EQ(name(AuditAction::delete_), u"delete"_s);
    EXPECT_EQ(name(AuditEntity::cashRegister), u"cashRegister"_s);
}

class AuditLogStore : public opstest::StoreTest<AuditLog>
{
};

TEST_F(AuditLogStore, SchemaAndIndexIds)
{
    const store::CollectionSchema &schema = store::StoreAdapter<AuditLog>::schema();
    EXPECT_EQ(schema.name, u"AuditLog"_s);
    EXPECT_EQ(schema.id, -471939227267967960);
    // Listed alphabetically, and a property's id is its position here: `action` is 0 and `userId`
    // is 9. A new property in the middle would shift the ids after it.
    const QStringList names{u"action"_s, u"branchId"_s, u"createdAt"_s, u"description"_s,
                            u"entity"_s, u"entityId"_s, u"lastSyncError"_s, u"syncStatus"_s,
                            u"uid"_s,    u"userId"_s};
    ASSERT_EQ(schema.properties.size(), size_t(names.size()));
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(schema.propertyId(names[i]), i) << names[i].toStdString();

    const struct
    {
        const char16_t *name;
        qint64 id;
        bool unique;
        store::IndexKind kind;
        bool caseSensitive;
    } indexes[] = {
        {u"uid", 8193695471701937315, true, store::IndexKind::Hash, true},
        {u"createdAt", -3433535483987302584, false, store::IndexKind::Value, false},
        {u"userId", -2005826577402374815, false, store::IndexKind::Hash, true},
        {u"branchId", 2037049677925728410, false, store::IndexKind::Hash, true},
    };
    EXPECT_EQ(schema.indexes.size(), 4u);
    for (const auto &c : indexes) {
        const store::IndexDef *index = schema.index(QStringView(c.name));
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(index->id, c.id);
        EXPECT_EQ(index->unique, c.unique);
        // Compared with `unique` on purpose: the uid index is both unique and replacing, and the
        // other three are neither.
        EXPECT_EQ(index->replace, c.unique);
        EXPECT_EQ(index->kind, c.kind);
        EXPECT_EQ(index->caseSensitive, c.caseSensitive);
    }
}

TEST_F(AuditLogStore, RoundTripDefaultsAndPushSelection)
{
    AuditLog entry = sampleEntry();
    EXPECT_EQ(roundTrip(entry), entry);

    // A row with 9 for both enums, beyond the 6 entities and 5 actions, and with the other columns
    // left unset. Reading it must fall back to `purchase` and `create` rather than cast the
    // number.
    const qint64 id = putRaw([](store::Row &row) {
        row.setAt(row.schema().propertyId(u"entity"), qint64(9));
        row.setAt(row.schema().propertyId(u"action"), qint64(9));
    });
    const AuditLog empty = collection().get(id).value();
    EXPECT_EQ(empty.entity, AuditEntity::purchase);
    EXPECT_EQ(empty.action, AuditAction::create);
    EXPECT_EQ(empty.createdAt, DateTime::fromMicrosecondsSinceEpoch(0, false));
    EXPECT_EQ(empty.uid, QString());
    EXPECT_EQ(empty.description, QString());
    EXPECT_EQ(empty.syncStatus, std::nullopt);

    AuditLog synced = sampleEntry();
    // The uid index replaces on a duplicate, so keeping the sample's uid would overwrite the
    // pending entry stored by `roundTrip`.
    synced.uid = u"2-cut"_s;
    synced.syncStatus = u"sincronizado"_s;
    collection().put(synced);
    auto push = collection().query();
    AuditLogQueryFilter::syncStatusEqualTo(push).or_();
    AuditLogQueryFilter::syncStatusIsNull(push);
    // Of the three rows, `pendiente` matches the first condition, the raw row's missing status the
    // second, and `sincronizado` neither.
    EXPECT_EQ(push.count(), 2) << "the pending entry and the one without status";
}
