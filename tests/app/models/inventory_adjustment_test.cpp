/*
 * Checks inventory adjustments through JSON, copying and the store. The JSON tests add a few keys
 * to a minimal record, while the writer, copy and store tests start from one sample whose second
 * line is empty. The store tests use the shared fixture, which sets the time zone and opens a new
 * database for each test. What JSON loses, such as a missing quantity, the store must keep, so
 * similar checks expect different results on the two paths.
 */
#include <gtest/gtest.h>

#include "app/models/inventory_adjustment_schema.h"
#include "operation_records_helpers.h"

using namespace Qt::StringLiterals;
using opstest::parse;

namespace {

// Starts from the smallest record that reads, since a missing fecha throws. Keys in extra replace
// those of the base.
Json adjustmentJson(const char *extra)
{
    Json json = parse(R"({"uid":"A1","fecha":"2025-03-01T16:00:00Z"})");
    json.update(parse(extra));
    return json;
}

InventoryAdjustment adjustment()
{
    // The second line is left empty so that missing values pass through the writer and the store
    // too. The expiry is at 22:00 local time, which in Mexico City is already the next day in UTC,
    // so a writer that converted it would give 2026-01-01. Status and sync status are not set and
    // take their defaults.
    return InventoryAdjustment{
        .uid = u"1740844800000"_s,
        .warehouseId = u"W1"_s,
        .items = {{.productId = u"PR1"_s,
                   .quantityChange = -3.5,
                   .lotCode = u"L1"_s,
                   .expirationDate = DateTime::local(2025, 12, 31, 22)},
                  {}},
        .reason = u"Merma"_s,
        .date = DateTime::local(2025, 3, 1, 10),
    };
}

} // namespace

TEST(InventoryAdjustmentJson, EstadoReadsCancelledOnlyFromCancelado)
{
    // Only the exact word "cancelado" cancels. The feminine "cancelada", any other word and a
    // missing key read as active.
    const struct
    {
        const char *extra;
        TransactionStatus status;
    } cases[] = {
        {R"({"estado":"cancelado"})", TransactionStatus::cancelled},
        {R"({"estado":"cancelada"})", TransactionStatus::active},
        {R"({"estado":"activo"})", TransactionStatus::active},
        {"{}", TransactionStatus::active},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InventoryAdjustment::fromJson(adjustmentJson(c.extra)).status, c.status)
            << c.extra;
}

TEST(InventoryAdjustmentJson, LinesAndQuantities)
{
    // "detalles" wins over "items" unless it is null, and within a line "cantidad_diferencia" wins
    // over "cantidad_cambio" under the same rule: -1 and 5 give -1, null and 5 give 5. A number
    // sent as text is parsed, and a line with neither key changes nothing, 0.0.
    const struct
    {
        const char *extra;
        std::vector<std::optional<double>> changes;
    } cases[] = {
        {R"({"detalles":[{"cantidad_cambio":-2}],"items":[{"cantidad_cambio":9}]})", {-2.0}},
        {R"({"detalles":null,"items":[{"cantidad_cambio":9}]})", {9.0}},
        {R"({"items":[{"cantidad_cambio":"4.5"}]})", {4.5}},
        {"{}", {}},
        {R"({"detalles":[{"cantidad_diferencia":-1,"cantidad_cambio":5}]})", {-1.0}},
        {R"({"detalles":[{"cantidad_diferencia":null,"cantidad_cambio":5}]})", {5.0}},
        {R"({"detalles":[{}]})", {0.0}},
    };
    for (const auto &c : cases) {
        const InventoryAdjustment a = InventoryAdjustment::fromJson(adjustmentJson(c.extra));
        // Gathering the changes first compares the number of lines and their values in one check.
        std::vector<std::optional<double>> changes;
        for (const AdjustmentItem &item : a.items)
            changes.push_back(item.quantityChange);
        EXPECT_EQ(changes, c.changes) << c.extra;
    }
    // A text that is no number fails as a number error, while a value of the wrong kind or a
    // missing date fails as a type error.
    EXPECT_THROW(
        InventoryAdjustment::fromJson(adjustmentJson(R"({"detalles":[{"cantidad_cambio":"x"}]})")),
        NumberFormatError);
    EXPECT_THROW(InventoryAdjustment::fromJson(adjustmentJson(R"({"items":"ninguno"})")),
                 JsonTypeError);
    EXPECT_THROW(InventoryAdjustment::fromJson(adjustmentJson(R"({"razon":1})")), JsonTypeError);
    EXPECT_THROW(InventoryAdjustment::fromJson(parse(R"({"uid":"A1"})")), JsonTypeError);
}

