// The demo company of scripts/run: a fresh device gets its sample shop with one run, the demo
// server keeps its company, password, sessions and pushed records across a restart, and its
// stock follows the device's sales, returns and cancellations.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/models/branch_schema.h"
#include "app/models/cash_register_schema.h"
#include "app/models/category_schema.h"
#include "app/models/customer_schema.h"
#include "app/models/price_list_schema.h"
#include "app/models/product_presentation_schema.h"
#include "app/models/product_schema.h"
#include "app/models/purchase.h"
#include "app/models/sale_schema.h"
#include "app/models/stock_movement_schema.h"
#include "app/models/warehouse_schema.h"
#include "app/providers/promotion_provider.h"
#include "app/repositories/inventory_repository.h"
#include "app/repositories/product_repository.h"
#include "app/repositories/sale_repository.h"
#include "sync_test_helpers.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_catalog.h"
#include "tools/fake-vendor-server/demo_company.h"

using namespace Qt::StringLiterals;

namespace {

bool validEan13(const QString &code)
{
    if (code.size() != 13)
        return false;
    for (const QChar c : code) {
        if (!c.isDigit())
            return false;
    }
    return ean13(code.left(12)) == code;
}

// A sale stored by the device's store, as the till leaves it.
Sale sellOnTheDevice(LocalSaleRepository &repository, const QString &uid,
                     const std::vector<std::pair<QString, double>> &lines)
{
    Sale sale;
    sale.uid = uid;
    sale.date = DateTime::now();
    sale.branchId = u"suc-matriz"_s;
    sale.registerId = u"caja-1"_s;
    for (const auto &[product, quantity] : lines) {
        CartItem line;
        line.productId = product;
        line.presentationId = product + u"-base"_s;
        line.productName = product;
        line.productPrice = 10;
        line.quantity = quantity;
        sale.items.push_back(line);
        sale.subtotal += 10 * quantity;
    }
    sale.total = sale.subtotal;
    sale.splitPayments = std::vector<PaymentRecord>{{u"efectivo"_s, sale.total}};
    sale.syncStatus = u"pendiente"_s;
    return repository.saveSale(sale);
}

// The device's balance and lots of a product in the shop's warehouse, as a text to compare.
QString deviceStock(store::Database &db, const QString &uid)
{
    auto query = products(db).query();
    const Product product = ProductQueryFilter::uidEqualTo(query, uid).findFirst().value();
    QString out = QString::number(product.getStockForWarehouse(u"alm-matriz"_s));
    std::map<QString, double> lots;
    for (const ProductLot &lot : product.lots)
        lots[lot.lotCode.value_or(QString())] += lot.quantity;
    for (const auto &[code, quantity] : lots)
        out += u' ' + code + u'=' + QString::number(quantity);
    return out;
}

std::optional<QString> returnUidOf(store::Database &db, const QString &saleUid)
{
    auto query = stockMovements(db).query();
    for (const StockMovement &m :
         StockMovementQueryWhere::referenceIdEqualTo(query, saleUid).findAll()) {
        if (m.returnUid && !m.returnUid->isEmpty())
            return m.returnUid;
    }
    return std::nullopt;
}

class DemoShop : public synctest::SyncTest
{
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        demo.password = u"Clave-Demo-9"_s;
        demo.install(server);
        login();
    }

    DemoCompany demo;
};

