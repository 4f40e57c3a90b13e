// Sales, their returns and cancellations move the demo server's stock and lots as the device's
// store moves its own, whatever order the pushes arrive in.

#include <gtest/gtest.h>

#include <functional>

#include "app/models/product.h"
#include "demo_day_helpers.h"
#include "tools/fake-vendor-server/demo_sales.h"

using namespace Qt::StringLiterals;
using demoday::ticket;

namespace {

class DemoSaleStockTest : public demoday::DemoDay
{
protected:
    Json saleReturn(const char *uid, const char *sale, const int minute,
                    const std::vector<std::pair<const char *, const char *>> &items)
    {
        Json lines = Json::array();
        for (const auto &[product, quantity] : items)
            lines.push_back({{"producto_uid", product}, {"cantidad_base", quantity}});
        return {{"uid", uid},
                {"venta_uid", sale},
                {"fecha", QDateTime(QDate(2025, 6, 10), QTime(12, minute))
                              .toUTC()
                              .toString(Qt::ISODateWithMs)
                              .toStdString()},
                {"items", lines}};
    }
    void pushReturn(const Json &saleReturn)
    {
        push("/api/ventas/devoluciones/push/", "devoluciones", Json::array({saleReturn}));
    }
    void cancelReturn(const char *uid)
    {
        EXPECT_EQ(demoCall(server, "POST",
                           u"/api/devoluciones/"_s + QString::fromLatin1(uid) + u"/cancelar/"_s,
                           {{"motivo", "Se capturó mal"}})
                      .status,
                  200);
    }
    static Sale cancelled(const Sale &sale)
    {
        return sale.copyWith(
            {.status = TransactionStatus::cancelled, .motivoCancelacion = u"Error"_s});
    }
};

} // namespace

TEST_F(DemoSaleStockTest, ReturnsAndCancellationsMoveTheStockAsTheDeviceDoes)
{
    // A box of ten and three pieces of rice (13 units), and five milks from lot L1.
    Sale a = ticket(u"a"_s, QDateTime(QDate(2025, 6, 10), QTime(9, 0)),
                    {{"p-arroz-caja", 1, 280}, {"p-arroz-base", 3, 30}, {"p-leche-base", 5, 25}},
                    495, {{"efectivo", 495}});
    a.items[2].lotAllocations = {{u"alm-1"_s, u"L1"_s, 5}};
    // Offline, the device returned one of b's two kilos and then cancelled b; the sales go up
    // before the returns.
    const Sale b = ticket(u"b"_s, QDateTime(QDate(2025, 6, 10), QTime(9, 30)),
                          {{"p-arroz-base", 2, 30}}, 60, {{"efectivo", 60}});

    struct Step
    {
        const char *what;
        std::function<void()> run;
        double arroz, leche, l1, l2; // worked out by hand
    };
    const Step steps[] = {
        {"sale a", [&] { pushSale(a); }, 100 - 13, 50 - 5, 20 - 5, 30},
        {"pushed again", [&] { pushSale(a); }, 87, 45, 15, 30},
        {"return of 4 rice and 2 milks",
         [&] {
             pushReturn(saleReturn("r1", "a", 0, {{"p-arroz", "4.000"}, {"p-leche", "2.000"}}));
         },
         87 + 4, 45 + 2, 15 + 2, 30},
        {"a cancelled: what was not returned comes back", [&] { pushSale(cancelled(a)); }, 91 + 9,
         47 + 3, 17 + 3, 30},
        {"cancelled again", [&] { pushSale(cancelled(a)); }, 100, 50, 20, 30},
        {"the return cancelled on the server", [&] { cancelReturn("r1"); }, 100 - 4, 50 - 2, 20 - 2,
         30},
        {"b, already cancelled, then its return",
         [&] {
             pushSale(cancelled(b));
             pushReturn(saleReturn("r2", "b", 5, {{"p-arroz", "1.000"}}));
         },
         96, 48, 18, 30},
    };
    for (const Step &step : steps) {
        step.run();
        EXPECT_DOUBLE_EQ(stock("p-arroz"), step.arroz) << step.what;
        EXPECT_DOUBLE_EQ(stock("p-leche"), step.leche) << step.what;
        EXPECT_DOUBLE_EQ(lot("p-leche", "L1"), step.l1) << step.what;
        EXPECT_DOUBLE_EQ(lot("p-leche", "L2"), step.l2) << step.what;
    }
}