TEST(InventoryAdjustmentJson, WriterText)
{
    // Set before the dates are built, since the expected text depends on it: 10:00 in Mexico City
    // is written as 16:00Z.
    opstest::useMexicoCityTime();
    InventoryAdjustment a = adjustment();
    // A returned adjustment is also written as "cancelado", so it would come back from JSON as
    // cancelled.
    a.status = TransactionStatus::returned;
    EXPECT_EQ(json::dump(a.toJson()),
              uR"({"uid":"1740844800000","almacen_uid":"W1","razon":"Merma",)"
              uR"("fecha":"2025-03-01T16:00:00.000Z","estado":"cancelado","motivo_cancelacion":"",)"
              uR"("detalles":[{"producto_uid":"PR1","cantidad_cambio":-3.5,"codigo_lote":"L1",)"
              uR"("fecha_caducidad":"2025-12-31"},{"producto_uid":null,"cantidad_cambio":null,)"
              uR"("codigo_lote":null,"fecha_caducidad":null}]})"_s);
    EXPECT_EQ(adjustment().toJson()["estado"], "activo");

    const InventoryAdjustment back = InventoryAdjustment::fromJson(adjustment().toJson());
    // Only the day is written, so the 22:00 is lost and the expiry comes back as local midnight.
    EXPECT_EQ(back.items[0].expirationDate, DateTime::local(2025, 12, 31));
    EXPECT_EQ(back.items[1].quantityChange, 0.0); // sent as null, read as no change
    // The sample is pending, but the JSON carries no sync status and the reader marks the record
    // as synchronized.
    EXPECT_EQ(back.syncStatus, u"sincronizado"_s);
}

TEST(InventoryAdjustmentCopy, DefaultsAndCopy)
{
    const InventoryAdjustment a = adjustment();
    EXPECT_EQ(a.id, store::kAutoIncrement);
    EXPECT_EQ(a.status, TransactionStatus::active);
    EXPECT_EQ(a.syncStatus, u"pendiente"_s);

    InventoryAdjustment withReason = a;
    withReason.motivoCancelacion = u"conteo erróneo"_s;
    // An empty set of changes keeps every value, the cancellation reason included.
    EXPECT_EQ(withReason.copyWith({}), withReason);
    const InventoryAdjustment cancelled =
        withReason.copyWith({.status = TransactionStatus::cancelled, .syncStatus = u"pendiente"_s});
    EXPECT_EQ(cancelled.status, TransactionStatus::cancelled);
    EXPECT_EQ(cancelled.motivoCancelacion, u"conteo erróneo"_s);
    EXPECT_EQ(a.copyWith({.id = 8, .syncStatus = u"sincronizado"_s}).syncStatus, u"sincronizado"_s);
}

TEST(InventoryAdjustmentSchema, Ids)
{
    const store::CollectionSchema &s = store::StoreAdapter<InventoryAdjustment>::schema();
    EXPECT_EQ(s.name, u"InventoryAdjustment"_s);
    EXPECT_EQ(s.id, 2444633564194252859);
    EXPECT_EQ(s.propertyId(u"reason"), 4);
    EXPECT_EQ(s.propertyId(u"warehouseId"), 8);
    // The same id as for the uid index of the other collections tested here, so it does not depend
    // on the collection's name.
    EXPECT_EQ(s.index(u"uid")->id, 8193695471701937315);
    EXPECT_EQ(s.index(u"warehouseId")->id, -3759612439572445753);
    EXPECT_EQ(adjustmentItemSchema().id, -2703251888500634470);
    EXPECT_EQ(adjustmentItemSchema().propertyId(u"quantityChange"), 3);
}

