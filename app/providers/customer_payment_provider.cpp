#include "app/providers/customer_payment_provider.h"

#include "app/repositories/customer_repository.h"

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
