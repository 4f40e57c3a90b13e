#pragma once

#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>

#include "app/models/customer.h"

namespace store {
class Database;
}

// The customers of the active company. One per company epoch; the customer operations join
// it with the customers module.
class CustomerProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerProvider)

public:
    // Starts loadCustomers().
    explicit CustomerProvider(store::Database &db, QObject *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    const std::vector<Customer> &customers() const { return m_customers; }

    // A read failure leaves the previous list.
    QCoro::Task<void> loadCustomers();

signals:
    void changed();

private:
    store::Database &m_db;
    bool m_isLoading = false;
    std::vector<Customer> m_customers;
};
