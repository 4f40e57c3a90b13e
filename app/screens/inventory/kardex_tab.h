#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/screens/inventory/inventory_views.h"
#include "app/widgets/common/queued_call.h"

class AppState;
class DataListView;
class KitLabel;
class SearchFiltersBar;
struct KardexAnswer;

namespace store {
struct CollectionChange;
}

// "Kardex (historial)": the stock ledger, newest first, with search, filters and the totals of
// what came in and went out. Reads only.
//
// The ledger is read a page at a time on the worker, through the store's indexes, and more as
// the list is scrolled; the totals are counted there too. While the tab is shown it follows the
// store's announcements of the movements each commit wrote; hidden, it reads the store again
// when it is shown.
class KardexTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KardexTab)

public:
    // Rows of the first page: a tall window's screenful and some to scroll.
    static constexpr int kFirstPage = 40;
    static constexpr int kNextPage = 200;

    explicit KardexTab(AppState &state, QWidget *parent = nullptr);
    ~KardexTab() override;

    const KardexFilters &filters() const { return m_filters; }
    void setFilters(const KardexFilters &filters);
    // The search as the field reports it, after the pause in typing.
    void setSearch(const QString &text);
    // The rows read so far, in the ledger's order.
    const std::vector<StockMovement> &rows() const { return *m_rows; }
    const std::optional<KardexTotals> &totals() const { return m_totals; }
    // A read the list waits for is running (the first page, more rows, the totals or changes).
    bool busy() const;
    // Every row of the question has been read.
    bool exhausted() const { return m_exhausted; }

    SearchFiltersBar *searchBar() const { return m_bar; }
    QString summaryText() const;
    DataListView *list() const { return m_list; }

    QCoro::Task<void> openFilters();
    // Pull-to-refresh: a synchronisation, then the ledger, the catalogue and the catalogs.
    QCoro::Task<void> refresh();
    // Reads the first page and the totals again, as the store holds them now.
    void reload();
    // The next page, when there is one and none is being read.
    void loadMore();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void show();
    void followLedger(const store::CollectionChange &change);
    QCoro::Task<void> readFirst();
    QCoro::Task<void> readMore();
    QCoro::Task<void> readTotals();
    QCoro::Task<void> readChanges();
    // The query of the filters as they are now, with the catalogue's names in lower case when a
    // search needs them (folded on the worker when the catalogue changed).
    QCoro::Task<std::optional<KardexQuery>> currentQuery();
    // The catalogue's names as they stand now, unfolded (shared while the catalogue is unchanged).
    std::shared_ptr<const KardexNames> namesAsTheyStand();
    // The two parts of a search (or the one read without) from `after`, merged.
    QCoro::Task<std::optional<std::vector<StockMovement>>>
    readPage(KardexQuery query, std::optional<KardexKey> after, int limit, quint64 asked);
    bool wanted(quint64 asked) const { return asked == m_asked->load(); }
    std::function<bool()> wantedOnWorker(quint64 asked) const;
    void report(const KardexAnswer &answer);
    void setRows(std::vector<StockMovement> rows);
    void scheduleMoreIfShort();

    AppState &m_state;
    KardexFilters m_filters;
    // The question being answered: raised by every new one, read by the worker too.
    std::shared_ptr<std::atomic<quint64>> m_asked = std::make_shared<std::atomic<quint64>>(0);
    std::shared_ptr<const std::vector<StockMovement>> m_rows =
        std::make_shared<const std::vector<StockMovement>>();
    std::optional<KardexTotals> m_totals;
    std::shared_ptr<const KardexNames> m_standingNames;
    quint64 m_standingRevision = 0;
    bool m_readingFirst = false;
    bool m_readingMore = false;
    bool m_readingTotals = false;
    bool m_totalsAgain = false;
    bool m_readingChanges = false;
    bool m_exhausted = false;
    // Movements written while hidden: the store is read again when the tab is shown.
    bool m_stale = true;
    std::vector<qint64> m_changed;
    QString m_shownError;
    QueuedCall m_showQueue{this, [this] { show(); }};
    SearchFiltersBar *m_bar;
    KitLabel *m_summary;
    DataListView *m_list;
};
