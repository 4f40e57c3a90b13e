// The demo server's purchases side, through the application's own clients: purchase orders
// kept and acted on, a pushed purchase (and its cancellation) applied to the stock, the lots,
// the costs and the order it receives, and the honest reading of a ticket.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include <QFile>
#include <QTemporaryDir>

#include "app/models/purchase.h"
#include "app/services/ai_product_service.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "app/services/purchase_orders_api.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_company.h"
#include "tools/fake-vendor-server/demo_purchases.h"

using namespace Qt::StringLiterals;

namespace {

// Runs the demo server in-process and talks to it through the application's API client, then reads
// the server's records directly to see what each request changed. Every test gets its own server,
// demo company and temporary folder, so nothing carries over between tests. The demo is installed
// before the server listens, and the client holds issued tokens before the first request.
// Purchases travel as the application serialises them, while orders and tickets go through their
// own service classes.
class DemoPurchasesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Dates below are built with DateTime::local, so the zone is fixed to give the same
        // instants on any machine. tzset() makes the C library reread TZ, and the change holds for
        // the whole process.
        qputenv("TZ", "America/Mexico_City");
        tzset();
        demo.password = u"Clave-Demo-9"_s;
        demo.install(server);
        ASSERT_TRUE(server.listen());
        prefs = std::make_unique<Preferences>(dir.filePath(u"preferences.json"_s));
        secure = std::make_unique<FileSecureStore>(dir.filePath(u"secure.json"_s));
        api = std::make_unique<ApiService>(server.baseUrl(), *secure, *prefs);
        const auto [access, refresh] = server.issueTokens();
        runTask(api->guardarTokens(access, demo.schema, refresh));
    }

    // Returns a reference into the server's record, not a copy; a test that compares before and
    // after must copy it or read it again. The uid must exist, since the result is dereferenced.
    const Json &product(const char *uid)
    {
        return *server.record(u"productos"_s, QString::fromLatin1(uid));
    }
    Json order(const char *uid)
    {
        return *server.record(DemoPurchases::kOrders, QString::fromLatin1(uid));
    }
    // A warehouse without a row reads as 0, the same as one whose stock is empty.
    double stockIn(const Json &p, const char *warehouse)
    {
        for (const Json &b : p["stock_por_almacen"])
            if (b["almacen_uid"] == warehouse)
                return b["cantidad"].get<double>();
        return 0;
    }
    // Likewise 0 for a lot that is not there, so a check for 0 accepts both a removed lot and an
    // emptied one.
    double lot(const Json &p, const char *code)
    {
        for (const Json &l : p["lotes"])
            if (l["codigo_lote"] == code)
                return l["cantidad"].get<double>();
        return 0;
    }
    void push(const Purchase &purchase)
    {
        runTask(api->post(u"/api/inventario/compras/push/"_s,
                          {{"compras", Json::array({purchase.toJson()})}}));
    }
    // The QFile is closed when it goes out of scope, which flushes the bytes before the caller
    // opens the returned path.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Members are destroyed in reverse order: the client goes before the stores and the server it
    // was built on, and the folder holding their files goes last.
    QTemporaryDir dir;
    FakeVendorServer server;
    DemoCompany demo;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<FileSecureStore> secure;
    std::unique_ptr<ApiService> api;
};

} // namespace

TEST_F(DemoPurchasesTest, OrdersAreKeptAndActedOnByTheirState)
{
    PurchaseOrdersApi orders(*api);
    const std::vector<Json> all = runTask(orders.list());
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(runTask(orders.list(PurchaseOrdersApi::kOpenStates)).size(), 3u);

    const Json created =
        runTask(orders.create({{"proveedor_uid", "prov-central"},
                               {"almacen_uid", "alm-matriz"},
                               {"detalles", Json::array({{{"producto_uid", "prod-arroz-1kg"},
                                                          {"cantidad_pedida", "10.0"},
                                                          {"costo_unitario", "24.00"}}})}}));
    // The next folio after the five orders already there; the estimated total is 10 × 24.00.
    EXPECT_EQ(created["folio"], "OC-0006");
    EXPECT_EQ(created["estado"], "borrador");
    EXPECT_EQ(created["proveedor_nombre"], "Central de Abastos Distribuciones");
    EXPECT_EQ(created["total_estimado"], "240.00");
    const QString uid = QString::fromStdString(created["uid"].get<std::string>());

    // Gives the server's sentence, or an empty string when the action is accepted, so an action
    // that wrongly succeeds fails the comparison too.
    const auto refusal = [&](const QString &id, const QString &action, const Json &body) {
        try {
            runTask(orders.action(id, action, body));
        } catch (const ApiException &e) {
            return e.mensaje();
        }
        return QString();
    };
    // A refused action leaves the order as it was: it must still be a draft for the next line to
    // send it.
    EXPECT_EQ(refusal(uid, u"cancelar"_s, Json::object()),
              u"Indica el motivo de la cancelación."_s);
    EXPECT_EQ(runTask(orders.action(uid, u"enviar"_s))["estado"], "enviada");
    EXPECT_EQ(refusal(uid, u"enviar"_s, Json::object()),
              u"Solo una orden en borrador puede marcarse como enviada."_s);
    EXPECT_EQ(
        runTask(orders.action(uid, u"cancelar"_s, {{"motivo", "Ya no se necesita"}}))["estado"],
        "cancelada");
    EXPECT_EQ(refusal(u"oc-demo-0002"_s, u"cancelar"_s, {{"motivo", "x"}}),
              u"La orden ya recibió mercancía o está cerrada; no puede cancelarse."_s);
    // Even with a slash in the uid, the answer is the sentence for an unknown order and not some
    // other error.
    EXPECT_EQ(refusal(u"no/existe"_s, u"enviar"_s, Json::object()),
              u"No se encontró la orden de compra."_s);
    EXPECT_THROW(runTask(orders.create({{"proveedor_uid", "nadie"}})), ApiException);
}

