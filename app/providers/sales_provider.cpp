#include "app/providers/sales_provider.h"

#include <QDebug>
#include <QPointer>

#include "app/providers/stock_alert_provider.h"
#include "app/repositories/sale_repository.h"

SalesProvider::SalesProvider(store::Database &db, Preferences &preferences,
                             StockAlertProvider &stockAlerts, QObject *parent)
    : QObject(parent), m_repository(std::make_unique<LocalSaleRepository>(db, preferences)),
      m_stockAlerts(stockAlerts)
{
    m_isLoading = true;
    loadSales();
    m_isLoading = false;
}

SalesProvider::~SalesProvider() = default;

void SalesProvider::loadSales()
{
    try {
        m_sales = m_repository->getSales();
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Ventas] No se pudieron cargar:" << e.what();
    }
}

QCoro::Task<void> SalesProvider::refresh()
{
    m_isLoading = true;
    emit changed();
    loadSales();
    m_isLoading = false;
    emit changed();
    co_return;
}

QCoro::Task<Sale> SalesProvider::addSale(Sale sale)
{
    const Sale stored = m_repository->saveSale(sale);
    m_sales.insert(m_sales.begin(), stored);
    emit changed();
    co_return Sale(stored);
}

QCoro::Task<void> SalesProvider::cancelSale(QString saleUid, QString reason)
{
    QPointer<SalesProvider> self(this);
    m_repository->cancelSale(saleUid, reason);
    if (const std::optional<Sale> updated = m_repository->getSaleById(saleUid)) {
        const auto it = std::find_if(m_sales.begin(), m_sales.end(),
                                     [&saleUid](const Sale &s) { return s.uid == saleUid; });
        if (it != m_sales.end())
            *it = *updated;
        else
            m_sales.insert(m_sales.begin(), *updated);
    }
    QCoro::Task<void> evaluate = m_stockAlerts.evaluateLatestProducts();
    co_await evaluate;
    if (!self)
        co_return;
    emit changed();
}

QCoro::Task<void> SalesProvider::returnSaleItems(QString saleUid, ProductQuantities quantities)
{
    QPointer<SalesProvider> self(this);
    m_repository->returnSaleItems(saleUid, quantities);
    QCoro::Task<void> evaluate = m_stockAlerts.evaluateLatestProducts();
    co_await evaluate;
    if (!self)
        co_return;
    emit changed();
}

ProductQuantities SalesProvider::getReturnedQuantities(const QString &saleUid)
{
    return m_repository->getReturnedQuantitiesBySale(saleUid);
}

std::vector<SaleReturn> SalesProvider::getSaleReturns()
{
    return groupSaleReturns(m_repository->getSaleReturnMovements());
}

std::vector<Sale> SalesProvider::getCreditSalesForCustomer(const QString &customerUid) const
{
    std::vector<Sale> result;
    for (const Sale &sale : m_sales) {
        if (sale.customerId == customerUid && sale.creditDetails &&
            sale.status == TransactionStatus::active)
            result.push_back(sale);
    }
    return result;
}
