#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include "app/repositories/auth_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/app_nav.h"
#include "app/routes/app_startup.h"
#include "app/routes/my_app.h"
#include "app/routes/page_stack.h"
#include "app/providers/app_state.h"
#include "app/utils/app_transitions.h"
#include "platform/preferences/preferences.h"

// Usage: render-shell <output folder>
// Writes gate-wide.png, gate-compact.png, module-wide.png and module-compact.png.
namespace {

void settle(const int ms = 150)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(QWidget *root, const QSize &size, const QString &path)
{
    root->resize(size);
    settle();
    const bool ok = root->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(out);
    AppTransitions::setAnimationsDisabled(true);

    QTemporaryDir dir;
    StartupOptions options;
    options.preferencesPath = dir.filePath(QStringLiteral("preferences.json"));
    options.databaseFolder = dir.path();
    options.secureStoreFolder = dir.path();
    options.apiBaseUrl = QStringLiteral("http://127.0.0.1:9");

    // Nobody logged in: the gate shows the login.
    std::unique_ptr<QWidget> root(startApplication(options));
    auto *shell = qobject_cast<MyApp *>(root.get());
    if (!shell) {
        std::fprintf(stderr, "the root did not start\n");
        return 1;
    }
    root->show();
    bool ok = save(root.get(), QSize(1280, 720), out + QStringLiteral("/gate-wide.png"));
    ok &= save(root.get(), QSize(390, 780), out + QStringLiteral("/gate-compact.png"));

    // A local administrator of a grocery, logged in: a fresh root lands on the home module.
    AppServices services = shell->state()->services();
    services.preferences->setString(QStringLiteral("enterprise_business_type"),
                                    QStringLiteral("abarrotes"));
    User admin;
    admin.uid = QStringLiteral("render-admin");
    admin.name = QStringLiteral("Ana López");
    admin.email = QStringLiteral("ana@tienda.mx");
    admin.role = UserRole::admin;
    LocalAuthRepository users(*services.localStore->store(), *services.preferences);
    users.saveUser(admin);
    users.setLoggedUser(admin.uid);
    root.reset();
    auto module = std::make_unique<MyApp>(services);
    module->show();
    module->resize(1280, 720);
    settle();
    AppNav::go(module->pageStack()->currentPage(), QStringLiteral("/sales"));
    ok &= save(module.get(), QSize(1280, 720), out + QStringLiteral("/module-wide.png"));
    ok &= save(module.get(), QSize(390, 780), out + QStringLiteral("/module-compact.png"));
    return ok ? 0 : 1;
}
