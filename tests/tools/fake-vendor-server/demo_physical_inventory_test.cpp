// The demo server's physical inventory: what it refuses, how it scopes and corrects the counts,
// and what applying does to the stock and lots it holds.

#include <gtest/gtest.h>

#include <map>

#include "demo_call_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_catalog.h"
#include "tools/fake-vendor-server/demo_company.h"
#include "tools/fake-vendor-server/demo_physical_inventory.h"
#include "tools/fake-vendor-server/demo_reports.h"

using namespace Qt::StringLiterals;

namespace {

// The uid is appended to this path with no slash between them.
const QString kPath = DemoPhysicalInventory::kPath;

// Holds the seeded catalog and two counters, Ana and Luis, each known to the server by a token.
// Tests act through call, open and capture, and read products directly from the server's records.
class DemoCountTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        server.serveSync();
        seedDemoCatalog(server);
        // Tells the module who is calling. mid(7) drops the seven characters of "Bearer ", and the
        // map is searched at request time, so users may be filled in after the install. An unknown
        // token yields an empty object.
        DemoPhysicalInventory::install(server, [this](const FakeRequest &request) {
            const QString token = QString::fromUtf8(request.header("authorization").mid(7));
            return users.contains(token) ? users.at(token) : Json::object();
        });
        ana = server.issueTokens().first;
        luis = server.issueTokens().first;
        users[ana] = {{"id", 1}, {"nombre", "Ana"}, {"apellido", "Demo"}};
        users[luis] = {{"id", 2}, {"nombre", "Luis"}, {"apellido", "Pérez"}};
    }

    Answer call(const QByteArray &method, const QString &path, const Json &body = nullptr,
                const QString &token = {})
    {
        // An empty token stands for Ana, so only the requests of Luis need to name one. The empty
        // company leaves the company header out.
        return demoCall(server, method, path, body, {}, token.isEmpty() ? ana : token);
    }
    // A refusal is recorded but does not stop the test, and the uid returned is then empty.
    QString open(const Json &body)
    {
        const Answer answer = call("POST", kPath, body);
        EXPECT_EQ(answer.status, 201) << answer.body.dump();
        return QString::fromStdString(answer.body.value("uid", std::string()));
    }
    // The quantity is in units of the presentation, so 2 of a box of 12 means 24 pieces. A
    // negative one corrects earlier captures.
    Answer capture(const QString &uid, const char *presentation, const double quantity,
                   const QString &token = {})
    {
        return call("POST", kPath + uid + u"/capturas/"_s,
                    {{"presentacion_uid", presentation}, {"cantidad", quantity}}, token);
    }
    // Returns a copy: changes made to it reach the server only when it is seeded again.
    Json product(const QString &uid) const { return *server.record(u"productos"_s, uid); }

    FakeVendorServer server;
    std::map<QString, Json> users;
    QString ana;
    QString luis;
};

