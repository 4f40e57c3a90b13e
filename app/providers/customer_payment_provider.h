#pragma once

#include <memory>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>

#include "app/models/customer_payment.h"

class CustomerProvider;
class LocalCustomerPaymentRepository;

namespace store {
class Database;
}

// Payments on customer accounts ("abonos"). One per company epoch; construction only makes the
// repository, nothing is loaded.
//
// A payment is linked to its sale by `saleUid`: the payments made on the device carry the sale's
// uid there (and in `reference`), and the server's carry its "venta_uid" there, so the per-sale
// reads and the customer's statement count the same payments.
class CustomerPaymentProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomerPaymentProvider)

public:
    explicit CustomerPaymentProvider(store::Database &db, QObject *parent = nullptr);
    ~CustomerPaymentProvider() override;

    LocalCustomerPaymentRepository &repository() { return *m_repository; }
    // The payments added through this object, newest first.
    const std::vector<CustomerPayment> &payments() const { return m_payments; }

    // The stored payments of the sale (by their sale uid), newest first. Store failures reach
    // the caller.
    QCoro::Task<std::vector<CustomerPayment>> fetchPaymentsForSale(QString saleUid);
    // The stored payments of the customer (by the customer's uid), newest first.
    QCoro::Task<std::vector<CustomerPayment>> fetchPaymentsForCustomer(QString customerUid);
    // Stores the payment and puts it first; a store failure notifies and reaches the caller.
    QCoro::Task<void> addPayment(CustomerPayment payment);
    // Stores the payment and lowers its customer's debt by it (through `customers`) in one
    // write: a failure stores neither, notifies and reaches the caller.
    QCoro::Task<void> addPayment(CustomerPayment payment, CustomerProvider &customers);

signals:
    void changed();

private:
    std::unique_ptr<LocalCustomerPaymentRepository> m_repository;
    std::vector<CustomerPayment> m_payments;
};
