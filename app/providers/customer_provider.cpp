#include "app/providers/customer_provider.h"

#include <algorithm>

#include <QDebug>

#include "app/models/customer_schema.h"
#include "app/repositories/customer_repository.h"

CustomerProvider::CustomerProvider(store::Database &db, QObject *parent) : QObject(parent), m_db(db)
{
    loadCustomers();
}

std::optional<Customer> CustomerProvider::getCustomerByUid(const QString &uid) const
{
    for (const Customer &customer : m_customers) {
        if (customer.uid == uid)
            return customer;
    }
    return std::nullopt;
}

QCoro::Task<void> CustomerProvider::loadCustomers()
{
    m_isLoading = true;
    emit changed();
    try {
        m_customers = LocalCustomerRepository(m_db).getCustomers();
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Clientes] No se pudieron cargar:" << e.what();
    }
    m_isLoading = false;
    emit changed();
    co_return;
}

QCoro::Task<void> CustomerProvider::save(Customer customer)
{
    try {
        const qint64 id = LocalCustomerRepository(m_db).saveCustomer(customer);
        // The record as stored (its dates as the store keeps them), as a reload would give it.
        if (std::optional<Customer> stored = ::customers(m_db).get(id))
            customer = std::move(*stored);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Clientes] No se pudo guardar el cliente:" << e.what();
        emit changed();
        throw;
    }
    replaceLoaded(customer);
    emit changed();
    co_return;
}

void CustomerProvider::replaceLoaded(const Customer &saved)
{
    // The list is in store id order: a new record has the highest id and goes last.
    const auto at = std::find_if(m_customers.begin(), m_customers.end(),
                                 [&](const Customer &c) { return c.id == saved.id; });
    if (at != m_customers.end())
        *at = saved;
    else
        m_customers.push_back(saved);
}

QCoro::Task<void> CustomerProvider::addCustomer(Customer customer)
{
    co_await save(std::move(customer));
}

QCoro::Task<void> CustomerProvider::updateCustomer(Customer customer)
{
    co_await save(std::move(customer));
}

QCoro::Task<void> CustomerProvider::registerLoyaltyMovement(const QString customerUid,
                                                            const qint64 pointsEarned,
                                                            const qint64 pointsRedeemed,
                                                            const double purchaseTotal)
{
    const std::optional<Customer> customer = getCustomerByUid(customerUid);
    if (!customer)
        co_return;
    co_await updateCustomer(customer->copyWith({
        .totalPurchases = customer->totalPurchases + purchaseTotal,
        .lastPurchase = DateTime::now(),
        .loyaltyPoints =
            std::max<qint64>(customer->loyaltyPoints + pointsEarned - pointsRedeemed, 0),
        .totalPointsEarned = customer->totalPointsEarned + pointsEarned,
        .totalPointsRedeemed = customer->totalPointsRedeemed + pointsRedeemed,
    }));
}

QCoro::Task<void> CustomerProvider::registerWalletCharge(const QString customerUid,
                                                         const double amount)
{
    const std::optional<Customer> customer = getCustomerByUid(customerUid);
    if (!customer)
        co_return;
    co_await updateCustomer(
        customer->copyWith({.saldoMonedero = std::max(customer->saldoMonedero - amount, 0.0)}));
}

QCoro::Task<void> CustomerProvider::registerCreditCharge(const QString customerUid,
                                                         const double amount)
{
    const std::optional<Customer> customer = getCustomerByUid(customerUid);
    if (!customer)
        co_return;
    co_await updateCustomer(
        customer->copyWith({.creditBalance = customer->creditBalance + amount}));
}

QCoro::Task<void> CustomerProvider::registerCreditPayment(const QString customerUid,
                                                          const double amount)
{
    const std::optional<Customer> customer = getCustomerByUid(customerUid);
    if (!customer)
        co_return;
    co_await updateCustomer(
        customer->copyWith({.creditBalance = std::max(customer->creditBalance - amount, 0.0)}));
}

QCoro::Task<void> CustomerProvider::setWalletBalance(const QString customerUid,
                                                     const double balance)
{
    const std::optional<Customer> customer = getCustomerByUid(customerUid);
    if (!customer)
        co_return;
    co_await updateCustomer(customer->copyWith({.saldoMonedero = balance}));
}
