// Pushing 10,000 pending sales to the fake vendor server on loopback, 500 per run (20 runs). The
// server answers the whole run (every push and pull step) from its record store, as the vendor's
// does.
//
// The wall time of the runs splits into three shares:
//   server_ms    the fake server's own work (reading, parsing, answering), measured inside it;
//   transport_ms the HTTP client and loopback for the same 20 bodies, measured by posting the
//                prebuilt bytes straight through the network manager (minus the server's share);
//   app_ms       the rest: store reads, JSON building and encoding, answer checks and marking,
//                and the run's pull steps.
// peak_rss_MB is the process's peak resident memory (getrusage), the fake server included.

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>

#include "app/models/sale_schema.h"
#include "app/repositories/local_store_service.h"
#include "app/services/api_service.h"
#include "app/services/connectivity_service.h"
#include "app/services/sync/sync_service.h"
#include "bench/bench_busy.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

namespace {

// Seeds a local store with pending sales, lets the sync service push them in runs to an in-process
// server, then posts equivalent prebuilt bodies raw to price the transport alone. Each pass opens
// a fresh store, builds the bodies outside the timed part, times the runs, checks the outcome and
// measures the baseline last. The server's busy counter is reset before both measurements, so each
// reads only its own share. Three sums gather over the passes and are averaged into counters at
// the end.
constexpr int kSales = 10000;
constexpr int kPerRequest = 500;

// Reports ethernet without suspending, so the outcome does not depend on the network state of the
// machine running the benchmark.
class AlwaysOnline final : public ConnectivitySource
{
public:
    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override
    {
        co_return QList<ConnectionKind>{ConnectionKind::ethernet};
    }
};

// Builds a sale wholly from its index, so every pass seeds the same data. The lines cost 12.5 x 1,
// 13.5 x 2 and 14.5 x 3: subtotal 83, total 95 with the tax of 12, change 105 from 200.
Sale sampleSale(const int index)
{
    Sale sale;
    sale.uid = QStringLiteral("bench-%1").arg(index, 6, 10, QLatin1Char('0'));
    // Sales lie one minute apart. The qint64 cast is needed: 9999 x 60,000,000 does not fit a
    // 32-bit int.
    sale.date = DateTime::local(2025, 6, 10, 9, 0).addMicroseconds(qint64(index) * 60'000'000);
    sale.branchId = QStringLiteral("suc-01");
    sale.registerId = QStringLiteral("caja-1");
    sale.serialNumber = index + 1;
    sale.folio = QStringLiteral("SUC01-CAJA1-%1").arg(index + 1, 6, 10, QLatin1Char('0'));
    sale.corteUid = QStringLiteral("corte-1");
    for (int line = 0; line < 3; ++line) {
        CartItem item;
        // Products wrap at 300, so index 299 uses prod-299, prod-0 and prod-1.
        item.productId = QStringLiteral("prod-%1").arg((index + line) % 300);
        item.presentationId = QStringLiteral("pres-%1").arg((index + line) % 300);
        item.productName = QStringLiteral("Producto de prueba %1").arg((index + line) % 300);
        item.productPrice = 12.5 + line;
        item.taxAmount = 2.0;
        item.quantity = 1 + line;
        item.unitSymbol = QStringLiteral("pz");
        sale.items.push_back(item);
        sale.subtotal += *item.productPrice * item.quantity;
    }
    sale.tax = 12;
    sale.total = sale.subtotal + sale.tax;
    sale.amountReceived = 200;
    sale.change = 200 - sale.total;
    sale.paymentLabel = QStringLiteral("Efectivo");
    sale.syncStatus = QStringLiteral("pendiente");
    return sale;
}

// The system keeps this as a high-water mark that never falls, so seeding and the prebuilt bodies
// count too, even after their memory is released.
double peakRssMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Request and body are taken by value so that the coroutine frame owns them across the suspension;
// the network manager is a reference and must outlive the task. The caller owns a reply, hence
// deleteLater once it has been drained.
QCoro::Task<void> postRaw(QNetworkAccessManager &network, QNetworkRequest request, QByteArray body)
{
    QNetworkReply *reply = network.post(request, body);
    co_await reply;
    reply->readAll();
    reply->deleteLater();
}

void BM_SalesPush10k(benchmark::State &state)
{
    QTemporaryDir dir;
    FakeVendorServer server;
    if (!server.listen()) {
        state.SkipWithError("fake server cannot listen");
        return;
    }
    server.serveSync();
    Preferences prefs(dir.filePath(QStringLiteral("preferences.json")));
    FileSecureStore secure(dir.filePath(QStringLiteral("secure.json")));
    ApiService api(server.baseUrl(), secure, prefs);
    const auto [access, refresh] = server.issueTokens();
    runTask(api.guardarTokens(access, QStringLiteral("bench"), refresh));
    LocalStoreService localStore(prefs, dir.path());
    ConnectivityService connectivity(prefs, new AlwaysOnline());

    double serverMs = 0;
    double transportMs = 0;
    double appMs = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new name for each pass gives bench_0, bench_1 and so on, so sales already marked by
        // one pass are not found by the next.
        localStore.abrir(QStringLiteral("bench_%1").arg(round++));
        store::Database &db = *localStore.store();
        {
            std::vector<Sale> seed;
            seed.reserve(kSales);
            for (int i = 0; i < kSales; ++i)
                seed.push_back(sampleSale(i));
            sales(db).putAll(seed);
        }
        // The same 20 bodies as bytes, for the transport baseline.
        std::vector<QByteArray> bodies;
        {
            std::vector<Sale> all = sales(db).query().findAll();
            // The inner loop has no check against the end of the list, so kSales must stay a
            // multiple of kPerRequest. The last body starts at 9500 and ends with sale 9999.
            for (int start = 0; start < kSales; start += kPerRequest) {
                Json list = Json::array();
                for (int i = start; i < start + kPerRequest; ++i)
                    list.push_back(all[size_t(i)].toJson());
                bodies.push_back(QByteArray::fromStdString(Json{{"ventas", list}}.dump()));
            }
        }
        SyncService sync(api, connectivity, localStore, prefs);
        server.clearRequests();
        server.resetBusyTime();
        state.ResumeTiming();

        // A timer separate from the benchmark's own, because the split needs the elapsed time of
        // this stretch by itself.
        QElapsedTimer wall;
        wall.start();
        for (int i = 0; i < kSales / kPerRequest; ++i) {
            runTask(sync.sincronizarTodo(), std::chrono::minutes(2));
            server.clearRequests();
        }
        const double pushMs = double(wall.nsecsElapsed()) / 1e6;
        const double pushServerMs = double(server.busyTime().count()) / 1e6;

        state.PauseTiming();
        const FakeSyncStore::Collection *kept = server.store().collection(QStringLiteral("ventas"));
        // A leftover message or too few records on the server ends the benchmark with an error, so
        // that an incomplete push reports no shares.
        if (sync.mensaje() || !kept || kept->byUid.size() < size_t(kSales)) {
            state.SkipWithError("the push did not complete");
            break;
        }
        QNetworkRequest request(QUrl(server.baseUrl() + FakeVendorServer::kSalesPushPath));
        for (const auto &[name, value] : runTask(api.headers(false)))
            request.setRawHeader(name, value);
        server.resetBusyTime();
        QElapsedTimer baseline;
        baseline.start();
        // Posts go one at a time through the manager that the API service exposes, each awaited
        // before the next.
        for (const QByteArray &body : bodies)
            runTask(postRaw(*api.networkAccessManager(), request, body));
        const double baselineMs = double(baseline.nsecsElapsed()) / 1e6;
        const double baselineServerMs = double(server.busyTime().count()) / 1e6;
        server.clearRequests();
        // The next pass opens with PauseTiming, which needs a running timer.
        state.ResumeTiming();

        serverMs += pushServerMs;
        transportMs += baselineMs - baselineServerMs;
        // The shares add up to the push time. With a push of 900 ms, 300 of it in the server, and
        // a baseline of 260 ms, 200 in the server, transport is 60 and the application 900 - 300 -
        // 60 = 540.
        appMs += pushMs - pushServerMs - (baselineMs - baselineServerMs);
    }
    const double n = double(state.iterations());
    state.counters["server_ms"] = serverMs / n;
    state.counters["transport_ms"] = transportMs / n;
    state.counters["app_ms"] = appMs / n;
    // Milliseconds per pass become microseconds per sale: 540 ms over 10,000 sales is 54.
    state.counters["app_us_per_sale"] = appMs / n * 1000.0 / kSales;
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}

} // namespace

// The count is fixed because each pass carries a costly untimed set-up that the library would
// otherwise repeat while looking for a suitable count.
BENCHMARK(BM_SalesPush10k)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    // Qt's networking and event loop need the application object, so it exists before a benchmark
    // runs.
    QCoreApplication app(argc, argv);
    return benchbusy::runMain(argc, argv);
}