// Weighed sales and their return land on the decimals a person writes: 50 - 0.1 - 0.2 is 49.7,
// not the 49.699999999999996 a device pulls back and then refuses the last grams against.
TEST_F(DemoSaleStockTest, WeighedQuantitiesDoNotDrift)
{
    Sale a = ticket(u"a"_s, QDateTime(QDate(2025, 6, 10), QTime(9, 0)), {{"p-leche-base", 0.1, 25}},
                    2.5, {{"efectivo", 2.5}});
    a.items[0].lotAllocations = {{u"alm-1"_s, u"L2"_s, 0.1}};
    Sale b = ticket(u"b"_s, QDateTime(QDate(2025, 6, 10), QTime(9, 5)), {{"p-leche-base", 0.2, 25}},
                    5, {{"efectivo", 5}});
    b.items[0].lotAllocations = {{u"alm-1"_s, u"L2"_s, 0.2}};
    pushSale(a);
    pushSale(b);
    EXPECT_EQ(stock("p-leche"), 49.7);
    EXPECT_EQ(lot("p-leche", "L2"), 29.7);

    pushReturn(saleReturn("r1", "a", 10, {{"p-leche", "0.1"}}));
    pushSale(cancelled(b));
    EXPECT_EQ(stock("p-leche"), 50);
    EXPECT_EQ(lot("p-leche", "L2"), 30);
}

// A product pushed for its name carries the device's figures, which already count the sale it
// has not pushed yet: the server keeps the stock its documents made, so the sale that follows
// is taken once (100 - 3 = 97 rice; 50 - 5 = 45 milk, lot L1 20 - 5 = 15), in the server's
// records and in what a device pulls.
TEST_F(DemoSaleStockTest, APushedProductLeavesTheStockToTheDocuments)
{
    Product rice = Product::fromJson(*server.record(u"productos"_s, u"p-arroz"_s));
    rice.name = u"Arroz morelos"_s;
    rice.stockBalances = {{u"alm-1"_s, 97}};
    Product milk = Product::fromJson(*server.record(u"productos"_s, u"p-leche"_s));
    milk.stockBalances = {{u"alm-1"_s, 45}};
    for (ProductLot &lot : milk.lots) {
        if (lot.lotCode == u"L1"_s)
            lot.quantity = 15;
    }
    EXPECT_EQ(
        push("/api/inventario/sync/push/", "productos", Json::array({rice.toJson(), milk.toJson()}))
            .status,
        200);
    Sale a = ticket(u"a"_s, QDateTime(QDate(2025, 6, 10), QTime(9, 0)),
                    {{"p-arroz-base", 3, 30}, {"p-leche-base", 5, 25}}, 215, {{"efectivo", 215}});
    a.items[1].lotAllocations = {{u"alm-1"_s, u"L1"_s, 5}};
    pushSale(a);

    EXPECT_EQ(stock("p-arroz"), 97);
    EXPECT_EQ(stock("p-leche"), 45);
    EXPECT_EQ(lot("p-leche", "L1"), 15);
    const Product pulled = Product::fromJson(*server.record(u"productos"_s, u"p-arroz"_s));
    EXPECT_EQ(pulled.name, u"Arroz morelos"_s);
    EXPECT_EQ(pulled.getStockForWarehouse(u"alm-1"_s), 97);
    const Product pulledMilk = Product::fromJson(*server.record(u"productos"_s, u"p-leche"_s));
    EXPECT_EQ(pulledMilk.getStockForWarehouse(u"alm-1"_s), 45);
}

// A product made on a device brings its first stock (10 pieces, lot N1) in the device's form;
// the server's sales made after it arrived then move that stock, not a list of their own beside
// it: 10 - 3 = 7.
TEST_F(DemoSaleStockTest, ANewProductsStockIsTheOneItsSalesMove)
{
    Product fresh = Product::fromJson(*server.record(u"productos"_s, u"p-leche"_s));
    fresh.uid = u"p-nuevo"_s;
    fresh.name = u"Yogur"_s;
    fresh.stockBalances = {{u"alm-1"_s, 10}};
    fresh.lots = {ProductLot{.warehouseId = u"alm-1"_s, .lotCode = u"N1"_s, .quantity = 10}};
    Json pushed = fresh.toJson();
    pushed["presentaciones"] = Json::array({{{"uid", "p-nuevo-base"},
                                             {"producto_uid", "p-nuevo"},
                                             {"nombre", "Pieza"},
                                             {"factor_conversion", "1.000"},
                                             {"precio", "15.00"},
                                             {"costo", "9.00"},
                                             {"es_predeterminada", true}}});
    EXPECT_EQ(push("/api/inventario/sync/push/", "productos", Json::array({pushed})).status, 200);
    Sale a = ticket(u"a"_s, QDateTime::currentDateTime().addSecs(60), {{"p-nuevo-base", 3, 15}}, 45,
                    {{"efectivo", 45}});
    a.items[0].lotAllocations = {{u"alm-1"_s, u"N1"_s, 3}};
    pushSale(a);

    EXPECT_EQ(stock("p-nuevo"), 7);
    EXPECT_EQ(lot("p-nuevo", "N1"), 7);
    const Product pulled = Product::fromJson(*server.record(u"productos"_s, u"p-nuevo"_s));
    EXPECT_EQ(pulled.getStockForWarehouse(u"alm-1"_s), 7);
    ASSERT_EQ(pulled.lots.size(), 1u);
    EXPECT_EQ(pulled.lots[0].quantity, 7);
}
