#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/screens/inventory/inventory_views.h"
#include "app/widgets/common/queued_call.h"

class AppState;
class DataListView;
class KitLabel;
class SearchFiltersBar;

// "Kardex (historial)": the stock ledger, newest first, with search, filters and the totals of
// what came in and went out. Reads only.
class KardexTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KardexTab)

public:
    explicit KardexTab(AppState &state, QWidget *parent = nullptr);

    const KardexFilters &filters() const { return m_filters; }
    void setFilters(const KardexFilters &filters);
    const KardexView &view() const { return m_view; }

    SearchFiltersBar *searchBar() const { return m_bar; }
    QString summaryText() const;
    DataListView *list() const { return m_list; }

    QCoro::Task<void> openFilters();
    // Pull-to-refresh: a synchronisation, then the ledger, the catalogue and the catalogs.
    QCoro::Task<void> refresh();
    void rebuild();

private:
    void scheduleRebuild();

    AppState &m_state;
    KardexFilters m_filters;
    KardexView m_view;
    QueuedCall m_rebuildQueue{this, [this] { rebuild(); }};
    SearchFiltersBar *m_bar;
    KitLabel *m_summary;
    DataListView *m_list;
};
