#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/models/cash_cut.h"
#include "app/models/cash_register.h"
#include "app/repositories/cash_repository.h"
#include "app/screens/cash_management/cash_cut_detail.h"
#include "app/widgets/common/queued_call.h"

class AppState;
class DataListView;

// "Catálogo de cajas": the registers of the selected branch, active or not, with their turn.
class CashRegistersTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CashRegistersTab)

public:
    explicit CashRegistersTab(AppState &state, QWidget *parent = nullptr);

    void rebuild();
    DataListView *list() const { return m_list; }
    const std::vector<CashRegister> &shown() const { return m_shown; }

private:
    AppState &m_state;
    DataListView *m_list;
    std::vector<CashRegister> m_shown;
};

// "Cortes de caja": the turns of the selected branch (every branch without one), newest
// opening first, read a page at a time; what each turn sold is read when its row is shown.
class CashCutsTab final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CashCutsTab)

public:
    static constexpr qint64 kPage = 100;

    explicit CashCutsTab(AppState &state, QWidget *parent = nullptr);
    ~CashCutsTab() override;

    // Reads the first pages again (as many turns as were shown) and forgets what they sold.
    void rebuild();
    // The next page, when there is one.
    void loadMore();
    DataListView *list() const { return m_list; }
    const std::vector<CashCut> &shown() const { return m_cuts; }
    qint64 total() const { return m_total; }
    // The totals of a shown turn, read now when they were not yet.
    TurnSalesTotals totalsOf(const CashCut &cut);
    // The row's detail sheet, as a tap opens it, once the turn's sales are read.
    QCoro::Task<void> openDetail(CashCut cut);
    bool openingDetail() const { return m_opening; }

private:
    void apply();

    AppState &m_state;
    DataListView *m_list;
    std::vector<CashCut> m_cuts;
    qint64 m_total = 0;
    std::optional<QString> m_branch;
    DateTime m_now;
    std::shared_ptr<CutLookups> m_lookups;
    std::map<QString, TurnSalesTotals> m_totals;
    // A tap while a detail is being read opens nothing more.
    bool m_opening = false;
    // Lowered when the tab goes: a detail's read on the worker stops.
    std::shared_ptr<std::atomic<bool>> m_shown = std::make_shared<std::atomic<bool>>(true);
    QueuedCall m_more{this, [this] { loadMore(); }};
};