TEST_F(DemoShop, AFreshDeviceGetsTheSampleShopWithOneRun)
{
    runSync();
    EXPECT_EQ(sync().mensaje(), std::nullopt);

    const std::vector<Product> all = products(db()).query().findAll();
    ASSERT_GE(all.size(), 40u);
    std::set<QString> categories;
    int byWeight = 0;
    int withLots = 0;
    int inStock = 0;
    for (const Product &product : all) {
        categories.insert(product.categoryId.value_or(QString()));
        withLots += product.trackLots && product.lots.size() > 0 ? 1 : 0;
        inStock += product.totalStock() > 0 ? 1 : 0;
    }
    // A shelf or two runs out on purpose (the stock alerts have something to show).
    EXPECT_GE(inStock, 40);
    EXPECT_EQ(categories.size(), 6u);
    EXPECT_EQ(categorys(db()).count(), 6);
    EXPECT_GE(withLots, 3);
    for (const ProductPresentation &presentation : productPresentations(db()).query().findAll()) {
        EXPECT_TRUE(validEan13(presentation.barcode.value_or(QString())))
            << presentation.uid.toStdString();
        EXPECT_GT(presentation.precio.value_or(0), 0);
        byWeight += presentation.isBulk ? 1 : 0;
    }
    EXPECT_GE(byWeight, 3);
    EXPECT_EQ(priceLists(db()).count(), 2);
    EXPECT_EQ(branchs(db()).count(), 1);
    EXPECT_EQ(warehouses(db()).query().findFirst()->branchId, u"suc-matriz"_s);
    EXPECT_EQ(cashRegisters(db()).count(), 1);
    auto lupita = customers(db()).query();
    const std::optional<Customer> customer =
        lupita.equalTo(u"uid", u"cli-dona-lupita"_s).findFirst();
    ASSERT_TRUE(customer);
    EXPECT_GT(customer->creditLimit, 0);
    PromotionProvider promotions(*prefs);
    promotions.load();
    EXPECT_EQ(promotions.promotions().size(), 1u);
}

// A shop never prints one folio on two tickets: every sale the demo seeds for "Caja 1" (the
// history, the cash turns, the credit sales) has a folio and a serial of its own.
TEST_F(DemoShop, EverySeededSaleHasAFolioOfItsOwn)
{
    std::set<std::string> folios;
    std::set<long long> serials;
    const std::vector<Json> sales = server.records(u"ventas"_s);
    for (const Json &sale : sales) {
        EXPECT_TRUE(folios.insert(sale["folio"].get<std::string>()).second) << sale["folio"];
        EXPECT_TRUE(serials.insert(sale["numero_serie"].get<long long>()).second) << sale["folio"];
    }
    EXPECT_GE(sales.size(), 60u);
}

TEST_F(DemoShop, TheDemoServerKeepsItsStateAcrossARestart)
{
    runSync();
    putSale(u"v-demo"_s, 42);
    runSync();
    ASSERT_EQ(sale(u"v-demo"_s).syncStatus, u"sincronizado"_s);
    const Json saved = {{"empresa", demo.toJson()}, {"servidor", server.exportState()}};

    // The program starts again on another port with what it saved.
    FakeVendorServer restarted;
    ASSERT_TRUE(restarted.listen());
    DemoCompany again;
    ASSERT_TRUE(again.fromJson(saved["empresa"]));
    again.install(restarted, false);
    restarted.importState(saved["servidor"]);
    EXPECT_EQ(again.password, u"Clave-Demo-9"_s);
    EXPECT_EQ(again.schema, demo.schema);
    ASSERT_NE(restarted.record(u"ventas"_s, u"v-demo"_s), nullptr);
    EXPECT_EQ(restarted.records(u"productos"_s).size(), server.records(u"productos"_s).size());

    // The session this device saved is still good there; a new pull brings nothing twice.
    ApiService sameDevice(restarted.baseUrl(), *secure, *prefs);
    const Json answer = runTask(sameDevice.get(
        u"/api/ventas/sync/pull/"_s, {{u"desde"_s, sync().ultimaSync()->toIso8601String()}}));
    EXPECT_EQ(answer["ventas"], Json::array());
    const Json login = runTask(sameDevice.post(u"/api/auth/login/"_s,
                                               {{"company_name", demo.schema.toStdString()},
                                                {"username", demo.email.toStdString()},
                                                {"password", "Clave-Demo-9"}},
                                               true));
    EXPECT_TRUE(login.contains("access"));
}

