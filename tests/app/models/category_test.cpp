/*
 * Covers how Category derives a uid from its name, then its JSON form, copyWith and stored
 * collection. The uid tests start with the plain derivation, go on to the clock fallback for names
 * with no usable characters, and end with newUid, which asks a caller-supplied predicate whether a
 * uid is taken. That predicate is first backed by a set and then by a query on a database in a
 * temporary directory. The clock override is shared state, so the test that sets it also removes
 * it.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

#include "app/models/category.h"
#include "app/models/category_schema.h"
#include "platform/core/clock.h"

using namespace Qt::StringLiterals;

TEST(CategoryUid, KeepsLowerCaseLettersAndDigits)
{
    // Characters outside a-z and 0-9 are dropped after lowercasing, not transliterated: "Lácteos y
    // Huevo 2" loses the á and its spaces and becomes "lcteosyhuevo2". The hyphen in "ABC-123"
    // goes too, leaving only the one from the "cat-" prefix.
    const std::pair<QString, QString> cases[] = {
        {u"Bebidas"_s, u"cat-bebidas"_s},
        {u"Bebidas!"_s, u"cat-bebidas"_s},
        {u"Lácteos y Huevo 2"_s, u"cat-lcteosyhuevo2"_s},
        {u"ABC-123"_s, u"cat-abc123"_s},
    };
    for (const auto &[name, uid] : cases)
        EXPECT_EQ(Category::uidForName(name), uid) << name.toStdString();
}

TEST(CategoryUid, NothingLeftFallsBackToTheClock)
{
    // Freezing the clock and resetting the id generator make the first fallback uid exactly the
    // frozen tick. The second call sees the same tick, so only the generator can keep the two
    // apart.
    Clock::setForTesting([] { return qint64(1700000000123456); });
    UniqueClockIds::resetForTesting();
    const QString first = Category::uidForName(u"¡Ñ!"_s);
    const QString second = Category::uidForName(u"***"_s);
    Clock::setForTesting(nullptr);
    UniqueClockIds::resetForTesting();
    EXPECT_EQ(first, u"cat-1700000000123456"_s);
    EXPECT_NE(second, first); // two in the same tick never share a uid
    EXPECT_TRUE(second.startsWith(u"cat-"_s));
}

// "Bebidas" and "Bebidas!" derive the same uid; the replacing uid index must not let the second
// category silently take the first one's place.
TEST(CategoryUid, NewUidNeverReplacesAnotherCategory)
{
    QSet<QString> taken;
    // taken is captured by reference, so each uid inserted below is visible to the next newUid
    // call.
    const auto isTaken = [&taken](const QString &uid) { return taken.contains(uid); };

    const QString first = Category::newUid(u"Bebidas"_s, isTaken);
    EXPECT_EQ(first, u"cat-bebidas"_s);
    // newUid only picks a uid; the caller has to record it. Numbering starts at 2: with
    // "cat-bebidas" taken the next is "cat-bebidas-2", and with both taken it is "-3".
    taken.insert(first);
    const QString second = Category::newUid(u"Bebidas!"_s, isTaken);
    EXPECT_EQ(second, u"cat-bebidas-2"_s);
    taken.insert(second);
    EXPECT_EQ(Category::newUid(u"BEBIDAS?"_s, isTaken), u"cat-bebidas-3"_s);
    EXPECT_EQ(Category::newUid(u"Botanas"_s, isTaken), u"cat-botanas"_s);
}

TEST(CategoryUid, NewUidAgainstTheStoreKeepsBothCategories)
{
    QTemporaryDir dir;
    auto db =
        store::Database::open(dir.path(), u"empresa"_s, {&store::StoreAdapter<Category>::schema()});
    auto collection = categorys(*db);
    // Each check runs a new query, so it sees the category put in the previous turn of the loop.
    const auto inStore = [&collection](const QString &uid) {
        auto query = collection.query();
        return CategoryQueryFilter::uidEqualTo(query, uid).count() > 0;
    };
    for (const QString &name : {u"Bebidas"_s, u"Bebidas!"_s}) {
        Category c;
        c.uid = Category::newUid(name, inStore);
        c.name = name;
        collection.put(c);
    }
    // Had both names received "cat-bebidas", the replacing index would have left a count of 1.
    EXPECT_EQ(collection.count(), 2);
}

TEST(CategoryJson, ToJsonHoldsUidAndNameOnly)
{
    // id and lastSyncError are set so that the exact text comparison would expose them if they
    // reached the JSON.
    Category c;
    c.id = 4;
    c.uid = u"cat-bebidas"_s;
    c.name = u"Bebidas"_s;
    c.lastSyncError = u"e"_s;
    EXPECT_EQ(json::dump(c.toJson()), uR"({"uid":"cat-bebidas","nombre":"Bebidas"})"_s);
}

TEST(CategoryCopy, RenameAndPullArguments)
{
    Category c;
    c.id = 7;
    c.uid = u"cat-a"_s;
    c.name = u"A"_s;
    c.syncStatus = u"sincronizado"_s;
    c.lastSyncError = u"e"_s;
    // Renaming doesn't derive a new uid: it stays "cat-a" although the name is now "B".
    const Category renamed = c.copyWith({.name = u"B"_s});
    EXPECT_EQ(renamed.id, 7);
    EXPECT_EQ(renamed.uid, u"cat-a"_s);
    EXPECT_EQ(renamed.name, u"B"_s);
    EXPECT_EQ(renamed.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(renamed.lastSyncError, u"e"_s);
    // nullopt means "not given", so copyWith can't clear a status. Code that needs a null status
    // assigns the field directly, as the store test does.
    EXPECT_EQ(c.copyWith({.syncStatus = std::nullopt}).syncStatus, u"sincronizado"_s);
    EXPECT_EQ(c.copyWith({.name = u"C"_s, .syncStatus = u"pendiente"_s}).syncStatus,
              u"pendiente"_s);
    EXPECT_EQ(c.copyWith({.id = 99}).id, 99);
}

TEST(CategorySchema, CollectionIdsAndProperties)
{
    const store::CollectionSchema &schema = store::StoreAdapter<Category>::schema();
    EXPECT_EQ(schema.name, u"Category"_s);
    EXPECT_EQ(schema.id, 5751694338128944171LL);
    // The collection id is the hash of its name, so renaming the collection would change the id.
    EXPECT_EQ(store::schemaHash(u"Category"_s), 5751694338128944171LL);
    const char16_t *names[] = {u"lastSyncError", u"name", u"syncStatus", u"uid"};
    // The size check catches an added property that sorts last, which the loop over known names
    // would miss.
    ASSERT_EQ(schema.properties.size(), std::size(names));
    for (int i = 0; i < int(std::size(names)); ++i)
        EXPECT_EQ(schema.propertyId(QStringView(names[i])), i);
    ASSERT_EQ(schema.indexes.size(), 1u);
    EXPECT_EQ(schema.index(u"uid")->id, 8193695471701937315LL);
}

TEST(CategoryStore, RoundTripQueriesAndDeleteByUid)
{
    QTemporaryDir dir;
    auto db =
        store::Database::open(dir.path(), u"empresa"_s, {&store::StoreAdapter<Category>::schema()});
    auto collection = categorys(*db);
    Category a;
    a.uid = u"cat-a"_s;
    a.name = u"A"_s;
    a.lastSyncError = u"e"_s;
    // The copies are taken before a is stored, while it has no assigned id. A copy made after the
    // put would carry a's id and overwrite its row.
    Category b = a;
    b.uid = u"cat-b"_s;
    b.syncStatus = u"sincronizado"_s;
    Category c = a;
    c.uid = u"cat-c"_s;
    c.syncStatus = std::nullopt;
    db->writeTxn([&] {
        collection.put(a);
        collection.put(b);
        collection.put(c);
    });
    const Category read = *collection.get(a.id);
    EXPECT_EQ(read.uid, u"cat-a"_s);
    EXPECT_EQ(read.name, u"A"_s);
    EXPECT_EQ(read.syncStatus, u"pendiente"_s);
    EXPECT_EQ(read.lastSyncError, u"e"_s);

    // a was never given a status and relies on the default of "pendiente"; c matches as null, and
    // b is already synchronised, which makes two.
    auto push = collection.query();
    CategoryQueryFilter::syncStatusEqualTo(push).or_();
    CategoryQueryFilter::syncStatusIsNull(push);
    EXPECT_EQ(push.count(), 2);
    auto byUid = collection.query();
    EXPECT_EQ(CategoryQueryFilter::uidEqualTo(byUid, u"cat-b"_s).findFirst()->id, b.id);

    // An empty list deletes nothing. The result counts deleted records, not requested uids, so the
    // unknown "cat-zz" adds nothing and the second call returns 1.
    EXPECT_EQ(CategoryByIndex::deleteAllByUid(collection, {}), 0);
    EXPECT_EQ(CategoryByIndex::deleteAllByUid(collection, {u"cat-b"_s, u"cat-zz"_s}), 1);
    EXPECT_EQ(collection.count(), 2);
    EXPECT_FALSE(collection.get(b.id).has_value());
}
