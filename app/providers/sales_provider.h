#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QObject>
#include <QThreadPool>

#include "app/models/sale.h"
#include "app/models/sale_return.h"
#include "app/repositories/product_quantities.h"
#include "app/repositories/sale_repo/sale_history_index.h"

class ApiService;
class LocalSaleRepository;
class Preferences;
class StockAlertProvider;
struct SalesHistoryWorker;

namespace store {
class Database;
struct CollectionChange;
} // namespace store

// What the history list shows: the rows of one filter, in order, over the index they came from.
struct SalesHistoryView
{
    std::shared_ptr<const SaleHistoryIndex> index;
    std::vector<quint32> positions;
    double total = 0;   // net of returns, cancelled sales left out
    qint64 counted = 0; // the listed sales not cancelled
};

// One sale return with what the returns screen shows of its sale.
struct SaleReturnEntry
{
    struct SaleFacts
    {
        QString folio;
        std::optional<QString> customerId;
        QString branchId;
        DateTime date;
        // The name on the sale's first line of each returned product, when that line has one.
        QHash<QString, QString> lineNames;
    };

    SaleReturn saleReturn;
    std::optional<SaleFacts> sale; // none when the store no longer holds the sale
    ProductAmounts amounts;        // refund per product, 0 without the sale
    double total = 0;
};

// The sales of the active company and the one door through which they are stored, cancelled and
// partly returned, and sale returns read or cancelled. One per company epoch.
//
// It holds no sale while no history screen is open. A screen that holds the history gets the
// newest sales at once and then, from the background worker, a compact row of every stored sale
// (SaleHistoryIndex); filters and searches run on the worker too, and a full sale is read by uid
// when it is opened. Changes reach the rows that changed, never a whole reload, except refresh():
// every commit to the sales (a synchronisation's too) names the records it touched, and only those
// are read again.
class SalesProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SalesProvider)

public:
    // The newest sales read on the spot when the history opens, before the rest: a screenful
    // on a tall display.
    static constexpr int kFirstPage = 32;

    // Makes its repository on the open database; `api` serves the return cancellations.
    SalesProvider(store::Database &db, Preferences &preferences, StockAlertProvider &stockAlerts,
                  ApiService &api, QObject *parent = nullptr);
    ~SalesProvider() override;

    // True while the history is being read for the first time after it was opened.
    bool isLoading() const { return m_isLoading; }
    // Why the last reading of the history failed, as a sentence; empty after a good one.
    QString loadError() const { return m_loadError; }

    // Keeps the history in memory while the answer lives; the first holder starts its reading.
    std::shared_ptr<void> holdHistory();
    // Null while no screen holds the history; the first page until the whole history is read.
    std::shared_ptr<const SaleHistoryIndex> history() const { return m_history; }
    // The history filtered and sorted on the worker; an empty view while it is not held.
    QCoro::Task<SalesHistoryView> queryHistory(SaleHistoryFilter filter);
    // Lets go of a history no longer shown on the worker, where its rows are freed when it
    // was the last holder.
    void dispose(std::shared_ptr<const SaleHistoryIndex> index);
    // The stored sale, read now.
    std::optional<Sale> saleByUid(const QString &uid);

    // Reads the whole history again (when held), off the event loop: a reading under way reads
    // again once it ends.
    QCoro::Task<void> refresh();
    // The whole readings of the history that ran to their end.
    int wholeReads() const;
    // Whole readings wait until `until` finishes before they start, so that a test can open and
    // close the history while one is due. Answers the last.
    static QFuture<void> holdReadsUntil(QFuture<void> until)
    {
        return std::exchange(s_readsHeldUntil, std::move(until));
    }

    // Stores the ticket through the repository; its failure reaches the caller unchanged and
    // then nothing is stored. Once stored it does not fail: the history only lists it.
    QCoro::Task<Sale> addSale(Sale sale);
    // The same with the caller's own write in place of the repository's (the checkout stores
    // the sale and its customer's balances in one transaction): `store` answers the stored sale.
    QCoro::Task<Sale> addSale(Sale sale, std::function<Sale(store::Database &)> store);
    QCoro::Task<void> cancelSale(QString saleUid, QString reason);
    QCoro::Task<void> returnSaleItems(QString saleUid, ProductQuantities quantities);
    ProductQuantities getReturnedQuantities(const QString &saleUid);
    // What the returns of the credit sale took off its debt (0 for any other sale), read now.
    double returnedCredit(const Sale &sale);
    // The same for several sales in one read of the store, by sale uid; a sale whose returns
    // took nothing off is absent.
    QHash<QString, double> returnedCredit(const std::vector<Sale> &sales);
    // Read on the worker each time; nothing is cached.
    QCoro::Task<std::vector<SaleReturn>> getSaleReturns();
    QCoro::Task<std::vector<SaleReturnEntry>> getSaleReturnEntries();
    // Cancels the return on the server, then removes it here and takes its units back out of
    // stock. The server's failure is an ApiException, and then nothing changes here.
    QCoro::Task<void> cancelSaleReturn(QString returnKey, QString reason);
    // The customer's active sales that carry credit terms, newest first, read through the
    // customer index.
    std::vector<Sale> getCreditSalesForCustomer(const QString &customerUid) const;

signals:
    void changed();
    // A new sale is in the store (its folio given), before the history lists it.
    void saleStored(const Sale &sale);
    // A cancellation or a return moved the stock of products: whoever shows the catalogue's
    // stock reads those products again, without waiting for a synchronisation.
    void stockWritten();
    // A pass over the sales the store announced is done and nothing waits for another.
    void storeChangesApplied();

private:
    void releaseHistory();
    QCoro::Task<void> loadHistory();
    // Until the held history shows these sales, just written: the store announced them and they
    // are read again on the worker; a first page still being completed takes them at once.
    QCoro::Task<void> patchHistory(std::vector<Sale> sales);
    // Reads again, on the worker, the sales the store announced since the last pass.
    QCoro::Task<void> applyStoreChanges();

    store::Database &m_db;
    std::unique_ptr<LocalSaleRepository> m_repository;
    StockAlertProvider &m_stockAlerts;
    ApiService &m_api;
    // One thread: the jobs on the history run in the order they were asked for.
    QThreadPool m_pool;
    std::shared_ptr<SalesHistoryWorker> m_worker;
    int m_holders = 0;
    std::shared_ptr<const SaleHistoryIndex> m_history;
    bool m_isLoading = false;
    QString m_loadError;
    // Sales written since the last pass (store ids), or the whole table; one pass at a time.
    std::vector<qint64> m_pendingIds;
    // Stock movements written since the last pass: a return given or cancelled changes its sale.
    std::vector<qint64> m_pendingMovements;
    bool m_pendingWhole = false;
    bool m_applying = false;
    // Counts the times the history was let go: a pass started before answers nothing after.
    int m_holdEpoch = 0;
    // The whole reading under way (finished once it is in the history or given up), and whether
    // it must read again when it ends.
    std::shared_ptr<QPromise<void>> m_reading;
    bool m_readAgain = false;
    static inline QFuture<void> s_readsHeldUntil = QtFuture::makeReadyFuture();
};
