// Pictures of the account screens as a new business owner goes through them, against the demo
// company of the fake vendor server (in this process, on 127.0.0.1):
//   render-accounts <output folder>
// Each picture is written wide (1280 x 720) and compact (390 x 800), light and dark:
//   register-1-company … register-5-review, register-google-review: the registration steps;
//   scene-1-start, scene-2-database, scene-3-ready: the creation scene at three moments;
//   setup-1-base … setup-4-summary: the initial setup;
//   profile, profile-preset: the profile before and after choosing a preset avatar;
//   settings: the settings page.
// Names end in "-wide-light", "-wide-dark", "-compact-light" and "-compact-dark".

#include <chrono>
#include <cstdio>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/providers/app_state.h"
#include "app/providers/auth_provider.h"
#include "app/providers/enterprise_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/app_startup.h"
#include "app/routes/my_app.h"
#include "app/routes/session_gate.h"
#include "app/screens/initial_setup/initial_setup_screen.h"
#include "app/screens/initial_setup/setup_parts.h"
#include "app/screens/login_screen.h"
#include "app/screens/profile/profile_screen.h"
#include "app/screens/registration/creando_empresa_scene.h"
#include "app/screens/registration/registration_parts.h"
#include "app/screens/registration/registration_screen.h"
#include "app/screens/registration/scene_clock.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_snack.h"
#include "app/widgets/navigation/page_stack.h"
#include "tests/support/fake_vendor_server.h"
#include "tools/fake-vendor-server/demo_company.h"
#include "tools/render-support/render_support.h"

