#include <gtest/gtest.h>

#include <QPromise>
#include <QSignalSpy>

#include "app/models/branch_schema.h"
#include "app/models/product_schema.h"
#include "app/models/sale_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/providers/sales_provider.h"
#include "app/providers/stock_alert_provider.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "catalog_test_helpers.h"
#include "platform/secure_store/file_secure_store.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

namespace {

const QString kBranch = u"suc-1"_s;
const QString kWarehouse = u"alm-1"_s;

class SalesProviderTest : public catalogtest::CatalogFixture
{
protected:
    void SetUp() override
    {
        CatalogFixture::SetUp();
        ASSERT_TRUE(server.listen());
        server.setAuthRequired(false);
        secure = std::make_unique<FileSecureStore>(dir.filePath(u"secure.json"_s));
        runTask(secure->write(ApiService::kAccessTokenKey, u"token"_s));
        api = std::make_unique<ApiService>(server.baseUrl(), *secure, *preferences);
        alerts = std::make_unique<StockAlertProvider>(*preferences, *localStore);
        Branch branch;
        branch.uid = kBranch;
        branch.name = u"Centro"_s;
        branch.defaultWarehouseId = kWarehouse;
        branchs(db()).put(branch);
        Warehouse warehouse;
        warehouse.uid = kWarehouse;
        warehouse.name = u"Principal"_s;
        warehouse.branchId = kBranch;
        warehouses(db()).put(warehouse);
        put({catalogtest::product(u"p1"_s, u"Jabón"_s, {{kWarehouse, 1000}})});
        provider = std::make_unique<SalesProvider>(db(), *preferences, *alerts, *api);
    }
    void TearDown() override
    {
        provider.reset();
        CatalogFixture::TearDown();
    }

    Sale ticket(const QString &uid, const int minute, const double quantity = 1)
    {
        Sale sale;
        sale.uid = uid;
        sale.date = DateTime::local(2025, 6, 1, 9, 0).addMicroseconds(qint64(minute) * 60'000'000);
        CartItem line;
        line.productId = u"p1"_s;
        line.productName = u"Jabón"_s;
        line.productPrice = 10;
        line.quantity = quantity;
        sale.items = {line};
        sale.total = 10 * quantity;
        sale.branchId = kBranch;
        sale.registerId = u"caja-1"_s;
        sale.syncStatus = u"pendiente"_s;
        return sale;
    }

    QStringList listed(SaleHistoryFilter filter = {})
    {
        const SalesHistoryView view = runTask(provider->queryHistory(std::move(filter)));
        QStringList uids;
        for (const quint32 p : view.positions)
            uids << view.index->uid(p);
        return uids;
    }

    double productStock()
    {
        auto query = products(db()).query();
        return ProductQueryFilter::uidEqualTo(query, u"p1"_s)
            .findFirst()
            ->getStockForWarehouse(kWarehouse);
    }

    FakeVendorServer server;
    std::unique_ptr<FileSecureStore> secure;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<StockAlertProvider> alerts;
    std::unique_ptr<SalesProvider> provider;
};

} // namespace

TEST_F(SalesProviderTest, TheHistoryIsHeldOnlyWhileAScreenHoldsIt)
{
    for (int i = 0; i < 100; ++i)
        runTask(provider->addSale(ticket(u"v%1"_s.arg(i), i)));
    EXPECT_FALSE(provider->history());
    EXPECT_TRUE(runTask(provider->queryHistory({})).positions.empty());

    std::shared_ptr<void> hold = provider->holdHistory();
    // The newest page is there at once; the rest comes from the worker.
    ASSERT_TRUE(provider->history());
    EXPECT_FALSE(provider->history()->complete());
    EXPECT_EQ(provider->history()->size(), SalesProvider::kFirstPage);
    EXPECT_EQ(provider->history()->uid(provider->history()->byDate().front()), u"v99"_s);
    EXPECT_TRUE(provider->isLoading());
    ASSERT_TRUE(waitUntil([&] { return !provider->isLoading(); }));
    EXPECT_TRUE(provider->history()->complete());
    const QStringList all = listed();
    ASSERT_EQ(all.size(), 100);
    EXPECT_EQ(all.front(), u"v99"_s);
    EXPECT_EQ(all.back(), u"v0"_s);

    // A second holder shares it; the last one to let go drops it.
    std::shared_ptr<void> second = provider->holdHistory();
    hold.reset();
    EXPECT_TRUE(provider->history());
    second.reset();
    EXPECT_FALSE(provider->history());
}

