/*
 * Supplies the sample records, schemas and database fixture for tests of the store. A Gadget is
 * stored through its StoreAdapter, which fills a Row property by property and rebuilds the record
 * from one, while Part and Spec travel inside the row as Json. Schemas, adapter and Json keys are
 * tied together by text alone, so a renamed property has to change in each of them. The schemas
 * are function-local statics, which keeps the pointers passed between them and to the database
 * valid until the process ends.
 */
#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/core/date_time.h"
#include "platform/core/json.h"
#include "platform/store/database.h"

// A small stored record with every kind of value, an embedded list and an embedded object.
namespace store_test {

// Stored as its integer, so the order must match the value names in gadgetProperties(): Returned
// is 2 and "returned" is the third name. Reordering one side alone changes what stored rows mean.
enum class Status { Active, Cancelled, Returned };

// An embedded element of Gadget::parts. The defaulted comparison covers all three members, so a
// part whose quantity is NaN is not equal even to itself.
struct Part
{
    QString code;
    double quantity = 0;
    std::optional<DateTime> expires;

    bool operator==(const Part &) const = default;
};

struct Spec
{
    std::optional<QString> color;
    std::optional<double> weight;

    bool operator==(const Spec &) const = default;
};

// The optional members keep null apart from zero or empty text. Price and quantity are plain
// numbers, so a stored null comes back as 0 and the difference is lost.
struct Gadget
{
    qint64 id = store::kAutoIncrement;
    QString uid;
    std::optional<QString> name;
    double price = 0;
    std::optional<double> discount;
    qint64 quantity = 0;
    std::optional<bool> active;
    std::optional<DateTime> createdAt;
    Status status = Status::Active;
    QString kind = QStringLiteral("sale");
    QStringList tags;
    std::vector<Part> parts;
    std::optional<Spec> spec;
};

inline const store::EmbeddedSchema &partSchema()
{
    // gadgetSchema() and oldGadgetSchema() keep the address of this object in their lists, so it
    // must be static and returned by reference.
    static const store::EmbeddedSchema schema(
        QStringLiteral("Part"), {{QStringLiteral("code"), store::PropertyType::Text},
                                 {QStringLiteral("quantity"), store::PropertyType::Real},
                                 {QStringLiteral("expires"), store::PropertyType::DateTime}});
    return schema;
}

inline const store::EmbeddedSchema &specSchema()
{
    static const store::EmbeddedSchema schema(
        QStringLiteral("Spec"), {{QStringLiteral("color"), store::PropertyType::Text},
                                 {QStringLiteral("weight"), store::PropertyType::Real}});
    return schema;
}

// Ids follow the sorted names, not the order of this list. With "spec" included it takes id 8,
// between "quantity" (7) and "status"; leave it out and "status", "tags" and "uid" move from 9, 10
// and 11 to 8, 9 and 10.
inline std::vector<store::PropertyDef> gadgetProperties(bool withSpec = true)
{
    using store::PropertyType;
    std::vector<store::PropertyDef> properties = {
        {QStringLiteral("uid"), PropertyType::Text},
        {QStringLiteral("name"), PropertyType::Text},
        {QStringLiteral("price"), PropertyType::Real},
        {QStringLiteral("discount"), PropertyType::Real},
        {QStringLiteral("quantity"), PropertyType::Long},
        {QStringLiteral("active"), PropertyType::Bool},
        {QStringLiteral("createdAt"), PropertyType::DateTime},
        {QStringLiteral("status"), PropertyType::ByteEnum, {},
         {QStringLiteral("active"), QStringLiteral("cancelled"), QStringLiteral("returned")}},
        {QStringLiteral("kind"), PropertyType::EnumByName, {},
         {QStringLiteral("sale"), QStringLiteral("purchase")}},
        {QStringLiteral("tags"), PropertyType::TextList},
        {QStringLiteral("parts"), PropertyType::ObjectList, QStringLiteral("Part")},
    };
    if (withSpec)
        properties.push_back({QStringLiteral("spec"), PropertyType::Object, QStringLiteral("Spec")});
    return properties;
}

// Fields other than the name and uniqueness keep the defaults of IndexDef.
inline store::IndexDef hashIndex(const QString &name, bool unique = false)
{
    store::IndexDef index;
    index.name = name;
    index.unique = unique;
    return index;
}

inline const store::CollectionSchema &gadgetSchema()
{
    // The embedded schemas are listed by address and must cover the target names used in
    // gadgetProperties(), "Part" and "Spec".
    static const store::CollectionSchema schema(
        QStringLiteral("Gadget"), gadgetProperties(),
        {store::uidIndex(), hashIndex(QStringLiteral("name"))}, {&partSchema(), &specSchema()});
    return schema;
}

// The same collection before its "spec" property existed.
inline const store::CollectionSchema &oldGadgetSchema()
{
    // The collection name is unchanged, so its hashed id is too. The index on "name" is absent as
    // well, which means that moving to gadgetSchema() adds an index along with the property.
    static const store::CollectionSchema schema(QStringLiteral("Gadget"), gadgetProperties(false),
                                                {store::uidIndex()}, {&partSchema()});
    return schema;
}

// A collection whose "code" is unique without replace.
inline const store::CollectionSchema &ticketSchema()
{
    static const store::CollectionSchema schema(
        QStringLiteral("Ticket"),
        {{QStringLiteral("uid"), store::PropertyType::Text},
         {QStringLiteral("code"), store::PropertyType::Text}},
        {store::uidIndex(), hashIndex(QStringLiteral("code"), true)});
    return schema;
}

inline Json partToJson(const Part &part)
{
    // The keys are the property names declared in partSchema(), and partFromJson() reads the same
    // three.
    return Json{{"code", part.code.toStdString()},
                {"expires", store::embedded::fromDateTime(part.expires)},
                {"quantity", store::embedded::fromReal(part.quantity)}};
}

inline Part partFromJson(const Json &json)
{
    // A null element reads as a default part.
    Part part;
    // Missing code and quantity become empty text and 0, while a missing date stays nullopt.
    part.code = store::embedded::text(json, "code").value_or(QString());
    part.quantity = store::embedded::real(json, "quantity").value_or(0);
    part.expires = store::embedded::dateTime(json, "expires");
    return part;
}

} // namespace store_test

