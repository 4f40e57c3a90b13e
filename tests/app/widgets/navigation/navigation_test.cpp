/*
 * Checks the ways to move between screens: the search sheet, the bottom bar and the side rail. The
 * rules for filtering, entries and selection are static functions, tested without widgets; the
 * rest goes through a real window. A FakeNavigator installed on that window supplies the groups
 * and records the routes and logouts asked for, so no screen has to be opened.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/app_bottom_nav_bar.h"
#include "app/widgets/navigation/app_floating_nav_bar.h"
#include "app/widgets/navigation/app_search_sheet.h"
#include "app/widgets/navigation/app_side_nav.h"
#include "tests/app/widgets/ui/kit_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

// Flattens the groups to "group/item" lines, so one comparison covers which items stayed, under
// which title and in what order.
QStringList labels(const QList<NavGroup> &groups)
{
    QStringList out;
    for (const auto &g : groups)
        for (const auto &i : g.items)
            out << g.title + "/" + i.label;
    return out;
}

TEST(AppSearchSheet, GroupTitleKeepsTheWholeGroupOtherwiseMatchingItems)
{
    FakeNavigator nav;
    // Outer spaces, case and accents do not count: "CATEGORIAS", below, finds "Categorías".
    EXPECT_EQ(labels(AppSearchSheet::visibles(nav.groupList, "  inventario ")),
              QStringList({"Inventario/Productos", "Inventario/Categorías",
                           "Inventario/Verificador de precios"}));
    EXPECT_EQ(labels(AppSearchSheet::visibles(nav.groupList, "CATEGORIAS")),
              QStringList({"Inventario/Categorías"}));
    EXPECT_EQ(labels(AppSearchSheet::visibles(nav.groupList, "cio")),
              QStringList({"Inventario/Verificador de precios", "Negocio/Apariencia"}))
        << "\"Negocio\" matches by title; elsewhere only the items";
    EXPECT_TRUE(AppSearchSheet::visibles(nav.groupList, "zzz").isEmpty());
    // An empty search filters nothing and keeps all three groups.
    EXPECT_EQ(AppSearchSheet::visibles(nav.groupList, "").size(), 3);
}

TEST(AppSearchSheet, EnterClosesTheSheetThenGoesToTheFirstResult)
{
    NoAnimations quiet;
    FakeNavigator nav;
    auto window = kitWindow(400, 700);
    AppNavigator::install(window.get(), &nav);
    // The task is held while the test types, and run after Enter so that the sheet can finish
    // closing and the navigation can happen.
    auto search = showAppSearchSheet(window.get());
    auto *sheet = AppOverlay::openIn(window.get()).last()->panel()->findChild<AppSearchSheet *>();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->field(), "nada que ver");
    EXPECT_TRUE(sheet->showsNoResults());
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    EXPECT_TRUE(nav.went.isEmpty()) << "no results: Enter does nothing";
    sheet->field()->setText("prod");
    EXPECT_EQ(sheet->shownLabels(), QStringList({"Productos"}));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    runTask(std::move(search));
    EXPECT_TRUE(AppOverlay::openIn(window.get()).isEmpty());
    EXPECT_EQ(nav.went, QStringList({"/products"}));
}

TEST(AppBottomNavBar, SellShownAsVenderAndUnknownRouteSelectsBuscar)
{
    FakeNavigator nav;
    // The bar adds Buscar after the navigator's own destinations, which makes five. A route that
    // matches none of them, such as /reports, therefore selects index 4.
    const QList<NavItem> entries = AppBottomNavBar::entries(nav.bottomDestinations());
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries.first().label, "Vender");
    EXPECT_EQ(entries.last().label, "Buscar");
    EXPECT_EQ(AppBottomNavBar::selectedIndex(nav.bottomDestinations(), "/pos"), 0);
    EXPECT_EQ(AppBottomNavBar::selectedIndex(nav.bottomDestinations(), "/reports"), 4);
}

TEST(AppSideNav, CollapsedRailHasTooltipsAndNoLogout)
{
    FakeNavigator nav;
    for (const bool expanded : {false, true}) {
        auto window = std::make_unique<QWidget>();
        AppNavigator::install(window.get(), &nav);
        auto *side = new AppSideNav(
            "/sales", expanded, [](const QString &) {}, window.get());
        window->resize(900, 700);
        window->show();
        ASSERT_EQ(side->tiles().size(), 7);
        EXPECT_EQ(side->tiles().at(1)->property("selected").toBool(), true);
        // Only the collapsed rail needs tooltips, as its labels are hidden. The tooltip must be
        // empty exactly when expanded is true, and the logout button exists in that same case.
        EXPECT_EQ(side->tiles().at(0)->toolTip().isEmpty(), expanded);
        EXPECT_EQ(side->logoutButton() != nullptr, expanded);
    }
}

TEST(AppSideNav, CancelledLogoutKeepsTheUser)
{
    NoAnimations quiet;
    FakeNavigator nav;
    auto window = std::make_unique<QWidget>();
    AppNavigator::install(window.get(), &nav);
    auto *side = new AppSideNav(
        "/sales", true, [](const QString &) {}, window.get());
    window->resize(900, 700);
    window->show();
    side->logoutButton()->click();
    auto overlays = AppOverlay::openIn(window.get());
    ASSERT_EQ(overlays.size(), 1);
    QTest::keyClick(overlays.last(), Qt::Key_Escape);
    // A logout could still come from the event loop after the dialog closes, so it gets time to
    // happen before the count is checked.
    QTest::qWait(20);
    EXPECT_EQ(nav.logouts, 0);
    side->logoutButton()->click();
    // The button is searched for inside the dialog's panel only, because the rail behind it has a
    // logout button too.
    for (auto *b : AppOverlay::openIn(window.get()).last()->panel()->findChildren<QPushButton *>())
        if (b->text() == "Cerrar sesión")
            b->click();
    ASSERT_TRUE(waitUntil([&] { return nav.logouts == 1; }));
}

} // namespace
