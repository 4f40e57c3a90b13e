#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/module_placeholder.h"
#include "app/routes/my_app.h"
#include "app/routes/page_stack.h"
#include "app/routes/session_gate.h"
#include "app/screens/initial_setup/initial_setup_screen.h"
#include "app/screens/login_screen.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/app_bottom_nav_bar.h"
#include "app/widgets/navigation/app_floating_nav_bar.h"
#include "app/widgets/navigation/app_search_sheet.h"
#include "app/widgets/navigation/app_side_nav.h"
#include "app/widgets/ui/app_scaffold.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/run_task.h"

using namespace std::chrono_literals;

namespace {

// The shell as the program shows it: the root inside the host's window (which is where dialogs,
// sheets and the drawer open), an administrator of a grocery logged in, on the home page.
class ShellWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppTransitions::setAnimationsDisabled(true);
        fixture.setBusiness(QStringLiteral("abarrotes"));
        fixture.addLoggedUser(UserRole::admin, QStringLiteral("Abarrotes Lupita"));
    }
    void TearDown() override { AppTransitions::setAnimationsDisabled(false); }

    void open(const int width, const int height)
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        root = new MyApp(fixture.services());
        layout->addWidget(root);
        window->resize(width, height);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(waitUntil([this] {
            auto *gate = qobject_cast<SessionGate *>(root->pageStack()->currentPage());
            return gate && gate->shown().startsWith(u"home:"_qs);
        }));
        runEventLoopFor(30ms);
    }

    // The frame of the page on screen.
    AppScaffold *scaffold() const
    {
        for (AppScaffold *frame : root->pageStack()->currentPage()->findChildren<AppScaffold *>())
            if (frame->isVisible())
                return frame;
        return nullptr;
    }

    QString route() const { return root->pageStack()->currentSettings().name; }

    void go(const QString &target)
    {
        AppNav::go(root->pageStack()->currentPage(), target);
        runEventLoopFor(30ms);
    }

    static QAbstractButton *tile(const AppSideNav *side, const QString &label)
    {
        for (QAbstractButton *t : side->tiles())
            if (t->text() == label)
                return t;
        return nullptr;
    }

    static QStringList selected(const AppSideNav *side)
    {
        QStringList out;
        for (QAbstractButton *t : side->tiles())
            if (t->property("selected").toBool())
                out << t->text();
        return out;
    }

    ShellFixture fixture;
    std::unique_ptr<QWidget> window;
    MyApp *root = nullptr;
};

// Compact: the menu opens the drawer with the whole navigation and the logout; an item closes
// the drawer and switches module; the logout signs out.
TEST_F(ShellWalk, TheCompactDrawerNavigatesAndLogsOut)
{
    open(420, 800);
    ASSERT_EQ(scaffold()->form(), AppScaffold::Form::compact);
    qobject_cast<QAbstractButton *>(scaffold()->menuButton())->click();
    runEventLoopFor(30ms);
    QList<AppOverlay *> open = AppOverlay::openIn(root);
    ASSERT_EQ(open.size(), 1);
    auto *side = qobject_cast<AppSideNav *>(open.first()->panel());
    ASSERT_NE(side, nullptr);
    EXPECT_TRUE(side->expanded());
    EXPECT_GT(side->tiles().size(), 10);
    EXPECT_EQ(selected(side), QStringList{u"Inicio"_qs});
    ASSERT_NE(side->logoutButton(), nullptr);

    QAbstractButton *products = tile(side, u"Productos"_qs);
    ASSERT_NE(products, nullptr);
    products->click();
    runEventLoopFor(30ms);
    EXPECT_TRUE(AppOverlay::openIn(root).isEmpty());
    EXPECT_EQ(route(), u"/products"_qs);

    qobject_cast<QAbstractButton *>(scaffold()->menuButton())->click();
    runEventLoopFor(30ms);
    side = qobject_cast<AppSideNav *>(AppOverlay::openIn(root).first()->panel());
    EXPECT_EQ(selected(side), QStringList{u"Productos"_qs});
    side->logoutButton()->click();
    runEventLoopFor(30ms);
    for (QPushButton *b : AppOverlay::openIn(root).last()->panel()->findChildren<QPushButton *>())
        if (b->text() == u"Cerrar sesión"_qs)
            b->click();
    ASSERT_TRUE(waitUntil([this] { return !root->state()->auth().isLoggedIn(); }));
    runEventLoopFor(30ms);
    EXPECT_TRUE(AppOverlay::openIn(root).isEmpty()) << "the drawer closes with its page";
    EXPECT_NE(root->findChild<LoginScreen *>(), nullptr);
}

