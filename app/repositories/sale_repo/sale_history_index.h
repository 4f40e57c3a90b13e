#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "app/models/enums.h"
#include "app/repositories/product_quantities.h"

struct Sale;

namespace store {
class Database;
}

// The orders of the sales history.
enum class SalesSortOption { dateDesc, dateAsc, totalDesc, totalAsc };

// "Fecha más reciente", "Fecha más antigua", "Monto mayor", "Monto menor".
QString salesSortLabel(SalesSortOption option);

// What the history lists: every test must pass; an unset one lets every sale through.
struct SaleHistoryFilter
{
    QString search; // trimmed; matched lower-cased against folio, uid, line names, customer
    // Customer uid to the customer's name in lower case, for the search.
    std::shared_ptr<const QHash<QString, QString>> customerNames;
    std::optional<PaymentMethod> payment;
    std::optional<QString> branch;
    std::optional<QString> cashRegister;
    // Inclusive instants (microseconds since the epoch): 00:00:00 of the first day and
    // 23:59:59 of the last, local time.
    std::optional<std::pair<qint64, qint64>> period;
    bool creditOnly = false;
    // Held: only sales whose uid is in it.
    std::shared_ptr<const QSet<QString>> withReturn;
    SalesSortOption sort = SalesSortOption::dateDesc;
};

// What came back of sales through their returns: base units per product, by sale uid.
using SaleReturnsBySale = QHash<QString, ProductQuantities>;

// How much of a sale its returns gave back.
enum class SaleReturnState : quint8 { none, partial, whole };

// The sales history as one compact row per sale (what the list shows, filters, sorts and
// searches), the full sale being read on demand. Immutable once made: a change makes a new index
// that shares every untouched block of rows, so a worker may filter one while the interface
// holds another.
class SaleHistoryIndex final
{
public:
    struct Row
    {
        qint64 id = 0;   // store id
        qint64 date = 0; // microseconds since the epoch
        double total = 0;
        double returned = 0; // the money its returns gave back
        quint32 text = 0; // offset in its block's texts: uid, folio, then the search text
        quint32 uidSize = 0;
        quint32 folioSize = 0;
        quint32 searchSize = 0;
        quint32 customer = 0; // ids in the index's text table; 0 is the empty text
        quint32 branch = 0;
        quint32 cashRegister = 0;
        quint32 label = 0;
        float units = 0; // the units sold, promotion gifts left out, as the ticket counts them
        quint8 status = 0;
        quint8 method = 0;
        quint8 returns = 0; // SaleReturnState
        bool credit = false;

        // What the sale brought in, its returns taken off; nothing when cancelled.
        double net() const;
    };

    struct View
    {
        std::vector<quint32> positions; // rows in list order
        // What the listed sales brought in, as the reports count it: net of their returns,
        // cancelled ones left out.
        double total = 0;
        qint64 counted = 0; // the listed sales not cancelled
    };

    // Every stored sale with its returns, read on the caller's connection one record at a
    // time. Answers null when `stop` was raised while reading.
    static std::shared_ptr<const SaleHistoryIndex> read(store::Database &db,
                                                        const std::atomic<bool> *stop = nullptr);
    // The given sales only, with what came back of them; `complete` says whether they are all
    // the history holds.
    static std::shared_ptr<const SaleHistoryIndex> of(const std::vector<Sale> &sales, bool complete,
                                                      const SaleReturnsBySale &returns = {});
    // The returns of these sales as the store holds them now (each named, with nothing when it
    // has none).
    static SaleReturnsBySale returnsOf(store::Database &db, const QStringList &saleUids);

    // A new index with `sales` put in (each replacing the row of its uid) and the rows of
    // `removed` taken out; the blocks of rows it does not touch are shared. A sale named in
    // `returns` takes what came back of it from there; another keeps what its row held.
    std::shared_ptr<const SaleHistoryIndex> patched(const std::vector<Sale> &sales,
                                                    const QStringList &removed,
                                                    const SaleReturnsBySale &returns = {}) const;
    // The store ids of the listed sales whose returns these written stock movements may have
    // changed: the sale of each return still stored and, when some are gone (a return
    // cancelled), every sale listed with returns.
    std::vector<qint64> salesOfMovements(store::Database &db,
                                         const std::vector<qint64> &movementIds) const;

    bool complete() const { return m_complete; }
    int size() const { return int(m_orders->byDate.size()); }
    // Rows newest first (the history's first page).
    const std::vector<quint32> &byDate() const { return m_orders->byDate; }

    const Row &row(quint32 position) const;
    QString uid(quint32 position) const;
    QString folio(quint32 position) const;
    const QString &text(quint32 id) const { return m_texts->list.at(id); }
    std::optional<quint32> positionOf(const QString &uid) const;
    // The uids of the listed rows stored under these ids (sorted ascending).
    QStringList uidsOfIds(const std::vector<qint64> &sortedIds) const;

    // The rows the filter lets through, in its order, with their total. Given `within` (the
    // rows of an earlier filter that `filter` narrows, in their order), only those are tested.
    View filter(const SaleHistoryFilter &filter,
                const std::vector<quint32> *within = nullptr) const;
    // Whether every row `after` lets through is also let through by `before`: the same tests
    // and order, a search that holds the earlier one.
    static bool narrows(const SaleHistoryFilter &before, const SaleHistoryFilter &after);

    // Bytes held by this index (its blocks may be shared with another).
    std::size_t memoryBytes() const;

private:
    struct Block
    {
        std::vector<Row> rows;
        QByteArray texts;
    };
    // Shared with the index a patch was made from until the patch moves a row in them: a sale
    // changed in place (a cancellation) copies none of them.
    struct Orders
    {
        std::vector<quint32> byDate;                        // newest first
        std::vector<quint32> byTotal;                       // largest first
        std::vector<std::pair<std::size_t, quint32>> byUid; // uid hash, position; sorted
    };
    struct Texts
    {
        std::vector<QString> list{QString()};
        QHash<QString, quint32> ids{{QString(), 0}};
    };
    class Builder;

    SaleHistoryIndex() = default;
    std::pair<const char *, quint32> searchText(const Row &row, const Block &block) const;
    void sortOrders(Orders &orders) const;
    Orders &ordersToWrite();

    static constexpr quint32 kBlockRows = 1024;

    std::vector<std::shared_ptr<const Block>> m_blocks;
    std::shared_ptr<const Texts> m_texts = std::make_shared<const Texts>();
    std::shared_ptr<const Orders> m_orders = std::make_shared<const Orders>();
    // Set while this index is made: its orders are its own.
    std::shared_ptr<Orders> m_ownOrders;
    bool m_complete = false;
};
