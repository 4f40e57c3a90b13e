/*
 * Runs three start-up services close to how the application uses them. The updater feeds the
 * banner from local fake servers, through download and a failed install; the tray notifications
 * are driven by emitting the icon's own click signal; and the whole start-up runs on temporary
 * folders without network. The last two meet in one rule: preparing the notifications may throw
 * when there is no tray, and the application must still start.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <QDir>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include "app/routes/app_startup.h"
#include "app/routes/app_update_service_source.h"
#include "app/routes/tray_notifications.h"
#include "app/services/app_log.h"
#include "app/services/app_update_service.h"
#include "app/widgets/common/app_update_banner.h"
#include "app/widgets/common/app_update_card.h"
#include "shell_test_helpers.h"
#include "tests/support/fake_module_routes.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

using namespace std::chrono_literals;

namespace {

// The updater as the banner's source: the banner finds the update, the installer arrives with
// its progress, and on this system installing it fails without ending the application.
TEST(UpdaterAsBannerSource, FindsDownloadsAndRefusesToInstallOffWindows)
{
    QTemporaryDir dir;
    FakeVendorServer server;
    FakeDownloadHost host;
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(host.listen());
    host.serve("/Velmora-Setup-3.0.0.exe",
               {200, QByteArray(200 * 1024, 'M'), FakeDownloadHost::Framing::statedLength, {}});
    server.makePublic(AppUpdateService::kDescargasPath);
    const std::string url = (host.baseUrl() + "/Velmora-Setup-3.0.0.exe").toStdString();
    // The handler takes its own copy of url, so it does not depend on the local variable's
    // lifetime.
    server.route("GET", AppUpdateService::kDescargasPath, [url](const FakeRequest &) {
        return FakeResponse::json(
            200,
            {{"descargas", {{{"plataforma", "windows"}, {"version", "3.0.0"}, {"url", url}}}}});
    });
    // The installed version, 2.9.9, is below the 3.0.0 on offer, which is what makes the banner
    // find an update. The installer is saved in dir, where its size is checked below.
    AppUpdateService service({server.baseUrl(), QStringLiteral("2.9.9"), dir.path(), "Velmora"});
    AppUpdateServiceSource source(service);

    auto *banner = new AppUpdateBanner(new QWidget, &source, /*supported=*/true);
    // The banner is itself the window. Its owner is declared after the service and the source, so
    // it is destroyed before the objects it uses.
    const std::unique_ptr<QWidget> window(banner);
    window->resize(900, 600);
    window->show();
    // The ticket has items while the download is checked; emptying it further down is what lets
    // the installation be tried.
    banner->setTicketEmpty(false);
    ASSERT_TRUE(waitUntil([banner] { return banner->ready(); }));
    EXPECT_EQ(banner->update()->version, QStringLiteral("3.0.0"));
    EXPECT_EQ(banner->progress(), 100);
    // All 200 * 1024 = 204800 bytes served must be on disk, not just a progress of 100.
    EXPECT_EQ(QFileInfo(dir.filePath("Velmora-Setup-3.0.0.exe")).size(), 200 * 1024);

    banner->setTicketEmpty(true);
    ASSERT_TRUE(waitUntil([banner] { return banner->error().has_value(); }));
    EXPECT_EQ(banner->error(), QStringLiteral("No se pudo abrir el instalador."));
}

TEST(TrayNotifications, AClickOpensTheLastMessagesPayload)
{
    TrayNotifications unavailable(false);
    // With false the tray counts as missing and initialize() throws, the case that start-up has to
    // survive.
    EXPECT_THROW(unavailable.initialize({}, {}), std::runtime_error);

    TrayNotifications tray(true);
    QList<std::optional<QString>> clicks;
    tray.initialize({QStringLiteral("Velmora"), {}, {}},
                    [&clicks](const std::optional<QString> &payload) { clicks.append(payload); });
    ASSERT_NE(tray.trayIcon(), nullptr);
    EXPECT_EQ(tray.trayIcon()->toolTip(), QStringLiteral("Velmora"));
    EXPECT_FALSE(tray.trayIcon()->icon().isNull());

    tray.show(1, QStringLiteral("Pedido 12"), QStringLiteral("Juan"), QStringLiteral("/sales"), {});
    tray.show(2, QStringLiteral("Resumen"), QStringLiteral("Hoy"), std::nullopt, {});
    // messageClicked carries no argument, so the payload has to be remembered from the last
    // show(). Here that is message 2, which has none: the click gives nullopt and not the "/sales"
    // of message 1. After message 3 the click gives "/pos".
    emit tray.trayIcon()->messageClicked();
    tray.show(3, QStringLiteral("Caja"), QStringLiteral("Abre"), QStringLiteral("/pos"), {});
    emit tray.trayIcon()->messageClicked();
    EXPECT_EQ(clicks, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("/pos")}));
}

// Start-up step 6: the notices' local notifications are prepared before the root shows; on a
// desktop without a tray the application starts without them.
TEST(StartupNotices, NotificationsArePreparedBeforeTheRoot)
{
    QTemporaryDir dir;
    StartupOptions options;
    options.preferencesPath = dir.filePath(QStringLiteral("preferences.json"));
    options.databaseFolder = dir.filePath(QStringLiteral("db"));
    options.secureStoreFolder = dir.filePath(QStringLiteral("secure"));
    options.apiBaseUrl = QStringLiteral("http://127.0.0.1:1");
    options.connectivitySource = [] { return new OfflineSource; };
    QDir().mkpath(options.databaseFolder);
    // The log is shared by the whole process, so the lines already there are counted and skipped
    // below; otherwise an earlier test's line could satisfy the check.
    const qsizetype before = AppLog::lineas().size();
    const std::unique_ptr<QWidget> root(startApplication(options));
    ASSERT_NE(root, nullptr);
    // The QByteArray makes this a comparison of text; two plain char pointers would be compared by
    // address.
    EXPECT_EQ(root->metaObject()->className(), QByteArray("MyApp"));
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        const QStringList lines = AppLog::lineas().mid(before);
        EXPECT_FALSE(
            lines.filter(QStringLiteral("Notificaciones locales sin iniciar: ")).isEmpty());
    }
}

} // namespace
