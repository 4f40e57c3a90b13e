// The demo server's adjustments side, through the application's own clients: the honest
// reading of a sheet, and a pushed adjustment (and its cancellation) applied to the stock.

#include <gtest/gtest.h>

#include <ctime>

#include <QFile>
#include <QTemporaryDir>

#include "app/models/inventory_adjustment.h"
#include "app/services/ai_product_service.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_adjustments.h"
#include "tools/fake-vendor-server/demo_company.h"
#include "tools/fake-vendor-server/demo_purchases.h"

using namespace Qt::StringLiterals;

namespace {

// Runs the application's real ApiService against an in-process server that holds the demo company.
// The preferences and secure store live in a temporary directory, so tokens and stock start afresh
// for each test.
class DemoAdjustmentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The zone is fixed for the whole process before a local date is built; tzset makes the C
        // library reread TZ, so the noon of 10 June 2025 used below means the same instant on
        // every machine.
        qputenv("TZ", "America/Mexico_City");
        tzset();
        demo.password = u"Clave-Demo-9"_s;
        demo.install(server);
        // The server has to be listening before its base URL is handed to ApiService below.
        ASSERT_TRUE(server.listen());
        prefs = std::make_unique<Preferences>(dir.filePath(u"preferences.json"_s));
        secure = std::make_unique<FileSecureStore>(dir.filePath(u"secure.json"_s));
        api = std::make_unique<ApiService>(server.baseUrl(), *secure, *prefs);
        const auto [access, refresh] = server.issueTokens();
        runTask(api->guardarTokens(access, demo.schema, refresh));
    }

    // The product must exist, since its record is dereferenced unchecked; a product with no
    // balance in "alm-matriz" counts as 0.
    double stockOf(const char *uid)
    {
        const Json &p = *server.record(u"productos"_s, QString::fromLatin1(uid));
        for (const Json &b : p["stock_por_almacen"])
            if (b["almacen_uid"] == "alm-matriz")
                return b["cantidad"].get<double>();
        return 0;
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        // The QFile is closed, and so flushed, when it goes out of scope on return; the caller
        // gets the path of a complete file.
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Members are destroyed in reverse order, so api goes before the stores it was built on, and
    // the directory is removed last.
    QTemporaryDir dir;
    FakeVendorServer server;
    DemoCompany demo;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<FileSecureStore> secure;
    std::unique_ptr<ApiService> api;
};

} // namespace

TEST_F(DemoAdjustmentsTest, ASheetIsReadFromItsQrCodeOrText)
{
    // The sign of a line becomes its type and the quantity loses it: 6 is read as "entrada" of
    // "6", -2.5 as "salida" of "2.5". The second name matches no product, so its line is kept with
    // a null product.
    const QString text = DemoAdjustments::sheetText(
        u"Conteo"_s, {{6, u"Leche entera 1 L"_s}, {-2.5, u"galletas sueltas"_s}});
    const Json ajuste = runTask(AiProductService::leerAjuste(
        *api, writeFile(u"hoja.png"_s, DemoPurchases::qrPicture(text))));
    EXPECT_EQ(ajuste["motivo"], "Conteo");
    ASSERT_EQ(ajuste["renglones"].size(), 2u);
    EXPECT_EQ(ajuste["renglones"][0]["producto_uid"], "prod-leche-entera-1l");
    EXPECT_EQ(ajuste["renglones"][0]["tipo"], "entrada");
    EXPECT_EQ(ajuste["renglones"][0]["cantidad"], "6");
    EXPECT_TRUE(ajuste["renglones"][1]["producto_uid"].is_null());
    EXPECT_EQ(ajuste["renglones"][1]["tipo"], "salida");
    EXPECT_EQ(ajuste["renglones"][1]["cantidad"], "2.5");

    // A CSV line needs no heading, and with no reason in the file the "motivo" key is absent
    // rather than empty.
    const Json csv = runTask(
        AiProductService::leerAjuste(*api, writeFile(u"mermas.csv"_s, "Arroz blanco 1 kg,-3\n")));
    ASSERT_EQ(csv["renglones"].size(), 1u);
    EXPECT_EQ(csv["renglones"][0]["producto_uid"], "prod-arroz-1kg");
    EXPECT_FALSE(csv.contains("motivo"));

    try {
        runTask(AiProductService::leerAjuste(*api, writeFile(u"hoja.pdf"_s, "%PDF-1.4")));
        ADD_FAILURE() << "an unreadable file was read";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.statusCode(), 422);
        EXPECT_TRUE(e.mensaje().startsWith(u"El servidor de demostración no puede leer"_s));
    }
    // Both samples must give at least one line when read back through the same client.
    const QStringList samples = DemoAdjustments::writeSampleSheets(dir.filePath(u"hojas"_s));
    ASSERT_EQ(samples.size(), 2);
    for (const QString &sample : samples)
        EXPECT_FALSE(runTask(AiProductService::leerAjuste(*api, sample))["renglones"].empty())
            << sample.toStdString();
}

// Kept as pushed; the stock moves once, and back when the adjustment comes cancelled.
TEST_F(DemoAdjustmentsTest, APushedAdjustmentMovesTheStockOnce)
{
    // The opening stock is read rather than assumed, so the checks depend only on the change of
    // -3.
    const double rice = stockOf("prod-arroz-1kg");
    InventoryAdjustment a;
    a.uid = u"1749580000000"_s;
    a.warehouseId = u"alm-matriz"_s;
    a.reason = u"Merma"_s;
    a.date = DateTime::local(2025, 6, 10, 12, 0);
    AdjustmentItem line;
    line.productId = u"prod-arroz-1kg"_s;
    line.quantityChange = -3;
    a.items = {line};
    // The lambda captures the adjustment by reference, so the third push sends the cancelled
    // status set below under the same uid.
    const auto push = [&] {
        runTask(api->post(u"/api/inventario/ajustes/push/"_s,
                          {{"ajustes", Json::array({a.toJson()})}}));
    };
    push();
    EXPECT_EQ(stockOf("prod-arroz-1kg"), rice - 3);
    ASSERT_NE(server.record(u"ajustes"_s, a.uid), nullptr);
    push();
    EXPECT_EQ(stockOf("prod-arroz-1kg"), rice - 3);
    a.status = TransactionStatus::cancelled;
    push();
    EXPECT_EQ(stockOf("prod-arroz-1kg"), rice);
}
