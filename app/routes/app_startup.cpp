#include "app/routes/app_startup.h"

#include <memory>
#include <stdexcept>

#include <QApplication>

#include "app/providers/app_services.h"
#include "app/providers/stock_alert_provider.h"
#include "app/repositories/local_store_service.h"
#include "app/routes/my_app.h"
#include "app/routes/startup_error_page.h"
#include "app/services/api_service.h"
#include "app/services/app_log.h"
#include "app/services/google_auth_service.h"
#include "app/services/push_notification_service.h"
#include "app/services/service_addresses.h"
#include "app/services/web_admin.h"
#include "app/widgets/common/material_icons.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/secure_store.h"

namespace {

// The services that live as long as the process; never torn down (the databases stay open
// until it ends).
struct ProcessServices
{
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<SecureStore> secureStore;
    std::unique_ptr<LocalStoreService> localStore;
    std::unique_ptr<StockAlertProvider> stockAlerts;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<GoogleAuthService> google;
    std::unique_ptr<PushNotificationService> notices;
};

} // namespace

QWidget *startApplication(const StartupOptions &options)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    try {
        AppLog::init();
        // Without the icon font every icon would be an empty square: say which package has it.
        if (!MaterialIcons::load())
            throw std::runtime_error(MaterialIcons::missingFontMessage().toStdString());
        // Dates are written from fixed Spanish tables: there is no locale data to load.
        auto *process = new ProcessServices;
        process->preferences = std::make_unique<Preferences>(options.preferencesPath.isEmpty()
                                                                 ? Preferences::defaultPath()
                                                                 : options.preferencesPath);
        process->localStore = std::make_unique<LocalStoreService>(
            *process->preferences, options.databaseFolder.isEmpty()
                                       ? LocalStoreService::defaultFolder()
                                       : options.databaseFolder);
        process->localStore->init();

        process->stockAlerts =
            std::make_unique<StockAlertProvider>(*process->preferences, *process->localStore);
        StockAlertProvider *alerts = process->stockAlerts.get();
        QObject::connect(process->localStore.get(), &LocalStoreService::epocaChanged, alerts,
                         [alerts] { alerts->reiniciar(); });

        const ServiceAddresses addresses =
            ServiceAddresses::fromStart(options.arguments, options.environment);
        setWebAdminBaseUrl(addresses.webAdminUrl);
        process->secureStore = createSystemSecureStore(options.secureStoreFolder);
        process->api = std::make_unique<ApiService>(
            options.apiBaseUrl.isEmpty() ? addresses.apiBaseUrl : options.apiBaseUrl,
            *process->secureStore, *process->preferences);
        process->google = std::make_unique<GoogleAuthService>();
        process->notices = std::make_unique<PushNotificationService>(*process->api);

        AppServices services;
        services.preferences = process->preferences.get();
        services.localStore = process->localStore.get();
        services.api = process->api.get();
        services.stockAlerts = alerts;
        services.google = process->google.get();
        services.notices = process->notices.get();
        services.connectivitySource = options.connectivitySource;
        return new MyApp(std::move(services));
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        AppLog::noAtrapado(message);
        return new StartupErrorPage(message);
    }
}
