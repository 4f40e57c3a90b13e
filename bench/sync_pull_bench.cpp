// Pulling products from the fake vendor server on loopback into the local store.
//
//   BM_FirstPullBesideTransaction/100000
//                              a first run into an empty database (100,000 products with three
//                              presentations each) beside its baseline, the same records written
//                              straight through the product repository in one write transaction
//                              from records already built, in six alternating rounds; the median
//                              of the rounds' ratios against the target of 2x. The server runs
//                              in a child process (this program with --serve N), so that the
//                              memory counters are the device's alone.
//   BM_SecondPull/N            a later run with a cursor after 1,000 products changed on the
//                              server, in a database that holds N products (1,000 or 100,000).
//
// Counters: server_ms is the fake server's own work (building and writing the answers);
// app_ms the rest of the run; peak_rss_MB the process's peak resident memory; run_peak_MB how
// far the run raised the resident memory above what the process held before it (in the second
// pull, the fake server's answer being built and sent included).

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/prctl.h>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "app/models/product_schema.h"
#include "app/repositories/local_store_service.h"
#include "app/repositories/product_repository.h"
#include "app/services/api_service.h"
#include "app/services/connectivity_service.h"
#include "app/services/sync/sync_service.h"
#include "bench/bench_busy.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

namespace {

constexpr int kChanged = 1000;
// The server process builds 100,000 seeded products before it answers.
constexpr qint64 kServerAnswerLimitMs = 10 * 60 * 1000;

class PullBenchOnline final : public ConnectivitySource
{
public:
    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override
    {
        co_return QList<ConnectionKind>{ConnectionKind::ethernet};
    }
};

std::string pullBenchMoney(const double value)
{
    return QString::number(value, 'f', 2).toStdString();
}

Json benchProduct(const int index, const int version)
{
    const std::string uid =
        QStringLiteral("p-%1").arg(index, 6, 10, QLatin1Char('0')).toStdString();
    Json presentations = Json::array();
    const int factors[] = {1, 6, 24};
    for (int i = 0; i < 3; ++i) {
        presentations.push_back(
            {{"uid", uid + "-" + std::to_string(i)},
             {"nombre", i == 0 ? "Pieza" : (i == 1 ? "Paquete" : "Caja")},
             {"factor_conversion", std::to_string(factors[i]) + ".000"},
             {"codigo_barras", std::to_string(7500000000000LL + index * 3LL + i)},
             {"precio", pullBenchMoney((10 + index % 90) * factors[i] * (1 + 0.01 * version))},
             {"costo", pullBenchMoney((7 + index % 60) * factors[i])},
             {"es_predeterminada", i == 0}});
    }
    return {
        {"uid", uid},
        {"nombre", "Producto " + std::to_string(index) + " v" + std::to_string(version)},
        {"categoria_uid", "cat-" + std::to_string(index % 12)},
        {"categoria", "Categoría " + std::to_string(index % 12)},
        {"stock_por_almacen", Json::array({{{"almacen_uid", "alm-1"}, {"cantidad", index % 50}}})},
        {"impuesto_uid", "iva-16"},
        {"presentaciones", std::move(presentations)}};
}

double pullBenchPeakRss()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A line of /proc/self/status in MB ("VmRSS", "VmHWM"); 0 when unreadable.
double pullBenchStatusMb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Starts measuring a run's peak: the kernel's high-water mark starts again from now.
double pullBenchRunStart()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return pullBenchStatusMb("VmRSS");
}

// The products every pull bench's server starts with.
std::vector<Json> pullBenchSeed(const int products)
{
    std::vector<Json> seed;
    seed.reserve(size_t(products));
    for (int i = 0; i < products; ++i)
        seed.push_back(benchProduct(i, 1));
    return seed;
}

// One device against one server; every other endpoint of the run answers from the empty store.
// The server is this process's own, or one at `baseUrl` that issued these tokens.
struct PullBenchRig
{
    explicit PullBenchRig(const int products)
    {
        ok = server.listen();
        server.serveSync();
        server.seedRecords(QStringLiteral("productos"), pullBenchSeed(products));
        const auto [access, refresh] = server.issueTokens();
        attach(server.baseUrl(), access, refresh);
    }
    PullBenchRig(const QString &baseUrl, const QString &access, const QString &refresh)
    {
        ok = true;
        attach(baseUrl, access, refresh);
    }

