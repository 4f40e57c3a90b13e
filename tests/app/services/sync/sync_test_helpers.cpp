/*
 * Builds the surroundings of the sync tests and opens the service's internals to them. A fake
 * server, file-backed preferences and secure storage, the API client, the local store and a
 * switchable connectivity source are created in that order for each test, and the service is built
 * on them at first use. The other helpers store sales, queue answers and run a sync to its end.
 * The probe functions at the bottom reach the service's private steps, errors and cursor.
 */
#include "sync_test_helpers.h"

#include <ctime>

#include "app/models/sale_schema.h"
#include "tests/support/run_task.h"

using namespace std::chrono_literals;

namespace synctest {

QCoro::Task<QList<ConnectionKind>> FakeConnectivitySource::checkConnectivity()
{
    ++checks;
    co_return QList<ConnectionKind>{online ? ConnectionKind::wifi : ConnectionKind::none};
}

void FakeConnectivitySource::set(const bool value)
{
    // Stored before the signal, so that a check made by a receiver already sees the new state.
    online = value;
    emit connectivityChanged({value ? ConnectionKind::wifi : ConnectionKind::none});
}

void SyncTest::SetUp()
{
    qputenv("TZ", "America/Mexico_City");
    // The C library reads TZ again only when told to; without this call, local times could depend
    // on the machine.
    tzset();
    ASSERT_TRUE(server.listen());
    // Every endpoint of a run answers from the server's store unless a test scripts it.
    server.serveSync();
    prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
    secure = std::make_unique<FileSecureStore>(dir.filePath(QStringLiteral("secure.json")));
    api = std::make_unique<ApiService>(server.baseUrl(), *secure, *prefs);
    api->setTimeouts({kTestPatience, kTestPatience});
    localStore = std::make_unique<LocalStoreService>(*prefs, dir.path());
    localStore->abrir(QStringLiteral("test"));
    source = new FakeConnectivitySource();
    connectivity = std::make_unique<ConnectivityService>(*prefs, source);
    // Lets the initial connectivity check finish first, so a late result cannot mix with a change
    // made by the test.
    ASSERT_TRUE(waitUntil([this] { return source->checks == 1; }));
}

void SyncTest::TearDown()
{
    // The service holds references to the objects created in SetUp, so it has to go before they
    // are destroyed.
    service.reset();
}

void SyncTest::login()
{
    // The tokens come from the fake server itself, which must recognise them in later requests.
    const auto [access, refresh] = server.issueTokens();
    runTask(api->guardarTokens(access, QStringLiteral("mi_tienda"), refresh));
}

SyncService &SyncTest::sync()
{
    if (!service)
        service = std::make_unique<SyncService>(*api, *connectivity, *localStore, *prefs);
    return *service;
}

Sale SyncTest::putSale(const QString &uid, const double total, std::optional<QString> syncStatus)
{
    Sale venta;
    venta.uid = uid;
    venta.date = DateTime::local(2025, 6, 10, 10, 0);
    venta.branchId = QStringLiteral("suc-01");
    venta.subtotal = total;
    venta.total = total;
    venta.syncStatus = std::move(syncStatus);
    sales(db()).put(venta);
    // Returned after the put, so the copy carries the id the store assigned.
    return venta;
}

Sale SyncTest::sale(const QString &uid)
{
    auto query = sales(db()).query();
    const std::optional<Sale> found = SaleQueryFilter::uidEqualTo(query, uid).findFirst();
    // A missing sale fails the test but does not end it; the caller continues with a blank Sale.
    EXPECT_TRUE(found.has_value()) << uid.toStdString();
    return found.value_or(Sale{});
}

void SyncTest::answerPush(const Json &body, const int status)
{
    server.enqueue("POST", FakeVendorServer::kSalesPushPath, FakeResponse::json(status, body));
}

void SyncTest::runSync()
{
    runTask(sync().sincronizarTodo());
}

} // namespace synctest

// Swaps in the given steps, binding each one to this service because the stored form takes no
// argument. Call it between runs: clearing the list destroys closures that a running step may
// still use.
void SyncServiceProbe::reemplazarPasos(SyncService &service, std::vector<Paso> pasos)
{
    service.m_pasos.clear();
    for (Paso &paso : pasos) {
        service.m_pasos.push_back(
            {paso.nombre, paso.esPull,
             [&service, correr = std::move(paso.correr)] { return correr(service); }});
    }
}

void SyncServiceProbe::registrarCursor(SyncService &service, const Json &respuesta)
{
    service._registrarCursorServidor(respuesta);
}

void SyncServiceProbe::agregarError(SyncService &service, const QString &texto)
{
    service.m_errores.append(texto);
}

std::optional<QString> SyncServiceProbe::cursorTexto(const SyncService &service)
{
    return service.m_cursorTexto;
}

std::optional<QString> SyncServiceProbe::empresa(const SyncService &service)
{
    return service.m_empresa;
}

QCoro::Task<Json> SyncServiceProbe::postSync(SyncService &service, QString path, Json body)
{
    return service._postSync(std::move(path), std::move(body));
}

bool SyncServiceProbe::pushConfirmado(SyncService &service, const Json &respuesta)
{
    return service._pushConfirmado(respuesta);
}

QStringList SyncServiceProbe::errores(const SyncService &service)
{
    return service.m_errores;
}
