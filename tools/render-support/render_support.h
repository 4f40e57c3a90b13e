#pragma once

#include <functional>

#include <QString>

#include "app/routes/app_startup.h"

class QPixmap;
class QSize;
class QTemporaryDir;
class QWidget;
struct AppServices;

namespace render {

// Offscreen unless the caller chose a platform; call before the QApplication is made.
void preferOffscreen();
// The output folder (argv[1], else the current one), made if missing. Animations are turned
// off so that pictures show where a change ends.
QString prepareOutput(int argc, char **argv);
// An application kept in `dir` whose server never answers.
StartupOptions offlineOptions(const QTemporaryDir &dir);

// Lets the event loop run for `ms` milliseconds.
void settle(int ms);
// Saves `picture` to `path` and says so on the output.
bool savePicture(const QPixmap &picture, const QString &path);
// Handles events for `ms` milliseconds, in slices of at most 10 ms.
void pump(int ms);
// Handles events until `done` holds or `limitMs` pass; says whether it holds.
bool pumpUntil(const std::function<bool()> &done, int limitMs = 5000);
// Resizes `root`, lets it settle for `settleMs` and saves what it shows.
bool saveAt(QWidget *root, const QSize &size, const QString &path, int settleMs);

// Stores the demo shop's administrator (Ana López) and logs her in.
void logInAdmin(const AppServices &services);

} // namespace render
