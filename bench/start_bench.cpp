#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "tools/gen-company/company_generator.h"

// The start of the real program (the Velmora executable, offscreen) on a generated company,
// from launch until its sale screen has painted with the catalogue loaded (the program's
// VELMORA_READY_FILE signal), and the program's peak resident memory by then. The baseline is
// the small shop in the same run; the big one should start within 3 times its time, with at
// most 1 KB resident per product beyond it.
namespace {

// Both shops keep two sales per product, so the memory beyond the baseline is what a product
// brings with its share of the history.
constexpr int kSmallProducts = 1000;
constexpr int kBigProducts = 100000;
constexpr int kPresentations = 3;
constexpr int kSalesPerProduct = 2;
// A start that has not shown the sale screen by then is broken, not slow.
constexpr int kStartLimitMs = 180000;
const QString kFolderPrefix = QStringLiteral("velmora-start-bench-");

// The children die with the benchmark, also when it is killed.
void dieWithParent()
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// The benchmark's own temporary folder, named by its process id. Removed at a normal exit;
// folders of earlier runs that were killed are removed at the next start.
class BenchFolder
{
public:
    BenchFolder()
    {
        QDir temp(QDir::tempPath());
        for (const QString &name : temp.entryList({kFolderPrefix + u'*'}, QDir::Dirs)) {
            bool ok = false;
            const qint64 pid = name.mid(kFolderPrefix.size()).toLongLong(&ok);
            if (ok && pid != getpid() && kill(pid_t(pid), 0) != 0 && errno == ESRCH)
                QDir(temp.filePath(name)).removeRecursively();
        }
        m_path = temp.filePath(kFolderPrefix + QString::number(getpid()));
        QDir(m_path).removeRecursively();
        QDir().mkpath(m_path);
    }
    ~BenchFolder() { remove(); }
    BenchFolder(const BenchFolder &) = delete;
    BenchFolder &operator=(const BenchFolder &) = delete;

    QString path() const { return m_path; }
    void remove()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
        m_path.clear();
    }

private:
    QString m_path;
};

BenchFolder &benchFolder()
{
    static BenchFolder folder;
    return folder;
}

QString tail(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    return QString::fromUtf8(all.right(2000));
}

struct Company
{
    QString root;
    QString error;
    double generateSeconds = 0;
};

// Generated once per size by the gen-company tool, then reused by every start.
const Company &company(const int products)
{
    static std::map<int, Company> made;
    auto found = made.find(products);
    if (found != made.end())
        return found->second;
    Company out;
    out.root = QDir(benchFolder().path()).filePath(QStringLiteral("company-%1").arg(products));
    const QString log = out.root + QStringLiteral(".generate.log");
    QProcess generator;
    generator.setChildProcessModifier(dieWithParent);
    generator.setStandardOutputFile(log);
    generator.setStandardErrorFile(log, QIODevice::Append);
    QElapsedTimer clock;
    clock.start();
    generator.start(QStringLiteral(GEN_COMPANY_PATH),
                    {out.root, QStringLiteral("--products"), QString::number(products),
                     QStringLiteral("--presentations"), QString::number(kPresentations),
                     QStringLiteral("--sales"), QString::number(products * kSalesPerProduct)});
    if (!generator.waitForFinished(-1) || generator.exitStatus() != QProcess::NormalExit ||
        generator.exitCode() != 0)
        out.error = QStringLiteral("gen-company failed: ") + tail(log);
    out.generateSeconds = double(clock.elapsed()) / 1000;
    return made.emplace(products, out).first->second;
}

qint64 peakResidentKb(const qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong();
    }
    return -1;
}

struct Start
{
    double ms = 0;
    qint64 peakKb = 0;
    QString error;
};

// One start of the program on the company's device folder, ended once it is ready.
Start startOnce(const QString &root)
{
    static int count = 0;
    const QString ready = root + QStringLiteral(".ready");
    const QString log = root + QStringLiteral(".start-%1.log").arg(++count);
    QFile::remove(ready);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : DeviceFolder{root}.environment())
        environment.insert(name, value);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VELMORA_READY_FILE"), ready);
    // Sessions then live in the device folder's file, never in a desktop keyring.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setChildProcessModifier(dieWithParent);
    program.setStandardOutputFile(log);
    program.setStandardErrorFile(log, QIODevice::Append);
    Start out;
    QElapsedTimer clock;
    clock.start();
    // Offline: nothing listens on the discard port, so every call to the vendor fails at once.
    program.start(QStringLiteral(VELMORA_HOST_PATH),
                  {QStringLiteral("--api-base-url=http://127.0.0.1:9")});
    if (!program.waitForStarted(10000)) {
        out.error = QStringLiteral("Velmora did not start: ") + program.errorString();
        return out;
    }
    // A millisecond at a time; the wait also notices a program that ended.
    while (QFileInfo(ready).size() == 0) {
        if (program.waitForFinished(1)) {
            out.error = QStringLiteral("Velmora ended before its sale screen: ") + tail(log);
            return out;
        }
        if (clock.elapsed() > kStartLimitMs) {
            out.error = QStringLiteral("no sale screen within the limit: ") + tail(log);
            break;
        }
    }
    out.ms = double(clock.nsecsElapsed()) / 1e6;
    out.peakKb = peakResidentKb(program.processId());
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(10000);
    }
    return out;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct Figures
{
    double startMs = 0;
    double peakKb = 0;
};
std::map<int, Figures> &figures()
{
    static std::map<int, Figures> all;
    return all;
}

void BM_StartToSaleScreen(benchmark::State &state)
{
    const int products = int(state.range(0));
    const Company &shop = company(products);
    if (!shop.error.isEmpty()) {
        state.SkipWithError(shop.error.toStdString().c_str());
        return;
    }
    // Unmeasured: the first start after generation may do one-off work on the new company.
    const Start first = startOnce(shop.root);
    if (!first.error.isEmpty()) {
        state.SkipWithError(first.error.toStdString().c_str());
        return;
    }
    std::vector<double> times;
    std::vector<double> peaks;
    bool failed = false;
    for (auto _ : state) {
        const Start start = startOnce(shop.root);
        if (!start.error.isEmpty()) {
            state.SkipWithError(start.error.toStdString().c_str());
            failed = true;
            break;
        }
        state.SetIterationTime(start.ms / 1000);
        times.push_back(start.ms);
        peaks.push_back(double(start.peakKb));
    }
    if (failed)
        return;
    Figures &mine = figures()[products];
    mine.startMs = median(times);
    mine.peakKb = median(peaks);
    state.counters["products"] = products;
    state.counters["sales"] = products * kSalesPerProduct;
    state.counters["generate_s"] = shop.generateSeconds;
    state.counters["first_start_ms"] = first.ms;
    state.counters["median_start_ms"] = mine.startMs;
    state.counters["median_peak_rss_MB"] = mine.peakKb / 1024;
    const auto baseline = figures().find(kSmallProducts);
    if (products != kSmallProducts && baseline != figures().end()) {
        state.counters["x_baseline_start"] = mine.startMs / baseline->second.startMs;
        state.counters["KB_per_product"] =
            (mine.peakKb - baseline->second.peakKb) / double(products - kSmallProducts);
    }
}
// The baseline first: the big shop's figures are taken against it.
BENCHMARK(BM_StartToSaleScreen)
    ->Arg(kSmallProducts)
    ->Arg(kBigProducts)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchFolder().remove();
    return 0;
}
