/*
 * Checks how a purchase is read from and written to the server's JSON, and how it survives the
 * local store. The JSON tests start from purchaseJson() or purchase() and vary a few values,
 * showing which faults are forgiven and which refuse the purchase. The store tests put records
 * through the PurchaseStore fixture, read them back, and also look at or plant raw rows. Where the
 * expected text depends on local time, the zone is chosen before the purchase is built.
 */
#include <gtest/gtest.h>

#include "app/models/purchase_schema.h"
#include "operation_records_helpers.h"

using namespace Qt::StringLiterals;
using opstest::parse;

namespace {

// Supplies uid and fecha, without which the read fails, then merges the extra keys over them. A
// key given in extra replaces the one here, and a nested value such as detalles is taken over
// whole.
Json purchaseJson(const char *extra)
{
    Json json = parse(R"({"uid":"P1","fecha":"2025-03-01T16:00:00Z"})");
    json.update(parse(extra));
    return json;
}

// The total agrees with the lines: 2.5 × 10 + 1 × 4 = 29. The dates are local, so the zone must be
// set before this is called wherever their written form is compared.
Purchase purchase()
{
    return Purchase{
        .uid = u"1740844800000000"_s,
        .supplierId = u"S1"_s,
        .warehouseId = u"W1"_s,
        .date = DateTime::local(2025, 3, 1, 10),
        .items = {{.productId = u"PR1"_s,
                   .productName = u"Paracetamol"_s,
                   .quantity = 2.5,
                   .unitCost = 10,
                   .lotCode = u"L-7"_s,
                   .expirationDate = DateTime::local(2026, 1, 31, 23, 30)},
                  {.productId = u"PR2"_s, .quantity = 1, .unitCost = 4}},
        .total = 29,
    };
}

} // namespace

TEST(PurchaseJson, EstadoReadsCancelledOnlyFromCancelada)
{
    // The word must match exactly, including case. Any other value in these cases, even a number
    // or a missing key, reads as active and does not fail.
    const struct
    {
        const char *extra;
        TransactionStatus status;
    } cases[] = {
        {R"({"estado":"cancelada"})", TransactionStatus::cancelled},
        {R"({"estado":"activa"})", TransactionStatus::active},
        {R"({"estado":"cancelado"})", TransactionStatus::active},
        {R"({"estado":"Cancelada"})", TransactionStatus::active},
        {R"({"estado":3})", TransactionStatus::active},
        {"{}", TransactionStatus::active},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Purchase::fromJson(purchaseJson(c.extra)).status, c.status) << c.extra;
}

TEST(PurchaseJson, TolerantTotalAndCostStrictQuantity)
{
    // The purchase total accepts a number or its text, with blanks around it ignored. Unreadable
    // text, NaN and a missing key give 0.
    const struct
    {
        const char *extra;
        double total;
    } totals[] = {
        {R"({"total":"125.40"})", 125.4}, {R"({"total":80})", 80},
        {R"({"total":"mucho"})", 0},      {"{}", 0},
        {R"({"total":"NaN"})", 0},        {R"({"total":" 7 "})", 7},
    };
    for (const auto &c : totals)
        EXPECT_EQ(Purchase::fromJson(purchaseJson(c.extra)).total, c.total) << c.extra;

    // The unit cost is as forgiving as the total, so "caro" becomes 0. An empty line is kept as a
    // default item and not skipped.
    const Purchase p = Purchase::fromJson(purchaseJson(R"({"detalles":[
        {"cantidad":"3","costo_unitario":"12.5"},
        {"cantidad":2,"costo_unitario":"caro"},
        {}]})"));
    ASSERT_EQ(p.items.size(), 3u);
    EXPECT_EQ(p.items[0].quantity, 3);
    EXPECT_EQ(p.items[0].unitCost, 12.5);
    EXPECT_EQ(p.items[0].total(), 37.5);
    EXPECT_EQ(p.items[1].unitCost, 0);
    EXPECT_EQ(p.items[2], PurchaseItem{});

    // A quantity is not forgiven: text that is no finite number fails the whole purchase, where
    // the same fault in a cost would count as 0.
    EXPECT_THROW(Purchase::fromJson(purchaseJson(R"({"detalles":[{"cantidad":"tres"}]})")),
                 NumberFormatError);
    EXPECT_THROW(Purchase::fromJson(purchaseJson(R"({"detalles":[{"cantidad":"Infinity"}]})")),
                 NumberFormatError);
}

