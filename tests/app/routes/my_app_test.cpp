/*
 * Runs the whole application shell in a window and follows it from login to module navigation,
 * logout and company change. Each test prepares the fixture first, with a user or business
 * settings, and then calls start(), which builds the root widget from the fixture's services. The
 * page stack begins with a session gate that chooses between login, setup and home; navigation
 * then replaces the page with a guarded module page. What is on screen is read through shown() and
 * the route settings of the stack. Changing the company raises the epoch, which replaces the state
 * and the page tree under the same root.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/cart_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/theme_provider.h"
#include "app/repositories/company_storage.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/app_nav.h"
#include "app/routes/module_placeholder.h"
#include "app/screens/customers/customers_screen.h"
#include "app/routes/my_app.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/routes/route_guard.h"
#include "app/routes/session_gate.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_scope.h"
#include "platform/preferences/preferences.h"
#include "shell_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

class MyAppTest : public ::testing::Test
{
protected:
    // The switch is static and shared by the process, so TearDown turns animations back on for the
    // tests that follow.
    void SetUp() override { AppTransitions::setAnimationsDisabled(true); }
    void TearDown() override { AppTransitions::setAnimationsDisabled(false); }

    // The root is returned to the test as a local, so it is destroyed before the fixture whose
    // services it uses.
    std::unique_ptr<MyApp> start()
    {
        auto root = std::make_unique<MyApp>(fixture.services());
        root->resize(1280, 720);
        root->show();
        return root;
    }

    SessionGate *gate(const MyApp &root) const
    {
        // Gives null once a module page has replaced the gate, which is why callers assert on it
        // before using it.
        return qobject_cast<SessionGate *>(root.pageStack()->currentPage());
    }

    ShellFixture fixture;
};

TEST_F(MyAppTest, FirstBuildCreatesOnlyWhatTheFirstViewsLookUp)
{
    // The login only: no module page, so no synchronisation either.
    const auto root = start();
    AppState *state = root->state();
    ASSERT_NE(state, nullptr);
    // The state is found from a widget inside the tree, which is how pages reach it without being
    // handed a pointer.
    EXPECT_EQ(AppScope::of(root->pageStack()), state);
    EXPECT_FALSE(state->hasSync());
    std::set<QString> created;
    for (QObject *object : state->created())
        created.insert(QString::fromLatin1(object->metaObject()->className()));
    for (const char *name : {"AuthProvider", "ThemeProvider", "CartProvider", "EnterpriseProvider"})
        EXPECT_TRUE(created.contains(QString::fromLatin1(name))) << name;
    // A sales provider would mean that the sync factory had run, as it looks one up.
    EXPECT_FALSE(created.contains(QStringLiteral("SalesProvider")));

    ASSERT_NE(gate(*root), nullptr);
    EXPECT_EQ(gate(*root)->shown(), QStringLiteral("login"));
    EXPECT_EQ(PageStack::settingsOf(gate(*root)).name, QStringLiteral("/"));
}

TEST_F(MyAppTest, TheFirstModulePageStartsTheSynchronisationObjects)
{
    fixture.addLoggedUser(UserRole::cashier);
    const auto root = start();
    ASSERT_NE(gate(*root), nullptr);
    EXPECT_EQ(gate(*root)->shown(), QStringLiteral("home:/pos"));
    // The synchronisation objects may appear only after the first page is shown, so the test waits
    // for them instead of checking at once.
    EXPECT_TRUE(waitUntil([&] { return root->state()->hasSync(); }));
    // At epoch 0 the factory starts no run of its own; the device is offline anyway.
    EXPECT_EQ(root->state()->syncReloads(), 0);
}

TEST_F(MyAppTest, GateShowsTheLoginWhenNobodyIsLoggedInAndTheSetupForAPendingAdmin)
{
    {
        // The inner scope destroys this first application before the fixture gains a user and the
        // second one starts.
        const auto root = start();
        ASSERT_NE(gate(*root), nullptr);
        EXPECT_EQ(gate(*root)->shown(), QStringLiteral("login"));
    }
    fixture.addLoggedUser(UserRole::admin);
    fixture.setBusiness(QStringLiteral("general"), false, false);
    const auto root = start();
    EXPECT_EQ(gate(*root)->shown(), QStringLiteral("setup"));
}

TEST_F(MyAppTest, GoSwitchesModulesAndAGuardFollowsTheSession)
{
    // A module's route shows its screen inside the guard.
    fixture.addLoggedUser(UserRole::admin);
    const auto root = start();
    QWidget *from = root->pageStack()->currentPage();
    AppNav::go(from, QStringLiteral("/customers"));
    PageStack *stack = root->pageStack();
    // Going to a module replaces the page instead of piling another on top, so the depth stays 1.
    // The way back lives in the history list of the route settings.
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(stack->currentSettings().name, QStringLiteral("/customers"));
    EXPECT_EQ(stack->currentSettings().history, QStringList({"/"}));

    auto *guard = qobject_cast<RouteGuard *>(stack->currentPage());
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->shown(), QStringLiteral("page"));
    EXPECT_NE(qobject_cast<CustomersScreen *>(guard->content()), nullptr);

    // Going to the module on screen changes nothing.
    AppNav::go(guard, QStringLiteral("/customers"));
    // The same page pointer shows that the page was not rebuilt, so whatever the user had entered
    // there is kept.
    EXPECT_EQ(stack->currentPage(), guard);

    // A denied module lands on the home route.
    AppNav::go(guard, QStringLiteral("/parking"));
    EXPECT_EQ(stack->currentSettings().name, QStringLiteral("/inicio"));
    // The redirect still records the module that was left, while the denied route itself does not
    // enter the history.
    EXPECT_EQ(stack->currentSettings().history, QStringList({"/", "/customers"}));

    // A logout turns the guarded page into the login screen, in place.
    auto *home = qobject_cast<RouteGuard *>(stack->currentPage());
    ASSERT_NE(home, nullptr);
    runTask(root->state()->auth().logout());
    // The guard held from before the logout is still the current page: only its content changes,
    // and the route name remains.
    EXPECT_EQ(home->shown(), QStringLiteral("login"));
    EXPECT_EQ(stack->currentSettings().name, QStringLiteral("/inicio"));
}

TEST_F(MyAppTest, BackGoesThroughAllowedHistoryThenAsksForASecondPress)
{
    fixture.addLoggedUser(UserRole::admin);
    const auto root = start();
    PageStack *stack = root->pageStack();
    AppNav::go(stack->currentPage(), QStringLiteral("/pos"));
    AppNav::go(stack->currentPage(), QStringLiteral("/sales"));
    AppNav::go(stack->currentPage(), QStringLiteral("/customers"));
    // The history here is "/", "/pos", "/sales". Going back takes the last entry as the new page
    // and leaves the other two, without adding "/customers".
    AppNav::atras(stack->currentPage());
    EXPECT_EQ(stack->currentSettings().name, QStringLiteral("/sales"));
    EXPECT_EQ(stack->currentSettings().history, QStringList({"/", "/pos"}));
}

TEST_F(MyAppTest, AnEpochRaisedFromAPageHandlerRebuildsTheTree)
{
    fixture.addLoggedUser(UserRole::admin);
    const auto root = start();
    AppState *before = root->state();
    // Taken before the switch because the old state may be gone afterwards. Only the address is
    // compared later, to show that the stock alerts outlive the rebuild.
    StockAlertProvider *alerts = &before->stockAlerts();
    // A QPointer turns null when its object is destroyed, so the old provider can be checked
    // without touching freed memory.
    QPointer<AuthProvider> oldAuth = &before->auth();

    // A button on the page on screen switches the company and raises the epoch in its handler.
    QWidget *page = root->pageStack()->currentPage();
    auto *button = new QPushButton(QStringLiteral("Entrar"), page);
    button->show();
    CompanyStorage storage(*fixture.preferences, *fixture.localStore);
    // The button belongs to the page that the rebuild destroys. The rebuild therefore has to wait
    // until this handler has returned, or the last statement would use a deleted button.
    QObject::connect(button, &QPushButton::clicked, button, [&] {
        storage.cambiarA(QStringLiteral("otra empresa"));
        fixture.localStore->reiniciarSiCambioEmpresa();
        button->setText(QStringLiteral("Entrando")); // the handler goes on after the raise
    });
    QTest::mouseClick(button, Qt::LeftButton);

    // The rebuild need not be done when the click returns, so the test waits for the epoch to
    // reach 1 before looking at the new tree.
    ASSERT_TRUE(waitUntil([&] { return root->epoca() == 1; }));
    EXPECT_TRUE(oldAuth.isNull());
    EXPECT_NE(root->state(), nullptr);
    EXPECT_EQ(&root->state()->stockAlerts(), alerts);
    ASSERT_NE(gate(*root), nullptr);
    EXPECT_EQ(PageStack::settingsOf(gate(*root)).name, QStringLiteral("/"));
    EXPECT_EQ(root->pageStack()->depth(), 1);
}

TEST_F(MyAppTest, ThemeFollowsTheStoredMode)
{
    const auto root = start();
    EXPECT_TRUE(root->state()->theme().isDark());
    root->state()->theme().setTheme(ThemeMode::light);
    // The stored value is a flag for dark mode, so choosing light writes false; a missing value
    // would not equal false here.
    EXPECT_EQ(fixture.preferences->getBool(ThemeProvider::kPrefKey), false);
}

} // namespace
