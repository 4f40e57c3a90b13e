#pragma once

#include <QWidget>

#include "app/widgets/common/queued_call.h"

class AppState;
class InventoryTabBar;
class KardexTab;
class QStackedWidget;
class StockTab;

// "/inventory": the stock on hand per warehouse with the lots about to expire, and the stock
// ledger, in two tabs. Nothing can be edited here.
class InventoryScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InventoryScreen)

public:
    explicit InventoryScreen(AppState &state, QWidget *parent = nullptr);

    InventoryTabBar *tabBar() const { return m_tabs; }
    // Each tab is made when first asked for (or shown).
    StockTab *stockTab();
    KardexTab *kardexTab();
    int currentTab() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void place(QWidget *tab, int index);

    AppState &m_state;
    InventoryTabBar *m_tabs;
    QStackedWidget *m_pages;
    StockTab *m_stock = nullptr;
    KardexTab *m_kardex = nullptr;
    QueuedCall m_buildQueue{this, [this] { stockTab(); }};
    QPoint m_pressAt;
    bool m_pressed = false;
};
