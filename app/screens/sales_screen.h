#pragma once

#include <memory>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "app/providers/sales_provider.h"
#include "app/screens/sales/sales_detail_actions.h"
#include "app/screens/sales/sales_toolbar_filters.h"
#include "app/widgets/common/queued_call.h"

class AppScaffold;
class AppState;
class DataListView;
class EmptyStateWidget;
class SearchField;
class SearchFiltersBar;

// "/sales": the sales history with its search, filters sheet, running total and the cancelling
// of several sales at once; a tap opens a sale's detail. The list shows a window of the rows
// that grows as it is scrolled, over the history the sales state object holds while this page
// is open.
class SalesScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SalesScreen)

public:
    // Rows handed to the list at first, and added each time its end comes into view.
    static constexpr int kWindow = 120;
    static constexpr int kWindowStep = 240;

    explicit SalesScreen(AppState &state, QWidget *parent = nullptr);
    ~SalesScreen() override;

    DataListView *list() const { return m_list; }
    SearchFiltersBar *toolbar() const { return m_toolbar; }
    QString subtitle() const { return m_subtitle; }
    const SalesFilters &filters() const { return m_filters; }
    const QString &searchText() const { return m_searchText; }
    const SalesHistoryView &view() const { return m_view; }
    // Rows of the view handed to the list.
    int windowRows() const;
    // The filtered rows are known (not the first page shown while the history is read).
    bool viewComplete() const;
    bool queryPending() const { return m_queryQueue.pending() || m_querying || m_namesBuilding; }
    SalesDetailActions &actions() { return m_actions; }

    void setSearchText(const QString &text);
    // The screen's filters as the sheet applies them; `withReturn` is the held set of sales with
    // returns (null when that filter is off).
    void setFilters(const SalesFilters &filters, std::shared_ptr<const QSet<QString>> withReturn);
    QCoro::Task<void> _openFilters();
    // Opens the detail of the row's sale, read in full from the store.
    void openRow(quint32 position);
    void growWindow();

    QString _branchName(const QString &branchUid) const;

private:
    void salesChanged();
    void scheduleQuery();
    QCoro::Task<void> runQuery();
    // The customers named on the first page, before the full tables arrive.
    std::shared_ptr<const QHash<QString, QString>>
    namesOfFirstPage(const SaleHistoryIndex &first) const;
    QCoro::Task<void> rebuildCustomerNames();
    void rebuildBranchNames();
    void showAsked();
    void show();
    SaleHistoryFilter currentFilter() const;
    bool defaultView() const;

    AppState &m_state;
    QPointer<SalesProvider> m_sales;
    std::shared_ptr<void> m_history;
    SalesDetailActions m_actions;
    QString m_searchText;
    SalesFilters m_filters;
    std::shared_ptr<const QSet<QString>> m_withReturn;
    SalesHistoryView m_view;
    // The provider's history when the last query was asked: not held, only compared.
    std::weak_ptr<const SaleHistoryIndex> m_askedOf;
    int m_window = kWindow;
    quint64 m_querySeq = 0;
    quint64 m_namesSeq = 0;
    bool m_namesBuilding = false;
    bool m_querying = false;
    QString m_subtitle;
    QString m_shownError;
    std::shared_ptr<const QHash<QString, QString>> m_customerNames =
        std::make_shared<const QHash<QString, QString>>();
    std::shared_ptr<const QHash<QString, QString>> m_customerSearch;
    std::shared_ptr<const QHash<QString, QString>> m_branchNames;
    QueuedCall m_queryQueue{this, [this] { runQuery(); }};
    QueuedCall m_showQueue{this, [this] { show(); }};
    AppScaffold *m_scaffold = nullptr;
    SearchField *m_search = nullptr;
    SearchFiltersBar *m_toolbar = nullptr;
    DataListView *m_list = nullptr;
};
