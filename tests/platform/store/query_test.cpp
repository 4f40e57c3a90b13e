/*
 * Runs the typed query builder of the store against a small seeded collection and checks which
 * records come back and in what order. The fixture stores seven records before each test, and most
 * tests pass a lambda that adds conditions to a fresh query, then compare the uids found with an
 * ordered list. Sorting, paging, counting and deleting are checked on the same seven records, so a
 * changed seed can shift expectations in several tests. One test goes below the typed layer to run
 * a query inside another's row callback, and the last covers conditions that must throw.
 */
#include <gtest/gtest.h>

#include "platform/store/local_store_error.h"
#include "tests/platform/store/store_helpers.h"

namespace store_test {
namespace {

class QueryTest : public StoreTest
{
protected:
    // The base SetUp has to run first, because gadgets() needs the database it opens.
    void SetUp() override
    {
        StoreTest::SetUp();
        struct Seed
        {
            const char *uid;
            std::optional<QString> name;
            double price;
        };
        // The values come in near-miss pairs. Prices 10.000004 and 10.0001 fall on either side of
        // the 0.00001 tolerance around 10.0. The names with % and _ each have a twin with x in
        // that place, which a LIKE wildcard would also match.
        const std::vector<Seed> seeds = {
            {"q1", QStringLiteral("Aceite"), 10.0},
            {"q2", QStringLiteral("aceite"), 10.000004},
            {"q3", QStringLiteral("50% descuento"), 20.5},
            {"q4", QStringLiteral("50x descuento"), 5},
            {"q5", QStringLiteral("a_b"), 0},
            {"q6", QStringLiteral("axb"), 7},
            {"q7", std::nullopt, 10.0001},
        };
        std::vector<Gadget> all;
        for (size_t i = 0; i < seeds.size(); ++i) {
            Gadget g = gadget(QString::fromLatin1(seeds[i].uid), seeds[i].name, seeds[i].price);
            // Quantity equals the number in the uid, so "greater than 5" reads directly as q6 and
            // q7.
            g.quantity = qint64(i + 1);
            g.active = i % 2 == 0;
            // Index 3 is q4, the only cancelled record.
            g.status = i == 3 ? Status::Cancelled : Status::Active;
            // Records are one second apart: q1 at m_start, q3 two seconds later.
            g.createdAt = m_start.addMicroseconds(qint64(i) * 1000000);
            all.push_back(g);
        }
        // Stored in seed order, which the tests expect back when a query has no sort or its sort
        // keys tie.
        gadgets().putAll(all);
    }

    static QStringList uids(const std::vector<Gadget> &found)
    {
        QStringList out;
        for (const Gadget &g : found)
            out.append(g.uid);
        return out;
    }

    // Comparing the returned list is order-sensitive, so each expectation checks the order of the
    // results as well as their membership.
    QStringList find(const std::function<void(store::Query<Gadget> &)> &build)
    {
        store::Query<Gadget> q = gadgets().query();
        build(q);
        return uids(q.findAll());
    }

    const DateTime m_start = DateTime::local(2024, 1, 1, 10);
};

QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out.append(QString::fromLatin1(item));
    return out;
}

TEST_F(QueryTest, EachFilterKind)
{
    struct Case
    {
        const char *what;
        std::function<void(store::Query<Gadget> &)> build;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"text equality is case-sensitive",
         [](auto &q) { q.equalTo(u"name", QStringLiteral("Aceite")); }, list({"q1"})},
        {"reals equal within 0.00001", [](auto &q) { q.equalTo(u"price", 10.0); },
         list({"q1", "q2"})},
        {"an integer value against a real", [](auto &q) { q.equalTo(u"price", qint64(7)); },
         list({"q6"})},
        {"booleans", [](auto &q) { q.equalTo(u"active", false); }, list({"q2", "q4", "q6"})},
        {"byte enums as stored", [](auto &q) { q.equalTo(u"status", qint64(1)); }, list({"q4"})},
        {"is null", [](auto &q) { q.isNull(u"name"); }, list({"q7"})},
        {"greater than", [](auto &q) { q.greaterThan(u"quantity", qint64(5)); },
         list({"q6", "q7"})},
        {"greater than or equal", [](auto &q) { q.greaterThan(u"quantity", qint64(5), true); },
         list({"q5", "q6", "q7"})},
        {"less than", [](auto &q) { q.lessThan(u"quantity", qint64(3)); }, list({"q1", "q2"})},
        {"less than or equal", [](auto &q) { q.lessThan(u"quantity", qint64(3), true); },
         list({"q1", "q2", "q3"})},
        {"starts with is case-sensitive", [](auto &q) { q.startsWith(u"name", QStringLiteral("A")); },
         list({"q1"})},
        {"a percent sign is literal",
         [](auto &q) { q.startsWith(u"name", QStringLiteral("50%")); }, list({"q3"})},
        {"an underscore is literal", [](auto &q) { q.startsWith(u"name", QStringLiteral("a_")); },
         list({"q5"})},
        {"index where clause", [](auto &q) { q.indexEqualTo(u"uid", QStringLiteral("q4")); },
         list({"q4"})},
        {"index where clauses are alternatives, filters narrow them",
         [](auto &q) {
             // The two index clauses select q4 and q5; the price filter then drops q5, whose price
             // is 0.
             q.indexEqualTo(u"uid", QStringLiteral("q4"))
                 .indexEqualTo(u"uid", QStringLiteral("q5"))
                 .greaterThan(u"price", 1.0);
         },
         list({"q4"})},
        {"or", [](auto &q) { q.lessThan(u"quantity", qint64(2)).or_().greaterThan(u"quantity", qint64(6)); },
         list({"q1", "q7"})},
        {"and and or apply left to right",
         [](auto &q) {
             // Read left to right this is (a_b or axb) and quantity > 5, leaving q6. If "and"
             // bound tighter, q5 would match as well.
             q.equalTo(u"name", QStringLiteral("a_b"))
                 .or_()
                 .equalTo(u"name", QStringLiteral("axb"))
                 .greaterThan(u"quantity", qint64(5));
         },
         list({"q6"})},
        {"a group",
         [](auto &q) {
             // The group keeps its two conditions together: q1, or quantity > 5 with price 7.
             // Without it, left-to-right reading would apply the price to q1 too and leave only
             // q6.
             q.equalTo(u"uid", QStringLiteral("q1")).or_().group([](auto &g) {
                 g.greaterThan(u"quantity", qint64(5)).equalTo(u"price", 7.0);
             });
         },
         list({"q1", "q6"})},
    };
    // A failed case prints its description and the loop goes on to the rest.
    for (const Case &c : cases)
        EXPECT_EQ(find(c.build), c.expected) << c.what;
}

