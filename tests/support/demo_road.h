#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QSize>
#include <QString>

#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/routes/route_guard.h"
#include "app/widgets/navigation/page_stack.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_company.h"

class AppState;
class CartModal;
class CloseTurnResultPage;
class PosScreen;

// The demo company on an in-process server and the real application of a fresh device that talks
// to it, as the road tests drive it through its widgets. Animations are off while it lives.
// The test's executable compiles the shell's fixture (shell_test_helpers.cpp).
class DemoRoad
{
public:
    explicit DemoRoad(QSize window = {1280, 800});
    ~DemoRoad();

    // Installs the demo company (change `demo` before), starts the server and shows the
    // application at its login.
    ::testing::AssertionResult start();
    // start(), then the demo administrator logs into `company` (the demo shop when empty) through
    // the login screen.
    ::testing::AssertionResult startLoggedIn(const QString &company = {});
    // After startLoggedIn: waits until the company it opened is still the one up and `ready`
    // holds on its state.
    ::testing::AssertionResult waitForTheCompany(const std::function<bool(AppState &)> &ready,
                                                 std::chrono::milliseconds limit) const;
    // Waits until the login's first synchronisation has ended with the shop on this device: its
    // branch chosen, its registers, at least `minProducts` products and whatever `more` asks.
    ::testing::AssertionResult
    waitForTheShop(std::size_t minProducts, const std::function<bool(AppState &)> &more = {},
                   std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

    FakeVendorServer server;
    DemoCompany demo;
    ShellFixture fixture;
    std::unique_ptr<MyApp> root;

private:
    QSize m_window;
    int m_loginEpoch = 0;
};

// The screen the current route shows, also behind its guard; null when it is another.
template <class T> T *shownScreen(MyApp &root)
{
    QWidget *page = root.pageStack()->currentPage();
    if (auto *screen = qobject_cast<T *>(page))
        return screen;
    if (auto *guard = qobject_cast<RouteGuard *>(page))
        return qobject_cast<T *>(guard->content());
    return nullptr;
}

// The screen of `route`, opened from the navigation and shown; null when none showed.
template <class T> T *openFromTheMenu(MyApp &root, const QString &route)
{
    AppNav::go(root.pageStack()->currentPage(), route);
    T *shown = nullptr;
    waitUntil([&] {
        for (T *candidate : root.findChildren<T *>()) {
            if (candidate->isVisible())
                shown = candidate;
        }
        return shown != nullptr;
    });
    return shown;
}

// "/pos" as the menu opens it, laid out (its branch and register button has its width); null
// when it did not show.
PosScreen *showTheTill(MyApp &root);

// At the till: `registerTitle` chosen in the branch and register sheet and its turn opened with
// `opening`, until the till is unblocked and the sheets have closed.
::testing::AssertionResult openTurnAtTheTill(MyApp &root, PosScreen &till,
                                             const QString &registerTitle, double opening);

// The till's ticket sheet, opened from its band or, where the band is hidden, its floating
// button; null when it did not open.
CartModal *openTheTicket(MyApp &root, PosScreen &till);

// At the till: its register's cash actions, opened from the branch and register button.
::testing::AssertionResult openCashActions(MyApp &root, PosScreen &till);

// At the till: "Cerrar turno" counting `counted` as one total; the result page once the server
// answered, null when it did not show.
CloseTurnResultPage *closeTheTurn(MyApp &root, PosScreen &till, double counted);
// The result page's rows, each "name: value".
QStringList closeTurnRows(const CloseTurnResultPage &result);
// The close saved and its dialog dismissed.
::testing::AssertionResult saveTheClose(MyApp &root, CloseTurnResultPage &result);
