#include "app/screens/inventory/inventory_screen.h"

#include <QMouseEvent>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/screens/inventory/inventory_tab_bar.h"
#include "app/screens/inventory/kardex_tab.h"
#include "app/screens/inventory/stock_tab.h"
#include "app/widgets/ui/app_scaffold.h"

using namespace Qt::StringLiterals;

namespace {

// A horizontal drag at least this long, and mostly horizontal, changes the tab.
constexpr int kSwipeDistance = 80;

} // namespace

InventoryScreen::InventoryScreen(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state),
      m_tabs(new InventoryTabBar({u"Existencias"_s, u"Kardex (historial)"_s})),
      m_pages(new QStackedWidget)
{
    // The tabs are made apart from the page: the first one in the turn of the event loop after
    // the page is shown, the kardex when it is first selected. The process's first opening pays
    // its font loading and text layout in the turn that shows the page; the tab's widgets and
    // their own first layout would add to it.
    m_pages->addWidget(new QWidget);
    m_pages->addWidget(new QWidget);
    connect(m_tabs, &InventoryTabBar::currentChanged, this, [this](const int index) {
        if (index == 1)
            kardexTab();
        else
            stockTab();
        m_pages->setCurrentIndex(index);
    });

    AppScaffold::Inputs inputs;
    inputs.title = u"Inventario y movimientos"_s;
    inputs.toolbar = m_tabs;
    inputs.body = m_pages;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(inputs));
}

void InventoryScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_stock)
        m_buildQueue.schedule();
}

StockTab *InventoryScreen::stockTab()
{
    if (!m_stock) {
        m_buildQueue.cancel();
        m_stock = new StockTab(m_state);
        place(m_stock, 0);
    }
    return m_stock;
}

KardexTab *InventoryScreen::kardexTab()
{
    if (!m_kardex) {
        m_kardex = new KardexTab(m_state);
        place(m_kardex, 1);
    }
    return m_kardex;
}

void InventoryScreen::place(QWidget *tab, const int index)
{
    QWidget *placeholder = m_pages->widget(index);
    m_pages->insertWidget(index, tab);
    m_pages->removeWidget(placeholder);
    placeholder->deleteLater();
    m_pages->setCurrentIndex(m_tabs->current());
    // Swiping: every child of the pages reports its drags here.
    tab->installEventFilter(this);
    for (QWidget *child : tab->findChildren<QWidget *>())
        child->installEventFilter(this);
}

int InventoryScreen::currentTab() const
{
    return m_tabs->current();
}

bool InventoryScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        m_pressAt = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        m_pressed = true;
    } else if (event->type() == QEvent::MouseButtonRelease && m_pressed) {
        m_pressed = false;
        const QPoint delta =
            static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_pressAt;
        if (std::abs(delta.x()) >= kSwipeDistance && std::abs(delta.x()) > 2 * std::abs(delta.y()))
            m_tabs->setCurrent(m_tabs->current() + (delta.x() < 0 ? 1 : -1));
    } else if (event->type() == QEvent::ChildAdded) {
        const auto *added = static_cast<QChildEvent *>(event);
        if (added->child()->isWidgetType())
            added->child()->installEventFilter(this);
    }
    return QWidget::eventFilter(watched, event);
}
