// The demo server's customer accounts as a device's run pushes them: the customer first, as
// the device worked it out, then the sales and payments it already counts.

#include <gtest/gtest.h>

#include <QDateTime>

#include "demo_call_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_customers.h"

using namespace Qt::StringLiterals;

namespace {

std::string isoIn(const qint64 seconds)
{
    return QDateTime::currentDateTimeUtc()
        .addSecs(seconds)
        .toString(Qt::ISODateWithMs)
        .toStdString();
}

class DemoCustomerPushTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        server.setAuthRequired(false);
        server.serveSync();
        DemoCustomers::install(server, false);
    }

    void push(const char *path, const char *key, const Json &record)
    {
        const Answer answer =
            demoCall(server, "POST", QString::fromLatin1(path), {{key, Json::array({record})}});
        ASSERT_EQ(answer.status, 200);
        ASSERT_EQ(answer.body["errores"], Json::array());
    }
    void pushCustomer(const Json &customer)
    {
        push("/api/clientes/sync/push/", "clientes", customer);
    }
    void pushSale(const Json &sale) { push("/api/ventas/sync/push/", "ventas", sale); }
    void pushPayment(const Json &payment)
    {
        push("/api/ventas/pagos-cliente/push/", "pagos", payment);
    }

    Json customer() const { return *server.record(u"clientes"_s, u"cli-nuevo"_s); }

    FakeVendorServer server;
};

// A credit sale of 100.00 with nothing down, made offline an hour ago.
Json creditSale(const char *uid, const std::string &date)
{
    return {{"uid", uid},
            {"cliente_uid", "cli-nuevo"},
            {"fecha", date},
            {"total", "100.00"},
            {"metodo_pago", "credito"},
            {"estado", "completada"},
            {"credito", {{"enganche", 0.0}, {"saldo_pendiente", 100.0}}}};
}

} // namespace

// Offline: the customer is created, buys 100.00 on credit and pays 30.00 on account. The run
// sends the customer as the device holds it (purchases 100.00, debt 70.00), then the sale and
// the payment: neither moves the account again. A sale made after that push does:
//   purchases 100.00 + 40.00 = 140.00; debt 70.00 + 40.00 = 110.00.
TEST_F(DemoCustomerPushTest, ACustomerSentWithItsSalesIsNotChargedThemAgain)
{
    pushCustomer({{"uid", "cli-nuevo"},
                  {"nombre", "Rosa Díaz"},
                  {"total_compras", 100.0},
                  {"ultima_compra", isoIn(-3600)},
                  {"limite_credito", 1000.0},
                  {"saldo_credito", 70.0}});
    pushSale(creditSale("v-offline", isoIn(-3600)));
    pushPayment({{"uid", "abono-1"},
                 {"cliente_uid", "cli-nuevo"},
                 {"venta_uid", "v-offline"},
                 {"monto", "30.00"},
                 {"metodo_pago", "efectivo"},
                 {"fecha", isoIn(-1800)}});
    // The answer was lost: the device sends the sale again.
    pushSale(creditSale("v-offline", isoIn(-3600)));
    EXPECT_DOUBLE_EQ(customer()["total_compras"].get<double>(), 100.0);
    EXPECT_DOUBLE_EQ(customer()["saldo_credito"].get<double>(), 70.0);

    Json later = creditSale("v-later", isoIn(60));
    later["total"] = "40.00";
    later["credito"]["saldo_pendiente"] = 40.0;
    pushSale(later);
    EXPECT_DOUBLE_EQ(customer()["total_compras"].get<double>(), 140.0);
    EXPECT_DOUBLE_EQ(customer()["saldo_credito"].get<double>(), 110.0);
}