    void attach(const QString &baseUrl, const QString &access, const QString &refresh)
    {
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
        secure = std::make_unique<FileSecureStore>(dir.filePath(QStringLiteral("secure.json")));
        api = std::make_unique<ApiService>(baseUrl, *secure, *prefs);
        api->setTimeouts({std::chrono::minutes(10), std::chrono::minutes(10)});
        runTask(api->guardarTokens(access, QStringLiteral("bench"), refresh));
        localStore = std::make_unique<LocalStoreService>(*prefs, dir.path());
        localStore->abrir(QStringLiteral("bench"));
        connectivity = std::make_unique<ConnectivityService>(*prefs, new PullBenchOnline());
        waitUntil([this] { return connectivity->isOnline(); });
        sync = std::make_unique<SyncService>(*api, *connectivity, *localStore, *prefs);
    }

    void run() { runTask(sync->sincronizarTodo(), std::chrono::minutes(30)); }

    QTemporaryDir dir;
    FakeVendorServer server;
    bool ok = false;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<FileSecureStore> secure;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<LocalStoreService> localStore;
    std::unique_ptr<ConnectivityService> connectivity;
    std::unique_ptr<SyncService> sync;
};

// The server apart: this program started with --serve N. It writes one line, "<url> <access>
// <refresh>", when it listens; then answers each line "busy" with its busy time in ns, and ends
// when its input closes. It dies with the benchmark.
class PullBenchServerProcess
{
public:
    explicit PullBenchServerProcess(const int products)
    {
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--serve"), QString::number(products)});
        m_process.waitForStarted();
        const QStringList fields = readLine().split(u' ');
        if (fields.size() == 3) {
            baseUrl = fields[0];
            access = fields[1];
            refresh = fields[2];
        }
    }
    ~PullBenchServerProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    bool ok() const { return !baseUrl.isEmpty(); }
    double busyMs()
    {
        m_process.write("busy\n");
        return readLine().toDouble() / 1e6;
    }

    QString baseUrl;
    QString access;
    QString refresh;

private:
    QString readLine()
    {
        // A server that neither answers nor ends within the limit is taken as not started.
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running &&
               waited.elapsed() < kServerAnswerLimitMs)
            m_process.waitForReadyRead(1000);
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QProcess m_process;
};

int serveForBench(const int products)
{
    FakeVendorServer server;
    if (!server.listen())
        return 1;
    server.serveSync();
    server.seedRecords(QStringLiteral("productos"), pullBenchSeed(products));
    const auto [access, refresh] = server.issueTokens();
    std::printf("%s %s %s\n", qPrintable(server.baseUrl()), qPrintable(access),
                qPrintable(refresh));
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (line[i] == '\n')
                std::printf("%lld\n", static_cast<long long>(server.busyTime().count()));
        }
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}

void reportRun(benchmark::State &state, const double wallMs, const double serverMs,
               const double rssBeforeMb)
{
    state.counters["server_ms"] = serverMs;
    state.counters["app_ms"] = wallMs - serverMs;
    state.counters["peak_rss_MB"] = pullBenchPeakRss();
    state.counters["run_peak_MB"] = pullBenchStatusMb("VmHWM") - rssBeforeMb;
}

// The middle value of the rounds (the upper one of an even count).
double middleOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The raw baseline's records, built once: the products and presentations a first pull stores.
struct RawRecords
{
    explicit RawRecords(const int count)
    {
        products.reserve(size_t(count));
        presentations.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            const Json json = benchProduct(i, 1);
            products.push_back(Product::fromJson(json));
            std::vector<ProductPresentation> list;
            for (const Json &p : json["presentaciones"])
                list.push_back(ProductPresentation::fromJson(products.back().uid, p));
            presentations.push_back(std::move(list));
        }
    }

    // The records written straight through the repository in one write transaction into a
    // new database; answers the time of the transaction alone.
    double writeOnce() const
    {
        QTemporaryDir dir;
        Preferences prefs(dir.filePath(QStringLiteral("preferences.json")));
        LocalStoreService localStore(prefs, dir.path());
        localStore.abrir(QStringLiteral("bench"));
        store::Database &db = *localStore.store();
        LocalProductRepository repository(db);
        QElapsedTimer wall;
        wall.start();
        db.writeTxn([&] {
            for (size_t i = 0; i < products.size(); ++i) {
                repository.saveProduct(products[i]);
                repository.replacePresentationsForProduct(products[i].uid, presentations[i]);
            }
        });
        return double(wall.nsecsElapsed()) / 1e6;
    }

    std::vector<Product> products;
    std::vector<std::vector<ProductPresentation>> presentations;
};

