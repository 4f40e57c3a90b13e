/*
 * Checks that screens which were drawn in one look and then switched end up the same as screens
 * drawn in the new look from the start. cases() describes each screen as a name, a size, a way to
 * build the window, a step that brings it to the wanted state and a step that holds moving parts
 * still. check() picks cases by name, hands them to look_switch::difference() in both directions
 * and reports the failures together. Three shell fixtures supply the guest, the administrator and
 * the newcomer whose apps are drawn.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/providers/app_state.h"
#include "app/providers/theme_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/routes/session_gate.h"
#include "app/screens/login_screen.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/navigation/sync_status_indicator.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/app_spinner.h"
#include "platform/preferences/preferences.h"
#include "tests/app/routes/shell_test_helpers.h"
#include "tests/support/look_switch.h"
#include "tests/support/run_task.h"

namespace {

MyApp *rootOf(QWidget *window)
{
    // The cases put MyApp into a plain window, so it is found as a child and not as the window
    // itself.
    return window->findChild<MyApp *>();
}

// Waits for the session gate to leave its loader.
void settled(QWidget *window)
{
    // A timeout is not reported here; the case then goes on with whatever is shown.
    MyApp *root = rootOf(window);
    (void)waitUntil([root] {
        // Looked up again on each poll, because the current page can change while waiting. Call
        // this while the gate is the current page: with another page the condition stays false
        // until the time runs out.
        auto *gate = qobject_cast<SessionGate *>(root->pageStack()->currentPage());
        return gate && gate->shown() != u"loader"_qs;
    });
}

AppScaffold *frameOf(QWidget *window)
{
    // The page stack can hold several frames, so the first visible one is taken. Null if none is
    // visible.
    for (AppScaffold *frame : rootOf(window)->findChildren<AppScaffold *>())
        if (frame->isVisible())
            return frame;
    return nullptr;
}

LoginScreen *loginOf(QWidget *window)
{
    settled(window);
    return rootOf(window)->findChild<LoginScreen *>();
}

void goTo(QWidget *window, const QString &route)
{
    // The gate has to leave its loader before the navigation starts from its page; the second wait
    // lets the new page come to rest before it is drawn.
    settled(window);
    AppNav::go(rootOf(window)->pageStack()->currentPage(), route);
    look_switch::settle();
}

// Every screen built so far, in the shell as the program shows it, wide and compact, with
// what opens over it: drawn in one look, the look switched, it matches a fresh drawing in the
// new look. The cases run in a few groups, so that each test stays short on a loaded machine.
class ScreensLookSwitch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppTransitions::setAnimationsDisabled(true);
        // The guest gets no user and so starts at the login. The administrator has a business and
        // starts at home, while the newcomer's cases start in the setup.
        admin.setBusiness(u"abarrotes"_qs);
        admin.addLoggedUser(UserRole::admin, u"Abarrotes Lupita"_qs);
        newcomer.setBusiness(u"general"_qs, false, false);
        newcomer.addLoggedUser(UserRole::admin, u"abarrotes-lupita"_qs);
    }
    void TearDown() override { AppTransitions::setAnimationsDisabled(false); }

    QList<look_switch::Case> cases()
    {
        // Each call of the inner function builds a new window with its own app. It holds the
        // fixture by reference, so the cases must not outlive the test object.
        const auto shell = [](ShellFixture &fixture) {
            return [&fixture] {
                auto window = std::make_unique<QWidget>();
                auto *layout = new QVBoxLayout(window.get());
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(new MyApp(fixture.services()));
                return window;
            };
        };
        // Accepts null, since a lookup or cast in the steps below may find no button. The screen
        // is then drawn without what should have opened.
        const auto click = [](QAbstractButton *button) {
            if (button)
                button->click();
        };
        const QSize wide(1280, 720);
        const QSize compact(420, 800);
        // Sets the spinners to one fixed position. Two drawings taken at different moments would
        // otherwise differ by the angle and not by the look.
        const auto still = [](QWidget *window) {
            for (AppSpinner *spinner : window->findChildren<AppSpinner *>())
                spinner->setValue(0.75);
        };
        // A case runs only if one of the tests below passes a prefix of its name to check(), so a
        // case with a new kind of name needs its prefix added there.
        return {
            {u"login-wide"_qs, wide, shell(guest), settled, still},
            {u"login-compact"_qs, compact, shell(guest), settled, still},
            {u"login-refusals"_qs, wide, shell(guest),
             [click](QWidget *w) { click(loginOf(w)->loginButton()); }, still},
            {u"login-recovery"_qs, wide, shell(guest),
             [click](QWidget *w) { click(loginOf(w)->forgotButton()); }, still},
            {u"register"_qs, compact, shell(guest),
             [click](QWidget *w) { click(loginOf(w)->registerButton()); }, still},
            {u"home-wide"_qs, wide, shell(admin), settled, still},
            {u"home-compact"_qs, compact, shell(admin), settled, still},
            {u"appearance-wide"_qs, wide, shell(admin),
             [](QWidget *w) { goTo(w, u"/appearance"_qs); }, still},
            {u"appearance-compact"_qs, compact, shell(admin),
             [](QWidget *w) { goTo(w, u"/appearance"_qs); }, still},
            {u"drawer"_qs, compact, shell(admin),
             [click](QWidget *w) {
                 settled(w);
                 click(qobject_cast<QAbstractButton *>(frameOf(w)->menuButton()));
             },
             still},
            {u"profile-wide"_qs, wide, shell(admin), [](QWidget *w) { goTo(w, u"/profile"_qs); },
             still},
            {u"profile-compact"_qs, compact, shell(admin),
             [](QWidget *w) { goTo(w, u"/profile"_qs); }, still},
            {u"settings-wide"_qs, wide, shell(admin),
             [](QWidget *w) { goTo(w, u"/enterprise-settings"_qs); }, still},
            {u"settings-compact"_qs, compact, shell(admin),
             [](QWidget *w) { goTo(w, u"/enterprise-settings"_qs); }, still},
            {u"setup-wide"_qs, wide, shell(newcomer), settled, still},
            {u"setup-compact"_qs, compact, shell(newcomer), settled, still},
            {u"sync-sheet"_qs, wide, shell(admin),
             [click](QWidget *w) {
                 settled(w);
                 click(rootOf(w)->findChild<SyncStatusIndicator *>());
             },
             still},
        };
    }

    // Runs the cases whose names start with one of `prefixes`, from each look.
    void check(const QStringList &prefixes)
    {
        // Works in two ways. With a window it switches the running app through its theme provider;
        // without one it writes the preference that the next app will start from. That goes to all
        // three fixtures, because the setter is not told which one the case uses.
        const look_switch::Setter setLook = [this](QWidget *window, const bool dark) {
            if (window) {
                rootOf(window)->state()->theme().setTheme(dark ? ThemeMode::dark
                                                               : ThemeMode::light);
                return;
            }
            for (ShellFixture *fixture : {&guest, &admin, &newcomer})
                fixture->preferences->setBool(ThemeProvider::kPrefKey, dark);
        };
        QStringList failures;
        int run = 0;
        for (const look_switch::Case &c : cases()) {
            if (std::none_of(prefixes.begin(), prefixes.end(),
                             [&c](const QString &p) { return c.name.startsWith(p); }))
                continue;
            ++run;
            // Both directions are tried, from light to dark and from dark to light, since a colour
            // may be left behind in only one of them.
            for (const bool fromDark : {false, true}) {
                const QString failure = look_switch::difference(c, fromDark, setLook);
                if (!failure.isEmpty())
                    failures << failure;
            }
        }
        // Without this check a misspelt prefix would select no case and the test would pass
        // without drawing anything.
        EXPECT_GT(run, 0);
        EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    }

    ShellFixture guest;
    ShellFixture admin;
    ShellFixture newcomer;
};

TEST_F(ScreensLookSwitch, TheLoginAndRegistrationFollowAChangeOfLook)
{
    // Four login cases and one registration case, each in two directions: ten comparisons.
    check({u"login-"_qs, u"register"_qs});
}

TEST_F(ScreensLookSwitch, HomeAppearanceAndDrawerFollowAChangeOfLook)
{
    check({u"home-"_qs, u"appearance-"_qs, u"drawer"_qs});
}

TEST_F(ScreensLookSwitch, ProfileAndSettingsFollowAChangeOfLook)
{
    check({u"profile-"_qs, u"settings-"_qs});
}

TEST_F(ScreensLookSwitch, SetupAndTheSyncSheetFollowAChangeOfLook)
{
    // Two setup cases and the sync sheet. With these, the four tests cover all seventeen cases.
    check({u"setup-"_qs, u"sync-sheet"_qs});
}

} // namespace