// Connects Gadget to the store's generic code. The language requires this specialisation to be
// declared before anything instantiates StoreAdapter<Gadget>, so it stands above the fixture that
// asks for a Collection<Gadget>.
template <>
struct store::StoreAdapter<store_test::Gadget>
{
    static const CollectionSchema &schema() { return store_test::gadgetSchema(); }
    // Writes the properties in sorted name order, the order of their ids. The record's own id is
    // not put in the row: deserialize() receives it as a separate argument.
    static void serialize(const store_test::Gadget &g, Row &row)
    {
        row.setBool(u"active", g.active);
        row.setDateTime(u"createdAt", g.createdAt);
        row.setReal(u"discount", g.discount);
        row.setEnumName(u"kind", g.kind);
        row.setText(u"name", g.name);
        // Starting from an array makes a gadget without parts write an empty list; a default Json
        // would be null.
        Json parts = Json::array();
        for (const auto &part : g.parts)
            parts.push_back(store_test::partToJson(part));
        row.setObjectList(u"parts", parts);
        row.setReal(u"price", g.price);
        row.setInt(u"quantity", g.quantity);
        std::optional<Json> spec;
        if (g.spec)
            spec = Json{{"color", embedded::fromText(g.spec->color)},
                        {"weight", embedded::fromReal(g.spec->weight)}};
        row.setObject(u"spec", spec);
        row.setByteEnum(u"status", int(g.status));
        row.setTextList(u"tags", g.tags);
        row.setText(u"uid", g.uid);
    }
    static store_test::Gadget deserialize(qint64 id, const Row &row)
    {
        store_test::Gadget g;
        g.id = id;
        g.active = row.boolean(u"active");
        g.createdAt = row.dateTime(u"createdAt");
        g.discount = row.real(u"discount");
        g.kind = row.enumName(u"kind", QStringLiteral("sale"));
        g.name = row.text(u"name");
        for (const Json &part : row.objectList(u"parts"))
            g.parts.push_back(store_test::partFromJson(part));
        g.price = row.real(u"price").value_or(0);
        g.quantity = row.integer(u"quantity").value_or(0);
        if (const auto spec = row.object(u"spec"))
            g.spec = store_test::Spec{embedded::text(*spec, "color"), embedded::real(*spec, "weight")};
        // An unset or out-of-range byte reads as 0, so the cast gives Active and not a value
        // outside the enum.
        g.status = store_test::Status(row.byteEnum(u"status", 0));
        g.tags = row.textList(u"tags");
        g.uid = row.text(u"uid").value_or(QString());
        return g;
    }
    static qint64 getId(const store_test::Gadget &g) { return g.id; }
    static void attach(store_test::Gadget &g, qint64 id) { g.id = id; }
};

namespace store_test {

inline Gadget gadget(const QString &uid, const std::optional<QString> &name = std::nullopt,
                     double price = 0)
{
    Gadget g;
    g.uid = uid;
    g.name = name;
    g.price = price;
    return g;
}

// A fresh database in its own temporary folder, dates in a fixed zone.
class StoreTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // tzset() makes the C library take up the new TZ, so both calls come before any test of
        // the suite converts a date. Nothing restores the old zone afterwards.
        qputenv("TZ", "America/Mexico_City");
        tzset();
    }

    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so no test goes on with a
        // null m_db.
        ASSERT_TRUE(m_dir.isValid());
        m_db = openDb();
    }

    // Folder and database name are fixed, so a further call with another schema list addresses the
    // same stored data, as a test of a schema change needs.
    std::unique_ptr<store::Database> openDb(
        std::vector<const store::CollectionSchema *> schemas = {&gadgetSchema(), &ticketSchema()})
    {
        return store::Database::open(m_dir.path(), QStringLiteral("empresa"), schemas);
    }

    // The base name has to stay equal to the name given in openDb().
    QString dbPath() const { return m_dir.filePath(QStringLiteral("empresa.sqlite")); }

    store::Collection<Gadget> gadgets() { return m_db->collection<Gadget>(); }

    // Declared before m_db so that it is destroyed after it: the database closes first and its
    // folder is removed last.
    QTemporaryDir m_dir;
    std::unique_ptr<store::Database> m_db;
};

} // namespace store_test
