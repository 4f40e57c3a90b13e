#pragma once

#include <optional>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

#include "app/models/sale.h"
#include "app/models/stock_movement.h"
#include "app/repositories/product_quantities.h"

class Preferences;
struct Product;

namespace store {
class Database;
}

// The local store's sales: storing a finished ticket with its stock effects, cancelling it and
// returning part of it. Every failure is a LocalStoreError with one Spanish sentence.
class ISaleRepository
{
public:
    virtual ~ISaleRepository() = default;

    // Stores the ticket with its folio, serial, register and cut, lowering stock and lots and
    // writing one movement per line; answers the stored sale. A ticket whose uid is already
    // stored answers the stored sale and changes nothing (a retried checkout).
    virtual Sale saveSale(const Sale &sale) = 0;
    // Latest date first.
    virtual std::vector<Sale> getSales() = 0;
    // The `limit` latest sales, through the date index.
    virtual std::vector<Sale> getLatestSales(int limit) = 0;
    virtual std::optional<Sale> getSaleById(const QString &uid) = 0;
    // The customer's active sales that carry credit terms, latest first, through the customer
    // index.
    virtual std::vector<Sale> getCreditSalesForCustomer(const QString &customerUid) = 0;

    // A missing or no longer active sale is left alone without error; a cancelled one keeps when.
    virtual void cancelSale(const QString &saleUid, const QString &reason) = 0;
    // Base quantities by product uid, applied in this order.
    virtual void returnSaleItems(const QString &saleUid, const ProductQuantities &quantities) = 0;
    virtual ProductQuantities getReturnedQuantitiesBySale(const QString &saleUid) = 0;
    // The same for several sales in one indexed read; a sale with nothing returned is absent.
    virtual QHash<QString, ProductQuantities>
    getReturnedQuantitiesBySales(const QStringList &saleUids) = 0;
    // Positive adjustments whose reason starts with the return prefix, in store order; read
    // through the return indexes, never by walking every movement.
    virtual std::vector<StockMovement> getSaleReturnMovements() = 0;
    // Removes the movements of a return the server already cancelled and, for a return made
    // here, takes its units back out of the balance and the lots, in one write transaction.
    virtual void deleteSaleReturn(const QString &returnUid) = 0;
};

class LocalSaleRepository final : public ISaleRepository
{
public:
    // Keeps the handle for its whole life; "enterprise_allow_sale_without_stock" is read from
    // `preferences` at every save.
    LocalSaleRepository(store::Database &db, const Preferences &preferences);

    Sale saveSale(const Sale &sale) override;
    std::vector<Sale> getSales() override;
    std::vector<Sale> getLatestSales(int limit) override;
    std::optional<Sale> getSaleById(const QString &uid) override;
    std::vector<Sale> getCreditSalesForCustomer(const QString &customerUid) override;

    void cancelSale(const QString &saleUid, const QString &reason) override;
    void returnSaleItems(const QString &saleUid, const ProductQuantities &quantities) override;
    ProductQuantities getReturnedQuantitiesBySale(const QString &saleUid) override;
    QHash<QString, ProductQuantities>
    getReturnedQuantitiesBySales(const QStringList &saleUids) override;
    std::vector<StockMovement> getSaleReturnMovements() override;
    void deleteSaleReturn(const QString &returnUid) override;

    // The folio's form of an id: letters and digits, upper-cased, the last 6; "NA" when none.
    static QString _sanitizeToken(const QString &id);

    // Readers for another connection than the repository's (the background worker's).
    static std::optional<Sale> storedSale(store::Database &db, const QString &uid);
    static std::vector<StockMovement> saleReturnMovements(store::Database &db);

private:
    bool _isSaleWithoutStockAllowed() const;
    Sale _buildSaleWithConsecutiveFolio(const Sale &sale);
    QString _resolveRegisterForSale(const QString &branchId, const DateTime &date);
    std::optional<QString> _resolveWarehouseForBranch(const QString &branchId);
    std::optional<Sale> _storedSale(const QString &uid);
    // Raises the product's balance by `quantity` and, for lot-tracked products, gives the sale's
    // lots back past the units already returned; then writes the movement with `reason`.
    void _giveBack(const Sale &sale, Product product, const QString &warehouseId, double quantity,
                   double alreadyReturned, const QString &reason, bool returnSynced);
    // Undoes one return movement's stock effect (balance and lots), before it is deleted.
    void _takeBack(const StockMovement &movement);

    store::Database &m_db;
    const Preferences &m_preferences;
};
