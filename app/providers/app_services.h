#pragma once

#include <functional>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/core/json.h"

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
    // The server's AI product draft from a name (POST "/api/ia/producto/", answering its
    // "producto" object); empty: the product forms offer no AI fill.
    std::function<QCoro::Task<Json>(ApiService &api, QString nombre)> generarProducto;
};