TEST_F(DemoCountTest, OpeningChecksTheWarehouseTheScopeAndOpenCounts)
{
    // Each row breaks one rule: an unknown warehouse, an unknown scope, and a scope by categories
    // with none chosen.
    const struct
    {
        Json body;
        int status;
        const char *detail;
    } refused[] = {
        {{{"almacen_uid", "alm-x"}, {"alcance", "todo"}}, 400, "El almacén no existe."},
        {{{"almacen_uid", "alm-matriz"}, {"alcance", "parcial"}}, 400, "El alcance no es válido."},
        {{{"almacen_uid", "alm-matriz"},
          {"alcance", "categorias"},
          {"categoria_uids", Json::array()}},
         400,
         "Elige al menos una categoría."},
    };
    for (const auto &c : refused) {
        const Answer answer = call("POST", kPath, c.body);
        EXPECT_EQ(answer.status, c.status) << c.body.dump();
        EXPECT_EQ(answer.body["detail"], c.detail);
    }
    const QString first = open({{"almacen_uid", "alm-matriz"},
                                {"alcance", "categorias"},
                                {"categoria_uids", {"cat-lacteos"}},
                                {"nombre", "  Lácteos  "}});
    // The name comes back trimmed. The scope counts the products of the category, captured or not,
    // hence 7 in scope and 0 counted.
    const Answer detail = call("GET", kPath + first + u"/"_s);
    EXPECT_EQ(detail.body["folio"], 1);
    EXPECT_EQ(detail.body["nombre"], "Lácteos");
    EXPECT_EQ(detail.body["almacen_nombre"], "Almacén principal");
    EXPECT_EQ(detail.body["sucursal_nombre"], "Matriz");
    EXPECT_EQ(detail.body["resumen"]["en_alcance"], 7);
    EXPECT_EQ(detail.body["resumen"]["contados"], 0);

    // The scope differs from that of the open count, yet the request is refused: the limit is one
    // open count per warehouse, not per scope.
    const Answer again = call("POST", kPath, {{"almacen_uid", "alm-matriz"}, {"alcance", "todo"}});
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.body["detail"], "Ya hay un inventario físico abierto en este almacén (#1). "
                                    "Termínalo o cancélalo antes de abrir otro.");
    // Cancelled, the warehouse is free again; the new count takes the next folio.
    EXPECT_EQ(call("POST", kPath + first + u"/cancelar/"_s, {{"motivo", " "}}).status, 400);
    // This succeeds only because the blank reason refused just before left the count open.
    EXPECT_EQ(call("POST", kPath + first + u"/cancelar/"_s, {{"motivo", "Error de captura"}})
                  .body["estado"],
              "cancelado");
    const QString second = open({{"almacen_uid", "alm-matriz"}, {"alcance", "todo"}});
    // The cancelled count stays in the list, after the newer one. List entries leave out the
    // products, which the detail carries.
    const Answer list = call("GET", kPath);
    ASSERT_EQ(list.body["resultados"].size(), 2u);
    EXPECT_EQ(list.body["resultados"][0]["uid"], second.toStdString());
    EXPECT_EQ(list.body["resultados"][0]["folio"], 2);
    EXPECT_FALSE(list.body["resultados"][0].contains("productos"));
}

