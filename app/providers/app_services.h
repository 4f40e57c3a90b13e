#pragma once

#include <functional>

class ApiService;
class ConnectivitySource;
class GoogleAuthService;
class LocalStoreService;
class Preferences;
class PushNotificationService;
class StockAlertProvider;

// The process-wide services the state objects are made with.
struct AppServices
{
    Preferences *preferences = nullptr;
    LocalStoreService *localStore = nullptr;
    ApiService *api = nullptr;
    StockAlertProvider *stockAlerts = nullptr;  // shared by every epoch, never owned here
    GoogleAuthService *google = nullptr;        // null: no Google account
    PushNotificationService *notices = nullptr; // null: no server notices
    // Tests hand a fake connectivity source; null uses the platform's.
    std::function<ConnectivitySource *()> connectivitySource;
};