TEST(PurchaseJson, ReaderFailuresAndMissingValues)
{
    // The first case lacks uid and the second lacks fecha; the others hold a value of the wrong
    // type. They are parsed directly because purchaseJson() would fill in the missing keys.
    const char *typeErrors[] = {
        R"({"fecha":"2025-03-01"})",
        R"({"uid":"P1"})",
        R"({"uid":"P1","fecha":"2025-03-01","proveedor_uid":9})",
        R"({"uid":"P1","fecha":"2025-03-01","detalles":{}})",
        R"({"uid":"P1","fecha":"2025-03-01","detalles":[5]})",
        R"({"uid":"P1","fecha":"2025-03-01","detalles":[{"producto_uid":1}]})",
    };
    for (const char *json : typeErrors)
        EXPECT_THROW(Purchase::fromJson(parse(json)), JsonTypeError) << json;
    // An expiry that is present but is not a date refuses the purchase; it is not treated as a
    // line without expiry.
    EXPECT_THROW(Purchase::fromJson(purchaseJson(R"({"detalles":[{"fecha_caducidad":"pronto"}]})")),
                 std::invalid_argument);

    // "items" is not a purchase key.
    const Purchase p = Purchase::fromJson(purchaseJson(R"({"items":[{"cantidad":1}]})"));
    // Supplier and warehouse fall back to empty text, while the reason, order and sync error stay
    // unset. The id asks the store to assign one, and the status is that of a purchase already
    // synchronised.
    EXPECT_TRUE(p.items.empty());
    EXPECT_EQ(p.supplierId, QString());
    EXPECT_EQ(p.warehouseId, QString());
    EXPECT_EQ(p.motivoCancelacion, std::nullopt);
    EXPECT_EQ(p.ordenCompraUid, std::nullopt);
    EXPECT_EQ(p.id, store::kAutoIncrement);
    EXPECT_EQ(p.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(p.lastSyncError, std::nullopt);
}

// Quantities and costs finite alone whose line or purchase total is not: the purchase is refused
// before it is stored with an infinite total.
TEST(PurchaseJson, TotalsThatOverflowFailTheRead)
{
    // The first product is 1e309, beyond the largest double of about 1.8e308. In the second case
    // each line fits, but their sum of 2e308 does not.
    for (const char *lines : {R"({"detalles":[{"cantidad":1e308,"costo_unitario":"10"}]})",
                              R"({"detalles":[{"cantidad":"1e308","costo_unitario":1},
                                              {"cantidad":1e308,"costo_unitario":1}]})"})
        EXPECT_THROW(Purchase::fromJson(purchaseJson(lines)), NumberFormatError) << lines;
    // 1e300 × 1e8 is 1e308, which still fits, so large values alone are no reason to refuse.
    EXPECT_NO_THROW(Purchase::fromJson(
        purchaseJson(R"({"detalles":[{"cantidad":1e300,"costo_unitario":"1e8"}]})")));
}

TEST(PurchaseJson, WriterText)
{
    opstest::useMexicoCityTime();
    // 10:00 in Mexico City is written as 16:00 UTC, but the expiry is written as its local day: in
    // UTC, 23:30 on 31 January would already be 1 February. An unset reason is written as empty
    // text, whereas an unset order, lot or expiry is written as null. The line totals are not
    // sent.
    EXPECT_EQ(json::dump(purchase().toJson()),
              uR"({"uid":"1740844800000000","proveedor_uid":"S1","almacen_uid":"W1",)"
              uR"("fecha":"2025-03-01T16:00:00.000Z","total":29.0,"estado":"activa",)"
              uR"("motivo_cancelacion":"","orden_compra_uid":null,"detalles":[)"
              uR"({"producto_uid":"PR1","nombre_producto":"Paracetamol","cantidad":2.5,)"
              uR"("costo_unitario":10.0,"codigo_lote":"L-7","fecha_caducidad":"2026-01-31"},)"
              uR"({"producto_uid":"PR2","nombre_producto":"","cantidad":1.0,)"
              uR"("costo_unitario":4.0,"codigo_lote":null,"fecha_caducidad":null}]})"_s);

    // Two states share one word, so a returned purchase that is written and read again comes back
    // as cancelled.
    const struct
    {
        TransactionStatus status;
        const char *estado;
    } states[] = {{TransactionStatus::active, "activa"},
                  {TransactionStatus::cancelled, "cancelada"},
                  {TransactionStatus::returned, "cancelada"}};
    for (const auto &s : states)
        EXPECT_EQ(purchase().copyWith({.status = s.status}).toJson()["estado"], s.estado);

    Purchase ordered = purchase();
    ordered.ordenCompraUid = u"OC-1"_s;
    EXPECT_EQ(ordered.toJson()["orden_compra_uid"], "OC-1");
}

