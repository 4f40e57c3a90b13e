/*
 * Drives the application through its widgets against a server in the same process, from login to
 * opening and closing a register's turn. The road object starts the server, the application and
 * the login, and then polls the application state until it is usable. The free functions that
 * follow act on an open till: each clicks or types, then waits for the widget that proves the step
 * took effect before going on. A failed wait ends the step with an assertion message or a null
 * pointer, so callers must check the result before the next step.
 */
#include "tests/support/demo_road.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/product_provider.h"
#include "app/routes/app_nav.h"
#include "app/screens/cash_management/close_turn_page.h"
#include "app/screens/cash_management/close_turn_result.h"
#include "app/screens/pos/pos_screen.h"
#include "app/services/api_service.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/common/entity_sheet.h"
#include "app/widgets/pos/cart/cart_modal.h"
#include "app/widgets/pos/cart_buttons.h"
#include "app/widgets/pos/opcion_caja.h"
#include "app/widgets/pos/pos_badge_button.h"
#include "app/widgets/pos/quick_action_tile.h"
#include "app/widgets/ui/form_page.h"
#include "tests/support/login_road.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;

DemoRoad::DemoRoad(QSize window) : m_window(window)
{
    // The switch is static and thus shared by the process; the destructor turns animations on
    // again whatever the setting was before.
    AppTransitions::setAnimationsDisabled(true);
    demo.password = u"Clave-Demo-9"_s;
}

DemoRoad::~DemoRoad()
{
    AppTransitions::setAnimationsDisabled(false);
}

