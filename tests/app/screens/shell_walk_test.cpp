#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/module_placeholder.h"
#include "app/providers/branch_provider.h"
#include "app/providers/cash_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/providers/product_provider.h"
#include "app/routes/my_app.h"
#include "app/widgets/navigation/page_stack.h"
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
        // The first loads of the state objects.
        ASSERT_TRUE(waitUntil([this] {
            AppState *state = root->state();
            return state && !state->products().isLoading() && !state->enterprise().isLoading() &&
                   !state->cash().isLoading() && state->branches().hasLoaded();
        }));
        QCoreApplication::processEvents();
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
        ASSERT_TRUE(waitUntil([&] { return route() == target && scaffold(); }));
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
    ASSERT_TRUE(waitUntil([this] { return AppOverlay::openIn(root).size() == 1; }));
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
    ASSERT_TRUE(waitUntil([this] { return route() == u"/products"_qs && scaffold(); }));
    EXPECT_TRUE(AppOverlay::openIn(root).isEmpty());
    EXPECT_EQ(route(), u"/products"_qs);

    qobject_cast<QAbstractButton *>(scaffold()->menuButton())->click();
    ASSERT_TRUE(waitUntil([this] { return AppOverlay::openIn(root).size() == 1; }));
    side = qobject_cast<AppSideNav *>(AppOverlay::openIn(root).first()->panel());
    EXPECT_EQ(selected(side), QStringList{u"Productos"_qs});
    side->logoutButton()->click();
    ASSERT_TRUE(waitUntil([this] { return AppOverlay::openIn(root).size() == 2; }));
    for (QPushButton *b : AppOverlay::openIn(root).last()->panel()->findChildren<QPushButton *>())
        if (b->text() == u"Cerrar sesión"_qs)
            b->click();
    ASSERT_TRUE(waitUntil([this] { return !root->state()->auth().isLoggedIn(); }));
    ASSERT_TRUE(waitUntil([this] { return root->findChild<LoginScreen *>() != nullptr; }));
    EXPECT_TRUE(waitUntil([this] { return AppOverlay::openIn(root).isEmpty(); }))
        << "the drawer closes with its page";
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
    ASSERT_TRUE(waitUntil([this] {
        const QList<AppOverlay *> open = AppOverlay::openIn(root);
        return !open.isEmpty() && open.last()->findChild<AppSearchSheet *>();
    }));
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

    // The list is taller than the window: choose an item that the top of the list cuts in
    // half, as a user does who clicks what shows of it.
    QScrollArea *scroll = side->scrollArea();
    ASSERT_GT(scroll->widget()->height(), scroll->viewport()->height());
    QAbstractButton *cut = nullptr;
    int offset = 0;
    for (QAbstractButton *t : side->tiles()) {
        const int half = t->mapTo(scroll->widget(), QPoint(0, 0)).y() + t->height() / 2;
        if (half <= scroll->verticalScrollBar()->maximum() && t->text() != u"Inicio"_qs) {
            cut = t;
            offset = half;
        }
    }
    ASSERT_NE(cut, nullptr);
    const QString label = cut->text();
    const QPointer<AppSideNav> before = side;
    scroll->verticalScrollBar()->setValue(offset);
    ASSERT_EQ(scroll->verticalScrollBar()->value(), offset);
    cut->click();
    ASSERT_TRUE(waitUntil([&] {
        auto *next = scaffold() ? qobject_cast<AppSideNav *>(scaffold()->sideNav()) : nullptr;
        return next && next != before.data() && selected(next) == QStringList{label};
    }));
    side = qobject_cast<AppSideNav *>(scaffold()->sideNav());
    ASSERT_NE(side, nullptr);
    QCoreApplication::processEvents();
    // The list stands where it stood: the next click lands where the user aims.
    EXPECT_EQ(side->scrollArea()->verticalScrollBar()->value(), offset);
    QAbstractButton *chosen = tile(side, label);
    const QRect inView(chosen->mapTo(side->scrollArea()->viewport(), QPoint(0, 0)), chosen->size());
    EXPECT_TRUE(side->scrollArea()->viewport()->rect().intersects(inView))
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
