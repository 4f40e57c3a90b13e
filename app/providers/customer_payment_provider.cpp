/*
 * Reads stored customer payments and adds new ones, keeping those added here in memory. A payment
 * without a customer is a single store write. With one, the write is handed to the customer
 * provider as a callback, so that payment and balance land together. Either way the list changes
 * only after the write has succeeded.
 */
#include "app/providers/customer_payment_provider.h"

#include "app/providers/customer_provider.h"
#include "app/repositories/customer_repository.h"

namespace {

std::function<void()> storing(LocalCustomerPaymentRepository &repository,
                              const CustomerPayment &payment)
{
    // The payment is captured by copy because the caller later moves its own into the list. The
    // repository is captured by reference, so it must outlive the callback.
    return [&repository, payment] { repository.savePayment(payment); };
}

} // namespace

CustomerPaymentProvider::CustomerPaymentProvider(store::Database &db, QObject *parent)
    : QObject(parent), m_repository(std::make_unique<LocalCustomerPaymentRepository>(db))
{}

CustomerPaymentProvider::~CustomerPaymentProvider() = default;

QCoro::Task<std::vector<CustomerPayment>>
CustomerPaymentProvider::fetchPaymentsForSale(const QString saleUid)
{
    co_return m_repository->getPaymentsBySale(saleUid);
}

QCoro::Task<std::vector<CustomerPayment>>
CustomerPaymentProvider::fetchPaymentsForCustomer(const QString customerUid)
{
    co_return m_repository->getPaymentsByCustomer(customerUid);
}

QCoro::Task<void> CustomerPaymentProvider::addPayment(CustomerPayment payment)
{
    try {
        m_repository->savePayment(payment);
    } catch (...) {
        emit changed();
        throw;
    }
    m_payments.insert(m_payments.begin(), std::move(payment));
    emit changed();
    co_return;
}

QCoro::Task<void> CustomerPaymentProvider::addPayment(CustomerPayment payment,
                                                      CustomerProvider &customers)
{
    // With no balance to lower, the other overload does the insert and the notification, so this
    // one returns without repeating them.
    if (payment.customerId.isEmpty()) {
        co_await addPayment(std::move(payment));
        co_return;
    }
    try {
        co_await customers.registerCreditPayment(payment.customerId, payment.amount,
                                                 storing(*m_repository, payment));
    } catch (...) {
        emit changed();
        throw;
    }
    m_payments.insert(m_payments.begin(), std::move(payment));
    emit changed();
}
