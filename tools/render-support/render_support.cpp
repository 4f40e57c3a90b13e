/*
 * Turns live widgets into picture files: prepares the platform and output folder, starts an
 * application or a window, runs the event loop until the interface has come to rest, then grabs
 * the widget and saves it. Waiting happens on the calling thread through settle(), pump() and
 * pumpUntil(), and runTask() ties coroutines to that same waiting. The capture paths end in
 * savePicture(), whose result is returned or gathered in an ok flag. preferOffscreen() has to run
 * before the QApplication is constructed, since the platform is chosen there.
 */
#include "tools/render-support/render_support.h"

#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "app/models/user.h"
#include "app/providers/app_services.h"
#include "app/providers/app_state.h"
#include "app/providers/theme_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/routes/route_guard.h"
#include "app/services/connectivity_source.h"
#include "app/services/sync/sync_service.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_spinner.h"
#include "platform/preferences/preferences.h"

namespace render {

namespace {

// Reports wifi without asking the system, so the state of the real network cannot change what gets
// drawn.
class AlwaysOnline final : public ConnectivitySource
{
public:
    using ConnectivitySource::ConnectivitySource;
    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override
    {
        co_return QList<ConnectionKind>{ConnectionKind::wifi};
    }
};

} // namespace

void preferOffscreen()
{
    // An empty variable counts as no choice, just like a missing one; a value such as "xcb" is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString prepareOutput(const int argc, char **argv, const QString &fallback)
{
    const QString out = argc > 1              ? QString::fromLocal8Bit(argv[1])
                        : !fallback.isEmpty() ? fallback
                                              : QDir::currentPath();
    QDir().mkpath(out);
    AppTransitions::setAnimationsDisabled(true);
    return out;
}

// The options point into `dir`, and a QTemporaryDir by default deletes its folder when destroyed,
// so `dir` has to outlive whatever is started with them.
StartupOptions offlineOptions(const QTemporaryDir &dir)
{
    StartupOptions options;
    options.preferencesPath = dir.filePath(QStringLiteral("preferences.json"));
    options.databaseFolder = dir.path();
    options.secureStoreFolder = dir.path();
    options.apiBaseUrl = QStringLiteral("http://127.0.0.1:9");
    return options;
}

StartupOptions onlineOptions(const QTemporaryDir &dir, const QString &baseUrl)
{
    StartupOptions options = offlineOptions(dir);
    options.apiBaseUrl = baseUrl;
    // A factory rather than an instance: each call makes a new source without a parent.
    options.connectivitySource = [] { return new AlwaysOnline; };
    return options;
}

void settle(const int ms)
{
    // exec() sleeps between events until the timer quits the loop, so this takes about `ms`
    // however little there is to handle.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void pump(const int ms)
{
    QElapsedTimer clock;
    clock.start();
    // processEvents() returns as soon as nothing is pending, so the clock decides when to stop.
    // With `ms` at 0 no event is handled.
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool pumpUntil(const std::function<bool()> &done, const int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns without handling
    // events. It is asked again after the loop, which counts a change made in the last slice;
    // `done` must therefore bear repeated calls.
    while (!done() && clock.elapsed() < limitMs)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

bool savePicture(const QPixmap &picture, const QString &path)
{
    // A null picture counts as a failure without trying to write it. The image format follows from
    // the extension in `path`.
    const bool ok = !picture.isNull() && picture.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

bool saveStill(QWidget *root, const QString &path, const int settleMs)
{
    for (AppSpinner *spinner : root->findChildren<AppSpinner *>())
        spinner->setValue(0.75);
    // A focused field could be caught with its caret on or off, which would make pictures differ
    // between runs. The events that follow from this are handled by the pump below, before the
    // grab.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    pump(settleMs);
    return savePicture(root->grab(), path);
}

bool saveAt(QWidget *root, const QSize &size, const QString &path, const int settleMs)
{
    root->resize(size);
    settle(settleMs);
    return savePicture(root->grab(), path);
}

void logInAdmin(const AppServices &services)
{
    User admin;
    admin.uid = QStringLiteral("render-admin");
    admin.name = QStringLiteral("Ana López");
    admin.email = QStringLiteral("ana@tienda.mx");
    admin.role = UserRole::admin;
    // Works on the same store and preferences the services hold, so a window built over those
    // services finds this login. The user is saved first because setLoggedUser() is handed just
    // the uid.
    LocalAuthRepository users(*services.localStore->store(), *services.preferences);
    users.saveUser(admin);
    users.setLoggedUser(admin.uid);
}

std::optional<AppServices> startServices(const StartupOptions &options)
{
    // Owns the first window for the length of this function. The returned services are built
    // before it is destroyed, so they are taken while the shell still exists.
    std::unique_ptr<QWidget> first(startApplication(options));
    auto *shell = qobject_cast<MyApp *>(first.get());
    if (!shell) {
        std::fprintf(stderr, "the application did not start\n");
        return std::nullopt;
    }
    return shell->state()->services();
}

void showWide(MyApp &root)
{
    root.show();
    root.resize(kWide);
    settle(400);
}

std::unique_ptr<MyApp> showApp(const AppServices &services)
{
    auto root = std::make_unique<MyApp>(services);
    showWide(*root);
    return root;
}

void runTask(QCoro::Task<void> task, const int limitMs)
{
    bool done = false;
    // The lambda captures nothing and takes the task and flag as parameters: a coroutine keeps its
    // parameters in its own frame, while captures would be lost with the temporary lambda. Errors
    // are swallowed so that the flag is set either way; a caller that needs the outcome has to
    // look at what the task changed.
    [](QCoro::Task<void> running, bool *flag) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (...) {
        }
        *flag = true;
    }(std::move(task), &done);
    pumpUntil([&] { return done; }, limitMs);
}

void showAndSync(MyApp &root)
{
    showWide(root);
    runTask(root.state()->sync().sincronizarTodo());
}

void closeOverlays(QWidget *root, const int settleMs)
{
    for (AppOverlay *overlay : AppOverlay::openIn(root))
        overlay->finish();
    settle(settleMs);
}

QWidget *openRoute(MyApp &root, const QString &route, const QMetaObject &type)
{
    AppNav::go(root.pageStack()->currentPage(), route);
    QWidget *screen = nullptr;
    pumpUntil([&] {
        auto *guard = qobject_cast<RouteGuard *>(root.pageStack()->currentPage());
        // The current page may not be the guard yet, or its content may still be another type, so
        // `screen` is worked out anew on each poll. The cast also accepts subclasses of `type`,
        // and the template overload relies on it for its static_cast.
        screen = guard && type.cast(guard->content()) ? guard->content() : nullptr;
        return screen != nullptr;
    });
    settle(300);
    return screen;
}

// Four pictures per call: the look changes in the outer loop and the width in the inner one, so
// `again` runs up to four times and has to cope with the overlay it opened the time before.
void Shot::save(const QString &name, const std::function<void()> &again)
{
    for (const bool dark : {false, true}) {
        root.state()->theme().setTheme(dark ? ThemeMode::dark : ThemeMode::light);
        for (const QSize &size : {kWide, kCompact}) {
            root.resize(size);
            settle(250);
            if (again) {
                again();
                settle(450);
            }
            // Looked up after `again`, so that spinners inside a newly opened overlay are
            // included.
            for (AppSpinner *spinner : root.findChildren<AppSpinner *>())
                spinner->setValue(0.7);
            // For the name "list", the compact dark pass gives list-compact-dark.png, while the
            // light one has no look in its name.
            const QString suffix =
                (size == kWide ? QStringLiteral("-wide") : QStringLiteral("-compact")) +
                (dark ? QStringLiteral("-dark") : QString());
            ok &= savePicture(root.grab(), out + u'/' + name + suffix + QStringLiteral(".png"));
        }
    }
    // Leaves the window light and wide, the state in which the next screen is set up.
    root.state()->theme().setTheme(ThemeMode::light);
    root.resize(kWide);
    settle(200);
}

Shooter::Shooter(QWidget *root, QString out, const int settleMs, const int readyMs)
    : m_root(root), m_out(std::move(out)), m_settleMs(settleMs), m_readyMs(readyMs)
{}

void Shooter::shoot(const QString &name, const std::function<void()> &ready)
{
    // These sizes are separate from kWide and kCompact, so changing those does not affect a
    // Shooter.
    const struct
    {
        const char *form;
        QSize size;
    } forms[] = {{"wide", QSize(1280, 720)}, {"compact", QSize(390, 800)}};
    for (const auto &form : forms) {
        for (const bool dark : {false, true}) {
            setDark(dark);
            m_root->resize(form.size);
            settle(m_settleMs);
            if (ready)
                ready();
            settle(m_readyMs);
            const QString path = QDir(m_out).filePath(
                QStringLiteral("%1-%2-%3.png")
                    .arg(name, QLatin1String(form.form),
                         dark ? QStringLiteral("dark") : QStringLiteral("light")));
            // savePicture() stands on the left so that it still runs after an earlier failure; the
            // other way round, && would skip the remaining pictures.
            m_ok = savePicture(m_root->grab(), path) && m_ok;
        }
    }
    setDark(false);
    m_root->resize(1280, 720);
    settle(m_settleMs);
}

void Shooter::setDark(const bool dark)
{
    // A root that is not a MyApp, or has no state yet, keeps its look; the pictures are taken all
    // the same.
    if (auto *app = qobject_cast<MyApp *>(m_root); app && app->state())
        app->state()->theme().setTheme(dark ? ThemeMode::dark : ThemeMode::light);
}

} // namespace render
