#include "app/providers/inventory_provider.h"

#include <QDebug>

#include "app/repositories/inventory_repository.h"

InventoryProvider::InventoryProvider(store::Database &db, QObject *parent)
    : QObject(parent), m_db(db)
{
    loadAll();
}

QCoro::Task<void> InventoryProvider::loadAll()
{
    m_isLoading = true;
    emit changed();
    try {
        LocalInventoryRepository repository(m_db);
        auto purchases = repository.getPurchases();
        auto transfers = repository.getTransfers();
        auto adjustments = repository.getAdjustments();
        auto movements = repository.getStockMovements();
        m_purchases = std::move(purchases);
        m_transfers = std::move(transfers);
        m_adjustments = std::move(adjustments);
        m_movements = std::move(movements);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Inventario] No se pudo cargar:" << e.what();
    }
    m_isLoading = false;
    emit changed();
    co_return;
}
