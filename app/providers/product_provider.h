#pragma once

#include <map>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>

#include "app/models/product.h"
#include "app/models/product_presentation.h"

class StockAlertProvider;

namespace store {
class Database;
}

// The catalogue of the active company in memory. One per company epoch; the catalogue
// operations join it with the product module.
class ProductProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProductProvider)

public:
    // Starts loadProducts().
    ProductProvider(store::Database &db, StockAlertProvider &stockAlerts,
                    QObject *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    const std::vector<Product> &products() const { return m_products; }
    // Presentations by product uid.
    const std::map<QString, std::vector<ProductPresentation>> &presentations() const
    {
        return m_presentations;
    }

    // A read failure leaves the previous lists.
    QCoro::Task<void> loadProducts();

signals:
    void changed();

private:
    store::Database &m_db;
    StockAlertProvider &m_stockAlerts;
    bool m_isLoading = false;
    std::vector<Product> m_products;
    std::map<QString, std::vector<ProductPresentation>> m_presentations;
};
