#include "app/providers/customer_provider.h"

#include <QDebug>

#include "app/repositories/customer_repository.h"

CustomerProvider::CustomerProvider(store::Database &db, QObject *parent) : QObject(parent), m_db(db)
{
    loadCustomers();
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
