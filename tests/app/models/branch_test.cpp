/*
 * Checks the branch model along its whole path: adjusting and rounding prices, reading a server
 * entry, writing one back and keeping it in a local database. Entries enter through
 * Branch::fromJson, which takes Spanish keys and English aliases, while the store tests go through
 * branchs(), the typed collection described by StoreAdapter<Branch>. The JSON reader and the store
 * fill gaps with different defaults, so each has a test of its own. Every store test opens a
 * separate database in its own temporary directory, so no state passes between tests.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/models/branch.h"
#include "app/models/branch_schema.h"

using namespace Qt::StringLiterals;

namespace {

// The percentage and the step are what the price tests vary; uid and name are fixed so that the
// JSON output can be compared as text. The sync status keeps the model's default, and the push
// query at the end depends on that.
Branch branchWith(double pct, double step)
{
    Branch b;
    b.uid = u"suc-1"_s;
    b.name = u"Centro"_s;
    b.priceAdjustPct = pct;
    b.priceRounding = step;
    return b;
}

// Opens a database that knows only the Branch collection. Declare the QTemporaryDir before the
// returned pointer: locals are destroyed in reverse order, so the database goes first and its
// directory is removed afterwards.
std::unique_ptr<store::Database> openBranchDb(const QTemporaryDir &dir)
{
    return store::Database::open(dir.path(), u"empresa"_s,
                                 {&store::StoreAdapter<Branch>::schema()});
}

} // namespace

// The expected values follow from adjusting first and rounding second. For 99 at 10% with step
// 0.5, the adjusted 108.9 is 217.8 steps, which rounds to 218 steps and gives 109.
TEST(BranchApplyPrice, AdjustsAndRoundsToTheStep)
{
    struct Case
    {
        double price, pct, step, expected;
    };
    // The first three rows sit exactly on a half in decimal: 10.10 plus 15% is 11.615, or 1161.5
    // cents, and must go up to 1162. The doubles land just under the half, so plain rounding would
    // give 11.61 instead.
    const Case cases[] = {
        {10.10, 15, 0.01, 11.62}, // 1161.4999999999998 lifted past the half
        {1.00, 15, 0.1, 1.2},     // 11.499999999999998 likewise; 1.2000000000000002 read back
        {12.50, 16, 1, 15},       // 14.499999999999998 likewise
        {99, 10, 0.5, 109},
        {100, -15, 1, 85},
        {12.34, 7, 0.05, 13.2},
        {19.99, 16, 0.01, 23.19},
        {10, 10, 0, 11}, // a step that is not positive rounds to cents
        {10.005, 10, 0, 11.01},
        {10.005, 10, -2, 11.01},
        {10.005, 10, std::numeric_limits<double>::quiet_NaN(), 11.01},
        {-20, 10, 0.5, -22}, // negative prices too
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.price << " at " << c.pct << "% step " << c.step);
        // The comparison is exact, with no tolerance. Twelve steps of 0.1 multiply out to
        // 1.2000000000000002, which would fail here, so the result has to be the very double that
        // the decimal literal stands for.
        EXPECT_EQ(branchWith(c.pct, c.step).applyPrice(c.price), c.expected);
    }
}

TEST(BranchApplyPrice, NoAdjustmentOrZeroPriceIsReturnedUnrounded)
{
    EXPECT_EQ(branchWith(0, 0.5).applyPrice(10.123), 10.123);
    EXPECT_EQ(branchWith(0, 1).applyPrice(-3.333), -3.333);
    EXPECT_EQ(branchWith(25, 0.5).applyPrice(0), 0);
}

TEST(BranchJson, ReadsEveryFieldOfAServerEntry)
{
    // No value here equals the reader's default where that default is known from the next test,
    // such as true for es_activa or 0.5 for the rounding. A key that was ignored would therefore
    // show up as a failure.
    const Json entry = Json::parse(R"({
        "uid": "suc-7", "nombre": "Norte", "direccion": "Av. Juárez 10", "es_activa": false,
        "almacen_por_defecto_uid": "alm-2", "ajuste_precio_pct": 12.5, "redondeo_precio": "0.25",
        "telefono": "555-0101", "ticket_business_name": "Farmacia Norte", "ticket_rfc": "XAXX010101000",
        "ticket_slogan": "Siempre cerca", "ticket_farewell": "Vuelva pronto",
        "ticket_paper_width": "58", "ticket_show_logo": false, "ticket_show_address": true,
        "ticket_show_phone": false, "ticket_show_rfc": true, "ticket_show_tax": false,
        "ticket_show_payment": true})");
    const Branch b = Branch::fromJson(entry);
    // The entry carries no local id, so the store is left to assign one on the first put.
    EXPECT_EQ(b.id, store::kAutoIncrement);
    EXPECT_EQ(b.uid, u"suc-7"_s);
    EXPECT_EQ(b.name, u"Norte"_s);
    EXPECT_EQ(b.address, u"Av. Juárez 10"_s);
    EXPECT_FALSE(b.isActive);
    EXPECT_EQ(b.defaultWarehouseId, u"alm-2"_s);
    EXPECT_EQ(b.priceAdjustPct, 12.5);
    // The step arrives as the text "0.25" and the percentage as a plain number; both forms end as
    // doubles.
    EXPECT_EQ(b.priceRounding, 0.25);
    EXPECT_EQ(b.phone, u"555-0101"_s);
    EXPECT_EQ(b.ticketBusinessName, u"Farmacia Norte"_s);
    EXPECT_EQ(b.ticketRfc, u"XAXX010101000"_s);
    EXPECT_EQ(b.ticketSlogan, u"Siempre cerca"_s);
    EXPECT_EQ(b.ticketFarewell, u"Vuelva pronto"_s);
    EXPECT_EQ(b.ticketPaperWidth, u"58"_s);
    EXPECT_EQ(b.ticketShowLogo, false);
    EXPECT_EQ(b.ticketShowAddress, true);
    EXPECT_EQ(b.ticketShowPhone, false);
    EXPECT_EQ(b.ticketShowRfc, true);
    EXPECT_EQ(b.ticketShowTax, false);
    EXPECT_EQ(b.ticketShowPayment, true);
    // Whatever comes from the server counts as already synchronized, which keeps it out of the
    // push query.
    EXPECT_EQ(b.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(b.lastSyncError, std::nullopt);
}

TEST(BranchJson, MinimalEntryTakesAliasesAndDefaults)
{
    // Only an identity and a name are needed. The price defaults are 0% and a step of 0.5, and the
    // optional ticket flags stay null, which is distinct from false.
    const Branch b = Branch::fromJson(Json::parse(R"({"id": "s1", "name": "Sur"})"));
    EXPECT_EQ(b.uid, u"s1"_s);
    EXPECT_EQ(b.name, u"Sur"_s);
    EXPECT_EQ(b.address, QString());
    EXPECT_TRUE(b.isActive);
    EXPECT_EQ(b.defaultWarehouseId, std::nullopt);
    EXPECT_EQ(b.priceAdjustPct, 0);
    EXPECT_EQ(b.priceRounding, 0.5);
    EXPECT_EQ(b.phone, QString());
    EXPECT_EQ(b.ticketShowLogo, std::nullopt);

    // A null under the Spanish key does not stop the search: "nombre" is null, so the name is
    // taken from the "name" alias.
    const Branch english = Branch::fromJson(Json::parse(
        R"({"uid": "s2", "nombre": null, "name": "X", "isActive": false,
            "defaultWarehouseId": "a1", "address": "Calle 1"})"));
    EXPECT_EQ(english.name, u"X"_s);
    EXPECT_FALSE(english.isActive);
    EXPECT_EQ(english.defaultWarehouseId, u"a1"_s);
    EXPECT_EQ(english.address, u"Calle 1"_s);
}

// A server value that is not a finite number must not turn every price of the branch into NaN.
TEST(BranchJson, PriceNumbersThatAreNotFiniteTakeTheDefault)
{
    // The last entry uses a decimal comma. It is refused as a whole rather than read as 1 or 1.5.
    for (const char *bad : {"NaN", "Infinity", "-Infinity", "abc", "", "1,5"}) {
        SCOPED_TRACE(bad);
        Json entry = Json::parse(R"({"uid": "s", "nombre": "n"})");
        entry["ajuste_precio_pct"] = bad;
        entry["redondeo_precio"] = bad;
        const Branch b = Branch::fromJson(entry);
        EXPECT_EQ(b.priceAdjustPct, 0);
        EXPECT_EQ(b.priceRounding, 0.5);
        // With the percentage back at 0 the price is returned unrounded. Had the default step of
        // 0.5 been applied, 19.99 would have become 20.
        EXPECT_EQ(b.applyPrice(19.99), 19.99);
    }
    // Each number falls back by itself: the valid "10" is kept while the infinite step becomes
    // 0.5. So 99 goes to 108.9 and then to 109.
    Json entry = Json::parse(R"({"uid": "s", "nombre": "n", "ajuste_precio_pct": "10"})");
    entry["redondeo_precio"] = "Infinity";
    const Branch b = Branch::fromJson(entry);
    EXPECT_EQ(b.priceAdjustPct, 10);
    EXPECT_EQ(b.applyPrice(99), 109);
    EXPECT_TRUE(std::isfinite(b.applyPrice(12.34)));
}

TEST(BranchJson, PriceNumbersAreReadFromAnyTextForm)
{
    const Branch b = Branch::fromJson(Json::parse(
        R"({"uid": "s", "nombre": "n", "ajuste_precio_pct": "-5", "redondeo_precio": 1})"));
    EXPECT_EQ(b.priceAdjustPct, -5);
    EXPECT_EQ(b.priceRounding, 1);
}

// Unlike the two price numbers, the other fields are strict: a wrong kind throws instead of taking
// a default. In the second row the null uid passes the search on to "id", whose number is then
// refused.
TEST(BranchJson, WrongKindsAndMissingIdentityFail)
{
    const char *bad[] = {
        R"({"nombre": "n"})",
        R"({"uid": null, "id": 5, "nombre": "n"})",
        R"({"uid": "s"})",
        R"({"uid": "s", "nombre": 3})",
        R"({"uid": "s", "nombre": "n", "telefono": 5551234})",
        R"({"uid": "s", "nombre": "n", "es_activa": "true"})",
        R"({"uid": "s", "nombre": "n", "ticket_show_logo": 1})",
        R"({"uid": "s", "nombre": "n", "ticket_paper_width": 80})",
        R"({"uid": "s", "nombre": "n", "almacen_por_defecto_uid": 4})",
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Branch::fromJson(Json::parse(text)), JsonTypeError);
    }
}

// The phone and the ticket fields are filled in to show that they stay local, as do the price
// settings. The comparison is on the dumped text, so the order of the keys counts too, and an
// unset warehouse is written as null rather than left out.
TEST(BranchJson, ToJsonSendsOnlyTheFiveKeysInOrder)
{
    Branch b = branchWith(10, 0.5);
    b.address = u"Calle 5"_s;
    b.phone = u"555"_s;
    b.ticketRfc = u"RFC"_s;
    b.ticketShowLogo = true;
    EXPECT_EQ(
        json::dump(b.toJson()),
        uR"({"uid":"suc-1","nombre":"Centro","direccion":"Calle 5","es_activa":true,"almacen_por_defecto_uid":null})"_s);
    b.defaultWarehouseId = u"alm-1"_s;
    Json encoded = b; // the encoder reaches the same writer
    EXPECT_EQ(encoded, b.toJson());
    EXPECT_EQ(encoded["almacen_por_defecto_uid"], "alm-1");
}

// Property ids are positions in the alphabetical list of names, counted from 0. A new property
// therefore shifts the id of every name that sorts after it, and the list below has to take it in
// the same place.
TEST(BranchSchema, CollectionIdsAndProperties)
{
    const store::CollectionSchema &schema = store::StoreAdapter<Branch>::schema();
    EXPECT_EQ(schema.name, u"Branch"_s);
    EXPECT_EQ(schema.id, 7089804700259644623LL);
    // The collection id is the hash of the collection's name, so renaming the collection would
    // change its id.
    EXPECT_EQ(store::schemaHash(u"Branch"_s), 7089804700259644623LL);
    const char16_t *names[] = {u"address",
                               u"defaultWarehouseId",
                               u"isActive",
                               u"lastSyncError",
                               u"name",
                               u"phone",
                               u"priceAdjustPct",
                               u"priceRounding",
                               u"syncStatus",
                               u"ticketBusinessName",
                               u"ticketFarewell",
                               u"ticketPaperWidth",
                               u"ticketRfc",
                               u"ticketShowAddress",
                               u"ticketShowLogo",
                               u"ticketShowPayment",
                               u"ticketShowPhone",
                               u"ticketShowRfc",
                               u"ticketShowTax",
                               u"ticketSlogan",
                               u"uid"};
    // Stops the test on a different count, since the loop only looks up names listed here and
    // would not notice an extra property.
    ASSERT_EQ(schema.properties.size(), std::size(names));
    for (int i = 0; i < int(std::size(names)); ++i)
        EXPECT_EQ(schema.propertyId(QStringView(names[i])), i)
            << QString::fromUtf16(names[i]).toStdString();
    EXPECT_EQ(schema.property(u"priceAdjustPct")->type, store::PropertyType::Real);
    EXPECT_EQ(schema.property(u"ticketShowTax")->type, store::PropertyType::Bool);
    EXPECT_EQ(schema.property(u"isActive")->type, store::PropertyType::Bool);
    ASSERT_EQ(schema.indexes.size(), 1u);
    const store::IndexDef *uid = schema.index(u"uid");
    // An assertion rather than an expectation, because the lines below dereference the pointer.
    ASSERT_NE(uid, nullptr);
    EXPECT_EQ(uid->id, 8193695471701937315LL);
    EXPECT_TRUE(uid->unique);
    EXPECT_TRUE(uid->replace);
    EXPECT_EQ(uid->kind, store::IndexKind::Hash);
    EXPECT_TRUE(uid->caseSensitive);
}

TEST(BranchStore, RoundTripKeepsEveryField)
{
    QTemporaryDir dir;
    auto db = openBranchDb(dir);
    Branch b = Branch::fromJson(Json::parse(R"({
        "uid": "suc-7", "nombre": "Norte", "direccion": "Av. 1", "es_activa": true,
        "almacen_por_defecto_uid": "alm-2", "ajuste_precio_pct": -7.5, "redondeo_precio": 0.1,
        "telefono": "555", "ticket_business_name": "N", "ticket_rfc": "R", "ticket_slogan": "S",
        "ticket_farewell": "F", "ticket_paper_width": "80", "ticket_show_logo": false,
        "ticket_show_address": true, "ticket_show_phone": false, "ticket_show_rfc": true,
        "ticket_show_tax": false, "ticket_show_payment": true})"));
    // The reader has no server key for the sync error in these tests, so it is set by hand to have
    // a non-null value to store.
    b.lastSyncError = u"rechazada"_s;
    auto collection = branchs(*db);
    const qint64 id = collection.put(b);
    // The put writes the assigned id back into the object it was given, which is why b is not
    // const.
    EXPECT_EQ(b.id, id);
    const Branch read = *collection.get(id);
    // Fields are compared one at a time, so a new field of Branch is covered only once it gets a
    // line here and a value in the JSON above.
    EXPECT_EQ(read.id, id);
    EXPECT_EQ(read.uid, b.uid);
    EXPECT_EQ(read.name, b.name);
    EXPECT_EQ(read.address, b.address);
    EXPECT_EQ(read.isActive, b.isActive);
    EXPECT_EQ(read.defaultWarehouseId, b.defaultWarehouseId);
    EXPECT_EQ(read.priceAdjustPct, b.priceAdjustPct);
    EXPECT_EQ(read.priceRounding, b.priceRounding);
    EXPECT_EQ(read.phone, b.phone);
    EXPECT_EQ(read.ticketBusinessName, b.ticketBusinessName);
    EXPECT_EQ(read.ticketRfc, b.ticketRfc);
    EXPECT_EQ(read.ticketSlogan, b.ticketSlogan);
    EXPECT_EQ(read.ticketFarewell, b.ticketFarewell);
    EXPECT_EQ(read.ticketPaperWidth, b.ticketPaperWidth);
    EXPECT_EQ(read.ticketShowLogo, b.ticketShowLogo);
    EXPECT_EQ(read.ticketShowAddress, b.ticketShowAddress);
    EXPECT_EQ(read.ticketShowPhone, b.ticketShowPhone);
    EXPECT_EQ(read.ticketShowRfc, b.ticketShowRfc);
    EXPECT_EQ(read.ticketShowTax, b.ticketShowTax);
    EXPECT_EQ(read.ticketShowPayment, b.ticketShowPayment);
    EXPECT_EQ(read.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(read.lastSyncError, u"rechazada"_s);
}

TEST(BranchStore, MissingPropertiesReadTheStoreDefaults)
{
    QTemporaryDir dir;
    auto db = openBranchDb(dir);
    auto collection = branchs(*db);
    // Writes through the raw collection with only the uid set, the way to get a row with absent
    // properties; a put of a Branch would go through the adapter and its member values.
    store::Row row(collection.raw().schema());
    row.setText(u"uid", u"s9"_s);
    const qint64 id = collection.raw().put(store::kAutoIncrement, row);
    const Branch read = *collection.get(id);
    EXPECT_EQ(read.uid, u"s9"_s);
    EXPECT_EQ(read.name, QString());
    EXPECT_EQ(read.address, QString());
    EXPECT_FALSE(read.isActive); // unlike the JSON reader
    EXPECT_EQ(read.priceAdjustPct, 0);
    EXPECT_EQ(read.priceRounding, 0.5);
    // An absent status reads as null and not as the model's default, so the push query needs its
    // separate null condition.
    EXPECT_EQ(read.syncStatus, std::nullopt);
    EXPECT_EQ(read.ticketShowTax, std::nullopt);
}

TEST(BranchStore, QueryMembersFindByUidAndPushState)
{
    QTemporaryDir dir;
    auto db = openBranchDb(dir);
    auto collection = branchs(*db);
    Branch pending = branchWith(0, 0.5);
    // The uid index is unique, so each copy takes its own uid before it is stored.
    pending.uid = u"a"_s;
    Branch synced = pending;
    synced.uid = u"b"_s;
    synced.syncStatus = u"sincronizado"_s;
    Branch unknown = pending;
    unknown.uid = u"c"_s;
    unknown.syncStatus = std::nullopt;
    db->writeTxn([&] {
        collection.put(pending);
        collection.put(synced);
        collection.put(unknown);
    });

    auto byUid = collection.query();
    EXPECT_EQ(BranchQueryFilter::uidEqualTo(byUid, u"b"_s).findFirst()->uid, u"b"_s);
    auto byOtherCase = collection.query();
    // The lookup is case sensitive, in line with the flag on the uid index: "B" does not find "b".
    EXPECT_EQ(BranchQueryFilter::uidEqualTo(byOtherCase, u"B"_s).count(), 0);

    auto push = collection.query();
    // Called without a value, the filter looks for its default status, which is the one a new
    // Branch starts with. The or_() joins it to the null condition on the next line; together they
    // select "a" and "c" and leave out the synchronized "b".
    BranchQueryFilter::syncStatusEqualTo(push).or_();
    BranchQueryFilter::syncStatusIsNull(push);
    QStringList uids;
    for (const Branch &b : push.findAll())
        uids << b.uid;
    // Sorted so that the check does not depend on the order in which the query returns its rows.
    uids.sort();
    EXPECT_EQ(uids, (QStringList{u"a"_s, u"c"_s}));
}
