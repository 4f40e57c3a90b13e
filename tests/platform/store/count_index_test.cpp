#include <gtest/gtest.h>

#include <sqlite3.h>

#include "platform/store/local_store_error.h"
#include "platform/store/lookup_index.h"
#include "store_helpers.h"

using namespace store_test;

namespace {

const QStringList kKeys = {QStringLiteral("name"), QStringLiteral("kind")};

class CountIndexTest : public StoreTest
{
protected:
    qint64 kept(const QString &name, const QString &kind)
    {
        return store::countIndexed(*m_db, gadgetSchema(), kKeys, {name, kind});
    }
    qint64 counted(const QString &name, const QString &kind)
    {
        return gadgets().query().equalTo(u"name", name).equalTo(u"kind", kind).count();
    }
    // The kept count agrees with a full count for every combination the test uses.
    void expectInStep()
    {
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("A"),
                                   QString()})
            for (const QString &kind : {QStringLiteral("sale"), QStringLiteral("purchase")})
                EXPECT_EQ(kept(name, kind), counted(name, kind)) << name.toStdString() << '/'
                                                                 << kind.toStdString();
    }
    void put(const QString &uid, const std::optional<QString> &name,
             const QString &kind = QStringLiteral("sale"))
    {
        Gadget g = gadget(uid, name);
        g.kind = kind;
        gadgets().put(g);
    }
};

TEST_F(CountIndexTest, CountsRecordsStoredBeforeAndAfterItsCreation)
{
    put(QStringLiteral("1"), QStringLiteral("a"));
    put(QStringLiteral("2"), QStringLiteral("a"));
    put(QStringLiteral("3"), std::nullopt);
    put(QStringLiteral("4"), QStringLiteral("a"), QStringLiteral("purchase"));
    store::ensureCountIndex(*m_db, gadgetSchema(), kKeys);
    EXPECT_EQ(kept(QStringLiteral("a"), QStringLiteral("sale")), 2);
    put(QStringLiteral("5"), QStringLiteral("a"));
    put(QStringLiteral("6"), QStringLiteral("A"));
    EXPECT_EQ(kept(QStringLiteral("a"), QStringLiteral("sale")), 3);
    // Case-sensitive like equalTo, and a stored null is no text, not even "".
    EXPECT_EQ(kept(QStringLiteral("A"), QStringLiteral("sale")), 1);
    EXPECT_EQ(kept(QString(), QStringLiteral("sale")), 0);
    expectInStep();

    // A second call (or the next opening) finds it and counts nothing twice.
    store::ensureCountIndex(*m_db, gadgetSchema(), kKeys);
    m_db.reset();
    m_db = openDb();
    store::ensureCountIndex(*m_db, gadgetSchema(), kKeys);
    EXPECT_EQ(kept(QStringLiteral("a"), QStringLiteral("sale")), 3);
    expectInStep();
}

TEST_F(CountIndexTest, FollowsReplacesDeletesAndRollbacks)
{
    store::ensureCountIndex(*m_db, gadgetSchema(), kKeys);
    for (int i = 0; i < 6; ++i)
        put(QString::number(i), i % 2 ? QStringLiteral("a") : QStringLiteral("b"));
    expectInStep();

    // A put over a stored uid replaces it: the old combination loses one, the new gains one.
    put(QStringLiteral("0"), QStringLiteral("a"), QStringLiteral("purchase"));
    // A put over a stored id replaces it too.
    Gadget byId = gadgets().query().equalTo(u"uid", QStringLiteral("1")).findFirst().value();
    byId.name = QStringLiteral("b");
    gadgets().put(byId);
    expectInStep();
    EXPECT_EQ(kept(QStringLiteral("a"), QStringLiteral("sale")), 2);
    EXPECT_EQ(kept(QStringLiteral("b"), QStringLiteral("sale")), 3);

    gadgets().remove(byId.id);
    gadgets().query().equalTo(u"name", QStringLiteral("b")).deleteAll();
    expectInStep();
    EXPECT_EQ(kept(QStringLiteral("b"), QStringLiteral("sale")), 0);

    // A transaction that fails leaves the kept count as it was.
    EXPECT_THROW(m_db->writeTxn([&] {
        put(QStringLiteral("9"), QStringLiteral("a"));
        throw std::runtime_error("falla");
    }),
                 std::runtime_error);
    expectInStep();
    EXPECT_EQ(kept(QStringLiteral("a"), QStringLiteral("sale")), 2);
}

// Once made, the table of highest values is found without the write lock: a sale, which builds
// its repository, never waits for a writer on another connection (a worker's pull).
TEST_F(CountIndexTest, AMadeMaxIndexIsFoundWithoutTheWriteLock)
{
    const QStringList keys = {QStringLiteral("kind")};
    const QString value = QStringLiteral("quantity");
    store::ensureMaxIndex(*m_db, gadgetSchema(), keys, value);
    Gadget g = gadget(QStringLiteral("1"), QStringLiteral("a"));
    g.quantity = 7;
    gadgets().put(g);

    sqlite3 *writer = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_NO_THROW(store::ensureMaxIndex(*m_db, gadgetSchema(), keys, value));
    EXPECT_EQ(store::maxIndexed(*m_db, gadgetSchema(), keys, value, {QStringLiteral("sale")}), 7);
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

TEST_F(CountIndexTest, RefusesPropertiesTheCollectionLacks)
{
    EXPECT_THROW(store::ensureCountIndex(*m_db, gadgetSchema(), {QStringLiteral("nope")}),
                 LocalStoreError);
    EXPECT_THROW(store::ensureCountIndex(*m_db, gadgetSchema(), {}), LocalStoreError);
}

} // namespace
