/*
 * Shows a page frame in a real window and checks which header, navigation, floating button and
 * overflow menu it offers at a given width. The helpers build the inputs, the fixture puts the
 * scaffold in a window that carries a fake navigator, and the tests then resize that window or set
 * a new header and read the scaffold's accessors. Events are processed after a resize and before
 * the check, because layout changes and deferred deletes take effect in the event loop. The last
 * test drives the hide-on-scroll controller without a scaffold, first with plain offsets and then
 * through a scroll area.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QMenu>
#include <QToolButton>

#include "app/widgets/navigation/app_side_nav.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/scroll_hide_fab.h"
#include "tests/app/widgets/ui/kit_test_helpers.h"
#include "tests/support/run_task.h"

namespace {

// A disabled action is one with an empty std::function, so enabled = false leaves the callback
// out; the enabled case needs a lambda, even one that does nothing, to be non-empty.
AppAction action(const QString &label, bool destructive = false, bool enabled = true)
{
    return AppAction{label, AppIcons::icon(AppIconName::add),
                     enabled ? std::function<void()>([] {}) : std::function<void()>(), destructive};
}

AppScaffold::Inputs page(const QString &title, const QList<AppAction> &actions = {})
{
    AppScaffold::Inputs inputs;
    inputs.title = title;
    inputs.actions = actions;
    return inputs;
}

// Keeps a scaffold, its window and its navigator together for the length of a test. When the
// constructor returns, the form has settled for the width that was asked for.
struct ScaffoldFixture
{
    ScaffoldFixture(int width, AppScaffold::Inputs inputs, bool pushed = false)
    {
        navigator.pushed = pushed;
        // A test that brings its own body keeps it; the others get a plain label, so the frame has
        // something to hold.
        if (!inputs.body)
            inputs.body = new QLabel("contenido");
        // A bare new is right here: the layout makes the scaffold a child of the window, and the
        // window deletes it.
        scaffold = new AppScaffold(std::move(inputs));
        window = std::make_unique<QWidget>();
        // The navigator goes on the window before the scaffold is added and shown, so it is
        // already in place when the frame appears in its final parent.
        AppNavigator::install(window.get(), &navigator);
        auto *layout = new QVBoxLayout(window.get());
        // Default layout margins would make the scaffold narrower than the window, and a 600 px
        // window would then no longer test a 600 px page.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scaffold);
        window->resize(width, 700);
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
        // Pending resize and layout events run here, so tests can read the form and the widths
        // straight after construction.
        QApplication::processEvents();
    }

    FakeNavigator navigator;
    // Not owned here; it is valid as long as the window is.
    AppScaffold *scaffold = nullptr;
    // Declared after the navigator and so destroyed before it: the scaffold goes with the window
    // while the navigator it may use still exists.
    std::unique_ptr<QWidget> window;
};

TEST(AppScaffold, FormFollowsTheWidthBoundaries)
{
    // The widths sit in pairs on both sides of the two limits, 599/600 and 1023/1024. A sideWidth
    // of 0 marks the compact case, where the side navigation is not looked at.
    const struct
    {
        int width;
        AppScaffold::Form form;
        int sideWidth;
    } cases[] = {{599, AppScaffold::Form::compact, 0},
                 {600, AppScaffold::Form::wide, 80},
                 {1023, AppScaffold::Form::wide, 80},
                 {1024, AppScaffold::Form::wide, 256}};
    for (const auto &c : cases) {
        ScaffoldFixture f(c.width, page("Ventas"));
        EXPECT_EQ(f.scaffold->form(), c.form) << c.width;
        if (c.sideWidth > 0) {
            ASSERT_TRUE(f.scaffold->sideNav());
            EXPECT_EQ(f.scaffold->sideNav()->width(), c.sideWidth) << c.width;
        }
        // The gutter changes at the first limit only: 599 gives 16, while 600, 1023 and 1024 give
        // 24.
        EXPECT_EQ(AppScaffold::gutter(f.scaffold), c.width < 600 ? 16 : 24);
    }
}

// One action gets its own button in the top bar, two go into a menu. With a primary action the
// ordinary ones leave the top bar, so of "Importar" and "Borrar" only the destructive "Borrar"
// still counts there.
TEST(AppScaffold, CompactTopBarActionsFollowTheSplit)
{
    {
        ScaffoldFixture f(400, page("Ventas", {action("Exportar")}));
        EXPECT_EQ(f.scaffold->topBarActionButtons().size(), 1);
        EXPECT_FALSE(f.scaffold->overflowButton());
        EXPECT_FALSE(f.scaffold->fab());
    }
    {
        ScaffoldFixture f(400,
                          page("Ventas", {action("Exportar"), action("Imprimir", false, false)}));
        EXPECT_TRUE(f.scaffold->topBarActionButtons().isEmpty());
        ASSERT_TRUE(f.scaffold->overflowButton());
        EXPECT_EQ(f.scaffold->overflowButton()->toolTip(), "Más acciones");
        // The menu is a child object of the button, so it can be found and its entries read before
        // it has ever been opened.
        auto *menu = f.scaffold->overflowButton()->findChild<QMenu *>();
        ASSERT_EQ(menu->actions().size(), 2);
        EXPECT_FALSE(menu->actions().at(1)->isEnabled()) << "an action without callback";
        // At the window's right edge the menu opens towards the window, under its button.
        f.window->move(100, 20);
        QApplication::processEvents();
        static_cast<QToolButton *>(f.scaffold->overflowButton())->click();
        // The menu's geometry means something only once it is on screen, so the wait comes before
        // the position checks.
        ASSERT_TRUE(waitUntil([menu] { return menu->isVisible(); }));
        EXPECT_TRUE(f.window->geometry().contains(menu->geometry()));
        // The right side is the button's bottom edge in screen coordinates, its global top plus
        // its height; the menu may start there or lower, but must not cover the button.
        EXPECT_GE(menu->geometry().top(),
                  f.scaffold->overflowButton()->mapToGlobal(QPoint(0, 0)).y() +
                      f.scaffold->overflowButton()->height());
        menu->close();
    }
    {
        AppScaffold::Inputs inputs =
            page("Productos", {action("Importar"), action("Borrar", true)});
        inputs.primaryAction = action("Nuevo producto");
        ScaffoldFixture f(400, inputs);
        EXPECT_EQ(f.scaffold->topBarActionButtons().size(), 1) << "the destructive one";
        EXPECT_TRUE(f.scaffold->fab());
    }
}

// One floating button at a time: a new header in the compact form replaces it, the wide form
// has none; an action that becomes enabled (or another header action) builds the frame again.
TEST(AppScaffold, TheCompactButtonFollowsTheHeader)
{
    AppScaffold::Inputs inputs = page("Conteo");
    // Even without a callback the primary action has a floating button, which the first assertion
    // below relies on.
    inputs.primaryAction = action("Aplicar", false, false);
    ScaffoldFixture f(400, inputs);
    // Counts the floating buttons a user would see. The explicit flush is needed because
    // processEvents() does not carry out deferred deletes, so a replaced button could still be
    // among the children.
    const auto fabs = [&f] {
        // A replaced button goes with the next turn of the loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int shown = 0;
        for (ScrollHideFab *fab : f.scaffold->findChildren<ScrollHideFab *>())
            shown += fab->isVisible() ? 1 : 0;
        return shown;
    };
    ASSERT_TRUE(f.scaffold->fab());
    EXPECT_EQ(fabs(), 1);
    // The label is the same but the action now has a callback. The count stays 1, where a leftover
    // button from the earlier frame would make it 2.
    f.scaffold->setHeader("Conteo", {}, action("Aplicar"));
    QApplication::processEvents();
    EXPECT_EQ(fabs(), 1);
    f.scaffold->setHeader("Conteo", {}, action("Aplicar"),
                          QList<AppAction>{action("Cancelar", true)});
    EXPECT_EQ(f.scaffold->inputs().actions.size(), 1);
    EXPECT_EQ(fabs(), 1);
    // Past 600 px the frame turns wide, so the count drops from 1 to 0 and the accessor returns
    // null as well.
    f.window->resize(900, 700);
    QApplication::processEvents();
    EXPECT_EQ(f.scaffold->form(), AppScaffold::Form::wide);
    EXPECT_EQ(fabs(), 0);
    EXPECT_FALSE(f.scaffold->fab());
}

// A new count in the subtitle goes into the header as it stands; a subtitle that appears or
// goes, or the compact form coming back to wide, shows the latest one.
TEST(AppScaffold, ANewSubtitleShowsWithoutBuildingTheFrameAgain)
{
    AppScaffold::Inputs inputs = page("Ventas");
    inputs.subtitle = "3 ventas";
    ScaffoldFixture f(900, inputs);
    // Asks the scaffold for its header on each call instead of keeping a pointer, since a subtitle
    // that appears or goes may come with a new header widget.
    const auto subtitleShown = [&f](const QString &text) {
        for (QLabel *label : f.scaffold->pageHeader()->findChildren<QLabel *>())
            if (label->text() == text)
                return true;
        return false;
    };
    // Kept only to compare addresses: the same pointer after setHeader() shows that the header was
    // updated in place.
    QWidget *header = f.scaffold->pageHeader();
    ASSERT_TRUE(header && subtitleShown("3 ventas"));
    f.scaffold->setHeader("Ventas", "1 ventas", std::nullopt);
    EXPECT_EQ(f.scaffold->pageHeader(), header);
    EXPECT_TRUE(subtitleShown("1 ventas"));
    EXPECT_EQ(f.scaffold->inputs().subtitle, "1 ventas");
    // From an empty subtitle on, the pointer saved above is not used again; only the texts are
    // compared.
    f.scaffold->setHeader("Ventas", {}, std::nullopt);
    EXPECT_FALSE(subtitleShown("1 ventas"));
    f.scaffold->setHeader("Ventas", "2 ventas", std::nullopt);
    EXPECT_TRUE(subtitleShown("2 ventas"));
    f.window->resize(400, 700);
    QApplication::processEvents();
    // Set while the frame is compact, so the text has to be remembered and used when the wide
    // header returns at 900 px.
    f.scaffold->setHeader("Ventas", "5 ventas", std::nullopt);
    f.window->resize(900, 700);
    QApplication::processEvents();
    ASSERT_EQ(f.scaffold->form(), AppScaffold::Form::wide);
    EXPECT_TRUE(subtitleShown("5 ventas"));
}

// A header set again with actions that look the same (a screen rebuilding around a newer
// summary) runs the newer callbacks, in both forms, whether or not the frame is built again; a
// callback that sets the header itself is safe.
TEST(AppScaffold, ButtonsRunTheLatestCallbacksOfALookAlikeHeader)
{
    for (const int width : {900, 400}) {
        QStringList ran;
        // The label decides how the action looks and "what" is the text it logs, so two actions
        // can look alike and still be told apart when pressed. "Cancelar" is marked destructive,
        // which in the compact form keeps it in the top bar and out of the floating button.
        const auto recorder = [&ran](const QString &label, const QString &what) {
            return AppAction{label, AppIcons::icon(AppIconName::add),
                             [&ran, what] { ran.append(what); }, label == "Cancelar"};
        };
        AppScaffold::Inputs inputs = page("Conteo", {recorder("Cancelar", "cancelar 1")});
        inputs.subtitle = "5 productos";
        inputs.primaryAction = recorder("Aplicar", "aplicar 1");
        ScaffoldFixture f(width, inputs);
        QWidget *header = f.scaffold->pageHeader();
        f.scaffold->setHeader("Conteo", "5 productos", recorder("Aplicar", "aplicar 2"),
                              QList<AppAction>{recorder("Cancelar", "cancelar 2")});
        // Leaving out the list of actions keeps the ones set before. That is why the presses below
        // log "aplicar 3" from this call but "cancelar 2" from the previous one.
        f.scaffold->setHeader("Conteo", "8 productos", recorder("Aplicar", "aplicar 3"));
        EXPECT_EQ(f.scaffold->pageHeader(), header) << width << ": the frame stays";

        QAbstractButton *apply = nullptr;
        QAbstractButton *cancel = nullptr;
        // The same button may show its label as text or carry it only as its accessible name,
        // depending on the form, so the search accepts either. Hidden buttons are skipped, because
        // a click must go to one the user can reach.
        for (QAbstractButton *b : f.scaffold->findChildren<QAbstractButton *>()) {
            if (!b->isVisible())
                continue;
            if (b->accessibleName() == "Aplicar")
                apply = b;
            if (b->text() == "Cancelar" || b->accessibleName() == "Cancelar")
                cancel = b;
        }
        ASSERT_TRUE(apply && cancel) << width;
        apply->click();
        cancel->click();
        EXPECT_EQ(ran, QStringList({"aplicar 3", "cancelar 2"})) << width;

        // A press that sets the header again replaces the callback that is running.
        int presses = 0;
        // Declared before it is assigned, because the lambda passes itself on by name and captures
        // the variable by reference.
        std::function<void()> again;
        again = [&] {
            ++presses;
            f.scaffold->setHeader("Conteo", "8 productos",
                                  AppAction{"Aplicar", AppIcons::icon(AppIconName::add), again});
        };
        f.scaffold->setHeader("Conteo", "8 productos",
                              AppAction{"Aplicar", AppIcons::icon(AppIconName::add), again});
        apply->click();
        // The second press uses the same pointer, so the first one must have left the button alive
        // and a working callback behind it: presses goes from 1 to 2.
        apply->click();
        EXPECT_EQ(presses, 2) << width;
    }
}

// New actions with the same labels but another enabled state build the frame again.
TEST(AppScaffold, SetActionsFollowsTheEnabledState)
{
    ScaffoldFixture f(900, page("Compras", {action("Escanear compra")}));
    // Looks the button up anew on each call, since setActions() may replace it and a saved pointer
    // would then dangle.
    const auto button = [&f]() -> QAbstractButton * {
        for (QAbstractButton *b : f.scaffold->findChildren<QAbstractButton *>())
            if (b->isVisible() && b->text() == "Escanear compra")
                return b;
        return nullptr;
    };
    ASSERT_TRUE(button() && button()->isEnabled());
    f.scaffold->setActions({action("Escanear compra", false, false)});
    QApplication::processEvents();
    ASSERT_TRUE(button());
    EXPECT_FALSE(button()->isEnabled());
}

TEST(AppScaffold, WideWithoutHeaderShowsNoActionsAnywhere)
{
    AppScaffold::Inputs inputs = page("Ventas", {action("Exportar")});
    inputs.primaryAction = action("Nueva venta");
    // With the header off, the wide form has no place for actions: the primary one does not fall
    // back to a floating button.
    inputs.showHeader = false;
    ScaffoldFixture f(900, inputs);
    EXPECT_FALSE(f.scaffold->pageHeader());
    EXPECT_FALSE(f.scaffold->fab());
}

// A pushed page swaps navigation for a back button in both forms. Pressing it must reach the
// navigator exactly once, which the fake counts in pops.
TEST(AppScaffold, PushedPagesHaveBackAndNoNavigation)
{
    ScaffoldFixture wide(900, page("Detalle"), true);
    EXPECT_TRUE(wide.scaffold->backButton());
    EXPECT_FALSE(wide.scaffold->sideNav());
    EXPECT_TRUE(wide.scaffold->headerActions()) << "the header actions stay on wide pushed pages";
    static_cast<QAbstractButton *>(wide.scaffold->backButton())->click();
    EXPECT_EQ(wide.navigator.pops, 1);

    ScaffoldFixture compact(400, page("Detalle"), true);
    EXPECT_TRUE(compact.scaffold->backButton());
    EXPECT_FALSE(compact.scaffold->bottomNav());
    EXPECT_FALSE(compact.scaffold->headerActions());
    EXPECT_FALSE(compact.scaffold->menuButton());
}

TEST(AppScaffold, ResizingAcross600SwitchesForms)
{
    ScaffoldFixture f(900, page("Ventas"));
    EXPECT_EQ(f.scaffold->form(), AppScaffold::Form::wide);
    f.window->resize(500, 700);
    QApplication::processEvents();
    EXPECT_EQ(f.scaffold->form(), AppScaffold::Form::compact);
    EXPECT_TRUE(f.scaffold->bottomNav());
}

TEST(AppScaffold, TheCompactFloatingButtonGoesWhenTheWindowWidens)
{
    AppScaffold::Inputs inputs = page("Cajas");
    inputs.primaryAction = action("Nueva caja");
    ScaffoldFixture f(400, inputs);
    ASSERT_TRUE(f.scaffold->fab());
    f.window->resize(900, 700);
    QApplication::processEvents();
    EXPECT_EQ(f.scaffold->form(), AppScaffold::Form::wide);
    EXPECT_FALSE(f.scaffold->fab()) << "the header holds the action on wide windows";
    // Going back to 400 px has to bring a button again, so hiding it for good in the wide form
    // would fail here.
    f.window->resize(400, 700);
    QApplication::processEvents();
    ASSERT_TRUE(f.scaffold->fab());
    // Buttons waiting for deletion are removed first. The count below includes hidden children, so
    // it also catches an old button that was kept out of sight.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.scaffold->findChildren<ScrollHideFab *>().size(), 1);
}

// The first two numbers are the old and the new offset: 0 to 40 goes down and hides, 40 to 30 goes
// up and shows. After 30 to 80 hides it again, the jump from 80 to 0 shows it.
TEST(ScrollHideFabController, HidesScrollingDownShowsUpOrAtTop)
{
    ScrollHideFabController controller;
    controller.scrolled(0, 40, 0);
    EXPECT_FALSE(controller.value());
    controller.scrolled(40, 30, 0);
    EXPECT_TRUE(controller.value());
    controller.scrolled(30, 80, 0);
    controller.scrolled(80, 0, 0);
    EXPECT_TRUE(controller.value());

    QScrollArea area;
    auto *content = new QWidget;
    // Larger than the 200 px area in both directions, so both scroll bars have a range; with no
    // range, setValue(100) would be clamped to 0 and nothing would scroll.
    content->setMinimumSize(2000, 2000);
    area.setWidget(content);
    area.resize(200, 200);
    area.show();
    // The scroll bar ranges are worked out during layout, so this has to run before the values are
    // set.
    QApplication::processEvents();
    controller.escuchar(&area);
    area.horizontalScrollBar()->setValue(100);
    EXPECT_TRUE(controller.value()) << "horizontal scrolling never changes it";
    area.verticalScrollBar()->setValue(100);
    EXPECT_FALSE(controller.value());
}

} // namespace
