/*
 * Follows sales from the till to the fake server: they are stored offline through
 * LocalSaleRepository, then pushed when the connection returns. The fixture logs in, has the
 * server accept sales pushes and seeds one branch, warehouse and product. The test hangs on
 * timing, since a fourth sale is stored during the first push and must travel in a second one.
 */
#include <gtest/gtest.h>

#include "app/models/branch_schema.h"
#include "app/models/product_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/repositories/sale_repository.h"
#include "sync_test_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

namespace {

class EndToEnd : public synctest::SyncTest
{
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        login();
        server.serveSalesPush();

        // The branch and the warehouse name each other, and the product's stock sits in that same
        // warehouse. Its 100 units cover the 1 + 2 + 3 + 4 = 10 sold.
        Branch branch;
        branch.uid = u"suc-01"_s;
        branch.name = u"Centro"_s;
        branch.defaultWarehouseId = u"alm-1"_s;
        branchs(db()).put(branch);
        Warehouse warehouse;
        warehouse.uid = u"alm-1"_s;
        warehouse.name = u"Principal"_s;
        warehouse.branchId = u"suc-01"_s;
        warehouses(db()).put(warehouse);
        Product product;
        product.uid = u"p1"_s;
        product.name = u"Café"_s;
        product.stockBalances = {WarehouseStock{.warehouseId = u"alm-1"_s, .quantity = 100}};
        product.syncStatus = u"sincronizado"_s;
        products(db()).put(product);
        // Built after the base SetUp, because it needs the database and preferences in place.
        repository = std::make_unique<LocalSaleRepository>(db(), *prefs);
    }

    // A ticket paid at the till, stored by the local store.
    Sale checkout(const QString &uid, const double quantity)
    {
        CartItem line;
        line.productId = u"p1"_s;
        line.presentationId = u"p1-pz"_s;
        line.productName = u"Café"_s;
        line.productPrice = 25;
        line.quantity = quantity;
        Sale ticket;
        ticket.uid = uid;
        ticket.date = DateTime::now();
        ticket.items = {line};
        // No discount or tax, so subtotal and total agree: a quantity of 2 gives 50.
        ticket.subtotal = 25 * quantity;
        ticket.total = 25 * quantity;
        ticket.branchId = u"suc-01"_s;
        ticket.syncStatus = u"pendiente"_s;
        return repository->saveSale(ticket);
    }

    std::unique_ptr<LocalSaleRepository> repository;
};

TEST_F(EndToEnd, OfflineSalesGoUpInOneRequestOnceOnlineAndALateSaleInTheRunAskedAfterIt)
{
    source->set(false);
    // The change of source is not seen at once; without this wait the run below could still find
    // itself online and push.
    ASSERT_TRUE(waitUntil([this] { return !connectivity->isOnline(); }));
    checkout(u"v1"_s, 1);
    checkout(u"v2"_s, 2);
    checkout(u"v3"_s, 3);
    runSync(); // offline: nothing happens
    EXPECT_EQ(pushCount(), 0);

    // The fourth sale is paid while the push is on its way.
    QObject::connect(&server, &FakeVendorServer::requestReceived, &server,
                     [this](const FakeRequest &request) {
                         // The count limits this to the first push; otherwise the second would
                         // store v4 again.
                         if (request.path == FakeVendorServer::kSalesPushPath && pushCount() == 1)
                             checkout(u"v4"_s, 4);
                     });

    // The reconnection starts a run; this call, made while it is under way, waits for one more
    // run after it, which carries the late sale.
    source->set(true);
    runSync();

    ASSERT_EQ(pushCount(), 2);
    const Json sent = server.requestsTo("POST", FakeVendorServer::kSalesPushPath)[0].json();
    // The first request holds just the three offline sales, because v4 was stored after it was
    // sent.
    ASSERT_EQ(sent["ventas"].size(), 3u);
    for (const char *uid : {"v1", "v2", "v3"}) {
        const Sale stored = sale(QString::fromLatin1(uid));
        EXPECT_EQ(stored.syncStatus, u"sincronizado"_s) << uid;
        EXPECT_FALSE(stored.folio.isEmpty());
        // Compares whole records, so any field that differs between device and server fails.
        EXPECT_EQ(server.salesKept().at(stored.uid), stored.toJson()) << uid;
    }
    const Json next = server.requestsTo("POST", FakeVendorServer::kSalesPushPath)[1].json();
    ASSERT_EQ(next["ventas"].size(), 1u);
    EXPECT_EQ(next["ventas"][0]["uid"], "v4");
    EXPECT_EQ(sale(u"v4"_s).syncStatus, u"sincronizado"_s);
    // Four sales over two pushes: none lost.
    EXPECT_EQ(server.salesKept().size(), 4u);
    EXPECT_EQ(sync().mensaje(), std::nullopt);
}

} // namespace
