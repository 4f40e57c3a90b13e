#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QTemporaryDir>

#include "app/models/sale.h"
#include "app/repositories/local_store_service.h"
#include "app/services/api_service.h"
#include "app/services/connectivity_service.h"
#include "app/services/connectivity_source.h"
#include "app/services/sync/sync_service.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "tests/support/fake_vendor_server.h"

namespace synctest {

// Connectivity the test switches by hand.
class FakeConnectivitySource final : public ConnectivitySource
{
public:
    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override;
    void set(bool online);

    bool online = true;
    int checks = 0;
};

// A logged-in device ("mi_tienda") with an open company database, talking to the fake
// vendor server; the sync service is created on demand, last, so it goes first.
class SyncTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void login();
    SyncService &sync();
    store::Database &db() { return *localStore->store(); }

    // A sale stored directly, as the till leaves it.
    Sale putSale(const QString &uid, double total,
                 std::optional<QString> syncStatus = QStringLiteral("pendiente"));
    Sale sale(const QString &uid);
    int pushCount() const { return server.count("POST", FakeVendorServer::kSalesPushPath); }
    // Answers the sales push with `body` (status 200 unless given).
    void answerPush(const Json &body, int status = 200);
    void runSync();

    QTemporaryDir dir;
    FakeVendorServer server;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<FileSecureStore> secure;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<LocalStoreService> localStore;
    FakeConnectivitySource *source = nullptr;
    std::unique_ptr<ConnectivityService> connectivity;
    std::unique_ptr<SyncService> service;
};

} // namespace synctest

// Tests reach the engine's private parts through this friend: runs it over steps of their own
// and reads the run's state.
class SyncServiceProbe
{
public:
    struct Paso
    {
        QString nombre;
        bool esPull = false;
        std::function<QCoro::Task<void>(SyncService &)> correr;
    };

    static void reemplazarPasos(SyncService &service, std::vector<Paso> pasos);
    static void registrarCursor(SyncService &service, const Json &respuesta);
    static void agregarError(SyncService &service, const QString &texto);
    static std::optional<QString> cursorTexto(const SyncService &service);
    static std::optional<QString> empresa(const SyncService &service);
    static QCoro::Task<Json> postSync(SyncService &service, QString path, Json body);
    static bool pushConfirmado(SyncService &service, const Json &respuesta);
    static QStringList errores(const SyncService &service);
};
