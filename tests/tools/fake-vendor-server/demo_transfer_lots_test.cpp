// What pushed transfers do to the server's lots: the units keep the cost of their lot on both
// sides, in one step, in two, and back again on cancellation. Values worked out by hand.

#include <gtest/gtest.h>

#include "demo_day_helpers.h"

using namespace Qt::StringLiterals;

namespace {

class DemoTransferLots : public demoday::DemoDay
{
protected:
    void SetUp() override
    {
        DemoDay::SetUp();
        // Milk's lots were bought at 18 (L1) and 19.5 (L2).
        Json milk = *server.record(u"productos"_s, u"p-leche"_s);
        milk["lotes"][0]["costo_unitario"] = 18.0;
        milk["lotes"][1]["costo_unitario"] = 19.5;
        server.store().put(u"productos"_s, u"p-leche"_s, std::move(milk));
    }

    void transfer(const char *uid, const char *estado, const char *lot, const char *expiry,
                  const double sent, const std::optional<double> received = std::nullopt)
    {
        Json line = {{"producto_uid", "p-leche"},
                     {"cantidad", sent},
                     {"codigo_lote", lot},
                     {"fecha_caducidad", expiry}};
        if (received)
            line["cantidad_recibida"] = *received;
        pushTransfer(uid, estado, "2025-06-10T18:00:00.000Z", line);
    }

    // Units by unit cost of milk's lots in a warehouse.
    double value(const char *warehouse) const
    {
        double sum = 0;
        const Json *milk = server.record(u"productos"_s, u"p-leche"_s);
        for (const Json &lot : milk->value("lotes", Json::array())) {
            if (lot.value("almacen_uid", Json()) == warehouse)
                sum += lot["cantidad"].get<double>() * lot.value("costo_unitario", 0.0);
        }
        return sum;
    }
};

} // namespace

TEST_F(DemoTransferLots, LotsKeepTheirCostOnBothSides)
{
    // By hand: L1 20 x 18 = 360, L2 30 x 19.50 = 585; 945 in all.
    EXPECT_DOUBLE_EQ(value("alm-1"), 945);

    // L1 goes whole in one step, and comes back when it is cancelled.
    transfer("t1", "activo", "L1", "2030-01-01", 20);
    EXPECT_DOUBLE_EQ(value("alm-1"), 585);
    EXPECT_DOUBLE_EQ(value("alm-2"), 360);
    transfer("t1", "cancelado", "L1", "2030-01-01", 20);
    EXPECT_DOUBLE_EQ(value("alm-1"), 945);
    EXPECT_DOUBLE_EQ(value("alm-2"), 0);

    // L2 goes whole in two steps and 28 of its 30 arrive: 28 x 19.50 = 546 at the destination.
    transfer("t2", "en_transito", "L2", "2030-06-01", 30);
    EXPECT_DOUBLE_EQ(value("alm-1"), 360);
    EXPECT_DOUBLE_EQ(value("alm-2"), 0);
    transfer("t2", "recibido_parcial", "L2", "2030-06-01", 30, 28);
    EXPECT_DOUBLE_EQ(value("alm-1"), 360);
    EXPECT_DOUBLE_EQ(value("alm-2"), 546);
    EXPECT_DOUBLE_EQ(stock("p-leche", "alm-2"), 28);
    EXPECT_DOUBLE_EQ(lot("p-leche", "L2"), 28);
}

// A purchase into a lot the warehouse holds makes the whole lot cost what was paid, as the
// device's own books do, so both read the same value.
TEST_F(DemoTransferLots, APurchaseIntoAHeldLotTakesItsCost)
{
    push("/api/inventario/compras/push/", "compras",
         Json::array({{{"uid", "c1"},
                       {"proveedor_uid", "prov-1"},
                       {"almacen_uid", "alm-1"},
                       {"fecha", "2025-06-10T16:00:00.000Z"},
                       {"total", 210.0},
                       {"estado", "activa"},
                       {"motivo_cancelacion", ""},
                       {"orden_compra_uid", nullptr},
                       {"detalles", Json::array({{{"producto_uid", "p-leche"},
                                                  {"nombre_producto", "Leche"},
                                                  {"cantidad", 10.0},
                                                  {"costo_unitario", 21.0},
                                                  {"codigo_lote", "L1"},
                                                  {"fecha_caducidad", "2030-01-01"}}})}}}));
    // By hand: L1 30 x 21 = 630, L2 30 x 19.50 = 585.
    EXPECT_DOUBLE_EQ(lot("p-leche", "L1"), 30);
    EXPECT_DOUBLE_EQ(value("alm-1"), 1215);
}
