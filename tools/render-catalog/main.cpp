#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include "app/models/user.h"
#include "app/providers/app_state.h"
#include "app/providers/theme_provider.h"
#include "app/repositories/auth_repository.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/app_nav.h"
#include "app/routes/app_startup.h"
#include "app/routes/my_app.h"
#include "app/routes/page_stack.h"
#include "app/screens/inventory/inventory_screen.h"
#include "app/screens/inventory/inventory_tab_bar.h"
#include "app/screens/inventory/stock_tab.h"
#include "app/utils/app_transitions.h"
#include "app/widgets/common/app_overlay.h"
#include "app/widgets/navigation/notification_bell.h"
#include "platform/preferences/preferences.h"
#include "tools/render-catalog/demo_catalog.h"

// Usage: render-catalog <output folder>
// Writes inventory-stock-{wide,compact}[-dark].png, inventory-kardex-{wide,compact}[-dark].png
// and inventory-alerts-wide.png (the bell's panel over the stock tab).
namespace {

void settle(const int ms = 200)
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

template <class T> T *find(MyApp &root)
{
    return root.pageStack()->currentPage()->findChild<T *>();
}

void closeOverlays(QWidget *root)
{
    for (AppOverlay *overlay : AppOverlay::openIn(root))
        overlay->finish();
    settle(400);
}

bool renderInventory(MyApp &root, const QString &out)
{
    AppNav::go(root.pageStack()->currentPage(), QStringLiteral("/inventory"));
    settle(400);
    auto *screen = find<InventoryScreen>(root);
    if (!screen) {
        std::fprintf(stderr, "the inventory screen did not open\n");
        return false;
    }
    bool ok = true;
    for (const bool dark : {false, true}) {
        root.state()->theme().setTheme(dark ? ThemeMode::dark : ThemeMode::light);
        settle();
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral(".png");
        screen->tabBar()->setCurrent(0);
        ok &= save(&root, QSize(1280, 800), out + "/inventory-stock-wide" + suffix);
        // Scrolled past the lots to the list.
        QScrollBar *bar = screen->stockTab()->findChild<QScrollArea *>()->verticalScrollBar();
        bar->setValue(bar->maximum());
        ok &= save(&root, QSize(1280, 800), out + "/inventory-stock-list-wide" + suffix);
        bar->setValue(0);
        ok &= save(&root, QSize(390, 844), out + "/inventory-stock-compact" + suffix);
        bar->setValue(bar->maximum());
        ok &= save(&root, QSize(390, 844), out + "/inventory-stock-list-compact" + suffix);
        bar->setValue(0);
        screen->tabBar()->setCurrent(1);
        ok &= save(&root, QSize(1280, 800), out + "/inventory-kardex-wide" + suffix);
        ok &= save(&root, QSize(390, 844), out + "/inventory-kardex-compact" + suffix);
    }
    root.state()->theme().setTheme(ThemeMode::light);
    screen->tabBar()->setCurrent(0);
    root.resize(1280, 800);
    settle();
    if (auto *bell = root.findChild<NotificationBell *>()) {
        bell->showPanel();
        settle(600);
        ok &= save(&root, QSize(1280, 800), out + "/inventory-alerts-wide.png");
        closeOverlays(&root);
    }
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

    std::unique_ptr<QWidget> first(startApplication(options));
    auto *shell = qobject_cast<MyApp *>(first.get());
    if (!shell) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    AppServices services = shell->state()->services();
    first.reset();
    seedDemoCatalog(*services.localStore->store(), *services.preferences);
    User admin;
    admin.uid = QStringLiteral("render-admin");
    admin.name = QStringLiteral("Ana López");
    admin.email = QStringLiteral("ana@tienda.mx");
    admin.role = UserRole::admin;
    LocalAuthRepository users(*services.localStore->store(), *services.preferences);
    users.saveUser(admin);
    users.setLoggedUser(admin.uid);

    auto root = std::make_unique<MyApp>(services);
    root->show();
    root->resize(1280, 800);
    settle(400);
    bool ok = renderInventory(*root, out);
    return ok ? 0 : 1;
}