// Sales, returns and cancellations on the device, online and offline: its own figures are
// right, and a run with the demo server (push, then pull) leaves them as they were.
TEST_F(DemoShop, ASyncNeverChangesTheDevicesRightStock)
{
    runSync();
    LocalSaleRepository repository(db(), *prefs);
    const QString rice = u"prod-arroz-1kg"_s;
    const QString milk = u"prod-leche-entera-1l"_s;
    const QString riceAtStart = deviceStock(db(), rice);

    // Online: a sale, a return of part of it, then the return cancelled on the server and on
    // the device.
    const Sale a = sellOnTheDevice(repository, u"stock-a"_s, {{rice, 3}, {milk, 25}});
    runSync();
    repository.returnSaleItems(a.uid, {{rice, 1}, {milk, 4}});
    runSync();
    const std::optional<QString> returned = returnUidOf(db(), a.uid);
    ASSERT_TRUE(returned);
    runTask(api->post(u"/api/devoluciones/"_s + *returned + u"/cancelar/"_s,
                      {{"motivo", "Se capturó mal"}}));
    repository.deleteSaleReturn(*returned);
    // Offline: another sale, part of it returned, then both sales cancelled.
    const Sale b = sellOnTheDevice(repository, u"stock-b"_s, {{rice, 2}, {milk, 3}});
    repository.returnSaleItems(b.uid, {{milk, 1}});
    repository.cancelSale(b.uid, u"Cobro doble"_s);
    repository.returnSaleItems(a.uid, {{milk, 2}});
    repository.cancelSale(a.uid, u"Cliente se arrepintió"_s);

    const QString riceBefore = deviceStock(db(), rice);
    const QString milkBefore = deviceStock(db(), milk);
    runSync();
    EXPECT_EQ(sync().mensaje(), std::nullopt);
    EXPECT_EQ(deviceStock(db(), rice), riceBefore);
    EXPECT_EQ(deviceStock(db(), milk), milkBefore);
    // Both sales cancelled: every unit is back.
    EXPECT_EQ(riceBefore, riceAtStart);
}

// A product created here before the next run, its first delivery and a sale of it: the run
// sends the product with the 10 - 3 = 7 it holds, then the purchase and the sale that made them.
// The server counts each once, and the device still holds 7 after the pull.
TEST_F(DemoShop, ANewProductsFirstStockIsCountedOnceBeforeAndAfterTheRun)
{
    runSync();
    const QString uid = u"prod-nuevo"_s;
    Product product;
    product.uid = uid;
    product.name = u"Galletas de nata"_s;
    product.syncStatus = u"pendiente"_s;
    ProductPresentation piece;
    piece.uid = uid + u"-base"_s;
    piece.productUid = uid;
    piece.nombre = u"Pieza"_s;
    piece.precio = 10;
    piece.esPredeterminada = true;
    piece.syncStatus = u"pendiente"_s;
    LocalProductRepository products(db());
    products.saveProduct(product);
    products.replacePresentationsForProduct(uid, {piece});

    Purchase purchase;
    purchase.uid = u"compra-nuevo"_s;
    purchase.warehouseId = u"alm-matriz"_s;
    purchase.date = DateTime::now();
    purchase.items = {
        PurchaseItem{.productId = uid, .productName = product.name, .quantity = 10, .unitCost = 6}};
    purchase.total = 60;
    LocalInventoryRepository(db()).savePurchase(purchase);
    LocalSaleRepository sales(db(), *prefs);
    sellOnTheDevice(sales, u"venta-nuevo"_s, {{uid, 3}});
    ASSERT_EQ(deviceStock(db(), uid), u"7"_s);

    runSync();
    EXPECT_EQ(sync().mensaje(), std::nullopt);
    const Json *stored = server.record(u"productos"_s, uid);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->value("stock_por_almacen", Json()),
              Json::parse(R"([{"almacen_uid":"alm-matriz","cantidad":7.0}])"));
    EXPECT_EQ(deviceStock(db(), uid), u"7"_s);

    // A sale made after the product reached the server moves it there too: 7 - 2 = 5.
    sellOnTheDevice(sales, u"venta-despues"_s, {{uid, 2}});
    runSync();
    EXPECT_EQ(server.record(u"productos"_s, uid)->value("stock_por_almacen", Json()),
              Json::parse(R"([{"almacen_uid":"alm-matriz","cantidad":5.0}])"));
    EXPECT_EQ(deviceStock(db(), uid), u"5"_s);

    // The first sale and the delivery cancelled afterwards: 5 + 3 - 10 = -2, here and there.
    sales.cancelSale(u"venta-nuevo"_s, u"Cobro duplicado"_s);
    ASSERT_TRUE(LocalInventoryRepository(db()).cancelPurchase(purchase.uid, u"Error de captura"_s));
    ASSERT_EQ(deviceStock(db(), uid), u"-2"_s);
    runSync();
    EXPECT_EQ(server.record(u"productos"_s, uid)->value("stock_por_almacen", Json()),
              Json::parse(R"([{"almacen_uid":"alm-matriz","cantidad":-2.0}])"));
    EXPECT_EQ(deviceStock(db(), uid), u"-2"_s);
}

} // namespace
