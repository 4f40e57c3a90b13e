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
#include "app/repositories/auth_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/utils/app_transitions.h"
#include "platform/preferences/preferences.h"

namespace render {

void preferOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString prepareOutput(const int argc, char **argv)
{
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    AppTransitions::setAnimationsDisabled(true);
    return out;
}

StartupOptions offlineOptions(const QTemporaryDir &dir)
{
    StartupOptions options;
    options.preferencesPath = dir.filePath(QStringLiteral("preferences.json"));
    options.databaseFolder = dir.path();
    options.secureStoreFolder = dir.path();
    options.apiBaseUrl = QStringLiteral("http://127.0.0.1:9");
    return options;
}

void settle(const int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void pump(const int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool pumpUntil(const std::function<bool()> &done, const int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

bool savePicture(const QPixmap &picture, const QString &path)
{
    const bool ok = !picture.isNull() && picture.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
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
    LocalAuthRepository users(*services.localStore->store(), *services.preferences);
    users.saveUser(admin);
    users.setLoggedUser(admin.uid);
}

} // namespace render
