#pragma once

#include <memory>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>

#include "app/models/sale.h"
#include "app/models/sale_return.h"
#include "app/repositories/product_quantities.h"

class LocalSaleRepository;
class Preferences;
class StockAlertProvider;

namespace store {
class Database;
}

// The sales of the active company, newest first, and the local sale operations. One per
// company epoch; the server-side return cancellation joins it with the sales module.
class SalesProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SalesProvider)

public:
    // Makes its repository on the open database and loads the sales.
    SalesProvider(store::Database &db, Preferences &preferences, StockAlertProvider &stockAlerts,
                  QObject *parent = nullptr);
    ~SalesProvider() override;

    bool isLoading() const { return m_isLoading; }
    const std::vector<Sale> &sales() const { return m_sales; }

    QCoro::Task<void> refresh();
    // Stores through the repository and puts the stored sale first; its failure reaches the
    // caller unchanged.
    QCoro::Task<Sale> addSale(Sale sale);
    QCoro::Task<void> cancelSale(QString saleUid, QString reason);
    QCoro::Task<void> returnSaleItems(QString saleUid, ProductQuantities quantities);
    ProductQuantities getReturnedQuantities(const QString &saleUid);
    std::vector<SaleReturn> getSaleReturns();
    // The loaded active sales of the customer that carry credit terms, newest first.
    std::vector<Sale> getCreditSalesForCustomer(const QString &customerUid) const;

signals:
    void changed();

private:
    void loadSales();

    std::unique_ptr<LocalSaleRepository> m_repository;
    StockAlertProvider &m_stockAlerts;
    bool m_isLoading = false;
    std::vector<Sale> m_sales;
};