TEST_F(DemoCountTest, CapturesByCodeScopeCorrectionsAndUndo)
{
    // Only drinks are in scope, which is what makes the rice below a refusal.
    const QString uid = open({{"almacen_uid", "alm-matriz"},
                              {"alcance", "categorias"},
                              {"categoria_uids", {"cat-bebidas"}}});
    const QString captures = kPath + uid + u"/capturas/"_s;
    // A code: the barcode of the box of colas.
    const Answer byCode = call(
        "POST", captures, {{"codigo", ean13(u"750200000011"_s).toStdString()}, {"cantidad", 2}});
    ASSERT_EQ(byCode.status, 201) << byCode.body.dump();
    EXPECT_EQ(byCode.body["producto_nombre"], "Refresco de cola 600 ml");
    EXPECT_EQ(byCode.body["presentacion_nombre"], "Caja con 12");
    // The total is in the captured presentation's own unit, 2 boxes, not 24 bottles.
    EXPECT_EQ(byCode.body["contado_total"], 2.0);
    EXPECT_EQ(byCode.body["captura"]["presentacion_uid"], "prod-refresco-cola-600-caja");
    // An unknown code is 404, while a known product outside the scope is a 409 conflict.
    EXPECT_EQ(call("POST", captures, {{"codigo", "no-existe"}, {"cantidad", 1}}).status, 404);
    // Outside the scope, and below zero: refused.
    const Answer rice = capture(uid, "prod-arroz-1kg-base", 1);
    EXPECT_EQ(rice.status, 409);
    EXPECT_EQ(rice.body["detail"], "Arroz blanco 1 kg no entra en este inventario.");
    // 2 boxes - 3 would leave -1, which conflicts with what is already counted (409); a quantity
    // of 0 is invalid whatever was counted (400).
    EXPECT_EQ(capture(uid, "prod-refresco-cola-600-caja", -3).status, 409);
    EXPECT_EQ(capture(uid, "prod-refresco-cola-600-caja", 0).status, 400);
    // Another counter corrects the same box down by one and adds loose bottles.
    EXPECT_EQ(capture(uid, "prod-refresco-cola-600-caja", -1, luis).body["contado_total"], 1.0);
    EXPECT_EQ(capture(uid, "prod-refresco-cola-600-base", 5, luis).status, 201);

    // mias=1 keeps the caller's own captures: one for Ana, and two for Luis, his correction of -1
    // box and his 5 bottles.
    const Answer mineAna = call("GET", captures + u"?mias=1"_s);
    const Answer mineLuis = call("GET", captures + u"?mias=1"_s, nullptr, luis);
    EXPECT_EQ(mineAna.body["resultados"].size(), 1u);
    ASSERT_EQ(mineLuis.body["resultados"].size(), 2u);
    // Newest first.
    EXPECT_EQ(mineLuis.body["resultados"][0]["presentacion_uid"], "prod-refresco-cola-600-base");

    Json detail = call("GET", kPath + uid + u"/"_s).body;
    ASSERT_EQ(detail["productos"].size(), 1u);
    // Here everything is in base units: (2 - 1) boxes of 12 + 5 bottles = 17. Against 96 in stock
    // that is 17 - 96 = -79, worth -79 x 13.50 = -1066.50.
    EXPECT_EQ(detail["productos"][0]["contado"], 17.0);
    EXPECT_EQ(detail["productos"][0]["sistema"], 96.0);
    EXPECT_EQ(detail["productos"][0]["diferencia"], -79.0);
    EXPECT_EQ(detail["productos"][0]["valor"], -79 * 13.5);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(detail["productos"][0]["contado_por"], (Json{"Ana Demo", "Luis Pérez"}));
    // The summary gives the shortage as a positive amount, 1066.50, while the product's own value
    // is negative.
    EXPECT_EQ(detail["resumen"]["faltante_valor"], 79 * 13.5);

    // Undo: only one's own.
    const QString first = QString::number(mineAna.body["resultados"][0]["id"].get<int>());
    // The refusal must leave the capture in place, since Ana's own request then finds it and gets
    // 200; repeating it gets 404.
    EXPECT_EQ(call("DELETE", captures + first + u"/"_s, nullptr, luis).status, 403);
    EXPECT_EQ(call("DELETE", captures + first + u"/"_s).status, 200);
    EXPECT_EQ(call("DELETE", captures + first + u"/"_s).status, 404);

    // Not counted: the drinks without a capture, with their stock and barcode.
    const Answer missing = call("GET", kPath + uid + u"/sin-contar/"_s);
    // The cola is left out because Luis's captures of it remain after Ana's is undone.
    EXPECT_EQ(missing.body["resultados"].size(), 6u);
    EXPECT_EQ(missing.body["resultados"][0]["producto_uid"], "prod-agua-1l");
    // A recount forgets the captures of the products named.
    EXPECT_EQ(
        call("POST", kPath + uid + u"/recontar/"_s, {{"producto_uids", {"prod-refresco-cola-600"}}})
            .body["recontados"],
        1);
    detail = call("GET", kPath + uid + u"/"_s).body;
    EXPECT_TRUE(detail["productos"].empty());
    // With its only product forgotten the count is empty again, and applying it is refused.
    EXPECT_EQ(call("POST", kPath + uid + u"/aplicar/"_s, Json::object()).body["detail"],
              "Aún no hay productos contados.");
}

