/*
 * Starts the application: prepares the log, the texts and the icons, builds the long-lived
 * services in order of dependency, and returns the root widget that uses them. Services hold
 * references to those made before them, so the order of construction is part of the design.
 * Notices are wired in two steps, first the check of route names and, once the root exists, the
 * opening of pages. A standard exception on the way becomes an error page in place of the root.
 */
#include "app/routes/app_startup.h"

#include <memory>
#include <stdexcept>

#include <QApplication>
#include <QDesktopServices>
#include <QPointer>

#include "app/barcode_detector/model_manager.h"
#include "app/providers/app_services.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/app_router.h"
#include "app/routes/app_update_service_source.h"
#include "app/routes/my_app.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/routes/tray_notifications.h"
#include "app/routes/startup_error_page.h"
#include "app/services/ai_product_service.h"
#include "app/services/api_service.h"
#include "app/services/app_log.h"
#include "app/services/app_update_service.h"
#include "app/services/google_auth_service.h"
#include "app/services/push_notification_service.h"
#include "app/services/service_addresses.h"
#include "app/services/web_admin.h"
#include "app/widgets/common/file_open_dialog.h"
#include "app/widgets/common/material_icons.h"
#include "platform/core/background_threads.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/secure_store.h"

namespace {

// The services that live as long as the process; never torn down (the databases stay open
// until it ends).
struct ProcessServices
{
    // Comes first because the local store, the stock alerts and the API service are built with a
    // reference to it. The others hold references or raw pointers to objects owned here, so
    // resetting or replacing one while the process runs would leave them dangling.
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<SecureStore> secureStore;
    std::unique_ptr<LocalStoreService> localStore;
    std::unique_ptr<StockAlertProvider> stockAlerts;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<GoogleAuthService> google;
    std::unique_ptr<PushNotificationService> notices;
    std::unique_ptr<AppUpdateService> updates;
    std::unique_ptr<AppUpdateServiceSource> updateSource;
};

// Opens a notice's route over the current page of the root, when the root has a signed-in tree.
void pushNoticeRoute(const QPointer<MyApp> &root, const QString &route)
{
    // A notice can be clicked after the root is destroyed, when the QPointer reads null, or while
    // it has no state tree or page stack; the click is then dropped.
    if (!root || !root->state() || !root->pageStack())
        return;
    const RouteSettings settings{route, {}, {}};
    // A route missing from the table builds no page, so nothing is pushed.
    if (QWidget *page = AppRouter::build(*root->state(), route, settings))
        root->pageStack()->push(page, settings);
}

} // namespace

// Returns null when there is no QApplication, since widgets cannot exist without one; otherwise
// the result is the root or the error page, both made without a parent here, so the caller has to
// show and own it.
QWidget *startApplication(const StartupOptions &options)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    try {
        // The log comes up first, so that a failure in any later step can be written by the
        // handler at the end.
        AppLog::init();
        // The background jobs leave the interface a core of its own.
        background_threads::configureSharedPool();
        // The toolkit's own texts (file dialogs, text menus) in Spanish like the rest.
        installQtSpanish();
        // Without the icon font every icon would be an empty square: say which package has it.
        if (!MaterialIcons::load())
            throw std::runtime_error(MaterialIcons::missingFontMessage().toStdString());
        // Dates are written from fixed Spanish tables: there is no locale data to load.
        auto *process = new ProcessServices;
        // An empty path in the options means the default place; the database folder below follows
        // the same rule. Giving both keeps a run away from the user's own preferences and
        // databases.
        process->preferences = std::make_unique<Preferences>(options.preferencesPath.isEmpty()
                                                                 ? Preferences::defaultPath()
                                                                 : options.preferencesPath);
        process->localStore = std::make_unique<LocalStoreService>(
            *process->preferences, options.databaseFolder.isEmpty()
                                       ? LocalStoreService::defaultFolder()
                                       : options.databaseFolder);
        // The store is initialised before the stock alerts are built on it. An exception here ends
        // the start with the error page.
        process->localStore->init();

        process->stockAlerts =
            std::make_unique<StockAlertProvider>(*process->preferences, *process->localStore);
        StockAlertProvider *alerts = process->stockAlerts.get();
        // The alerts object is also the context of the connection, so Qt drops the connection if
        // that object is destroyed, and the captured pointer is not used afterwards. Being
        // connected after init(), it does not hear signals sent during it.
        QObject::connect(process->localStore.get(), &LocalStoreService::epocaChanged, alerts,
                         [alerts] { alerts->reiniciar(); });

        const ServiceAddresses addresses =
            ServiceAddresses::fromStart(options.arguments, options.environment);
        setWebAdminBaseUrl(addresses.webAdminUrl);
        process->secureStore = createSystemSecureStore(options.secureStoreFolder);
        // An address given in the options wins over the one worked out from the arguments and the
        // environment.
        process->api = std::make_unique<ApiService>(
            options.apiBaseUrl.isEmpty() ? addresses.apiBaseUrl : options.apiBaseUrl,
            *process->secureStore, *process->preferences);
        // Taken from the built service and not from the addresses, so the models and the update
        // check further down follow the same override.
        ModelManager::setApiBaseUrl(process->api->baseUrl());
        process->google = std::make_unique<GoogleAuthService>(
            GoogleAuthService::defaultConfig(),
            [](const QUrl &url) { return QDesktopServices::openUrl(url); });
        process->updates = std::make_unique<AppUpdateService>(
            AppUpdateService::defaultConfig(process->api->baseUrl()));
        process->updateSource = std::make_unique<AppUpdateServiceSource>(*process->updates);

        // Local notifications, and a notice whose click launched the application remembered.
        process->notices = std::make_unique<PushNotificationService>(*process->api);
        PushNotificationService &notices = *process->notices;
        notices.setNotificaciones(std::make_unique<TrayNotifications>());
        // Set before initialize(), so route names can already be checked when the notices start;
        // opening them has to wait for the root.
        notices.navigatorKey().hasRoute = [](const QString &route) {
            return AppRouter::has(route);
        };
        notices.initialize();

        // These are borrowed pointers. They stay valid for as long as the root lives because the
        // process object that owns them is not deleted.
        AppServices services;
        services.preferences = process->preferences.get();
        services.localStore = process->localStore.get();
        services.api = process->api.get();
        services.stockAlerts = alerts;
        services.google = process->google.get();
        services.notices = process->notices.get();
        services.generarProducto = &AiProductService::generarProducto;
        services.connectivitySource = options.connectivitySource;
        auto *root = new MyApp(std::move(services), process->updateSource.get());
        // Captures a QPointer and not the bare root: the notice service outlives the window, and a
        // plain pointer would dangle once the root is gone.
        notices.navigatorKey().pushNamed = [root = QPointer<MyApp>(root)](const QString &route) {
            pushNoticeRoute(root, route);
        };
        return root;
    } catch (const std::exception &e) {
        // Read as UTF-8 because toStdString() writes UTF-8, so the accents in the missing font
        // message survive the trip through the exception.
        const QString message = QString::fromUtf8(e.what());
        AppLog::noAtrapado(message);
        return new StartupErrorPage(message);
    }
}
