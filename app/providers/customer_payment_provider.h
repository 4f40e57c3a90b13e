#pragma once

#include <memory>

#include <QObject>

class LocalCustomerPaymentRepository;

namespace store {
class Database;
}

// Payments on customer accounts. One per company epoch; construction only makes the
// repository, nothing is loaded. The payment operations join it with the customers module.
class CustomerPaymentProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerPaymentProvider)

public:
    explicit CustomerPaymentProvider(store::Database &db, QObject *parent = nullptr);
    ~CustomerPaymentProvider() override;

    LocalCustomerPaymentRepository &repository() { return *m_repository; }

signals:
    void changed();

private:
    std::unique_ptr<LocalCustomerPaymentRepository> m_repository;
};