// A purchase of milk against an order: the stock, a new lot, the cost and the price follow; the
// order becomes partly received. Pushed again, nothing more; cancelled, everything goes back.
TEST_F(DemoPurchasesTest, APushedPurchaseMovesTheStockAndReceivesItsOrder)
{
    // Read before the push, so the checks compare against the starting stock without fixing its
    // figure.
    const double stock = stockIn(product("prod-leche-entera-1l"), "alm-matriz");
    Purchase p;
    p.uid = u"1749580000000001"_s;
    p.supplierId = u"prov-lacteos"_s;
    p.warehouseId = u"alm-matriz"_s;
    p.date = DateTime::local(2025, 6, 10, 12, 0);
    p.ordenCompraUid = u"oc-demo-0003"_s;
    PurchaseItem milk;
    milk.productId = u"prod-leche-entera-1l"_s;
    milk.quantity = 24;
    milk.unitCost = 24.2;
    // Spaces and lower case on purpose: the lot is looked up below as "L-77", so the code has to
    // be trimmed and put in capitals on its way to the stock.
    milk.lotCode = u" l-77 "_s;
    milk.expirationDate = DateTime::local(2025, 7, 1);
    p.items = {milk};
    p.total = 580.8;
    push(p);

    // A copy, which does not follow later pushes; it is read again after the cancellation.
    Json leche = product("prod-leche-entera-1l");
    EXPECT_EQ(stockIn(leche, "alm-matriz"), stock + 24);
    EXPECT_EQ(lot(leche, "L-77"), 24);
    // Cost 22 → 24.20 is 10% more: the price 28.50 follows by the same percentage.
    EXPECT_EQ(leche["presentaciones"][0]["costo"], "24.20");
    EXPECT_EQ(leche["presentaciones"][0]["precio"], "31.35");
    Json ordered = order("oc-demo-0003");
    EXPECT_EQ(ordered["estado"], "parcial");
    // Orders count in boxes and purchases in pieces: 24 milks are 2 boxes of 12. The order is
    // still partial because its yogurts have not come.
    EXPECT_EQ(ordered["detalles"][0]["cantidad_recibida"], "2");

    // The same uid again must not add another 24 pieces.
    push(p);
    EXPECT_EQ(stockIn(product("prod-leche-entera-1l"), "alm-matriz"), stock + 24);

    p.status = TransactionStatus::cancelled;
    p.motivoCancelacion = u"Mercancía dañada"_s;
    push(p);
    leche = product("prod-leche-entera-1l");
    EXPECT_EQ(stockIn(leche, "alm-matriz"), stock);
    EXPECT_EQ(lot(leche, "L-77"), 0);
    ordered = order("oc-demo-0003");
    // With nothing received any more, the order returns to the state it had before the purchase,
    // not to a draft.
    EXPECT_EQ(ordered["estado"], "enviada");
    EXPECT_EQ(ordered["detalles"][0]["cantidad_recibida"], "0");
}