TEST_F(SalesProviderTest, AReadingStopsWithItsScreenAndALaterOpeningJoinsTheOneUnderWay)
{
    for (int i = 0; i < 40; ++i)
        runTask(provider->addSale(ticket(u"v%1"_s.arg(i), i)));
    QPromise<void> gate;
    gate.start();
    const QFuture<void> before = SalesProvider::holdReadsUntil(gate.future());

    // The screen opened and closed again and again before the worker got to read: one reading
    // runs, for the screen still open at its end.
    for (int i = 0; i < 50; ++i)
        provider->holdHistory().reset();
    std::shared_ptr<void> hold = provider->holdHistory();
    gate.finish();
    ASSERT_TRUE(waitUntil([&] { return !provider->isLoading(); }));
    EXPECT_TRUE(provider->history()->complete());
    EXPECT_EQ(listed().size(), 40);
    EXPECT_EQ(provider->wholeReads(), 1);

    // Closed before its reading started: nothing is read for it (a job queued behind it on the
    // worker has ended once it has), and the next opening reads afresh.
    QPromise<void> second;
    second.start();
    SalesProvider::holdReadsUntil(second.future());
    hold.reset();
    hold = provider->holdHistory();
    hold.reset();
    second.finish();
    runTask(provider->getSaleReturns());
    EXPECT_EQ(provider->wholeReads(), 1);
    hold = provider->holdHistory();
    ASSERT_TRUE(waitUntil([&] { return !provider->isLoading(); }));
    EXPECT_EQ(listed().size(), 40);
    EXPECT_EQ(provider->wholeReads(), 2);
    SalesProvider::holdReadsUntil(before);
}

TEST_F(SalesProviderTest, ChangesReachTheHeldHistoryAsAWholeReadingWould)
{
    for (int i = 0; i < 10; ++i)
        runTask(provider->addSale(ticket(u"v%1"_s.arg(i), 10 * i)));
    std::shared_ptr<void> hold = provider->holdHistory();
    ASSERT_TRUE(waitUntil([&] { return !provider->isLoading(); }));

    // Stored here: listed first; an older date takes its place by date.
    QSignalSpy changed(provider.get(), &SalesProvider::changed);
    const Sale stored = runTask(provider->addSale(ticket(u"late"_s, 5)));
    EXPECT_FALSE(stored.folio.isEmpty());
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(listed().mid(9), (QStringList{u"late"_s, u"v0"_s}));

    // Cancelled: the same row, now cancelled.
    runTask(provider->cancelSale(u"v3"_s, u"Error de captura"_s));
    const SaleHistoryIndex &index = *provider->history();
    EXPECT_EQ(TransactionStatus(index.row(*index.positionOf(u"v3"_s)).status),
              TransactionStatus::cancelled);
    // A uid the store does not hold: nothing happens.
    const int before = changed.count();
    runTask(provider->cancelSale(u"nadie"_s, u"x"_s));
    EXPECT_EQ(changed.count(), before);

    // Changed elsewhere (a pull writes one, rewrites another under a new record, deletes a
    // third): the store names them and they alone are read again; the history is what a whole
    // reading gives.
    Sale pulled = ticket(u"srv-1"_s, 500);
    pulled.folio = u"SRV-000001"_s;
    sales(db()).put(pulled);
    Sale rewritten = ticket(u"v7"_s, 70, 4);
    rewritten.folio = u"SRV-000002"_s;
    sales(db()).put(rewritten); // a new record: the stored v7 is replaced by uid
    sales(db()).remove(provider->saleByUid(u"v5"_s)->id);
    const auto settled = [&] {
        const SaleHistoryIndex &now = *provider->history();
        const std::optional<quint32> v7 = now.positionOf(u"v7"_s);
        return now.positionOf(u"srv-1"_s) && !now.positionOf(u"v5"_s) && v7 &&
               now.row(*v7).total == 40;
    };
    ASSERT_TRUE(waitUntil(settled));
    SaleHistoryFilter filter;
    filter.sort = SalesSortOption::totalDesc;
    const QStringList patched = listed();
    const QStringList patchedByTotal = listed(filter);
    EXPECT_EQ(patched.front(), u"srv-1"_s);
    EXPECT_EQ(patched.size(), 11);
    EXPECT_EQ(patchedByTotal.front(), u"v7"_s);
    runTask(provider->refresh());
    EXPECT_EQ(listed(), patched);
    EXPECT_EQ(listed(filter), patchedByTotal);

    // A query's delete names its records too; a clear names none, and the history is read
    // again as a whole.
    sales(db()).query().equalTo(u"uid", u"v1"_s).deleteAll();
    ASSERT_TRUE(waitUntil([&] { return !provider->history()->positionOf(u"v1"_s); }));
    EXPECT_EQ(listed().size(), 10);
    sales(db()).clear();
    ASSERT_TRUE(waitUntil([&] { return provider->history()->size() == 0; }));
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(SalesProviderTest, ReturnsAndTheirCancellationOnTheServer)
{
    runTask(provider->addSale(ticket(u"v1"_s, 0, 5)));
    const double afterSale = productStock();
    runTask(provider->returnSaleItems(u"v1"_s, {{u"p1"_s, 2}}));
    EXPECT_EQ(productStock(), afterSale + 2);
    EXPECT_EQ(provider->getReturnedQuantities(u"v1"_s), (ProductQuantities{{u"p1"_s, 2}}));
    std::vector<SaleReturn> returns = runTask(provider->getSaleReturns());
    ASSERT_EQ(returns.size(), 1u);
    EXPECT_TRUE(returns[0].uid.startsWith(u"mov-"_s));
    EXPECT_FALSE(returns[0].synced);

    // Pushed by the synchronisation under a uid that would break a path pasted as it is.
    const QString key = u"dev?1#x/y"_s;
    for (StockMovement m : stockMovements(db()).query().findAll()) {
        if (m.reason.startsWith(StockMovement::kSaleReturnReasonPrefix)) {
            m.returnUid = key;
            m.returnSynced = true;
            stockMovements(db()).put(m);
        }
    }
    const std::vector<SaleReturnEntry> entries = runTask(provider->getSaleReturnEntries());
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_TRUE(entries[0].sale);
    EXPECT_DOUBLE_EQ(entries[0].total, 20);

    QString seen;
    Json motive;
    int status = 500;
    server.routePrefix("POST", u"/api/devoluciones/"_s, [&](const FakeRequest &request) {
        seen = request.path;
        motive = request.json();
        return FakeResponse::json(status, {{"detail", "La devolución ya se había cancelado."}});
    });
    // Refused by the server: its sentence, and nothing changes here.
    try {
        runTask(provider->cancelSaleReturn(key, u"Error de captura"_s));
        ADD_FAILURE() << "a refusal passed as a success";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.mensaje(), u"La devolución ya se había cancelado."_s);
    }
    EXPECT_EQ(seen, u"/api/devoluciones/dev?1#x/y/cancelar/"_s);
    EXPECT_EQ(productStock(), afterSale + 2);
    EXPECT_EQ(runTask(provider->getSaleReturns()).size(), 1u);

    status = 200;
    runTask(provider->cancelSaleReturn(key, u"Error de captura"_s));
    EXPECT_EQ(motive, (Json{{"motivo", "Error de captura"}}));
    EXPECT_TRUE(runTask(provider->getSaleReturns()).empty());
    EXPECT_EQ(productStock(), afterSale);
    EXPECT_TRUE(provider->getReturnedQuantities(u"v1"_s).isEmpty());

    // Dot segments would be resolved away by the address: refused before anything is sent.
    const qsizetype requests = server.requests().size();
    for (const QString &dots : {u"."_s, u".."_s})
        EXPECT_THROW(runTask(provider->cancelSaleReturn(dots, u"x"_s)), ApiException);
    EXPECT_EQ(server.requests().size(), requests);
}

