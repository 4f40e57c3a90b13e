/*
 * Checks stock movements at three levels: the in-memory record, the schema that describes its
 * stored form, and a real collection reached through the store fixture. The thread through them is
 * one rule: the sync flag can be false only for a reason that starts with the sale-return prefix,
 * and it is applied both when a record is built and when a row is read. Store tests write either
 * through the model or as raw rows, the latter to plant values that the model would not produce
 * itself. Schema ids and property positions are compared with literals, so a change to the stored
 * layout shows up here.
 */
#include <gtest/gtest.h>

#include "app/models/stock_movement_schema.h"
#include "operation_records_helpers.h"

using namespace Qt::StringLiterals;

namespace {

// Builds a movement in which just the varied fields matter. balanceAfter is a fixed 6 and is not
// worked out from quantity, so no test should read it as a running balance.
StockMovement movement(const QString &reason, bool returnSynced = false,
                       MovementType type = MovementType::adjustment, double quantity = 1,
                       const QString &referenceId = u"V1"_s)
{
    return StockMovement({.productId = u"P1"_s,
                          .warehouseId = u"W1"_s,
                          .type = type,
                          .quantity = quantity,
                          .balanceAfter = 6,
                          .referenceId = referenceId,
                          .reason = reason,
                          .date = DateTime::local(2025, 3, 1, 10),
                          .returnSynced = returnSynced});
}

} // namespace

