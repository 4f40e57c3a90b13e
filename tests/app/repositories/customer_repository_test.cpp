/*
 * Checks how customers and their payments are stored and in what order they are read back.
 * Customers come in store order, while payments are picked by sale or by customer and sorted by
 * date, newest first.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "app/repositories/customer_repository.h"
#include "local_store_test_helpers.h"

using namespace Qt::StringLiterals;
using local_store_test::uidsOf;

namespace {

class CustomerRepositoryTest : public testing::Test
{
protected:
    local_store_test::CompanyDb company;
    LocalCustomerRepository customersRepo{*company.db};
    LocalCustomerPaymentRepository paymentsRepo{*company.db};
};

} // namespace

TEST_F(CustomerRepositoryTest, CustomersAreStoredAsGivenInStoreOrder)
{
    Customer ana;
    ana.uid = u"c-2"_s;
    ana.name = u"Ana"_s;
    customersRepo.saveCustomer(ana);
    Customer beto;
    beto.uid = u"c-1"_s;
    beto.name = u"Beto"_s;
    customersRepo.saveCustomer(beto);
    // Saving c-2 again replaces it and lists it after c-1, so the order is neither by uid nor by
    // first save.
    ana.creditBalance = 250;
    customersRepo.saveCustomer(ana);

    const auto stored = customersRepo.getCustomers();
    EXPECT_EQ(uidsOf(stored), (QStringList{u"c-1"_s, u"c-2"_s}));
    EXPECT_EQ(stored[1].creditBalance, 250);
    EXPECT_EQ(stored[1].syncStatus, std::nullopt);
}

TEST_F(CustomerRepositoryTest, PaymentsBySaleAndByCustomerComeNewestFirst)
{
    struct Row
    {
        const char16_t *uid;
        const char16_t *customer;
        std::optional<QString> sale;
        int day;
    };
    // Saved out of date order on purpose. Customer c-1 has days 3, 5 and 4, which must come back
    // as p2, p3, p1; p3 has no sale, so only the search by customer finds it.
    const Row rows[] = {{u"p1", u"c-1", u"s-1"_s, 3},
                        {u"p2", u"c-1", u"s-1"_s, 5},
                        {u"p3", u"c-1", std::nullopt, 4},
                        {u"p4", u"c-2", u"s-2"_s, 1}};
    for (const Row &row : rows) {
        CustomerPayment payment;
        payment.uid = QString::fromUtf16(row.uid);
        payment.customerId = QString::fromUtf16(row.customer);
        payment.saleUid = row.sale;
        payment.date = DateTime::utc(2024, 5, row.day);
        paymentsRepo.savePayment(payment);
    }
    EXPECT_EQ(uidsOf(paymentsRepo.getPaymentsBySale(u"s-1"_s)), (QStringList{u"p2"_s, u"p1"_s}));
    EXPECT_EQ(uidsOf(paymentsRepo.getPaymentsByCustomer(u"c-1"_s)),
              (QStringList{u"p2"_s, u"p3"_s, u"p1"_s}));
    EXPECT_TRUE(paymentsRepo.getPaymentsBySale(u"s-9"_s).empty());
    // Sale uids match by exact letter case, so S-1 finds nothing.
    EXPECT_TRUE(paymentsRepo.getPaymentsBySale(u"S-1"_s).empty());
}
