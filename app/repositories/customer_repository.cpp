/*
 * Reads and writes customers and the payments made by them. Payment reads filter on the sale or
 * the customer and let the query sort by date, while customer reads return the whole collection
 * unfiltered.
 */
#include "app/repositories/customer_repository.h"

#include "app/models/customer_schema.h"
#include "app/repositories/record_writes.h"
#include "platform/store/database.h"

std::vector<Customer> LocalCustomerRepository::getCustomers()
{
    return customers(m_db).query().findAll();
}

qint64 LocalCustomerRepository::saveCustomer(const Customer &customer)
{
    // The parameter is const, so put works on a copy; the id is read from that copy after the
    // transaction, when it holds the one the record was stored under.
    Customer saved = customer;
    m_db.writeTxn([&] { customers(m_db).put(saved); });
    return saved.id;
}

std::vector<CustomerPayment>
LocalCustomerPaymentRepository::getPaymentsBySale(const QString &saleUid)
{
    auto query = customerPayments(m_db).query();
    // The filter narrows the query in place, so its result need not be kept.
    CustomerPaymentQueryFilter::saleUidEqualTo(query, saleUid);
    return CustomerPaymentQuerySortBy::sortByDateDesc(query).findAll();
}

std::vector<CustomerPayment>
LocalCustomerPaymentRepository::getPaymentsByCustomer(const QString &customerUid)
{
    auto query = customerPayments(m_db).query();
    CustomerPaymentQueryFilter::customerIdEqualTo(query, customerUid);
    return CustomerPaymentQuerySortBy::sortByDateDesc(query).findAll();
}

void LocalCustomerPaymentRepository::savePayment(const CustomerPayment &payment)
{
    record_writes::putOne(m_db, payment);
}
