/*
 * Shows the register catalogue and the cash cuts as two tabs under one header, with a loader in
 * their place while cash data loads. Changes in the cash, auth and branch providers schedule a
 * rebuild, which refreshes the header action, chooses between loader and tabs, and then rebuilds
 * both tabs.
 */
#include "app/screens/cash_management_screen.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cash_provider.h"
#include "app/screens/cash_management/cash_management_dialogs.h"
#include "app/screens/cash_management/cash_management_tabs.h"
#include "app/screens/inventory/inventory_tab_bar.h"
#include "app/widgets/common/app_icons.h"
#include "app/widgets/ui/app_page_loader.h"
#include "app/widgets/ui/app_scaffold.h"

using namespace Qt::StringLiterals;

namespace {

const QString kTitle = u"Cajas y cortes de caja"_s;

} // namespace

CashManagementScreen::CashManagementScreen(AppState &state, QWidget *parent)
    : QWidget(parent), m_state(state),
      m_tabs(new InventoryTabBar({u"Catálogo de cajas"_s, u"Cortes de caja"_s})),
      m_body(new QStackedWidget), m_loader(new AppPageLoader), m_pages(new QStackedWidget),
      m_registers(new CashRegistersTab(state)), m_cuts(new CashCutsTab(state))
{
    setObjectName(u"CashManagementScreen"_s);
    // Added in the order of the tab labels, because the tab bar's index is passed straight to
    // setCurrentIndex.
    m_pages->addWidget(m_registers);
    m_pages->addWidget(m_cuts);
    // The loader sits in an outer stack, so showing it leaves the selected tab in m_pages
    // unchanged.
    m_body->addWidget(m_loader);
    m_body->addWidget(m_pages);
    connect(m_tabs, &InventoryTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    AppScaffold::Inputs inputs;
    inputs.title = kTitle;
    inputs.toolbar = m_tabs;
    inputs.body = m_body;
    m_scaffold = new AppScaffold(inputs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    const auto schedule = [this] { m_rebuild.schedule(); };
    connect(&state.cash(), &CashProvider::changed, this, schedule);
    connect(&state.auth(), &AuthProvider::changed, this, schedule);
    connect(&state.branches(), &BranchProvider::changed, this, schedule);
    rebuild();
}

bool CashManagementScreen::showsLoader() const
{
    return m_body->currentWidget() == m_loader;
}

void CashManagementScreen::rebuild()
{
    // This run covers whatever a pending one would do, so the pending one is dropped.
    m_rebuild.cancel();
    std::optional<AppAction> primary;
    if (m_state.auth().can(PermissionAction::manageCashRegisters))
        primary = AppAction{u"Nueva caja"_s, AppIcons::icon(AppIconName::add),
                            [this] { CashSheets::showRegisterForm(this); }};
    m_scaffold->setHeader(kTitle, QString(), primary);
    if (m_state.cash().isLoading()) {
        m_body->setCurrentWidget(m_loader);
        // The header above is already current, but the tabs wait for a rebuild that finds loading
        // finished.
        return;
    }
    m_body->setCurrentWidget(m_pages);
    m_registers->rebuild();
    m_cuts->rebuild();
}
