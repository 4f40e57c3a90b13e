#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>

#include "app/providers/app_services.h"
#include "app/routes/app_startup.h"

class MyApp;
class QPixmap;
class QTemporaryDir;
class QWidget;
struct QMetaObject;

namespace render {

// The two widths every screen is drawn at.
inline const QSize kWide(1280, 800);
inline const QSize kCompact(390, 844);

// Offscreen unless the caller chose a platform; call before the QApplication is made.
void preferOffscreen();
// The output folder (argv[1], else `fallback`, else the current one), made if missing.
// Animations are turned off so that pictures show where a change ends.
QString prepareOutput(int argc, char **argv, const QString &fallback = {});
// An application kept in `dir` whose server never answers.
StartupOptions offlineOptions(const QTemporaryDir &dir);

// An application kept in `dir` that talks to the server at `baseUrl` over a network that is
// always there.
StartupOptions onlineOptions(const QTemporaryDir &dir, const QString &baseUrl);

// Lets the event loop run for `ms` milliseconds.
void settle(int ms);
// Saves `picture` to `path` and says so on the output.
bool savePicture(const QPixmap &picture, const QString &path);
// Handles events for `ms` milliseconds, in slices of at most 10 ms.
void pump(int ms);
// Handles events until `done` holds or `limitMs` pass; says whether it holds.
bool pumpUntil(const std::function<bool()> &done, int limitMs = 5000);
// Saves what `root` shows with its spinners stopped and no field focused, after `settleMs` of
// events.
bool saveStill(QWidget *root, const QString &path, int settleMs = 150);
// Resizes `root`, lets it settle for `settleMs` and saves what it shows.
bool saveAt(QWidget *root, const QSize &size, const QString &path, int settleMs);

// Stores the demo shop's administrator (Ana López) and logs her in.
void logInAdmin(const AppServices &services);

// The services of an application started with `options`, its first window closed again; says
// so on the output when it does not start.
std::optional<AppServices> startServices(const StartupOptions &options);
// Shows `root` and lays it out wide.
void showWide(MyApp &root);
// A window over `services`, shown wide.
std::unique_ptr<MyApp> showApp(const AppServices &services);

// Runs `task` to its end (or for `limitMs`) while handling events; a failure only ends it.
void runTask(QCoro::Task<void> task, int limitMs = 30000);
// Shows `root` wide and brings everything over from its server.
void showAndSync(MyApp &root);

// Closes every overlay open over `root` and lets the closing settle for `settleMs`.
void closeOverlays(QWidget *root, int settleMs = 300);

// Goes to `route` and waits for its guarded content of type `type`; null if it never shows.
QWidget *openRoute(MyApp &root, const QString &route, const QMetaObject &type);
template <class T> T *openRoute(MyApp &root, const QString &route)
{
    return static_cast<T *>(openRoute(root, route, T::staticMetaObject));
}

// Pictures of what `root` shows, in both looks and at both widths, named
// <out>/<name>-wide.png, -compact.png, -wide-dark.png and -compact-dark.png. Spinners are
// frozen so that pictures come out the same each time.
struct Shot
{
    MyApp &root;
    QString out;
    bool ok = true;

    // `again` opens an overlay anew at each width, for the width it has to fit.
    void save(const QString &name, const std::function<void()> &again = {});
};

// Pictures of what `root` shows at 1280 x 720 and 390 x 800, light and dark, named
// <out>/<name>-wide-light.png, -wide-dark, -compact-light and -compact-dark. Each change of
// size or look settles for `settleMs`, then `ready` runs and settles for `readyMs`.
class Shooter
{
public:
    Shooter(QWidget *root, QString out, int settleMs = 250, int readyMs = 120);

    void setRoot(QWidget *root) { m_root = root; }
    void shoot(const QString &name, const std::function<void()> &ready = {});
    bool ok() const { return m_ok; }

private:
    void setDark(bool dark);

    QWidget *m_root;
    QString m_out;
    int m_settleMs;
    int m_readyMs;
    bool m_ok = true;
};

} // namespace render
