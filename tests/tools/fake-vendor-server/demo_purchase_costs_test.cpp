// A cancelled purchase puts back the costs and prices it set on the demo server, unless a
// later purchase or a hand set them again.

#include <gtest/gtest.h>

#include <functional>

#include "demo_day_helpers.h"

using namespace Qt::StringLiterals;

namespace {

// Each step pushes or cancels a purchase, then the server's own product records are read and
// compared as text with figures worked out by hand. Purchases are always 10 pieces of one product,
// so only the uid, the product and the cost vary. The steps share one server and run in order,
// each starting from the costs and prices the previous one left.
class DemoPurchaseCosts : public demoday::DemoDay
{
protected:
    Json purchase(const char *uid, const char *product, const double cost)
    {
        return {{"uid", uid},
                {"proveedor_uid", "prov-1"},
                {"almacen_uid", "alm-1"},
                {"fecha", "2025-06-10T16:00:00.000Z"},
                {"total", 10 * cost},
                {"estado", "activa"},
                {"motivo_cancelacion", ""},
                {"orden_compra_uid", nullptr},
                {"detalles", Json::array({{{"producto_uid", product},
                                           {"nombre_producto", product},
                                           {"cantidad", 10.0},
                                           {"costo_unitario", cost},
                                           {"codigo_lote", "L9"},
                                           {"fecha_caducidad", nullptr}}})}};
    }
    void pushPurchase(Json purchase, const bool cancelled = false)
    {
        // A cancellation is the same purchase sent again under the same uid, with its state and
        // reason changed. The parameter is a copy, so the caller's purchase stays active.
        if (cancelled) {
            purchase["estado"] = "cancelada";
            purchase["motivo_cancelacion"] = "Error";
        }
        push("/api/inventario/compras/push/", "compras", Json::array({purchase}));
    }
    // "costo/precio" of a presentation.
    std::string priced(const char *product, const std::size_t presentation) const
    {
        const Json &p = server.record(u"productos"_s, QString::fromLatin1(product))
                            ->at("presentaciones")[presentation];
        return p["costo"].get<std::string>() + "/" + p["precio"].get<std::string>();
    }
};

} // namespace

TEST_F(DemoPurchaseCosts, ACancelledPurchaseUndoesTheCostsItSetUnlessSetAgain)
{
    // Rice costs 20 and sells at 30 (its box 200 and 280); milk costs 18 and sells at 25. Each
    // purchase sets the cost and moves the price by the same percentage.
    struct Step
    {
        const char *what;
        std::function<void()> run;
        const char *rice, *box, *milk; // worked out by hand
    };
    // The price moves by new cost over old cost, one purchase on top of the other: 30 × 22/20 =
    // 33, then 33 × 25/22 = 37.50. The box follows the same ratio: 280 × 1.1 = 308, then 308 ×
    // 25/22 = 350.
    const Step steps[] = {
        {"rice bought at 22: 10 % more", [&] { pushPurchase(purchase("p1", "p-arroz", 22)); },
         "22.00/33.00", "220.00/308.00", "18.00/25.00"},
        {"and at 25", [&] { pushPurchase(purchase("p2", "p-arroz", 25)); }, "25.00/37.50",
         "250.00/350.00", "18.00/25.00"},
        {"the first cancelled: the second set them again",
         [&] { pushPurchase(purchase("p1", "p-arroz", 22), true); }, "25.00/37.50", "250.00/350.00",
         "18.00/25.00"},
        {"the second cancelled: back to before both",
         [&] { pushPurchase(purchase("p2", "p-arroz", 25), true); }, "20.00/30.00", "200.00/280.00",
         "18.00/25.00"},
        {"milk bought at 19.80", [&] { pushPurchase(purchase("p3", "p-leche", 19.8)); },
         "20.00/30.00", "200.00/280.00", "19.80/27.50"},
        {"its price set by hand to 29, then the purchase cancelled",
         [&] {
             // A copy of the record is edited and seeded back. Cost and price are undone
             // separately: the cost returns to 18, while the price typed by hand stays at 29
             // instead of going back to 25.
             Json milk = *server.record(u"productos"_s, u"p-leche"_s);
             milk["presentaciones"][0]["precio"] = "29.00";
             server.seedRecord(u"productos"_s, milk);
             pushPurchase(purchase("p3", "p-leche", 19.8), true);
         },
         "20.00/30.00", "200.00/280.00", "18.00/29.00"},
    };
    for (const Step &step : steps) {
        step.run();
        EXPECT_EQ(priced("p-arroz", 0), step.rice) << step.what;
        EXPECT_EQ(priced("p-arroz", 1), step.box) << step.what;
        EXPECT_EQ(priced("p-leche", 0), step.milk) << step.what;
    }
    // Both rice purchases of 10 are cancelled by now, so neither may still count in the stock.
    EXPECT_DOUBLE_EQ(stock("p-arroz"), 100);
}
