/*
 * Checks how customer balances and customer payments are changed, stored and listed. Each test has
 * its own store in a temporary folder, and a CustomerProvider, a CustomerPaymentProvider or both
 * work over it. Results are compared in memory and often in the store too, since the two must
 * agree after a success and after a failure. For failures, refuseWrites() makes a table reject
 * writes, and the operation must throw, notify and leave the lists as they were.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/models/customer_schema.h"
#include "app/providers/customer_payment_provider.h"
#include "app/providers/customer_provider.h"
#include "app/repositories/customer_repository.h"
#include "app/repositories/local_store_service.h"
#include "platform/preferences/preferences.h"
#include "tests/support/refused_writes.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;

// Starts as "sincronizado", so a later "pendiente" can only come from the operation under test.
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

    // The leading :: is needed: inside the class the plain name finds this member, which takes one
    // argument, and hides the helper that takes the database as well.
    void refuseWrites(const char *table) { ::refuseWrites(db(), table); }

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
    // The provider fills its list by itself after construction. Without this wait the operations
    // below could meet an empty list and treat c-1 as unknown, which they silently ignore.
    ASSERT_TRUE(waitUntil([&] { return !provider.customers().empty(); }));

    // 30 - 45 would be -15, so the wallet stops at 0.
    runTask(provider.registerWalletCharge(u"c-1"_s, 45));
    // The numbers are points earned, points redeemed and the amount bought. 40 + 10 - 80 gives
    // -30, kept at 0, while the running totals take the full 10 and 80 and purchases go from 500
    // to 750.
    runTask(provider.registerLoyaltyMovement(u"c-1"_s, 10, 80, 250));
    runTask(provider.registerCreditCharge(u"c-1"_s, 20));
    Customer after = *provider.getCustomerByUid(u"c-1"_s);
    EXPECT_EQ(after.creditBalance, 120);
    EXPECT_EQ(after.saldoMonedero, 0);
    EXPECT_EQ(after.loyaltyPoints, 0); // 40 + 10 - 80
    EXPECT_EQ(after.totalPointsEarned, 10);
    EXPECT_EQ(after.totalPointsRedeemed, 80); // not floored
    EXPECT_EQ(after.totalPurchases, 750);
    EXPECT_EQ(after.syncStatus, u"sincronizado"_s);

    // A payment on account floors at 0 and sends the customer again, so a pull under way
    // cannot put the balance from before it back.
    runTask(provider.registerCreditPayment(u"c-1"_s, 150));
    after = *provider.getCustomerByUid(u"c-1"_s);
    EXPECT_EQ(after.creditBalance, 0); // 120 - 150
    EXPECT_EQ(after.syncStatus, u"pendiente"_s);
    // Saved, not only in memory.
    EXPECT_EQ(collection.query().findAll().front().creditBalance, 0);

    // Created only now, so it counts just the call for the unknown uid. That call neither throws
    // nor notifies.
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
    // The day serves as the amount as well, so each payment differs in both.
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
    // Both payments of v-1 were added oldest first, so getting p-3 (3 March) before p-1 (1 March)
    // shows an order by date and not by insertion. p-2 belongs to v-2 and stays out.
    const std::vector<CustomerPayment> ofSale = runTask(provider.fetchPaymentsForSale(u"v-1"_s));
    ASSERT_EQ(ofSale.size(), 2u);
    EXPECT_EQ(ofSale[0].uid, u"p-3"_s);
    EXPECT_EQ(ofSale[1].uid, u"p-1"_s);
    EXPECT_TRUE(runTask(provider.fetchPaymentsForSale(u"v-9"_s)).empty());
}

TEST_F(CustomerAccountsTest, ASaveUpdatesTheListAsAFullReloadWould)
{
    auto collection = customers(db());
    // The three share one name, so the comparison below depends on an order that names alone do
    // not settle.
    for (const char *uid : {"c-1", "c-2", "c-3"}) {
        Customer c = customerNamed(QString::fromLatin1(uid), u"Cliente"_s);
        collection.put(c);
    }
    CustomerProvider provider(db());
    ASSERT_TRUE(waitUntil([&] { return provider.customers().size() == 3; }));
    runTask(provider.addCustomer(customerNamed(u"c-4"_s, u"Nueva"_s)));
    runTask(provider.registerCreditCharge(u"c-2"_s, 80));
    runTask(provider.setWalletBalance(u"c-3"_s, 320.5));
    // copyWith() gives a changed copy, so the listed record keeps its old name until the save goes
    // through.
    runTask(provider.updateCustomer(
        provider.getCustomerByUid(u"c-1"_s)->copyWith({.name = u"Renombrada"_s})));
    // Compares the provider's list with a fresh read of the store, in content and order, after one
    // addition and three changes.
    EXPECT_EQ(provider.customers(), LocalCustomerRepository(db()).getCustomers());
    EXPECT_EQ(provider.customers().back().uid, u"c-4"_s);
    EXPECT_EQ(provider.getCustomerByUid(u"c-3"_s)->saldoMonedero, 320.5);
    EXPECT_EQ(provider.getCustomerByUid(u"c-2"_s)->creditBalance, 80);
}

// Every save that the store refuses reaches its caller, notifies, and leaves the list as it was.
TEST_F(CustomerAccountsTest, AFailedSaveReachesTheCallerAndLeavesTheList)
{
    Customer ana = customerNamed(u"c-1"_s, u"Ana"_s);
    ana.creditBalance = 100;
    // Each operation below changes her record: one that changes nothing writes nothing.
    ana.saldoMonedero = 50;
    customers(db()).put(ana);
    CustomerProvider provider(db());
    ASSERT_TRUE(waitUntil([&] { return provider.customers().size() == 1; }));
    // A copy of the whole list, so every operation is measured against the same state from before
    // any failure.
    const std::vector<Customer> before = provider.customers();
    // Must come after the customer is stored and loaded, since that needs a write to the same
    // table.
    refuseWrites("Customer");
    // Wrapped in functions so that each operation starts only inside the loop, once its spy is
    // listening. Called directly here, they would run while the table is being built.
    const std::pair<const char *, std::function<QCoro::Task<void>()>> operations[] = {
        {"add", [&] { return provider.addCustomer(customerNamed(u"c-2"_s, u"Beto"_s)); }},
        {"update",
         [&] { return provider.updateCustomer(before.front().copyWith({.name = u"X"_s})); }},
        {"credit charge", [&] { return provider.registerCreditCharge(u"c-1"_s, 10); }},
        {"credit payment", [&] { return provider.registerCreditPayment(u"c-1"_s, 10); }},
        {"wallet charge", [&] { return provider.registerWalletCharge(u"c-1"_s, 10); }},
        {"wallet balance", [&] { return provider.setWalletBalance(u"c-1"_s, 10); }},
        {"loyalty", [&] { return provider.registerLoyaltyMovement(u"c-1"_s, 1, 0, 10); }},
    };
    for (const auto &[name, operation] : operations) {
        SCOPED_TRACE(name);
        QSignalSpy notified(&provider, &CustomerProvider::changed);
        EXPECT_ANY_THROW(runTask(operation()));
        // At least one signal is asked for, not an exact number, so an operation may also notify
        // while it is under way.
        EXPECT_GE(notified.count(), 1);
        EXPECT_EQ(provider.customers(), before);
    }
}

TEST_F(CustomerAccountsTest, PaymentsOfACustomerAndAFailedPayment)
{
    CustomerPaymentProvider provider(db());
    const auto payment = [](const QString &uid, const QString &customer, const int day) {
        CustomerPayment p;
        p.uid = uid;
        p.customerId = customer;
        p.date = DateTime::local(2025, 3, day, 10);
        p.amount = day;
        return p;
    };
    // The days are 2, 3 and 1, so neither insertion order nor its reverse passes for newest first.
    // "C-1" differs from "c-1" only in case and must count as another customer.
    runTask(provider.addPayment(payment(u"p-1"_s, u"c-1"_s, 2)));
    runTask(provider.addPayment(payment(u"p-2"_s, u"C-1"_s, 3)));
    runTask(provider.addPayment(payment(u"p-3"_s, u"c-1"_s, 1)));
    const std::vector<CustomerPayment> ofCustomer =
        runTask(provider.fetchPaymentsForCustomer(u"c-1"_s));
    ASSERT_EQ(ofCustomer.size(), 2u);
    EXPECT_EQ(ofCustomer[0].uid, u"p-1"_s);
    EXPECT_EQ(ofCustomer[1].uid, u"p-3"_s);

    refuseWrites("CustomerPayment");
    QSignalSpy notified(&provider, &CustomerPaymentProvider::changed);
    EXPECT_ANY_THROW(runTask(provider.addPayment(payment(u"p-4"_s, u"c-1"_s, 4))));
    // The failed payment notifies once and does not join the three already listed.
    EXPECT_EQ(notified.count(), 1);
    EXPECT_EQ(provider.payments().size(), 3u);
}

// A payment on account and the customer's lower debt are one write: the store refusing either
// record keeps neither, and a customer not loaded (or none) still gets the payment stored.
TEST_F(CustomerAccountsTest, APaymentOnAccountAndTheDebtLandTogetherOrNotAtAll)
{
    Customer ana = customerNamed(u"c-1"_s, u"Ana"_s);
    ana.creditBalance = 300;
    customers(db()).put(ana);
    CustomerProvider debtors(db());
    // The debt is lowered only for a customer that the provider has loaded, so the test waits for
    // her before paying.
    ASSERT_TRUE(waitUntil([&] { return debtors.customers().size() == 1; }));
    CustomerPaymentProvider provider(db());
    const auto payment = [](const QString &uid, const QString &customer) {
        CustomerPayment p;
        p.uid = uid;
        p.customerId = customer;
        p.saleUid = u"v-1"_s;
        p.date = DateTime::local(2025, 3, 2, 10);
        p.amount = 120;
        return p;
    };
    // Given the customer provider, addPayment() lowers the debt as well: 300 - 120 = 180. The next
    // two payments name an unknown customer and none, so they must leave 180 as it is.
    runTask(provider.addPayment(payment(u"p-1"_s, u"c-1"_s), debtors));
    runTask(provider.addPayment(payment(u"p-2"_s, u"nadie"_s), debtors));
    runTask(provider.addPayment(payment(u"p-3"_s, QString()), debtors));
    EXPECT_EQ(debtors.getCustomerByUid(u"c-1"_s)->creditBalance, 180);
    EXPECT_EQ(customers(db()).query().findAll().front().creditBalance, 180);
    // All three payments carry v-1, so a count of 3 proves that the two without a loaded customer
    // were stored too.
    EXPECT_EQ(runTask(provider.fetchPaymentsForSale(u"v-1"_s)).size(), 3u);

    for (const char *table : {"Customer", "CustomerPayment"}) {
        SCOPED_TRACE(table);
        refuseWrites(table);
        QSignalSpy notified(&provider, &CustomerPaymentProvider::changed);
        // Had the debt been lowered without the payment, it would read 180 - 120 = 60. The checks
        // below want 180 both in the provider and in the store.
        EXPECT_ANY_THROW(runTask(provider.addPayment(payment(u"p-4"_s, u"c-1"_s), debtors)));
        EXPECT_EQ(notified.count(), 1);
        EXPECT_EQ(provider.payments().size(), 3u);
        EXPECT_EQ(runTask(provider.fetchPaymentsForSale(u"v-1"_s)).size(), 3u);
        EXPECT_EQ(debtors.getCustomerByUid(u"c-1"_s)->creditBalance, 180);
        EXPECT_EQ(customers(db()).query().findAll().front().creditBalance, 180);
    }
}

} // namespace