// The module search opened from the bottom bar takes the keyboard at once.
TEST_F(ShellWalk, TheModuleSearchTakesTheKeyboardAtOnce)
{
    open(420, 800);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto *bottom = scaffold()->findChild<AppBottomNavBar *>();
    ASSERT_NE(bottom, nullptr);
    bottom->bar()->buttons().last()->click();
    runEventLoopFor(30ms);
    auto *sheet = AppOverlay::openIn(root).last()->findChild<AppSearchSheet *>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), sheet->field());
    QTest::keyClicks(QApplication::focusWidget(), u"categ"_qs);
    EXPECT_EQ(sheet->shownLabels(), QStringList{u"Categorías"_qs});
}

// Wide: the page on screen is the one highlighted (the first page after the login too), a
// low item stays in view on the next page, and a group named like its page is not repeated.
TEST_F(ShellWalk, TheSideNavigationShowsWhereTheUserIs)
{
    open(1280, 720);
    auto *side = qobject_cast<AppSideNav *>(scaffold()->sideNav());
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(route(), u"/"_qs);
    EXPECT_EQ(selected(side), QStringList{u"Inicio"_qs});
    // The home page's title is its greeting ("Buenos días, …"), after its group.
    ASSERT_EQ(scaffold()->breadcrumb().size(), 2);
    EXPECT_EQ(scaffold()->breadcrumb().first(), u"Vender"_qs);
    EXPECT_TRUE(scaffold()->breadcrumb().last().startsWith(u"Buen"_qs));

    // The list is taller than the window: choose its last item.
    QScrollArea *scroll = side->scrollArea();
    ASSERT_GT(scroll->widget()->height(), scroll->viewport()->height());
    QAbstractButton *last = side->tiles().last();
    const QString label = last->text();
    scroll->ensureWidgetVisible(last);
    last->click();
    runEventLoopFor(50ms);
    side = qobject_cast<AppSideNav *>(scaffold()->sideNav());
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(selected(side), QStringList{label});
    QAbstractButton *chosen = tile(side, label);
    const QRect inView(chosen->mapTo(side->scrollArea()->viewport(), QPoint(0, 0)), chosen->size());
    EXPECT_TRUE(side->scrollArea()->viewport()->rect().contains(inView))
        << inView.y() << " of " << side->scrollArea()->viewport()->height();

    go(u"/inventory"_qs);
    EXPECT_EQ(scaffold()->breadcrumb(),
              (QStringList{u"Inventario"_qs, u"Inventario y movimientos"_qs}));
    go(u"/products"_qs);
    EXPECT_EQ(scaffold()->breadcrumb(), (QStringList{u"Inventario"_qs, u"Productos"_qs}));
}

} // namespace

namespace {

// An administrator whose company's setup is pending lands on the setup wizard at "/".
TEST_F(ShellWalk, ThePendingSetupIsTheWizard)
{
    fixture.setBusiness(u"abarrotes"_qs, false, false);
    window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    root = new MyApp(fixture.services());
    layout->addWidget(root);
    window->resize(1280, 720);
    window->show();
    auto *gate = qobject_cast<SessionGate *>(root->pageStack()->currentPage());
    ASSERT_TRUE(waitUntil([gate] { return gate->shown() == u"setup"_qs; }));
    EXPECT_NE(qobject_cast<InitialSetupScreen *>(gate->content()), nullptr);
    EXPECT_EQ(root->findChild<ModulePlaceholder *>(), nullptr);
}

} // namespace
