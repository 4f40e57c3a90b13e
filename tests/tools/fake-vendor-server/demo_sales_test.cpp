/*
 * Posts a device's return of goods to the demo server over real HTTP and checks that its units
 * enter the stock, then leave it once when the return is cancelled. The fixture starts a listening
 * server, installs the sales handling and seeds a branch, a product and a sale. Results are read
 * straight from the server's records, and the requests build on one another, so their order
 * matters.
 */
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_sales.h"

using namespace Qt::StringLiterals;

namespace {

struct Reply
{
    int status = 0;
    Json body;
};

Reply post(const FakeVendorServer &server, const QByteArray &path, const Json &body)
{
    QNetworkAccessManager network;
    // QUrl keeps a %2F in the path encoded, so a slash inside a uid does not split its segment.
    QNetworkRequest request(QUrl(server.baseUrl() + QString::fromLatin1(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *reply = network.post(request, QByteArray::fromStdString(body.dump()));
    // ASSERT_TRUE needs a void function, so a failed wait is recorded here and the code goes on.
    EXPECT_TRUE(waitUntil([reply] { return reply->isFinished(); }));
    Reply answer;
    // Without an HTTP response the attribute is missing and toInt() gives 0, which matches no
    // status the test expects.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->readAll();
    answer.body = bytes.isEmpty() ? Json() : json::parse(QString::fromUtf8(bytes));
    reply->deleteLater();
    return answer;
}

// Reads the first warehouse entry only; p1 must exist and its quantity must be a JSON number, not
// a string.
double stockOf(const FakeVendorServer &server)
{
    return server.record(u"productos"_s, u"p1"_s)
        ->at("stock_por_almacen")[0]["cantidad"]
        .get<double>();
}

class DemoSalesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        server.setAuthRequired(false);
        server.serveSync();
        DemoSales::install(server);
        // These records form a chain: sale v1 names suc-1, whose default warehouse alm-1 holds
        // p1's 10 units.
        server.seedRecord(u"sucursales"_s,
                          {{"uid", "suc-1"}, {"almacen_por_defecto_uid", "alm-1"}});
        server.seedRecord(
            u"productos"_s,
            {{"uid", "p1"},
             {"stock_por_almacen", Json::array({{{"almacen_uid", "alm-1"}, {"cantidad", 10}}})}});
        server.seedRecord(u"ventas"_s, {{"uid", "v1"}, {"sucursal_uid", "suc-1"}});
    }

    FakeVendorServer server;
};

} // namespace

TEST_F(DemoSalesTest, APushedReturnRestocksAndItsCancellationTakesItBackOnce)
{
    const Json saleReturn = {
        {"uid", "dev/1"},
        {"venta_uid", "v1"},
        {"fecha", "2025-06-10T12:00:00Z"},
        {"items", Json::array({{{"producto_uid", "p1"}, {"cantidad_base", "3.000"}}})}};
    EXPECT_EQ(post(server, "/api/ventas/devoluciones/push/",
                   {{"devoluciones", Json::array({saleReturn})}})
                  .status,
              200);
    // 10 seeded + 3 returned = 13.
    EXPECT_DOUBLE_EQ(stockOf(server), 13);

    // The uid arrives as one encoded segment.
    const Reply missing = post(server, "/api/devoluciones/otra/cancelar/", {{"motivo", "x"}});
    EXPECT_EQ(missing.status, 404);
    // Refused without a reason, the return stays in force: the next request can still cancel it.
    EXPECT_EQ(post(server, "/api/devoluciones/dev%2F1/cancelar/", Json::object()).status, 400);
    const Reply done =
        post(server, "/api/devoluciones/dev%2F1/cancelar/", {{"motivo", "Error de captura"}});
    EXPECT_EQ(done.status, 200);
    EXPECT_DOUBLE_EQ(stockOf(server), 10);
    const Json *kept = server.record(u"devoluciones"_s, u"dev/1"_s);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->at("cancelado_en").is_string());
    EXPECT_EQ(kept->at("motivo_cancelacion"), "Error de captura");
    // The pull tells every device.
    bool pulled = false;
    for (const Json &record : server.store().changedSince(u"devoluciones"_s, std::nullopt))
        pulled = pulled || record.contains("cancelado_en");
    EXPECT_TRUE(pulled);

    // A second cancellation conflicts and must not take the 3 units out again, which would leave
    // 7.
    const Reply again =
        post(server, "/api/devoluciones/dev%2F1/cancelar/", {{"motivo", "Error de captura"}});
    EXPECT_EQ(again.status, 409);
    EXPECT_DOUBLE_EQ(stockOf(server), 10);
}
