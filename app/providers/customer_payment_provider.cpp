#include "app/providers/customer_payment_provider.h"

#include "app/repositories/customer_repository.h"

CustomerPaymentProvider::CustomerPaymentProvider(store::Database &db, QObject *parent)
    : QObject(parent), m_repository(std::make_unique<LocalCustomerPaymentRepository>(db))
{}

CustomerPaymentProvider::~CustomerPaymentProvider() = default;
