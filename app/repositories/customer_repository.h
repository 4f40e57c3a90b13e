#pragma once

#include <vector>

#include <QString>

#include "app/models/customer.h"
#include "app/models/customer_payment.h"

namespace store {
class Database;
}

class ICustomerRepository
{
public:
    virtual ~ICustomerRepository() = default;
    virtual std::vector<Customer> getCustomers() = 0;
    // Answers the store id the record was saved under.
    virtual qint64 saveCustomer(const Customer &customer) = 0;
};

class LocalCustomerRepository final : public ICustomerRepository
{
public:
    // Keeps the handle for its whole life.
    explicit LocalCustomerRepository(store::Database &db) : m_db(db) {}
    std::vector<Customer> getCustomers() override;
    qint64 saveCustomer(const Customer &customer) override;

private:
    store::Database &m_db;
};

// Payments towards customers' credit sales; each read is newest first.
class ICustomerPaymentRepository
{
public:
    virtual ~ICustomerPaymentRepository() = default;
    virtual std::vector<CustomerPayment> getPaymentsBySale(const QString &saleUid) = 0;
    virtual std::vector<CustomerPayment> getPaymentsByCustomer(const QString &customerUid) = 0;
    virtual void savePayment(const CustomerPayment &payment) = 0;
};

class LocalCustomerPaymentRepository final : public ICustomerPaymentRepository
{
public:
    // Keeps the handle for its whole life.
    explicit LocalCustomerPaymentRepository(store::Database &db) : m_db(db) {}
    std::vector<CustomerPayment> getPaymentsBySale(const QString &saleUid) override;
    std::vector<CustomerPayment> getPaymentsByCustomer(const QString &customerUid) override;
    void savePayment(const CustomerPayment &payment) override;

private:
    store::Database &m_db;
};