// OC-0003 asks for 2 boxes of 12 milks and 6 yogurts. 7 milks arrive first, then the other 17
// with the yogurts: the order reads 7/12 of a box received (17 pieces pending, whole), then all
// of it. The first receipt cancelled leaves exactly those 17 pieces received.
TEST_F(DemoPurchasesTest, AnOrderReceivedInPiecesOfItsBoxesAddsUpToWholePieces)
{
    // Builds an active purchase against the same order, every line at 22 a piece, with the total
    // summed from its lines: 7 milks make 154.
    const auto receipt = [](const char *uid, std::vector<std::pair<const char *, double>> lines) {
        Purchase p;
        p.uid = QString::fromLatin1(uid);
        p.supplierId = u"prov-lacteos"_s;
        p.warehouseId = u"alm-matriz"_s;
        p.date = DateTime::local(2025, 6, 10, 12, 0);
        p.ordenCompraUid = u"oc-demo-0003"_s;
        for (const auto &[product, quantity] : lines) {
            PurchaseItem item;
            item.productId = QString::fromLatin1(product);
            item.quantity = quantity;
            item.unitCost = 22;
            p.items.push_back(item);
            p.total += quantity * 22;
        }
        return p;
    };
    // The order keeps the received quantity as text in boxes, so it is multiplied by 12 to get
    // pieces.
    const auto piecesReceived = [this] {
        const Json line = order("oc-demo-0003")["detalles"][0];
        return QString::fromStdString(line["cantidad_recibida"].get<std::string>()).toDouble() * 12;
    };
    Purchase first = receipt("1749580000000011", {{"prod-leche-entera-1l", 7}});
    push(first);
    EXPECT_EQ(order("oc-demo-0003")["estado"], "parcial");
    // The device counts what is pending in pieces, to the millionth.
    EXPECT_NEAR(24 - piecesReceived(), 17, 1e-7);

    push(receipt("1749580000000012", {{"prod-leche-entera-1l", 17}, {"prod-yogur-fresa-1kg", 6}}));
    // 7/12 + 17/12 must read exactly "2", with no trace of rounding, or the order would not close
    // as received.
    EXPECT_EQ(order("oc-demo-0003")["detalles"][0]["cantidad_recibida"], "2");
    EXPECT_EQ(order("oc-demo-0003")["estado"], "recibida");

    first.status = TransactionStatus::cancelled;
    first.motivoCancelacion = u"Mercancía dañada"_s;
    push(first);
    // All 6 yogurts remain received, but 17 of 24 milks are not enough to keep the order complete.
    EXPECT_EQ(order("oc-demo-0003")["estado"], "parcial");
    EXPECT_NEAR(piecesReceived(), 17, 1e-7);
}

// The demo cannot read pictures: a QR code with the ticket's lines, a text file of lines, or the
// products named in the file's name; anything else is refused with a sentence.
TEST_F(DemoPurchasesTest, ATicketIsReadFromItsQrCodeTextOrName)
{
    const QString text =
        DemoPurchases::ticketText(u"Lácteos del Valle"_s, {{24, u"Leche entera 1 L"_s, 22.0},
                                                           {6, u"yogur de fresa"_s, 31.0}});
    const Json compra = runTask(AiProductService::leerTicket(
        *api, writeFile(u"foto.png"_s, DemoPurchases::qrPicture(text))));
    EXPECT_EQ(compra["proveedor"], "Lácteos del Valle");
    EXPECT_EQ(compra["proveedor_uid"], "prov-lacteos");
    // 24 × 22 + 6 × 31 = 528 + 186.
    EXPECT_EQ(compra["total"], 714.0);
    ASSERT_EQ(compra["renglones"].size(), 2u);
    // The whole object is compared, so an extra or missing key fails as well as a wrong value.
    EXPECT_EQ(compra["renglones"][0],
              json::parse(QStringLiteral(
                  R"({"texto": "Leche entera 1 L", "cantidad": 24.0, "costo_unitario": 22.0,
            "producto_uid": "prod-leche-entera-1l"})")));
    EXPECT_FALSE(compra["renglones"][1].contains("producto_uid")) << "the device matches it";

    const Json typed = runTask(AiProductService::leerTicket(
        *api,
        writeFile(u"ticket.txt"_s, "Proveedor: Otro\n3 x Frijol negro 1 kg @ 28,50\ncafe\n")));
    // Three lines give two items: the supplier line is not an item, while "cafe" counts even
    // without quantity or cost. The decimal comma in 28,50 is read as 28.5, and "Otro" gets no
    // supplier uid.
    ASSERT_EQ(typed["renglones"].size(), 2u);
    EXPECT_EQ(typed["renglones"][0]["cantidad"], 3.0);
    EXPECT_EQ(typed["renglones"][0]["costo_unitario"], 28.5);
    EXPECT_FALSE(typed.contains("proveedor_uid"));

    // The bytes are no picture, so only the file's name is left to read. "arroz" and "Cloro" each
    // give a product whatever their case, and "ticket" gives none.
    const Json named = runTask(AiProductService::leerTicket(
        *api, writeFile(u"ticket-arroz-Cloro.jpg"_s, "no es una foto")));
    ASSERT_EQ(named["renglones"].size(), 2u);
    EXPECT_EQ(named["renglones"][0]["producto_uid"], "prod-arroz-1kg");
    EXPECT_EQ(named["renglones"][1]["producto_uid"], "prod-cloro-1l");
    EXPECT_EQ(named["renglones"][1]["costo_unitario"], 12.0);

    try {
        runTask(AiProductService::leerTicket(*api, writeFile(u"factura.pdf"_s, "%PDF-1.4")));
        // Reached only if no exception was thrown; without it, a file read by mistake would pass
        // unnoticed.
        ADD_FAILURE() << "an unreadable file was read";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.statusCode(), 422);
        EXPECT_TRUE(e.mensaje().startsWith(u"El servidor de demostración no puede leer"_s));
    }

    // The samples the demo writes must be readable by the demo itself, each with at least one
    // line.
    const QStringList samples = DemoPurchases::writeSampleTickets(dir.filePath(u"tickets"_s));
    ASSERT_EQ(samples.size(), 2);
    for (const QString &sample : samples)
        EXPECT_FALSE(runTask(AiProductService::leerTicket(*api, sample))["renglones"].empty())
            << sample.toStdString();
}