// The given flag survives only when the reason begins with the exact prefix, colon included;
// otherwise the result is true. The match heeds case, accents and leading spaces: "Devolucion de
// Venta: V-001" given false yields true, while the bare prefix with nothing after it still counts
// as a return.
TEST(StockMovementRecord, ReturnRule)
{
    const struct
    {
        const char *reason;
        bool given;
        bool synced;
    } cases[] = {
        {"Devolución de Venta: V-001", false, false},
        {"Devolución de Venta:", false, false},
        {"Devolución de Venta: V-001", true, true},
        {"Venta: V-001", false, true},
        {"Devolucion de Venta: V-001", false, true},
        {"devolución de venta: V-001", false, true},
        {"Devolución de Venta V-001", false, true},
        {" Devolución de Venta: V-001", false, true},
        {"", false, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(movement(QString::fromUtf8(c.reason), c.given).returnSynced, c.synced)
            << c.reason;
    // A default record has no return prefix in its reason, so it agrees with the empty-reason row
    // above and never shows up as waiting for sync.
    EXPECT_TRUE(StockMovement().returnSynced);
    EXPECT_EQ(StockMovement().id, store::kAutoIncrement);
}

TEST(StockMovementRecord, TypeNames)
{
    for (const MovementType type :
         {MovementType::sale, MovementType::purchase, MovementType::transferIn,
          MovementType::transferOut, MovementType::adjustment})
        EXPECT_EQ(movementTypeFromName(name(type)), type);
    // The round trip above would still pass if both directions changed together, so the exact
    // spelling is pinned too. Lookup is case-sensitive and yields nullopt for an unknown name.
    EXPECT_EQ(name(MovementType::transferOut), u"transferOut"_s);
    EXPECT_EQ(movementTypeFromName(u"TransferOut"_s), std::nullopt);
}

TEST(StockMovementSchema, Ids)
{
    const store::CollectionSchema &s = store::StoreAdapter<StockMovement>::schema();
    EXPECT_EQ(s.name, u"StockMovement"_s);
    EXPECT_EQ(s.id, -870476298981362719);
    // These positions fit the property names in alphabetical order, counted from zero, so adding
    // or renaming a property can shift the ones after it.
    EXPECT_EQ(s.propertyId(u"balanceAfter"), 0);
    EXPECT_EQ(s.propertyId(u"returnSynced"), 6);
    EXPECT_EQ(s.propertyId(u"type"), 8);
    EXPECT_EQ(s.propertyId(u"warehouseId"), 9);
    EXPECT_EQ(s.property(u"type")->type, store::PropertyType::EnumByName);
    EXPECT_EQ(s.index(u"uid"), nullptr);
    EXPECT_EQ(s.index(u"returnUid")->id, 161699678176803668);
    EXPECT_EQ(s.index(u"returnSynced")->id, 7271791335450401398);
    EXPECT_EQ(s.index(u"returnSynced")->kind, store::IndexKind::Value);
    EXPECT_EQ(s.index(u"productId")->id, 5580769080710688203);
    EXPECT_EQ(s.index(u"warehouseId")->id, -3759612439572445753);
    EXPECT_EQ(s.index(u"referenceId")->id, -8118621180780534330);
    // No index may be unique, because many movements share a product, warehouse or sale reference,
    // and several can carry the same returnUid.
    for (const store::IndexDef &index : s.indexes)
        EXPECT_FALSE(index.unique) << index.name.toStdString();
}

using StockMovementStore = opstest::StoreTest<StockMovement>;

TEST_F(StockMovementStore, RoundTripStoresTheTypeByName)
{
    StockMovement m = movement(u"Transferencia salida: T1"_s, false, MovementType::transferOut, -4);
    const StockMovement back = roundTrip(m);
    EXPECT_EQ(back, m);
    EXPECT_EQ(back.quantity, -4);
    EXPECT_EQ(back.balanceAfter, 6);
    EXPECT_EQ(back.returnUid, std::nullopt);
    // The raw row shows that the type is stored as text and not as a number. The id is readable
    // from m because roundTrip has filled it in on the object passed to it.
    EXPECT_EQ(rawRow(m.id).text(u"type"), u"transferOut"_s);

    StockMovement ret = movement(u"Devolución de Venta: V-1"_s);
    ret.returnUid = u"DEV-1"_s;
    EXPECT_EQ(roundTrip(ret).returnUid, u"DEV-1"_s);
}

TEST_F(StockMovementStore, ForeignTypeNamesReadAsSale)
{
    for (const QString &stored : {u"TransferOut"_s, u"venta"_s, QString()}) {
        // Writing the row directly gets past the enum, which could not produce these names. Where
        // movementTypeFromName answers nullopt for "TransferOut", the read path falls back to sale
        // instead of failing, and a null text does the same.
        const qint64 id = putRaw([&stored](store::Row &row) { row.setText(u"type", stored); });
        EXPECT_EQ(collection().get(id)->type, MovementType::sale) << stored.toStdString();
    }
}

// Reading applies the prefix rule to whatever the row holds. A sale stored as false reads back as
// true, and a return with no stored flag reads as false, meaning still to be synced. The row
// itself stays unchanged, so the stored flag and the one on the object can differ.
TEST_F(StockMovementStore, ReturnRuleAppliesOnEveryRead)
{
    const struct
    {
        const char *reason;
        std::optional<bool> stored;
        bool read;
    } cases[] = {
        {"Venta: V-1", false, true},
        {"Devolución de Venta: V-1", false, false},
        {"Devolución de Venta: V-1", true, true},
        {"Venta: V-1", true, true},
        {"Devolución de Venta: V-1", std::nullopt, false},
    };
    for (const auto &c : cases) {
        const QString reason = QString::fromUtf8(c.reason);
        const qint64 id = putRaw([&](store::Row &row) {
            row.setText(u"reason", reason);
            row.setBool(u"returnSynced", c.stored);
        });
        EXPECT_EQ(collection().get(id)->returnSynced, c.read) << c.reason;
        // The stored value itself is what was written.
        EXPECT_EQ(rawRow(id).boolean(u"returnSynced"), c.stored) << c.reason;
    }
}

TEST_F(StockMovementStore, Queries)
{
    const QString ret = u"Devolución de Venta: V-1"_s;
    std::vector<StockMovement> all = {
        movement(u"Venta: V-1"_s, false, MovementType::sale, -2),                    // 0
        movement(ret, false, MovementType::adjustment, 2),                           // 1
        movement(ret, false, MovementType::adjustment, 0),                           // 2
        movement(ret, true, MovementType::adjustment, 1),                            // 3
        movement(u"Compra: C-1"_s, false, MovementType::purchase, 5, u"v1"_s),       // 4
        movement(u"Transferencia entrada: T"_s, false, MovementType::transferIn, 3), // 5
    };
    all[1].returnUid = u"DEV-1"_s;
    // Moving this one two days later gives the date sort a single clear winner, since the helper
    // gives every movement the same date.
    all[1].date = all[1].date.addDays(2);
    all[2].returnUid = u"DEV-1"_s;
    // putAll writes the new ids back into the vector, which lets the expectations below name rows
    // by their position in it.
    collection().putAll(all);
    const auto ids = [](const std::vector<StockMovement> &found) {
        std::vector<qint64> out;
        for (const StockMovement &m : found)
            out.push_back(m.id);
        return out;
    };

    // The sale returns: adjustment, the prefix and a positive quantity.
    auto returns = collection().query();
    StockMovementQueryFilter::typeEqualTo(returns, MovementType::adjustment);
    StockMovementQueryFilter::reasonStartsWith(returns);
    // The default bound is zero and exclusive: row 2 has quantity 0 and drops out, leaving rows 1
    // and 3.
    StockMovementQueryFilter::quantityGreaterThan(returns);
    EXPECT_EQ(ids(returns.findAll()), (std::vector<qint64>{all[1].id, all[3].id}));

    auto unsynced = collection().query();
    // With no argument this looks for false. Rows 0, 4 and 5 were also passed false, but their
    // reasons lack the prefix, so they were built as true and do not match.
    StockMovementQueryWhere::returnSyncedEqualTo(unsynced);
    EXPECT_EQ(ids(unsynced.findAll()), (std::vector<qint64>{all[1].id, all[2].id}));

    auto ofSale = collection().query();
    StockMovementQueryWhere::referenceIdEqualTo(ofSale, u"V1"_s);
    // Five of the six rows match, as row 4 holds "v1" in lower case and the lookup is
    // case-sensitive.
    EXPECT_EQ(ofSale.count(), 5);
    auto exact = collection().query();
    StockMovementQueryFilter::referenceIdEqualTo(exact, u"v1"_s);
    EXPECT_EQ(ids(exact.findAll()), std::vector<qint64>{all[4].id});

    auto saleLine = collection().query();
    StockMovementQueryWhere::referenceIdEqualTo(saleLine, u"V1"_s);
    StockMovementQueryFilter::productIdEqualTo(saleLine, u"P1"_s);
    StockMovementQueryFilter::typeEqualTo(saleLine, MovementType::sale);
    EXPECT_EQ(saleLine.findFirst()->id, all[0].id);

    auto newest = collection().query();
    StockMovementQuerySortBy::sortByDateDesc(newest);
    EXPECT_EQ(newest.findFirst()->id, all[1].id);

    auto transferIn = collection().query();
    // The deletes come last because the queries above count on all six rows. One transfer goes,
    // then the two rows sharing DEV-1, which leaves 6 - 1 - 2 = 3.
    StockMovementQueryFilter::referenceIdEqualTo(transferIn, u"V1"_s);
    StockMovementQueryFilter::typeEqualTo(transferIn, MovementType::transferIn);
    EXPECT_EQ(transferIn.deleteAll(), 1);

    auto oneReturn = collection().query();
    EXPECT_EQ(StockMovementQueryWhere::returnUidEqualTo(oneReturn, u"DEV-1"_s).deleteAll(), 2);
    EXPECT_EQ(stockMovements(*m_db).count(), 3);
}

// Two movements with equal content are separate events: each put with an unset id gets a new one,
// and nothing merges or rejects the second.
TEST_F(StockMovementStore, IdenticalMovementsAreBothKept)
{
    StockMovement a = movement(u"Venta: V-1"_s);
    StockMovement b = movement(u"Venta: V-1"_s);
    collection().put(a);
    collection().put(b);
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(collection().count(), 2);
}
