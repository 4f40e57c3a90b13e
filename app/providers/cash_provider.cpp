#include "app/providers/cash_provider.h"

#include <QDebug>

#include "app/repositories/cash_repository.h"

CashProvider::CashProvider(store::Database &db, QObject *parent) : QObject(parent), m_db(db)
{
    loadAll();
}

QCoro::Task<void> CashProvider::loadAll()
{
    m_isLoading = true;
    emit changed();
    try {
        LocalCashRepository repository(m_db);
        auto registers = repository.getRegisters();
        auto cuts = repository.getCuts();
        auto movements = repository.getMovements();
        m_registers = std::move(registers);
        m_cuts = std::move(cuts);
        m_movements = std::move(movements);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Caja] No se pudieron cargar los datos de caja:" << e.what();
    }
    m_isLoading = false;
    emit changed();
    co_return;
}