using InventoryAdjustmentStore = opstest::StoreTest<InventoryAdjustment>;

TEST_F(InventoryAdjustmentStore, RoundTrip)
{
    // Not const, because roundTrip stores the assigned id in it before the comparison.
    InventoryAdjustment a = adjustment();
    a.status = TransactionStatus::cancelled;
    a.motivoCancelacion = u"duplicado"_s;
    const InventoryAdjustment back = roundTrip(a);
    EXPECT_EQ(back, a);
    EXPECT_EQ(back.items[0].quantityChange, -3.5);
    // The store keeps a missing quantity as missing, where the JSON reader turns it into 0.0.
    EXPECT_EQ(back.items[1].quantityChange, std::nullopt);

    // The null must be given, as a new adjustment is "pendiente" by default.
    InventoryAdjustment bare{.uid = u"A2"_s, .syncStatus = std::nullopt};
    const InventoryAdjustment bareBack = roundTrip(bare);
    EXPECT_TRUE(bareBack.items.empty());
    EXPECT_EQ(bareBack.reason, QString());
    EXPECT_EQ(bareBack.syncStatus, std::nullopt);
}

TEST_F(InventoryAdjustmentStore, MissingAndForeignValues)
{
    // Status 4 lies outside the stored indexes 0 to 2 and reads as active. A null in the list
    // becomes an empty line instead of being dropped, and the missing date reads as the epoch.
    const qint64 id = putRaw([](store::Row &row) {
        row.setByteEnum(u"status", 4);
        row.setObjectList(u"items", parse("[null]"));
    });
    const InventoryAdjustment a = collection().get(id).value();
    EXPECT_EQ(a.status, TransactionStatus::active);
    EXPECT_EQ(a.items, std::vector<AdjustmentItem>{AdjustmentItem{}});
    EXPECT_EQ(a.date, DateTime::fromMicrosecondsSinceEpoch(0));
}

TEST_F(InventoryAdjustmentStore, UidReplacesAndSyncQueries)
{
    InventoryAdjustment first = adjustment();
    // Both records carry the same uid, so the second put replaces the first and one row remains.
    InventoryAdjustment second = adjustment();
    second.reason = u"Caducidad"_s;
    collection().put(first);
    collection().put(second);
    EXPECT_EQ(collection().count(), 1);

    std::vector<InventoryAdjustment> more = {
        {.uid = u"b"_s, .syncStatus = u"sincronizado"_s},
        {.uid = u"c"_s, .syncStatus = u"sincronizado"_s},
        {.uid = u"d"_s, .syncStatus = std::nullopt},
    };
    collection().putAll(more);

    // Matches the first record, pending by default, and "d", which has no status. "b" and "c" are
    // left out.
    auto push = collection().query();
    InventoryAdjustmentQueryFilter::syncStatusEqualTo(push, u"pendiente"_s).or_();
    InventoryAdjustmentQueryFilter::syncStatusIsNull(push);
    EXPECT_EQ(push.count(), 2);

    // Removes "b" and "c", which leaves the two rows counted at the end.
    auto synced = collection().query();
    EXPECT_EQ(
        InventoryAdjustmentQueryFilter::syncStatusEqualTo(synced, u"sincronizado"_s).deleteAll(),
        2);
    auto byUid = collection().query();
    EXPECT_EQ(
        InventoryAdjustmentQueryFilter::uidEqualTo(byUid, u"1740844800000"_s).findFirst()->reason,
        u"Caducidad"_s);
    EXPECT_EQ(inventoryAdjustments(*m_db).count(), 2);
}