// Lots: a shortage leaves the lot that expires first, a surplus joins the last one; the
// adjustment names each lot, and what was sold after the count stays sold.
TEST_F(DemoCountTest, ApplyingMovesStockAndLots)
{
    const QString uid = open({{"almacen_uid", "alm-matriz"}, {"alcance", "todo"}});
    // Milk is 5 short of 40, yogurt 2 over 16, and salt differs too; the oil is counted at the 3
    // it has, so it is captured without giving a difference.
    ASSERT_EQ(capture(uid, "prod-leche-entera-1l-base", 35).status, 201);
    ASSERT_EQ(capture(uid, "prod-yogur-fresa-1kg-base", 18).status, 201);
    ASSERT_EQ(capture(uid, "prod-sal-1kg-base", 4).status, 201);
    ASSERT_EQ(capture(uid, "prod-aceite-1l-base", 3).status, 201);
    // Two yogurts are sold after they were counted.
    Json yogurt = product(u"prod-yogur-fresa-1kg"_s);
    // Seeding the product again drops its balance from 16 to 14 behind the count's back, as a sale
    // would; the count still has to compare against 16.
    yogurt["stock_por_almacen"][0]["cantidad"] = 14.0;
    server.seedRecord(u"productos"_s, yogurt);

    const Answer applied = call("POST", kPath + uid + u"/aplicar/"_s, Json::object());
    ASSERT_EQ(applied.status, 200) << applied.body.dump();
    EXPECT_EQ(applied.body["estado"], "aplicado");
    EXPECT_EQ(applied.body["aplicado_por_nombre"], "Ana Demo");
    // Four products were counted, but the oil matches its stock and is not among the differences.
    EXPECT_EQ(applied.body["resumen"]["con_diferencia"], 3);

    const Json milk = product(u"prod-leche-entera-1l"_s);
    EXPECT_EQ(milk["stock_por_almacen"][0]["cantidad"], 35.0);
    // The shortage of 5 comes out of the first lot alone, 20 - 5 = 15, and the lots again add up
    // to the balance: 15 + 20 = 35.
    EXPECT_EQ(milk["lotes"][0]["cantidad"], 15.0); // the one that expires first
    EXPECT_EQ(milk["lotes"][1]["cantidad"], 20.0);
    const Json yogurtAfter = product(u"prod-yogur-fresa-1kg"_s);
    // Applying adds the difference found instead of writing the counted figure; storing 18 would
    // bring back the two yogurts sold since.
    EXPECT_EQ(yogurtAfter["stock_por_almacen"][0]["cantidad"], 16.0); // 14 + (18 - 16)
    EXPECT_EQ(yogurtAfter["lotes"][1]["cantidad"], 10.0);             // the later lot gains 2
    EXPECT_EQ(product(u"prod-sal-1kg"_s)["stock_por_almacen"][0]["cantidad"], 4.0);
    EXPECT_EQ(product(u"prod-aceite-1l"_s)["stock_por_almacen"][0]["cantidad"], 3.0);

    // The adjustment's uid is derived from that of the count, so it can be looked up without
    // asking for it.
    const Json *adjustment = server.record(u"ajustes"_s, u"aj-"_s + uid);
    ASSERT_NE(adjustment, nullptr);
    EXPECT_EQ((*adjustment)["razon"], "Inventario físico #1");
    const Json &lines = (*adjustment)["detalles"];
    // One line for each product that differs, so the oil has none. The salt has no lots, and its
    // line carries a null lot code.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["producto_uid"], "prod-leche-entera-1l");
    EXPECT_EQ(lines[0]["codigo_lote"], "L118A");
    EXPECT_EQ(lines[0]["cantidad_diferencia"], -5.0);
    EXPECT_EQ(lines[1]["codigo_lote"], "L120B");
    EXPECT_EQ(lines[1]["cantidad_diferencia"], 2.0);
    EXPECT_EQ(lines[2]["producto_uid"], "prod-sal-1kg");
    EXPECT_TRUE(lines[2]["codigo_lote"].is_null());

    // Closed: read-only, as it stood.
    EXPECT_EQ(capture(uid, "prod-sal-1kg-base", 1).status, 409);
    EXPECT_EQ(call("POST", kPath + uid + u"/aplicar/"_s, Json::object()).status, 409);
    EXPECT_EQ(call("POST", kPath + uid + u"/cancelar/"_s, {{"motivo", "x"}}).status, 409);
    // This is the yogurt as it stood when counted, 16, not the 14 it had when the count was
    // applied.
    EXPECT_EQ(call("GET", kPath + uid + u"/"_s).body["productos"][1]["sistema"], 16.0);
}