TEST(PurchaseJson, ExpiryIsACalendarDay)
{
    opstest::useMexicoCityTime();
    // The day as written counts, whatever the time or offset. Midnight UTC on 1 March is 18:00 on
    // 28 February in Mexico City, and 23:59 at -06:00 is already 2 March in UTC, yet both must
    // stay 1 March.
    const struct
    {
        const char *expiry;
        const char *sentBack;
    } cases[] = {
        {"2025-03-01", "2025-03-01"},
        {"2025-03-01T00:00:00Z", "2025-03-01"},
        {"2025-03-01T00:00:00.000", "2025-03-01"},
        {"2025-03-01T23:59:00-06:00", "2025-03-01"},
        {"20250301", "2025-03-01"},
    };
    for (const auto &c : cases) {
        // The expiry is pasted into the text unescaped, so a case must not contain quotes. The
        // temporary string lives until purchaseJson() has returned.
        const Json json = purchaseJson((R"({"detalles":[{"cantidad":1,"fecha_caducidad":")" +
                                        std::string(c.expiry) + R"("}]})")
                                           .c_str());
        // The line is copied out because the purchase it belongs to is gone at the end of this
        // statement.
        const PurchaseItem line = Purchase::fromJson(json).items.at(0);
        EXPECT_EQ(line.expirationDate, DateTime::local(2025, 3, 1)) << c.expiry;
        EXPECT_EQ(line.toJson()["fecha_caducidad"], c.sentBack) << c.expiry;
    }
}

TEST(PurchaseCopy, ReplacesOnlyWhatIsGiven)
{
    Purchase p = purchase();
    p.motivoCancelacion = u"error de captura"_s;
    p.lastSyncError = u"x"_s;
    EXPECT_EQ(p.copyWith({}), p);

    // A change of status leaves the reason, sync status and lines as they were; a caller who wants
    // another reason has to pass it.
    const Purchase cancelled = p.copyWith({.status = TransactionStatus::cancelled});
    EXPECT_EQ(cancelled.motivoCancelacion, u"error de captura"_s);
    EXPECT_EQ(cancelled.syncStatus, p.syncStatus);
    EXPECT_EQ(cancelled.items, p.items);
    EXPECT_EQ(p.copyWith({.motivoCancelacion = u"otro"_s}).motivoCancelacion, u"otro"_s);
    EXPECT_EQ(p.copyWith({.id = 5}).id, 5);
}

TEST(PurchaseSchema, Ids)
{
    // Pins the schema identifiers, so a changed id or property number fails here. The property
    // numbers agree with counting the names alphabetically from 0: expirationDate, lotCode,
    // productId, productName, quantity, total, unitCost puts total at 5 and unitCost at 6.
    const store::CollectionSchema &s = store::StoreAdapter<Purchase>::schema();
    EXPECT_EQ(s.name, u"Purchase"_s);
    EXPECT_EQ(s.id, -2376489861051921561);
    EXPECT_EQ(s.propertyId(u"date"), 0);
    EXPECT_EQ(s.propertyId(u"items"), 1);
    EXPECT_EQ(s.propertyId(u"warehouseId"), 10);
    EXPECT_EQ(s.index(u"uid")->id, 8193695471701937315);
    EXPECT_EQ(s.index(u"supplierId")->id, -7509772217447508349);
    EXPECT_EQ(s.index(u"warehouseId")->id, -3759612439572445753);
    EXPECT_EQ(purchaseItemSchema().id, 5460643161202212317);
    EXPECT_EQ(purchaseItemSchema().propertyId(u"total"), 5);
    EXPECT_EQ(purchaseItemSchema().propertyId(u"unitCost"), 6);
}

using PurchaseStore = opstest::StoreTest<Purchase>;

