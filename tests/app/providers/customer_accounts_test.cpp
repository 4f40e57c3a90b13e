#include <gtest/gtest.h>

#include <memory>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/models/customer_schema.h"
#include "app/providers/customer_payment_provider.h"
#include "app/providers/customer_provider.h"
#include "app/repositories/local_store_service.h"
#include "platform/preferences/preferences.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;

Customer customerNamed(const QString &uid, const QString &name)
{
    Customer c;
    c.uid = uid;
    c.name = name;
    c.phone = u"55 1234 5678"_s;
    c.email = uid + u"@correo.mx"_s;
    c.syncStatus = u"sincronizado"_s;
    return c;
}

class CustomerAccountsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        preferences = std::make_unique<Preferences>(dir.filePath(u"p.json"_s));
        store = std::make_unique<LocalStoreService>(*preferences, dir.path());
        store->init();
    }

    store::Database &db() { return *store->store(); }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<LocalStoreService> store;
};

TEST_F(CustomerAccountsTest, BalanceOperationsFloorAtZeroKeepTheSyncStatusAndIgnoreUnknownUids)
{
    Customer ana = customerNamed(u"c-1"_s, u"Ana"_s);
    ana.creditBalance = 100;
    ana.saldoMonedero = 30;
    ana.loyaltyPoints = 40;
    ana.totalPurchases = 500;
    auto collection = customers(db());
    collection.put(ana);
    CustomerProvider provider(db());
    ASSERT_TRUE(waitUntil([&] { return !provider.customers().empty(); }));

    runTask(provider.registerCreditPayment(u"c-1"_s, 150));
    runTask(provider.registerWalletCharge(u"c-1"_s, 45));
    runTask(provider.registerLoyaltyMovement(u"c-1"_s, 10, 80, 250));
    runTask(provider.registerCreditCharge(u"c-1"_s, 20));
    const Customer after = *provider.getCustomerByUid(u"c-1"_s);
    EXPECT_EQ(after.creditBalance, 20); // 100 - 150 floors at 0, then + 20
    EXPECT_EQ(after.saldoMonedero, 0);
    EXPECT_EQ(after.loyaltyPoints, 0); // 40 + 10 - 80
    EXPECT_EQ(after.totalPointsEarned, 10);
    EXPECT_EQ(after.totalPointsRedeemed, 80); // not floored
    EXPECT_EQ(after.totalPurchases, 750);
    EXPECT_EQ(after.syncStatus, u"sincronizado"_s);
    // Saved, not only in memory.
    EXPECT_EQ(collection.query().findAll().front().creditBalance, 20);

    QSignalSpy notified(&provider, &CustomerProvider::changed);
    runTask(provider.registerCreditPayment(u"nadie"_s, 10));
    EXPECT_EQ(notified.count(), 0);
    EXPECT_FALSE(provider.getCustomerByUid(u"C-1"_s)); // uids compare exactly
}

TEST_F(CustomerAccountsTest, AddedCustomerIsStoredAndListed)
{
    CustomerProvider provider(db());
    runTask(provider.addCustomer(customerNamed(u"c-9"_s, u"Bruno"_s)));
    ASSERT_EQ(provider.customers().size(), 1u);
    EXPECT_EQ(provider.customers().front().name, u"Bruno"_s);
    EXPECT_FALSE(provider.isLoading());
}

TEST_F(CustomerAccountsTest, PaymentsOfASaleAreReadBackByTheSaleUidNewestFirst)
{
    CustomerPaymentProvider provider(db());
    const auto payment = [](const QString &uid, const QString &sale, const int day) {
        CustomerPayment p;
        p.uid = uid;
        p.customerId = u"c-1"_s;
        p.date = DateTime::local(2025, 3, day, 10);
        p.amount = day;
        p.saleUid = sale;
        p.reference = sale;
        return p;
    };
    runTask(provider.addPayment(payment(u"p-1"_s, u"v-1"_s, 1)));
    runTask(provider.addPayment(payment(u"p-2"_s, u"v-2"_s, 2)));
    runTask(provider.addPayment(payment(u"p-3"_s, u"v-1"_s, 3)));
    ASSERT_EQ(provider.payments().size(), 3u);
    EXPECT_EQ(provider.payments().front().uid, u"p-3"_s);
    const std::vector<CustomerPayment> ofSale = runTask(provider.fetchPaymentsForSale(u"v-1"_s));
    ASSERT_EQ(ofSale.size(), 2u);
    EXPECT_EQ(ofSale[0].uid, u"p-3"_s);
    EXPECT_EQ(ofSale[1].uid, u"p-1"_s);
    EXPECT_TRUE(runTask(provider.fetchPaymentsForSale(u"v-9"_s)).empty());
}

} // namespace