// 5 milks short at 22 each and 2 litres of oil short, sold by the half litre at 17 (34 a
// litre): the count says 110.00 + 68.00 missing, and so do the reports' adjustments after a
// purchase has made the milk cost 24.20.
TEST_F(DemoCountTest, TheReportsValueAnAppliedCountAtWhatItsUnitsCostWhenCounted)
{
    // The oil is changed before the count opens. Its presentation now holds 0.5 litres at 17.00,
    // so a litre costs 17.00 / 0.5 = 34.00.
    Json oil = product(u"prod-aceite-1l"_s);
    oil["presentaciones"][0]["factor_conversion"] = "0.500";
    oil["presentaciones"][0]["costo"] = "17.00";
    server.seedRecord(u"productos"_s, oil);
    const QString uid = open({{"almacen_uid", "alm-matriz"}, {"alcance", "todo"}});
    ASSERT_EQ(capture(uid, "prod-leche-entera-1l-base", 35).status, 201);
    // 2 half litres x 0.500 = 1 litre, against 3 in stock: 2 litres short, 2 x 34.00 = 68.00. With
    // the milk, 5 x 22.00 = 110.00, the shortage is 178.00.
    ASSERT_EQ(capture(uid, "prod-aceite-1l-base", 2).status, 201); // 1 litre
    const Answer applied = call("POST", kPath + uid + u"/aplicar/"_s, Json::object());
    ASSERT_EQ(applied.status, 200) << applied.body.dump();
    EXPECT_EQ(applied.body["resumen"]["faltante_valor"], 178.0) << applied.body.dump();

    // The cost rises only after applying. Valued at 24.20 the milk would be 121.00 and the total
    // 189.00, so 178.00 below shows that the earlier cost was kept.
    Json milk = product(u"prod-leche-entera-1l"_s);
    milk["presentaciones"][0]["costo"] = "24.20";
    server.seedRecord(u"productos"_s, milk);
    // The count was applied moments ago, so its adjustment falls within "hoy".
    const Json ajustes =
        DemoReports::summary(server, u"hoy"_s, QDateTime::currentDateTime())["ajustes"];
    EXPECT_EQ(ajustes["faltante"], 178.0) << ajustes.dump();
    // Comparing the whole array also fixes its order and that no other product appears. Quantities
    // are positive and in base units: 2 litres of oil, not 4 half litres.
    EXPECT_EQ(ajustes["productos"], json::parse(uR"([
        {"nombre": "Leche entera 1 L", "cantidad": 5.0, "valor": 110.0},
        {"nombre": "Aceite vegetal 1 L", "cantidad": 2.0, "valor": 68.0}])"_s));
    // The count's own summary must not follow the new cost either.
    EXPECT_EQ(call("GET", kPath + uid + u"/"_s).body["resumen"]["faltante_valor"], 178.0);
}

// The demo company comes with three counts of its shop, one of each state.
TEST(DemoCountSamples, OneOfEachState)
{
    // Nothing listens here: installing the company fills the records, and they are read without a
    // request.
    FakeVendorServer server;
    DemoCompany demo;
    demo.password = u"Clave-Demo-9"_s;
    demo.install(server);
    std::map<std::string, int> states;
    // A count without a state would be tallied under an empty name and make the comparison below
    // fail, so the map checks the number of counts as well as their states.
    for (const Json &count : server.records(DemoPhysicalInventory::kCollection))
        ++states[count.value("estado", std::string())];
    EXPECT_EQ(states,
              (std::map<std::string, int>{{"aplicado", 1}, {"cancelado", 1}, {"contando", 1}}));
    // The applied one moved the stock it counted.
    const Json *soap = server.record(u"productos"_s, u"prod-jabon-barra-350g"_s);
    ASSERT_NE(soap, nullptr);
    EXPECT_EQ((*soap)["stock_por_almacen"][0]["cantidad"], 31.0);
    // Only the applied count leaves an adjustment; the open and cancelled ones must not.
    EXPECT_EQ(server.records(u"ajustes"_s).size(), 1u);
}

} // namespace
