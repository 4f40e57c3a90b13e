#pragma once

#include <cstddef>
#include <utility>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/screens/inventory/inventory_views.h"
#include "app/screens/inventory/stock_tab_index.h"
#include "app/widgets/common/queued_call.h"

class AppState;
class DataListView;
class KitLabel;
class LotExpirySection;
class QScrollArea;
class QVBoxLayout;
class SearchFiltersBar;

// "Existencias": the stock of every product per warehouse, the lots about to expire and the
// counters, with search and filters. Reads only; rebuilt whenever the catalogue or the
// business catalogs change.
class StockTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StockTab)

public:
    explicit StockTab(AppState &state, QWidget *parent = nullptr);

    const StockFilters &filters() const { return m_filters; }
    void setFilters(const StockFilters &filters);
    const StockView &view() const { return m_view; }

    SearchFiltersBar *searchBar() const { return m_bar; }
    QString summaryText() const;
    // Null while there is no lot to show.
    LotExpirySection *lotSection() const { return m_lots; }
    DataListView *list() const { return m_list; }

    // The filter sheet, as the filter button opens it.
    QCoro::Task<void> openFilters();
    // Pull-to-refresh: a synchronisation, then the catalogue and the business catalogs.
    QCoro::Task<void> refresh();
    // Rebuilds now (it happens by itself after every change); a large catalogue is walked in
    // pieces between turns of the event loop, and the view shown when it is whole.
    void rebuild();
    // Whether a rebuild is still walking the catalogue.
    bool building() const { return m_building; }

    // Products walked per piece, and at once up to it. Tests lower it; answers the last.
    static std::size_t setPieceSize(std::size_t products)
    {
        return std::exchange(s_pieceSize, products);
    }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void scheduleRebuild();
    QCoro::Task<void> build();
    // The index made again from the whole catalogue, the totals in pieces and their order on the
    // worker.
    QCoro::Task<void> resetIndex();
    // The first rows of the tab's first view, once every total is known and before the whole
    // order is made and walked.
    void presentFirstRows();
    void present();
    void fitList();
    // Stock written by anyone (a sale, a transfer received, a pull): the catalogue reads those
    // products again while the tab is shown, else when it is shown next.
    void followStock();

    AppState &m_state;
    StockFilters m_filters;
    StockView m_view;
    StockTabIndex m_index;
    bool m_building = false;
    bool m_buildAgain = false;
    bool m_viewMade = false;
    static inline std::size_t s_pieceSize = 8192;
    QueuedCall m_rebuildQueue{this, [this] { rebuild(); }};
    QueuedCall m_readStockQueue;
    bool m_stockStale = false;
    SearchFiltersBar *m_bar;
    KitLabel *m_summary;
    QScrollArea *m_scroll;
    QVBoxLayout *m_content;
    LotExpirySection *m_lots = nullptr;
    DataListView *m_list;
};
