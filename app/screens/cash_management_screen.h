#pragma once

#include <QWidget>

#include "app/widgets/common/queued_call.h"

class AppPageLoader;
class AppScaffold;
class AppState;
class CashCutsTab;
class CashRegistersTab;
class InventoryTabBar;
class QStackedWidget;

// "/cash-management": the registers of the selected branch and the history of turns, in two
// tabs. It keeps no state of its own: it rebuilds when the cash, the user or the branch change.
class CashManagementScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CashManagementScreen)

public:
    explicit CashManagementScreen(AppState &state, QWidget *parent = nullptr);

    AppScaffold *scaffold() const { return m_scaffold; }
    InventoryTabBar *tabBar() const { return m_tabs; }
    CashRegistersTab *registersTab() const { return m_registers; }
    CashCutsTab *cutsTab() const { return m_cuts; }
    bool showsLoader() const;
    void rebuild();

private:
    AppState &m_state;
    InventoryTabBar *m_tabs;
    QStackedWidget *m_body;
    AppPageLoader *m_loader;
    QStackedWidget *m_pages;
    CashRegistersTab *m_registers;
    CashCutsTab *m_cuts;
    AppScaffold *m_scaffold = nullptr;
    QueuedCall m_rebuild{this, [this] { rebuild(); }};
};
