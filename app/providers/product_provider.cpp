#include "app/providers/product_provider.h"

#include <QDebug>
#include <QPointer>

#include "app/providers/stock_alert_provider.h"
#include "app/repositories/product_repository.h"

ProductProvider::ProductProvider(store::Database &db, StockAlertProvider &stockAlerts,
                                 QObject *parent)
    : QObject(parent), m_db(db), m_stockAlerts(stockAlerts)
{
    loadProducts();
}

QCoro::Task<void> ProductProvider::loadProducts()
{
    QPointer<ProductProvider> self(this);
    m_isLoading = true;
    emit changed();
    try {
        LocalProductRepository repository(m_db);
        auto products = repository.getProducts();
        std::map<QString, std::vector<ProductPresentation>> grouped;
        for (ProductPresentation &presentation : repository.getAllPresentations())
            grouped[presentation.productUid].push_back(std::move(presentation));
        m_products = std::move(products);
        m_presentations = std::move(grouped);
        QCoro::Task<void> evaluate = m_stockAlerts.evaluateLatestProducts();
        co_await evaluate;
        if (!self)
            co_return;
    } catch (const std::exception &e) {
        qWarning().noquote() << "[Productos] No se pudieron cargar:" << e.what();
    }
    m_isLoading = false;
    emit changed();
}
