#include "app/screens/inventory/inventory_screen.h"

#include <QMouseEvent>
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
    : QWidget(parent), m_tabs(new InventoryTabBar({u"Existencias"_s, u"Kardex (historial)"_s})),
      m_pages(new QStackedWidget), m_stock(new StockTab(state)), m_kardex(new KardexTab(state))
{
    m_pages->addWidget(m_stock);
    m_pages->addWidget(m_kardex);
    connect(m_tabs, &InventoryTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    AppScaffold::Inputs inputs;
    inputs.title = u"Inventario y movimientos"_s;
    inputs.toolbar = m_tabs;
    inputs.body = m_pages;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppScaffold(inputs));

    // Swiping: every child of the pages reports its drags here.
    const auto watch = [this](QWidget *root) {
        root->installEventFilter(this);
        for (QWidget *child : root->findChildren<QWidget *>())
            child->installEventFilter(this);
    };
    watch(m_stock);
    watch(m_kardex);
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
