/*
 * Checks the store's naming and value rules without opening a database. Ids hashed from names must
 * equal fixed constants, properties are numbered by sorted name, and a row refuses unknown names
 * and mismatched kinds with LocalStoreError. The row tests write through a setter and read back
 * through the getter of the same property, so both directions meet the gadget schema's declared
 * types. The embedded helpers get plain Json instead of a row and must treat null and absent
 * values the same way.
 */
#include <gtest/gtest.h>

#include "platform/store/local_store_error.h"
#include "platform/store/row.h"
#include "platform/store/schema.h"
#include "tests/platform/store/store_helpers.h"

namespace {

using store::PropertyType;

TEST(SchemaHash, MatchesTheKnownSchemaAndIndexIds)
{
    // The expected ids are literals, so a change to the hash fails here even if the schema code
    // stays consistent with itself.
    const std::vector<std::pair<QString, qint64>> cases = {
        {QStringLiteral("Product"), -6222113721139403729LL},
        {QStringLiteral("uid"), 8193695471701937315LL},
        {QStringLiteral("Sale"), 2760258395233294300LL},
        {QStringLiteral("PurchaseItem"), 5460643161202212317LL},
        {QStringLiteral("branchId"), 2037049677925728410LL},
        {QStringLiteral("warehouseId"), -3759612439572445753LL},
    };
    for (const auto &[name, id] : cases)
        EXPECT_EQ(store::schemaHash(name), id) << name.toStdString();

    const store::CollectionSchema sale(QStringLiteral("Sale"), {{QStringLiteral("uid")}},
                                       {store::uidIndex()});
    EXPECT_EQ(sale.id, 2760258395233294300LL);
    // Index ids come from the same hash as collection ids: this is the value listed for "uid"
    // above.
    EXPECT_EQ(sale.indexes.front().id, 8193695471701937315LL);
}

TEST(Schema, NumbersPropertiesInUtf16NameOrder)
{
    // Sorting by UTF-16 unit puts capital Z (0x5A) before a (0x61), so "Zeta" gets id 0 while
    // "zeta" gets 4. A sort that ignored case would bring the two together and shift the ids
    // between them.
    const store::CollectionSchema schema(
        QStringLiteral("Product"),
        {{QStringLiteral("modeloUid")}, {QStringLiteral("zeta")}, {QStringLiteral("Zeta")},
         {QStringLiteral("modeloNombre")}, {QStringLiteral("alpha")}});
    const QStringList expected = {QStringLiteral("Zeta"), QStringLiteral("alpha"),
                                  QStringLiteral("modeloNombre"), QStringLiteral("modeloUid"),
                                  QStringLiteral("zeta")};
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(schema.properties[size_t(i)].name, expected[i]);
        EXPECT_EQ(schema.properties[size_t(i)].id, i);
        EXPECT_EQ(schema.propertyId(expected[i]), i);
    }
    EXPECT_EQ(schema.propertyId(u"missing"), -1);
    // "modelo" is a prefix of two declared names, so this fails if lookup ever accepts a partial
    // match.
    EXPECT_EQ(schema.property(u"modelo"), nullptr);
}

TEST(Row, UnknownPropertiesAndWrongKindsFail)
{
    store::Row row(store_test::gadgetSchema());
    EXPECT_THROW(row.setText(u"nope", QStringLiteral("x")), LocalStoreError);
    EXPECT_THROW((void)row.text(u"nope"), LocalStoreError);
    EXPECT_THROW(row.setInt(u"name", 3), LocalStoreError);
    EXPECT_THROW(row.setObjectList(u"parts", Json::object()), LocalStoreError);
    try {
        // The gadget schema has twelve properties, with ids 0 to 11, so 99 is out of range. The
        // error is caught by hand because its message is compared too.
        row.setAt(99, qint64(1));
        FAIL() << "no error";
    } catch (const LocalStoreError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unknown property with id 99"));
    }
}

TEST(Row, ReadsNullAndMissingValuesAsTheHeaderSays)
{
    store::Row row(store_test::gadgetSchema());
    // NaN for a real and the smallest qint64 for an integer stand for null: both can be written,
    // and both read back as nullopt.
    row.setReal(u"price", std::nan(""));
    row.setInt(u"quantity", std::numeric_limits<qint64>::min());
    EXPECT_EQ(row.real(u"price"), std::nullopt);
    EXPECT_EQ(row.integer(u"quantity"), std::nullopt);
    EXPECT_EQ(row.text(u"name"), std::nullopt);
    EXPECT_EQ(row.boolean(u"active"), std::nullopt);
    EXPECT_EQ(row.dateTime(u"createdAt"), std::nullopt);
    // The fallback is 2 and not the first value, so a getter that answered 0 for an unset property
    // would fail.
    EXPECT_EQ(row.byteEnum(u"status", 2), 2);
    EXPECT_EQ(row.enumName(u"kind", QStringLiteral("purchase")), QStringLiteral("purchase"));
    EXPECT_EQ(row.object(u"spec"), std::nullopt);
    EXPECT_EQ(row.objectList(u"parts"), Json::array());
    EXPECT_TRUE(row.textList(u"tags").isEmpty());

    row.setByteEnum(u"status", 3);  // outside the three values
    // The write of 3 succeeds and only the read falls back, since the valid values are 0 to 2.
    EXPECT_EQ(row.byteEnum(u"status", 0), 0);
    row.setEnumName(u"kind", QStringLiteral("rental"));
    EXPECT_EQ(row.enumName(u"kind", QStringLiteral("sale")), QStringLiteral("sale"));
}

TEST(Embedded, HelpersFollowTheRowRules)
{
    const Json object = {{"t", "x"}, {"n", nullptr}, {"r", 2}, {"i", 5}, {"b", true}};
    EXPECT_EQ(store::embedded::text(object, "t"), QStringLiteral("x"));
    EXPECT_EQ(store::embedded::text(object, "n"), std::nullopt);
    EXPECT_EQ(store::embedded::text(object, "absent"), std::nullopt);
    // The integer 2 is accepted where a real is asked for.
    EXPECT_EQ(store::embedded::real(object, "r"), 2.0);
    EXPECT_EQ(store::embedded::integer(object, "i"), 5);
    EXPECT_EQ(store::embedded::boolean(object, "b"), true);
    EXPECT_EQ(store::embedded::text(Json(), "t"), std::nullopt);
    EXPECT_TRUE(store::embedded::fromReal(std::nan("")).is_null());
    EXPECT_TRUE(store::embedded::fromText(std::nullopt).is_null());
    EXPECT_EQ(store::embedded::fromDateTime(DateTime::fromMicrosecondsSinceEpoch(7, true)), Json(7));
}

} // namespace
