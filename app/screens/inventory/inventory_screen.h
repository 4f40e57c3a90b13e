#pragma once

#include <QWidget>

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
    StockTab *stockTab() const { return m_stock; }
    KardexTab *kardexTab() const { return m_kardex; }
    int currentTab() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    InventoryTabBar *m_tabs;
    QStackedWidget *m_pages;
    StockTab *m_stock;
    KardexTab *m_kardex;
    QPoint m_pressAt;
    bool m_pressed = false;
};
