/*
 * Drives InventoryProvider against a real store and checks what each operation leaves in three
 * places: the lists the provider holds, the stock ledger and the audit log. The builders at the
 * top make purchases, adjustments and transfers over warehouses A and B, and the fixture seeds the
 * store before it creates the provider. Most tests wait until the first load is over, run
 * operations one by one through runTask, then compare with a fresh read of the store. The last two
 * tests cover writes made behind the provider's back and ledger reads that are given up midway.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "app/models/audit_log.h"
#include "app/models/product_schema.h"
#include "app/models/purchase_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/models/warehouse.h"
#include "app/models/warehouse_schema.h"
#include "app/providers/inventory_provider.h"
#include "app/repositories/inventory_operation_exception.h"
#include "app/repositories/inventory_repository.h"
#include "catalog_test_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using catalogtest::product;

namespace {

// The total is taken as given and not worked out from the lines, so a test can make the two
// differ. The unit cost is fixed at 10: lines of 3 and 2 would cost 50.
Purchase purchase(const QString &uid, const std::vector<std::pair<QString, double>> &lines,
                  const double total)
{
    Purchase p;
    p.uid = uid;
    p.supplierId = u"prov"_s;
    p.warehouseId = u"A"_s;
    p.date = DateTime::local(2025, 6, 9, 9, 0);
    for (const auto &[productId, quantity] : lines) {
        PurchaseItem item;
        item.productId = productId;
        item.quantity = quantity;
        item.unitCost = 10;
        p.items.push_back(item);
    }
    p.total = total;
    return p;
}

// All items are for p1 in warehouse A, so two changes mean two items of one product. A nullopt
// leaves the item without a change, which is different from a change of 0.
InventoryAdjustment adjustment(const QString &uid,
                               const std::vector<std::optional<double>> &changes)
{
    InventoryAdjustment a;
    a.uid = uid;
    a.warehouseId = u"A"_s;
    a.date = DateTime::local(2025, 6, 9, 10, 0);
    a.reason = u"Conteo"_s;
    for (const std::optional<double> &change : changes) {
        AdjustmentItem item;
        item.productId = u"p1"_s;
        item.quantityChange = change;
        a.items.push_back(item);
    }
    return a;
}

// One item of p1 per quantity, from A to B. Calling it again with the same uid gives the edited
// form of a transfer, as updateTransfer expects.
Transfer transfer(const QString &uid, const std::vector<double> &quantities)
{
    Transfer t;
    t.uid = uid;
    t.fromWarehouseId = u"A"_s;
    t.toWarehouseId = u"B"_s;
    t.date = DateTime::local(2025, 6, 9, 11, 0);
    for (const double quantity : quantities) {
        TransferItem item;
        item.productId = u"p1"_s;
        item.quantity = quantity;
        t.items.push_back(item);
    }
    return t;
}

// Starts with 100 of p1 in A and none in B; the stock figures in the tests are counted from there.
class InventoryProviderTest : public catalogtest::CatalogFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because the writes below go through db().
        CatalogFixture::SetUp();
        put({product(u"p1"_s, u"Arroz"_s, {{u"A"_s, 100}, {u"B"_s, 0}})});
        for (const QString &uid : {u"A"_s, u"B"_s}) {
            Warehouse w;
            w.uid = uid;
            w.name = uid;
            w.branchId = u"suc"_s;
            warehouses(db()).put(w);
        }
        // Created once the product and the warehouses are stored, so that its first load cannot
        // run before them.
        provider = std::make_unique<InventoryProvider>(db());
    }
    // Reads the store on each call, so a count taken earlier can be compared with a later one.
    std::vector<AuditLog> audit() { return auditLogs(db()).query().findAll(); }

    // A pointer, because construction has to wait for the seeding in SetUp. As a member of the
    // derived class it is destroyed before the members of the base.
    std::unique_ptr<InventoryProvider> provider;
};

} // namespace

TEST(InventoryDescriptions, NumbersAndCounts)
{
    // The variation is the signed sum: 5 - 2 = 3.0. The count is of items, so it says 2 although
    // both are p1. In the next case the unset change adds nothing to the sum, yet its item is
    // still counted.
    EXPECT_EQ(InventoryProvider::adjustmentDescription(adjustment(u"a"_s, {5, -2})),
              u"Ajuste aplicado con variación total 3.0 en 2 producto(s)."_s);
    EXPECT_EQ(InventoryProvider::adjustmentDescription(adjustment(u"a"_s, {2.5, std::nullopt})),
              u"Ajuste aplicado con variación total 2.5 en 2 producto(s)."_s);
    EXPECT_EQ(InventoryProvider::adjustmentDescription(adjustment(u"a"_s, {-3})),
              u"Ajuste aplicado con variación total -3.0 en 1 producto(s)."_s);
    // Quantities are added up over the items, 4 + 6 = 10.0, and the flag chooses between the
    // wording for a new transfer and for an edited one.
    EXPECT_EQ(InventoryProvider::transferDescription(transfer(u"t"_s, {4, 6}), false),
              u"Transferencia registrada con 10.0 unidad(es). Origen A, destino B."_s);
    EXPECT_EQ(InventoryProvider::transferDescription(transfer(u"t"_s, {1.5}), true),
              u"Transferencia editada con 1.5 unidad(es). Origen A, destino B."_s);
    // The amount shown is the purchase's total, 1234.5, and not the 3 x 10 = 30 of its line.
    EXPECT_EQ(InventoryProvider::purchaseDescription(purchase(u"c"_s, {{u"p1"_s, 3}}, 1234.5)),
              u"Compra registrada por $1,234.50 con 1 producto(s)."_s);
}

// Every operation that changed something writes one audit entry, "pendiente", and reloads
// its list and the ledger.
TEST_F(InventoryProviderTest, EachOperationWritesOneAuditEntry)
{
    // The first load must be over before anything is written, or its result could mix with the
    // reloads that follow the operations.
    ASSERT_TRUE(waitUntil([&] { return !provider->isLoading(); }));
    runTask(provider->addPurchase(purchase(u"c1"_s, {{u"p1"_s, 3}, {u"p1"_s, 2}}, 50), u"u1"_s,
                                  u"suc"_s));
    EXPECT_EQ(provider->purchases().size(), 1u);
    // Two lines of the same product stay two movements; they are not merged into one of 5.
    EXPECT_EQ(LocalInventoryRepository(db()).getStockMovements().size(), 2u);
    runTask(provider->addAdjustment(adjustment(u"a1"_s, {5, -2}), u"u1"_s, u"suc"_s));
    // A transfer answers with an optional text, and nullopt means it was accepted. The 10 units
    // fit in the stock of A.
    EXPECT_EQ(runTask(provider->addTransfer(transfer(u"t1"_s, {4, 6}), u""_s, u""_s)),
              std::nullopt);
    // The same uid as before, so this replaces the items of t1 and adds no second transfer.
    EXPECT_EQ(runTask(provider->updateTransfer(transfer(u"t1"_s, {5}), u""_s, u""_s)),
              std::nullopt);
    runTask(provider->cancelTransfer(u"t1"_s, u"u1"_s, u"suc"_s, u"Mal capturada"_s));
    runTask(provider->cancelAdjustment(u"a1"_s, u"u1"_s, u"suc"_s, u"Repetido"_s));
    runTask(provider->cancelPurchase(u"c1"_s, u"u1"_s, u"suc"_s, u"Proveedor equivocado"_s));
    // Still one of each after the cancellations: a cancelled record stays in the list.
    EXPECT_EQ(provider->transfers().size(), 1u);
    EXPECT_EQ(provider->adjustments().size(), 1u);

    // One row per call above, in the same order, since the loop pairs entries by position. A new
    // operation in this test needs its row at the matching place.
    const struct
    {
        const char *word;
        AuditEntity entity;
        AuditAction action;
        const char *entityId;
        const char *description;
    } expected[] = {
        {"purchase", AuditEntity::purchase, AuditAction::create, "c1",
         "Compra registrada por $50.00 con 2 producto(s)."},
        {"adjustment", AuditEntity::adjustment, AuditAction::create, "a1",
         "Ajuste aplicado con variación total 3.0 en 2 producto(s)."},
        {"transfer", AuditEntity::transfer, AuditAction::create, "t1",
         "Transferencia registrada con 10.0 unidad(es). Origen A, destino B."},
        {"transfer-edit", AuditEntity::transfer, AuditAction::update, "t1",
         "Transferencia editada con 5.0 unidad(es). Origen A, destino B."},
        {"transfer-cancel", AuditEntity::transfer, AuditAction::delete_, "t1",
         "Transferencia cancelada: Mal capturada"},
        {"adjustment-cancel", AuditEntity::adjustment, AuditAction::delete_, "a1",
         "Ajuste cancelado: Repetido"},
        {"purchase-cancel", AuditEntity::purchase, AuditAction::delete_, "c1",
         "Compra cancelada: Proveedor equivocado"},
    };
    const std::vector<AuditLog> entries = audit();
    // Has to stop the test here: with more entries than rows the loop would read past the end of
    // the table.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const AuditLog &e = entries[i];
        const auto &x = expected[i];
        // Only the end of the uid is fixed. The dash and the word together tell the cases apart: a
        // uid ending in "-transfer-edit" does not end in "-transfer".
        EXPECT_TRUE(e.uid.endsWith(u'-' + QString::fromLatin1(x.word))) << e.uid.toStdString();
        EXPECT_EQ(e.entity, x.entity) << i;
        EXPECT_EQ(e.action, x.action) << i;
        EXPECT_EQ(e.entityId, QString::fromLatin1(x.entityId)) << i;
        // Descriptions hold accented letters and need UTF-8; the words and ids above are plain
        // ASCII, for which Latin-1 is enough.
        EXPECT_EQ(e.description, QString::fromUtf8(x.description)) << i;
        EXPECT_EQ(e.syncStatus, u"pendiente"_s) << i;
        EXPECT_EQ(e.createdAt, catalogtest::fixedNow()) << i;
    }
    // Entry 0 is the purchase, made with a user and a branch. Entry 2 is the transfer, which was
    // given neither.
    EXPECT_EQ(entries[0].userId, u"u1"_s);
    EXPECT_EQ(entries[0].branchId, u"suc"_s);
    EXPECT_EQ(entries[2].userId, QString());
}

// Refusals: a transfer's come back as text with nothing written; cancelling what is missing
// or already cancelled writes no audit entry; purchases and adjustments raise.
TEST_F(InventoryProviderTest, RefusalsWriteNothing)
{
    runTask(provider->addTransfer(transfer(u"t1"_s, {1}), u""_s, u""_s));
    runTask(provider->cancelTransfer(u"t1"_s, u""_s, u""_s, u"x"_s));
    // Counted after t1 was created and cancelled, so the entries of those two calls are in the
    // baseline and only the refusals below are measured.
    const std::size_t before = audit().size();

    // t1 exists but is cancelled, while "nada" was never stored: the two refusals have different
    // texts because the lookup and the state are separate checks.
    EXPECT_EQ(runTask(provider->updateTransfer(transfer(u"t1"_s, {2}), u""_s, u""_s)),
              u"No se puede editar una transferencia cancelada."_s);
    EXPECT_EQ(runTask(provider->updateTransfer(transfer(u"nada"_s, {2}), u""_s, u""_s)),
              u"No se encontró la transferencia a editar."_s);
    // 500 is more than the 100 in A. Only the presence of a refusal text is checked here, not its
    // wording.
    EXPECT_TRUE(runTask(provider->addTransfer(transfer(u"t2"_s, {500}), u""_s, u""_s)));
    // These cancellations give no answer to look at; the unchanged audit count is what shows that
    // they did nothing.
    runTask(provider->cancelTransfer(u"t1"_s, u""_s, u""_s, u"otra vez"_s));
    runTask(provider->cancelPurchase(u"nada"_s, u""_s, u""_s, u"x"_s));
    runTask(provider->cancelAdjustment(u"nada"_s, u""_s, u""_s, u"x"_s));
    EXPECT_EQ(audit().size(), before);

    // "zz" is not in the catalogue. The exception must leave no trace: no audit entry and no
    // purchase in the provider's list.
    EXPECT_THROW(runTask(provider->addPurchase(purchase(u"c1"_s, {{u"zz"_s, 1}}, 0), u""_s, u""_s)),
                 InventoryOperationException);
    EXPECT_EQ(audit().size(), before);
    EXPECT_TRUE(provider->purchases().empty());
}

namespace {

// The product has to exist, since the result is dereferenced unchecked. Each call reads the store
// again, so a value obtained before an operation does not show its effect.
Product productById(store::Database &db, const QString &uid)
{
    auto query = products(db).query();
    return *query.equalTo(u"uid", uid).findFirst();
}

} // namespace

// The ledger after a purchase of a lot-tracked product and after its cancellation: the stock
// and the lot rise and fall back, each step has its movements, and the lists the provider holds
// (read again only for the purchase written) equal a full read of the store.
TEST_F(InventoryProviderTest, PurchaseAndItsCancellationInTheLedger)
{
    // The stock of 4 in A equals the single lot of 4, so stock and lots agree before the purchase.
    Product milk = product(u"leche"_s, u"Leche"_s, {{u"A"_s, 4}});
    milk.trackLots = true;
    milk.trackExpiry = true;
    milk.lots = {catalogtest::lot(u"A"_s, u"L1"_s, 4, DateTime::local(2025, 7, 1))};
    put({milk});
    ASSERT_TRUE(waitUntil([&] { return !provider->isLoading(); }));
    // Some history first: the new movements go in their place in the ledger.
    runTask(provider->addPurchase(purchase(u"c0"_s, {{u"p1"_s, 1}}, 10), u"u1"_s, u"suc"_s));

    Purchase received = purchase(u"c1"_s, {{u"leche"_s, 24}, {u"p1"_s, 6}}, 300);
    // Earlier than c0, which is dated 9 June at 09:00, although it is written later. The test
    // still expects it at the back of purchases().
    received.date = DateTime::local(2025, 6, 8, 18, 0);
    // L9 is a code the product does not have yet, so the purchase must open a new lot and leave L1
    // alone. The p1 line carries no lot.
    received.items[0].lotCode = u"L9"_s;
    received.items[0].expirationDate = DateTime::local(2025, 8, 15);
    received.ordenCompraUid = u"oc-1"_s;
    runTask(provider->addPurchase(received, u"u1"_s, u"suc"_s));

    const auto lotOf = [&](const QString &code) {
        // The loop keeps the whole returned product alive because it binds to a data member of it.
        // A lot that is not there gives -1, which cannot be confused with a lot left at 0.
        for (const ProductLot &l : productById(db(), u"leche"_s).lots) {
            if (l.lotCode == code)
                return l.quantity;
        }
        return -1.0;
    };
    // 4 + 24 = 28, with the new units all in L9.
    EXPECT_EQ(productById(db(), u"leche"_s).getStockForWarehouse(u"A"_s), 28);
    EXPECT_EQ(lotOf(u"L9"_s), 24);
    EXPECT_EQ(lotOf(u"L1"_s), 4);
    // 100 + 1 from c0 + 6 from c1 = 107.
    EXPECT_EQ(productById(db(), u"p1"_s).getStockForWarehouse(u"A"_s), 107);

    LocalInventoryRepository repository(db());
    // The repository reads the store by itself, so this catches a provider list that was patched
    // wrongly as well as one that was not refreshed.
    const auto matchesStore = [&] { EXPECT_EQ(provider->purchases(), repository.getPurchases()); };
    matchesStore();
    // The lines below take back() to be c1, so the test ends here if it is not.
    ASSERT_EQ(provider->purchases().back().ordenCompraUid, u"oc-1"_s);

    // Uploaded, then cancelled here: the cancellation must travel too.
    Purchase synced = provider->purchases().back();
    synced.syncStatus = u"sincronizado"_s;
    // Put straight into the store under the same uid, without the provider. Were the cancellation
    // to leave this status alone, the check for "pendiente" below would fail.
    purchases(db()).put(synced);
    runTask(provider->cancelPurchase(u"c1"_s, u"u1"_s, u"suc"_s, u"Mercancía dañada"_s));
    EXPECT_EQ(productById(db(), u"leche"_s).getStockForWarehouse(u"A"_s), 4);
    EXPECT_EQ(lotOf(u"L9"_s), -1.0) << "an emptied lot is removed";
    EXPECT_EQ(lotOf(u"L1"_s), 4);
    // 107 - 6 = 101: the unit bought in c0 is not touched.
    EXPECT_EQ(productById(db(), u"p1"_s).getStockForWarehouse(u"A"_s), 101);
    matchesStore();
    const Purchase &cancelled = provider->purchases().back();
    EXPECT_EQ(cancelled.status, TransactionStatus::cancelled);
    EXPECT_EQ(cancelled.motivoCancelacion, u"Mercancía dañada"_s);
    EXPECT_EQ(cancelled.syncStatus, u"pendiente"_s);

    int bought = 0;
    int returned = 0;
    for (const StockMovement &m : repository.getStockMovements()) {
        // Leaves out the movement of c0, which would otherwise have to be told apart by its
        // reason.
        if (m.referenceId != u"c1"_s)
            continue;
        // The cancellation's movements keep the type purchase; the reason and the negative
        // quantity distinguish them. The original ones remain, so the sums are 24 + 6 = 30 and -24
        // - 6 = -30.
        EXPECT_EQ(m.type, MovementType::purchase);
        if (m.reason == u"Compra: c1"_s)
            bought += int(m.quantity);
        else if (m.reason == u"Cancelación de Compra: c1"_s)
            returned += int(m.quantity);
    }
    EXPECT_EQ(bought, 30);
    EXPECT_EQ(returned, -30);
}

// Purchases written by someone else (the synchronisation's pull) reach the list by themselves.
TEST_F(InventoryProviderTest, PulledPurchasesReachTheList)
{
    ASSERT_TRUE(waitUntil([&] { return !provider->isLoading(); }));
    int notices = 0;
    // Connected after the first load, so its notice is not counted.
    QObject::connect(provider.get(), &InventoryProvider::changed, [&notices] { ++notices; });
    db().writeTxn([&] {
        for (const char *uid : {"pulled-1", "pulled-2"}) {
            Purchase p = purchase(QString::fromLatin1(uid), {{u"p1"_s, 1}}, 10);
            p.syncStatus = u"sincronizado"_s;
            purchases(db()).put(p);
        }
    });
    // Written on its own, outside the transaction above: two separate commits in the same turn
    // must still lead to a single notice.
    Purchase third = purchase(u"pulled-3"_s, {{u"p1"_s, 1}}, 10);
    purchases(db()).put(third);
    // Waiting lets the event loop run, and only then can the provider take in the writes. An
    // operation that ran the loop between the writes could split the notice.
    ASSERT_TRUE(waitUntil([&] { return provider->purchases().size() == 3; }));
    EXPECT_EQ(notices, 1) << "one read for the writes of one turn";
    EXPECT_EQ(provider->purchases(), LocalInventoryRepository(db()).getPurchases());
}

// A pass over the ledger stops as soon as nobody waits for it (a newer question replaced it, or
// its tab closed); the same question still wanted reads to its end.
TEST_F(InventoryProviderTest, ALedgerReadNobodyWaitsForStops)
{
    // Enough rows that a read asks more than once whether it is still wanted. One transaction
    // spares 20000 commits, and the dates lie a microsecond apart so that no two are equal.
    db().writeTxn([&] {
        for (int i = 0; i < 20000; ++i) {
            StockMovement m({.productId = u"p1"_s,
                             .warehouseId = u"A"_s,
                             .type = MovementType::sale,
                             .quantity = -1,
                             .referenceId = u"V-%1"_s.arg(i),
                             .reason = u"Venta: M1-%1"_s.arg(i),
                             .date = DateTime::local(2025, 6, 9).addMicroseconds(qint64(i))});
            stockMovements(db()).put(m);
        }
    });
    KardexQuery nobody;
    // Matches no row, so the read cannot end early with a full page of 50 and has to go through
    // the whole ledger unless it is stopped.
    nobody.search = u"no está en ningún texto"_s;

    // The last argument is asked whether the answer is still wanted. Here it says yes throughout,
    // so the empty result is a finished one and not stale.
    const KardexAnswer wanted = runTask(provider->kardexPage(
        nobody, std::nullopt, 50, KardexReader::Part::byText, [] { return true; }));
    EXPECT_FALSE(wanted.stale);
    EXPECT_TRUE(wanted.error.isEmpty()) << wanted.error.toStdString();
    EXPECT_TRUE(wanted.rows.empty());

    // Wanted when it starts, replaced while it reads.
    auto asked = std::make_shared<std::atomic<int>>(0);
    // The first question makes the counter 1 and answers yes, the second makes it 2 and answers
    // no. Being stopped is reported as stale, not as an error.
    const KardexAnswer replaced = runTask(provider->kardexPage(
        nobody, std::nullopt, 50, KardexReader::Part::byText, [asked] { return ++*asked == 1; }));
    EXPECT_TRUE(replaced.stale);
    EXPECT_TRUE(replaced.error.isEmpty()) << replaced.error.toStdString();
    EXPECT_GT(asked->load(), 1);

    // The connection reads on afterwards.
    const KardexAnswer after = runTask(provider->kardexTotals(nobody));
    ASSERT_TRUE(after.totals);
    EXPECT_EQ(after.totals->rows, 0);
}