// The first pull into an empty database beside the raw transaction, in alternating rounds
// (pull, transaction, pull, ...) so that both see the same load of the machine; the figure is
// the median of the rounds' ratios.
void BM_FirstPullBesideTransaction(benchmark::State &state)
{
    constexpr int kRounds = 6;
    constexpr double kTargetRatio = 2.0;
    const int count = int(state.range(0));
    PullBenchServerProcess server(count);
    if (!server.ok()) {
        state.SkipWithError("the server process did not start");
        return;
    }
    const RawRecords raw(count);
    std::vector<double> ratios, appRatios, pulls, writes, runPeaks;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            double pullMs = 0;
            double serverMs = 0;
            {
                PullBenchRig rig(server.baseUrl, server.access, server.refresh);
                const double busyBefore = server.busyMs();
                const double before = pullBenchRunStart();
                QElapsedTimer wall;
                wall.start();
                rig.run();
                pullMs = double(wall.nsecsElapsed()) / 1e6;
                serverMs = server.busyMs() - busyBefore;
                runPeaks.push_back(pullBenchStatusMb("VmHWM") - before);
                if (products(*rig.localStore->store()).count() != count) {
                    state.SkipWithError("not every product arrived");
                    return;
                }
            }
            const double rawMs = raw.writeOnce();
            pulls.push_back(pullMs);
            writes.push_back(rawMs);
            ratios.push_back(pullMs / rawMs);
            appRatios.push_back((pullMs - serverMs) / rawMs);
            std::printf("  round %d: first pull %.0f ms (server %.0f ms), one transaction %.0f ms, "
                        "%.2fx (without the server's work %.2fx)\n",
                        round + 1, pullMs, serverMs, rawMs, ratios.back(), appRatios.back());
        }
    }
    const double median = middleOf(ratios);
    const double target = benchbusy::target(kTargetRatio);
    std::printf("%s, first pull of %d products x 3 beside one transaction: median %.2fx "
                "(without the server's work %.2fx); target <= %.1fx %s\n",
                benchbusy::machine(), count, median, middleOf(appRatios), target,
                median <= target ? "met" : "MISSED");
    std::fflush(stdout);
    state.counters["products"] = count;
    state.counters["rounds"] = kRounds;
    state.counters["pull_ms"] = middleOf(pulls);
    state.counters["raw_ms"] = middleOf(writes);
    state.counters["ratio"] = median;
    state.counters["ratio_without_server"] = middleOf(appRatios);
    state.counters["target_ratio"] = kTargetRatio;
    state.counters["peak_rss_MB"] = pullBenchPeakRss();
    state.counters["run_peak_MB"] = middleOf(runPeaks);
}

void BM_SecondPull(benchmark::State &state)
{
    const int products = int(state.range(0));
    PullBenchRig rig(products);
    if (!rig.ok) {
        state.SkipWithError("fake server cannot listen");
        return;
    }
    rig.run(); // the first pull, not measured
    int version = 1;
    for (auto _ : state) {
        state.PauseTiming();
        ++version;
        std::vector<Json> changed;
        for (int i = 0; i < kChanged; ++i)
            changed.push_back(benchProduct((i * 97) % products, version));
        rig.server.seedRecords(QStringLiteral("productos"), changed);
        rig.server.resetBusyTime();
        const double before = pullBenchRunStart();
        state.ResumeTiming();

        QElapsedTimer wall;
        wall.start();
        rig.run();
        const double wallMs = double(wall.nsecsElapsed()) / 1e6;

        state.PauseTiming();
        reportRun(state, wallMs, double(rig.server.busyTime().count()) / 1e6, before);
        state.ResumeTiming();
    }
    state.counters["products"] = products;
    state.counters["changed"] = kChanged;
}

} // namespace

BENCHMARK(BM_FirstPullBesideTransaction)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SecondPull)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--serve")
        return serveForBench(QByteArray(argv[2]).toInt());
    return benchbusy::runMain(argc, argv);
}