namespace {

// A fixed pause for changes that offer no condition to wait on; where there is one, waitFor is
// used.
void settle(const int ms = 120)
{
    render::pump(ms);
}

// Returns false when the limit passes first. Steps the tour cannot go on without turn that into
// fail; a picture that can do without ignores it.
bool waitFor(const std::function<bool()> &condition, const int limitMs = 15000)
{
    return render::pumpUntil(condition, limitMs);
}

// Searches the whole tree below root, not root itself, and takes the first visible match. Widgets
// on hidden pages are passed over, since isVisible needs the ancestors to be visible too. Null
// when nothing matches.
template <typename T> T *find(QWidget *root)
{
    for (T *found : root->findChildren<T *>()) {
        if (found->isVisible())
            return found;
    }
    return nullptr;
}

// Returns the exit code, so main can report and leave in one statement.
int fail(const char *what)
{
    std::fprintf(stderr, "render-accounts: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform plugin while it is constructed.
    render::preferOffscreen();
    QApplication app(argc, argv);
    const QString out = render::prepareOutput(argc, argv);

    // Declared before the window, so on any return the window is destroyed first and the server is
    // still there while it closes.
    FakeVendorServer server;
    DemoCompany demo;
    demo.password = QStringLiteral("Demo-render1");
    // Holds the registration's answer back for six seconds of real time, so that scene-2-database
    // can be taken while the scene still waits for it. It has to stay below the 15 seconds waitFor
    // allows.
    demo.registrationDelay = std::chrono::milliseconds(6000);
    demo.install(server);
    if (!server.listen())
        return fail("the fake server does not listen");

    // Deleted with its contents when main ends; like the server, it outlives the window that uses
    // it.
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window(startApplication(render::onlineOptions(dir, server.baseUrl())));
    auto *root = qobject_cast<MyApp *>(window.get());
    if (!root)
        return fail("the application did not start");
    root->resize(1280, 720);
    root->show();
    render::Shooter shooter(root, out, 120, 60);
    // Asks for the current page afresh at each call, because pages are pushed and replaced along
    // the way. It gives null while another kind of page is on top, so the conditions test gate()
    // before shown().
    const auto gate = [root] {
        return qobject_cast<SessionGate *>(root->pageStack()->currentPage());
    };
    if (!waitFor([&] { return gate() && gate()->shown() == QStringLiteral("login"); }))
        return fail("no login");

    // The registration, with a clock of its own so the scene can be stopped at a moment.
    ManualSceneClock sceneClock;
    auto *registration = new RegistrationScreen(*root->state(), &sceneClock);
    root->pageStack()->push(registration, RouteSettings{QStringLiteral("/register"), {}, {}});
    settle();
    registration->companyField()->setText(QStringLiteral("Abarrotes La Esperanza"));
    shooter.shoot(QStringLiteral("register-1-company"));
    registration->primaryButton()->click();
    shooter.shoot(QStringLiteral("register-2-method"));
    // The Google way is taken first: it goes from the method straight to the review. Going back
    // once returns to the method, where the email tile replaces the choice and the longer way
    // begins.
    registration->googleTile()->click();
    registration->primaryButton()->click();
    shooter.shoot(QStringLiteral("register-google-review"));
    registration->backButton()->click();
    registration->emailTile()->click();
    registration->primaryButton()->click();
    registration->firstNamesField()->setText(QStringLiteral("Esperanza"));
    registration->lastNamesField()->setText(QStringLiteral("Ramírez Soto"));
    registration->emailField()->setText(QStringLiteral("esperanza@abarroteslaesperanza.mx"));
    shooter.shoot(QStringLiteral("register-3-admin"));
    registration->primaryButton()->click();
    registration->passwordField()->setText(QStringLiteral("Esperanza%24"));
    // One character short on purpose, so the picture shows two passwords that differ; the full one
    // is entered before moving on.
    registration->confirmationField()->setText(QStringLiteral("Esperanza%2"));
    shooter.shoot(QStringLiteral("register-4-password"));
    registration->confirmationField()->setText(QStringLiteral("Esperanza%24"));
    registration->primaryButton()->click();
    shooter.shoot(QStringLiteral("register-5-review"));

    // The scene: its first phase, the wait for the database, and the finished phase.
    AppTransitions::setAnimationsDisabled(false);
    // The scene is expected as soon as the click returns, so it is checked without waiting. From
    // here its time moves only when sceneClock is advanced, while the server answers in real time.
    registration->primaryButton()->click();
    if (!registration->scene())
        return fail("no creation scene");
    sceneClock.advance(450);
    shooter.shoot(QStringLiteral("scene-1-start"));
    // Takes off the 450 ms already spent, which leaves the scene at 1100 + 6600 + 700 = 8400 ms
    // from its start.
    sceneClock.advance(1100 - 450 + 2200 * 3 + 700);
    shooter.shoot(QStringLiteral("scene-2-database"));
    // Waits in real time; the scene clock stands still meanwhile, so a slow answer does not change
    // the next picture.
    if (!waitFor([&] { return registration->serverDone(); }))
        return fail("the registration did not answer");
    // Another 2150 ms, which brings the scene to 10,550 ms; it is added after the answer, because
    // the finished phase depends on it.
    sceneClock.advance(150 * 5 + 1400);
    shooter.shoot(QStringLiteral("scene-3-ready"));
    AppTransitions::setAnimationsDisabled(true);
    // Runs the scene out, so that the application can leave it for the new company.
    sceneClock.advance(3000);

    // The new company: the gate leads its administrator to the initial setup.
    if (!waitFor([&] {
            return root->epoca() >= 1 && gate() && gate()->shown() == QStringLiteral("setup");
        }))
        return fail("no initial setup after the registration");
    shooter.setRoot(root);
    // Looked up only now, since the gate has just reported that it shows the setup.
    auto *setup = find<InitialSetupScreen>(root);
    if (!setup)
        return fail("no setup screen");
    // The result is ignored: after five seconds the picture is taken with or without the samples.
    waitFor([&] { return setup->samplesLoaded(); }, 5000);
    shooter.shoot(QStringLiteral("setup-1-base"));
    setup->mainButton()->click();
    shooter.shoot(QStringLiteral("setup-2-payments"));
    setup->mainButton()->click();
    // The card is chosen by its key, so the order of the cards does not matter.
    for (_BusinessTypeCard *card : setup->businessCards()) {
        if (card->key() == QStringLiteral("abarrotes"))
            card->click();
    }
    shooter.shoot(QStringLiteral("setup-3-business"));
    setup->mainButton()->click();
    shooter.shoot(QStringLiteral("setup-4-summary"));
    setup->mainButton()->click();
    // Only the start is compared, as more text follows the colon. The limit is longer than the
    // usual 15 seconds.
    if (!waitFor([&] { return gate() && gate()->shown().startsWith(QStringLiteral("home:")); },
                 20000))
        return fail("the setup did not lead home");
    settle(500);

    AppNav::go(root->pageStack()->currentPage(), QStringLiteral("/profile"));
    settle();
    shooter.shoot(QStringLiteral("profile"));
    // Without a visible profile screen the choice is skipped and the tour goes on.
    if (auto *profile = find<ProfileScreen>(root)) {
        profile->presetButtons().value(7)->click();
        // Choosing an avatar keeps the screen busy for a while; the picture waits for that to end,
        // or for the limit.
        waitFor([&] { return !profile->busy(); });
    }
    shooter.shoot(QStringLiteral("profile-preset"));
    AppNav::go(root->pageStack()->currentPage(), QStringLiteral("/enterprise-settings"));
    // Clears a message still showing, which would otherwise lie over the settings picture.
    hideAppSnack(root);
    settle(400);
    shooter.shoot(QStringLiteral("settings"));
    // The shots are not checked one by one; their outcome is asked for once here and becomes the
    // exit code.
    return shooter.ok() ? 0 : 1;
}