TEST_F(PurchaseStore, RoundTripKeepsEveryField)
{
    Purchase p = purchase();
    p.status = TransactionStatus::cancelled;
    p.motivoCancelacion = u"duplicada"_s;
    p.ordenCompraUid = u"OC-1"_s;
    p.lastSyncError = u"rechazada"_s;
    p.items[1].lotCode = u"𝔏-1"_s; // outside the Basic Multilingual Plane
    const Purchase back = roundTrip(p);
    EXPECT_EQ(back, p);

    // The status is cleared explicitly to check that an unset value comes back unset and is not
    // filled in on reading.
    Purchase empty{.uid = u"P2"_s, .syncStatus = std::nullopt};
    const Purchase emptyBack = roundTrip(empty);
    EXPECT_TRUE(emptyBack.items.empty());
    EXPECT_EQ(emptyBack.syncStatus, std::nullopt);
}

TEST_F(PurchaseStore, ExpiryFromTheServerSurvivesTheStore)
{
    Purchase p = Purchase::fromJson(
        purchaseJson(R"({"detalles":[{"cantidad":1,"fecha_caducidad":"2025-03-01T00:00:00Z"}]})"));
    const Purchase back = roundTrip(p);
    EXPECT_EQ(back.items.at(0).toJson()["fecha_caducidad"], "2025-03-01");
}

TEST_F(PurchaseStore, LineTotalIsWrittenNotRead)
{
    // put() stores the id it assigned in p, which is how the row is found afterwards. The line
    // total is worked out at each write: 2.5 × 10 = 25, then 2.5 × 12 = 30 after the cost changes.
    Purchase p = purchase();
    collection().put(p);
    EXPECT_EQ(rawRow(p.id).objectList(u"items")[0]["total"], 25.0);

    p.items[0].unitCost = 12;
    collection().put(p);
    EXPECT_EQ(rawRow(p.id).objectList(u"items")[0]["total"], 30.0);
    EXPECT_EQ(collection().get(p.id)->items[0].total(), 30.0);
}

TEST_F(PurchaseStore, MissingAndForeignValues)
{
    // Plants a row that the writer would not produce. The null entry keeps its place as a default
    // item, so later lines do not shift, and an unknown status reads as active.
    const qint64 id = putRaw([](store::Row &row) {
        row.setByteEnum(u"status", 3);
        row.setObjectList(u"items", parse(R"([null,{"productId":"X","quantity":null}])"));
    });
    const Purchase p = collection().get(id).value();
    EXPECT_EQ(p.status, TransactionStatus::active);
    ASSERT_EQ(p.items.size(), 2u);
    EXPECT_EQ(p.items[0], PurchaseItem{});
    EXPECT_EQ(p.items[1].productId, u"X"_s);
    EXPECT_EQ(p.items[1].quantity, 0);
    EXPECT_EQ(p.uid, QString());
    EXPECT_EQ(p.syncStatus, std::nullopt);
}

TEST_F(PurchaseStore, UidReplacesAndQueries)
{
    // Both records carry the same uid, so the second takes the place of the first and the count
    // stays at 1. Below, "a" and "A" are kept apart because case matters.
    Purchase first = purchase();
    Purchase second = purchase();
    second.total = 99;
    collection().put(first);
    collection().put(second);
    EXPECT_EQ(collection().count(), 1);
    EXPECT_EQ(collection().get(second.id)->total, 99);

    std::vector<Purchase> more = {
        {.uid = u"a"_s, .supplierId = u"S1"_s, .syncStatus = u"sincronizado"_s},
        {.uid = u"A"_s, .supplierId = u"S1"_s, .syncStatus = std::nullopt},
    };
    collection().putAll(more);
    EXPECT_EQ(collection().count(), 3);

    // The filters change the query they are given, so push.count() sees both conditions. Joining
    // them with or_() is needed to include records with no sync status, such as "A".
    auto push = collection().query();
    PurchaseQueryFilter::syncStatusEqualTo(push).or_();
    PurchaseQueryFilter::syncStatusIsNull(push);
    EXPECT_EQ(push.count(), 2);

    auto byUid = collection().query();
    EXPECT_EQ(PurchaseQueryFilter::uidEqualTo(byUid, u"A"_s).findFirst()->syncStatus, std::nullopt);
    EXPECT_EQ(purchases(*m_db).count(), 3);
}