::testing::AssertionResult DemoRoad::start()
{
    demo.install(server);
    if (!server.listen())
        return ::testing::AssertionFailure() << "the demo server did not listen";
    // Built after listen() has succeeded, so the base URL is read from a server that already
    // listens. The application comes later still, since it takes its services from the fixture.
    fixture.api =
        std::make_unique<ApiService>(server.baseUrl(), *fixture.secureStore, *fixture.preferences);
    root = std::make_unique<MyApp>(fixture.services(true));
    root->resize(m_window);
    root->show();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DemoRoad::startLoggedIn(const QString &company)
{
    ::testing::AssertionResult started = start();
    if (!started)
        return started;
    ::testing::AssertionResult loggedIn = logInThroughTheScreen(
        *root, company.isEmpty() ? demo.schema : company, demo.email, demo.password);
    // Remembers which login the application is on, so that waitForTheCompany can tell this
    // company's state from one put up later.
    m_loginEpoch = root->epoca();
    return loggedIn;
}

::testing::AssertionResult DemoRoad::waitForTheCompany(const std::function<bool(AppState &)> &ready,
                                                       std::chrono::milliseconds limit) const
{
    if (!waitUntil(
            [&] {
                // Fetched anew on each poll and checked for null before `ready` sees it; when the
                // epoch has moved on, `ready` is not called and the wait runs out.
                AppState *state = root->state();
                return root->epoca() == m_loginEpoch && state && ready(*state);
            },
            limit))
        return ::testing::AssertionFailure() << "the company did not get ready";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DemoRoad::waitForTheShop(std::size_t minProducts,
                                                    const std::function<bool(AppState &)> &more,
                                                    std::chrono::milliseconds limit) const
{
    // Needs a state to exist already, and keeps the same one for the whole wait, unlike
    // waitForTheCompany. Call it after the login has put the company up.
    AppState &state = *root->state();
    if (!waitUntil(
            [&] {
                // A finished synchronisation alone is not enough, as it can also be idle before it
                // starts; the data must be there too. `more` runs last, so it can rely on a chosen
                // branch and at least one register.
                return !state.sync().sincronizando() &&
                       state.products().products().size() >= minProducts &&
                       state.branches().currentBranch() && !state.cash().registers().empty() &&
                       (!more || more(state));
            },
            limit))
        return ::testing::AssertionFailure() << "the shop did not reach this device";
    return ::testing::AssertionSuccess();
}

PosScreen *showTheTill(MyApp &root)
{
    AppNav::go(root.pageStack()->currentPage(), u"/pos"_s);
    PosScreen *till = nullptr;
    const bool shown = waitUntil([&] {
        till = root.findChild<PosScreen *>();
        // A click without a position lands on the widget's centre, so the button needs its real
        // width before callers click it.
        return till && till->isVisible() && till->branchRegisterButton() &&
               till->branchRegisterButton()->width() > 0;
    });
    return shown ? till : nullptr;
}

::testing::AssertionResult openTurnAtTheTill(MyApp &root, PosScreen &till,
                                             const QString &registerTitle, double opening)
{
    // Looked up again on every use, because sheets open and close while the waits process events;
    // the last one in the list is taken as the top.
    const auto top = [&]() -> AppOverlay * {
        const QList<AppOverlay *> open = AppOverlay::openIn(&root);
        return open.isEmpty() ? nullptr : open.last();
    };
    QTest::mouseClick(till.branchRegisterButton(), Qt::LeftButton);
    OpcionCaja *chosen = nullptr;
    if (!waitUntil([&] {
            for (OpcionCaja *option :
                 top() ? top()->findChildren<OpcionCaja *>() : QList<OpcionCaja *>()) {
                if (option->title() == registerTitle)
                    chosen = option;
            }
            return chosen != nullptr;
        }))
        return ::testing::AssertionFailure()
               << "no " << registerTitle.toStdString() << " in the branch and register sheet";
    QTest::mouseClick(chosen, Qt::LeftButton);
    if (!waitUntil([&] { return top() && top()->findChild<QLineEdit *>(u"MontoApertura"_s); }))
        return ::testing::AssertionFailure() << "the turn's opening amount was not asked";
    QLineEdit *amount = top()->findChild<QLineEdit *>(u"MontoApertura"_s);
    // Selecting the text first makes the typed amount replace whatever the field already holds;
    // 1500.5 is typed as "1500.5".
    amount->selectAll();
    QTest::keyClicks(amount, QString::number(opening));
    QTest::mouseClick(top()->findChild<EntitySheetBody *>()->primaryButton(), Qt::LeftButton);
    if (!waitUntil([&] { return !till.isBlocked(); }))
        return ::testing::AssertionFailure() << "the till stayed blocked";
    // Waited for apart from the unblocking, since a sheet still on screen would cover the till for
    // the next step.
    if (!waitUntil([&] { return AppOverlay::openIn(&root).isEmpty(); }))
        return ::testing::AssertionFailure() << "a sheet stayed open over the till";
    return ::testing::AssertionSuccess();
}

CartModal *openTheTicket(MyApp &root, PosScreen &till)
{
    QAbstractButton *button = till.cartBand()->button();
    if (!button->isVisible())
        button = till.cartFab();
    QTest::mouseClick(button, Qt::LeftButton);
    CartModal *ticket = nullptr;
    // The outcome of the wait is not needed: on a timeout `ticket` is still null, and that is what
    // the caller gets.
    waitUntil([&] { return (ticket = root.findChild<CartModal *>()) != nullptr; });
    return ticket;
}

namespace {

AppOverlay *topOverlay(MyApp &root)
{
    const QList<AppOverlay *> open = AppOverlay::openIn(&root);
    return open.isEmpty() ? nullptr : open.last();
}

// Searches the top overlay alone, so a tile with the same title in a sheet underneath is not
// picked. Gives null while no overlay is open, which lets it serve as a polling condition.
QuickActionTile *actionTile(MyApp &root, const QString &title)
{
    AppOverlay *top = topOverlay(root);
    for (QuickActionTile *candidate :
         top ? top->findChildren<QuickActionTile *>() : QList<QuickActionTile *>()) {
        if (candidate->title() == title)
            return candidate;
    }
    return nullptr;
}

} // namespace

::testing::AssertionResult openCashActions(MyApp &root, PosScreen &till)
{
    QTest::mouseClick(till.branchRegisterButton(), Qt::LeftButton);
    if (!waitUntil([&] {
            return topOverlay(root) && topOverlay(root)->findChild<QPushButton *>(u"TurnAction"_s);
        }))
        return ::testing::AssertionFailure() << "the branch and register sheet has no turn action";
    QTest::mouseClick(topOverlay(root)->findChild<QPushButton *>(u"TurnAction"_s), Qt::LeftButton);
    if (!waitUntil([&] { return actionTile(root, u"Cerrar turno"_s) != nullptr; }))
        return ::testing::AssertionFailure() << "the register's cash actions did not open";
    return ::testing::AssertionSuccess();
}

CloseTurnResultPage *closeTheTurn(MyApp &root, PosScreen &till, const double counted)
{
    if (!openCashActions(root, till))
        return nullptr;
    // The tile can be used without a null check because openCashActions has just waited for this
    // same title.
    QTest::mouseClick(actionTile(root, u"Cerrar turno"_s), Qt::LeftButton);
    CloseTurnCountPage *count = nullptr;
    if (!waitUntil([&] { return (count = root.findChild<CloseTurnCountPage *>()); }))
        return nullptr;
    // The mode is switched before typing, as the count is given as one total. Two decimals are
    // written, so 1500.5 is typed as "1500.50", and Return submits it.
    QTest::mouseClick(count->modeButton(), Qt::LeftButton);
    QTest::keyClicks(count->totalEdit(), QString::number(counted, 'f', 2));
    QTest::keyClick(count->totalEdit(), Qt::Key_Return);
    CloseTurnResultPage *result = nullptr;
    // Gets a longer limit of its own because the result page depends on the server's answer.
    waitUntil([&] { return (result = root.findChild<CloseTurnResultPage *>()); },
              std::chrono::seconds(30));
    return result;
}

QStringList closeTurnRows(const CloseTurnResultPage &result)
{
    QStringList rows;
    for (const auto &[name, value] : result.rows())
        rows << name + u": "_s + value;
    return rows;
}

::testing::AssertionResult saveTheClose(MyApp &root, CloseTurnResultPage &result)
{
    if (!result.page()->saveButton())
        return ::testing::AssertionFailure() << "the close has no save button";
    QTest::mouseClick(result.page()->saveButton(), Qt::LeftButton);
    CloseTurnDoneDialog *done = nullptr;
    // The appearance of the done dialog is the sign that the save went through; it is then
    // dismissed so that no overlay is left for the next step.
    if (!waitUntil([&] { return (done = root.findChild<CloseTurnDoneDialog *>()); }))
        return ::testing::AssertionFailure() << "the close was not saved";
    QTest::mouseClick(done->doneButton(), Qt::LeftButton);
    if (!waitUntil([&] { return AppOverlay::openIn(&root).isEmpty(); }))
        return ::testing::AssertionFailure() << "a sheet stayed open after the close";
    return ::testing::AssertionSuccess();
}