// A return or a cancellation recomputes the alerts of the products it wrote, as a whole
// evaluation would, and reads no other product; without today's whole evaluation to build on it
// evaluates every product.
TEST_F(SalesProviderTest, ReturnsAndCancellationsEvaluateTheAlertsOfWhatTheyWrote)
{
    put({catalogtest::product(u"p2"_s, u"Cloro"_s, {{kWarehouse, 100}})});
    runTask(alerts->evaluateProducts(products(db()).query().findAll()));
    ASSERT_TRUE(alerts->alerts().empty());
    runTask(provider->addSale(ticket(u"v1"_s, 0, 990)));
    runTask(provider->addSale(ticket(u"v2"_s, 1, 8)));
    // Written behind every state object's back: only a whole evaluation sees it.
    put({catalogtest::product(u"p2"_s, u"Cloro"_s, {{kWarehouse, 0}})});
    const auto alerted = [this] {
        QStringList out;
        for (const StockAlertEvent &event : alerts->alerts())
            out << event.productName + u' ' + stockAlertTypeName(event.type) + u' ' +
                       QString::number(event.quantity);
        return out;
    };

    runTask(provider->returnSaleItems(u"v2"_s, {{u"p1"_s, 1}}));
    EXPECT_EQ(alerted(), QStringList{u"Jabón lowStock 3"_s});
    runTask(provider->cancelSale(u"v1"_s, u"Error de captura"_s));
    EXPECT_TRUE(alerted().isEmpty()) << qPrintable(alerted().join(u", "_s));

    // The marks read again: the next evaluation must be a whole one.
    runTask(alerts->loadSettings());
    runTask(provider->returnSaleItems(u"v2"_s, {{u"p1"_s, 1}}));
    EXPECT_EQ(alerted(), QStringList{u"Cloro lowStock 0"_s});
}

TEST_F(SalesProviderTest, CreditSalesOfACustomerAreReadThroughTheStore)
{
    Sale credit = ticket(u"c1"_s, 0);
    credit.customerId = u"cli-1"_s;
    credit.creditDetails = CreditDetails{};
    runTask(provider->addSale(credit));
    runTask(provider->addSale(ticket(u"c2"_s, 1)));
    const std::vector<Sale> found = provider->getCreditSalesForCustomer(u"cli-1"_s);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].uid, u"c1"_s);
}