TEST_F(QueryTest, DateTimesCompareAsInstantsWithTheBoundIncludedOrNot)
{
    // toUtc changes only the representation; the microseconds since the epoch stay those of q3.
    const DateTime third = m_start.addMicroseconds(2000000).toUtc();  // q3, given in UTC
    EXPECT_EQ(find([&](auto &q) { q.lessThan(u"createdAt", third.microsecondsSinceEpoch(), true); }),
              list({"q1", "q2", "q3"}));
    EXPECT_EQ(find([&](auto &q) { q.lessThan(u"createdAt", third.microsecondsSinceEpoch()); }),
              list({"q1", "q2"}));
    EXPECT_EQ(find([&](auto &q) { q.equalTo(u"createdAt", third.microsecondsSinceEpoch()); }),
              list({"q3"}));
}

TEST_F(QueryTest, SortOffsetLimitAndFirst)
{
    // By falling price the order is q3, q7, q2, q1 and so on; skipping one and taking two gives q7
    // and q2.
    EXPECT_EQ(find([](auto &q) { q.sortByDesc(u"price").offset(1).limit(2); }), list({"q7", "q2"}));
    // Null first, then UTF-16 code unit order.
    EXPECT_EQ(find([](auto &q) { q.sortBy(u"name"); }),
              list({"q7", "q3", "q4", "q1", "q5", "q2", "q6"}));
    // Ties keep id order.
    EXPECT_EQ(find([](auto &q) { q.sortBy(u"active").limit(4); }), list({"q2", "q4", "q6", "q1"}));

    EXPECT_EQ(gadgets().query().sortByDesc(u"quantity").findFirst()->uid, QStringLiteral("q7"));
    EXPECT_FALSE(gadgets().query().equalTo(u"uid", QStringLiteral("none")).findFirst());
}

TEST_F(QueryTest, CountAndDelete)
{
    EXPECT_EQ(gadgets().query().count(), 7);
    EXPECT_EQ(gadgets().query().greaterThan(u"price", 9.0).count(), 4);
    // Limit and offset apply to the count too: four records match but two are counted, and below,
    // seven less an offset of five leaves two.
    EXPECT_EQ(gadgets().query().greaterThan(u"price", 9.0).limit(2).count(), 2);
    EXPECT_EQ(gadgets().query().sortBy(u"quantity").offset(5).count(), 2);

    EXPECT_EQ(gadgets().query().startsWith(u"name", QStringLiteral("50")).deleteAll(), 2);
    // The delete respects sort and limit, so only q7, the highest quantity, goes. q3 and q4 went
    // in the delete before.
    EXPECT_EQ(gadgets().query().sortByDesc(u"quantity").limit(1).deleteAll(), 1);
    EXPECT_EQ(find([](auto &) {}), list({"q1", "q2", "q5", "q6"}));
}

TEST_F(QueryTest, AQueryRunWhileItsOwnRowsAreReadGetsItsOwnStatement)
{
    const store::CollectionStore raw = gadgets().raw();
    QStringList counts;
    store::QueryBase outer = raw.query();
    outer.addGreaterThan(u"quantity", qint64(4), false);
    outer.forEachRow([&](qint64, store::Row &row) {
        store::QueryBase inner = raw.query();
        // Same property and operator as the outer query, with only the compared value differing.
        // Sharing one statement would disturb the outer iteration, which must still reach q6 and
        // q7.
        inner.addGreaterThan(u"quantity", *row.integer(u"quantity"), false);
        counts.append(*row.text(u"uid") + QLatin1Char('>') + QString::number(inner.countRows()) +
                      QLatin1Char('/') + QString::number(inner.findRows().size()));
    });
    EXPECT_EQ(counts, list({"q5>2/2", "q6>1/1", "q7>0/0"}));
}

TEST_F(QueryTest, BadConditionsFail)
{
    EXPECT_THROW(gadgets().query().equalTo(u"nope", qint64(1)), LocalStoreError);
    // The property exists and equalTo accepts it, but indexEqualTo refuses it.
    EXPECT_THROW(gadgets().query().indexEqualTo(u"price", 1.0), LocalStoreError);
    EXPECT_THROW(gadgets().query().startsWith(u"quantity", QStringLiteral("1")), LocalStoreError);
    EXPECT_THROW(gadgets().query().equalTo(u"parts", Json::array()), LocalStoreError);
    // The whole chain is inside the check, so the type mismatch may surface while building the
    // condition or when the query runs.
    EXPECT_THROW(gadgets().query().equalTo(u"quantity", QStringLiteral("1")).findAll(),
                 LocalStoreError);
}

} // namespace
} // namespace store_test
