#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "app/routes/app_startup.h"
#include "app/screens/pos/pos_screen.h"
#include "app/widgets/pos/pos_badge_button.h"
#include "app/widgets/pos/opcion_caja.h"
#include "app/widgets/pos/pos_empty_state.h"
#include "app/widgets/pos/product_card.h"
#include "bench/bench_busy.h"
#include "tools/gen-company/company_generator.h"

// The start of the program on a generated company, from launch until the sale screen shows its
// product cards painted, the register picked as a cashier picks it (the sale screen opens on
// "Elige sucursal y caja": a click on it, then on the register's row), and the peak resident
// memory by then. Each start is a child process (this benchmark run again with --start): it
// builds the application as the host's entry does (offscreen), clicks as a user would and writes
// the ready file once the cards' frame is painted, while the parent times it and reads the
// child's peak memory. The cards may come from the first products read while the rest of the
// catalogue is still read: the peak memory is taken once the whole catalogue is read and shown,
// and the longest stall of the event loop from the cards until then is reported beside it. The
// baseline is the small shop in the same run: the big one should start within 3 times its time,
// with at most 1 KB resident per product beyond it, and a catalogue of 1,000,000
// (VELMORA_BENCH_BIG) within 3 s, its event loop never stalled over 50 ms meanwhile.
// VELMORA_BENCH_BIG_FOLDER names a company gen-company wrote beforehand (of VELMORA_BENCH_BIG
// products) to start instead of generating the big one: a million products take minutes to write.
// Beside the stall's wall time, the event loop's own processor time in that turn: the part a
// loaded machine does not add to.
// The start and a search: once the cards show, the cashier types the last product's number (the
// product read last) by hand, and the time from launch until its card is painted is taken, and
// from the last key; meanwhile the screen must never say that nothing was found.
namespace {

// Both shops keep two sales per product, so the memory beyond the baseline is what a product
// brings with its share of the history.
constexpr int kSmallProducts = 1000;
const int kBigProducts = [] {
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("VELMORA_BENCH_BIG", &ok);
    return ok && asked > kSmallProducts ? asked : 100000;
}();
constexpr int kPresentations = 3;
constexpr int kSalesPerProduct = 2;
constexpr double kTargetTimes = 3;
constexpr double kTargetKbPerProduct = 1;
constexpr int kMillion = 1000000;
constexpr double kTargetMillionMs = 3000;
constexpr double kTargetStallMs = 50;
// A search's answer after its last key, while the catalogue is still read: well under a second.
constexpr double kTargetAnswerMs = 500;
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
    bool given = false;
};

// Generated once per size by the gen-company tool, then reused by every start.
const Company &company(const int products)
{
    static std::map<int, Company> made;
    auto found = made.find(products);
    if (found != made.end())
        return found->second;
    Company out;
    const QString given = qEnvironmentVariable("VELMORA_BENCH_BIG_FOLDER");
    if (products == kBigProducts && !given.isEmpty()) {
        out.root = QDir(given).absolutePath();
        out.given = true;
        if (!QFileInfo::exists(DeviceFolder{out.root}.dataHome()))
            out.error = QStringLiteral("no generated company in ") + out.root;
        return made.emplace(products, out).first->second;
    }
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
    // The longest turn of the event loop from the cards until the whole catalogue was shown, and
    // the most processor time the event loop's thread took in one turn meanwhile.
    double stallMs = 0;
    double stallCpuMs = 0;
    // With a search: from launch until the searched product's card was painted, and from the
    // search's last key; whether "nothing found" showed meanwhile.
    double foundMs = -1;
    double afterLastKeyMs = -1;
    bool emptyShown = false;
    QString error;
};

// What the cashier types for the last product of a shop of `products`: its number, which no
// other product's name holds.
QString lastProductSearch(const int products)
{
    return QStringLiteral("#%1").arg(products - 1);
}

// One start of the program on the company's device folder, ended once it is ready; with
// `search`, once that search has shown its product too.
Start startOnce(const QString &root, const QString &search = {})
{
    static int count = 0;
    const QString ready = root + QStringLiteral(".ready");
    const QString log = root + QStringLiteral(".start-%1.log").arg(++count);
    QFile::remove(ready);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : DeviceFolder{root}.environment())
        environment.insert(name, value);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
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
    QStringList arguments{QStringLiteral("--start"), ready};
    if (!search.isEmpty())
        arguments.append(search);
    program.start(QCoreApplication::applicationFilePath(), arguments);
    if (!program.waitForStarted(10000)) {
        out.error = QStringLiteral("the start did not begin: ") + program.errorString();
        return out;
    }
    // A millisecond at a time; the wait also notices a program that ended.
    while (QFileInfo(ready).size() == 0) {
        if (program.waitForFinished(1)) {
            out.error = QStringLiteral("the start ended before its cards: ") + tail(log);
            return out;
        }
        if (clock.elapsed() > kStartLimitMs) {
            out.error = QStringLiteral("no cards within the limit: ") + tail(log);
            break;
        }
    }
    out.ms = double(clock.nsecsElapsed()) / 1e6;
    // Then the rest of the catalogue: the child writes its longest stall once it shows it all,
    // and a line once the search's product is painted.
    while (out.error.isEmpty()) {
        QFile file(ready);
        const QList<QByteArray> lines =
            file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QList<QByteArray>();
        bool whole = false;
        for (const QByteArray &line : lines) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 3 && fields[0] == "whole") {
                out.stallMs = fields[1].toDouble();
                out.stallCpuMs = fields[2].toDouble();
                whole = true;
            } else if (fields.size() == 3 && fields[0] == "found" && out.foundMs < 0) {
                out.foundMs = double(clock.nsecsElapsed()) / 1e6;
                out.afterLastKeyMs = fields[1].toDouble();
                out.emptyShown = fields[2] == "1";
            }
        }
        if (whole && (search.isEmpty() || out.foundMs >= 0))
            break;
        if (whole && search.isEmpty() == false && lines.contains("not-found")) {
            out.error = QStringLiteral("the search never showed its product");
            break;
        }
        if (program.waitForFinished(1)) {
            out.error = QStringLiteral("the start ended before its whole catalogue: ") + tail(log);
            return out;
        }
        if (clock.elapsed() > kStartLimitMs)
            out.error = QStringLiteral("no whole catalogue within the limit: ") + tail(log);
    }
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
    double worstMs = 0;
    double peakKb = 0;
    double worstStallMs = 0;
    double worstStallCpuMs = 0;
};
std::map<int, Figures> &figures()
{
    static std::map<int, Figures> all;
    return all;
}

// Each start's own figures beside the load, so that a run's worst can be told from its others.
void printStart(const int number, const Start &start)
{
    std::printf("  start %d: longest stall %.0f ms, most processor time in one turn %.0f ms "
                "(load %s)\n",
                number, start.stallMs, start.stallCpuMs, benchbusy::loadAverage().c_str());
    std::fflush(stdout);
}

// The company of the benchmark's size; null when it could not be made (the benchmark skipped).
const Company *companyOrSkip(benchmark::State &state, const int products)
{
    const Company &shop = company(products);
    if (shop.error.isEmpty())
        return &shop;
    state.SkipWithError(shop.error.toStdString().c_str());
    return nullptr;
}

void BM_StartToSaleScreen(benchmark::State &state)
{
    const int products = int(state.range(0));
    const Company *made = companyOrSkip(state, products);
    if (!made)
        return;
    const Company &shop = *made;
    // Unmeasured: the first start after generation may do one-off work on the new company.
    const Start first = startOnce(shop.root);
    if (!first.error.isEmpty()) {
        state.SkipWithError(first.error.toStdString().c_str());
        return;
    }
    std::vector<double> times;
    std::vector<double> peaks;
    double worstStall = 0;
    double worstStallCpu = 0;
    bool failed = false;
    for (auto _ : state) {
        const Start start = startOnce(shop.root);
        if (!start.error.isEmpty()) {
            state.SkipWithError(start.error.toStdString().c_str());
            failed = true;
            break;
        }
        state.SetIterationTime(start.ms / 1000);
        printStart(int(times.size()) + 1, start);
        times.push_back(start.ms);
        peaks.push_back(double(start.peakKb));
        worstStall = std::max(worstStall, start.stallMs);
        worstStallCpu = std::max(worstStallCpu, start.stallCpuMs);
    }
    if (failed)
        return;
    Figures &mine = figures()[products];
    mine.startMs = median(times);
    mine.worstMs = *std::max_element(times.begin(), times.end());
    mine.peakKb = median(peaks);
    mine.worstStallMs = worstStall;
    mine.worstStallCpuMs = worstStallCpu;
    state.counters["products"] = products;
    if (!shop.given) {
        state.counters["sales"] = products * kSalesPerProduct;
        state.counters["generate_s"] = shop.generateSeconds;
    }
    state.counters["first_start_ms"] = first.ms;
    state.counters["median_start_ms"] = mine.startMs;
    state.counters["median_peak_rss_MB"] = mine.peakKb / 1024;
    state.counters["worst_stall_ms"] = mine.worstStallMs;
    state.counters["worst_stall_cpu_ms"] = mine.worstStallCpuMs;
    std::printf("%s, start at %d products: median %.0f ms (worst %.0f), peak %.1f MB\n",
                benchbusy::machine(), products, mine.startMs, mine.worstMs, mine.peakKb / 1024);
    const double stallTarget = benchbusy::target(kTargetStallMs);
    std::printf("  longest stall from the cards to the whole catalogue: %.0f ms (%.0f ms of it on "
                "the event loop's processor time); target <= %.0f ms: %s\n",
                mine.worstStallMs, mine.worstStallCpuMs, stallTarget,
                mine.worstStallMs <= stallTarget ? "met" : "MISSED");
    const auto baseline = figures().find(kSmallProducts);
    if (products != kSmallProducts && baseline != figures().end()) {
        const double times = mine.startMs / baseline->second.startMs;
        const double worstTimes = mine.worstMs / baseline->second.startMs;
        const double perProduct =
            (mine.peakKb - baseline->second.peakKb) / double(products - kSmallProducts);
        state.counters["x_baseline_start"] = times;
        state.counters["KB_per_product"] = perProduct;
        const double timesTarget = benchbusy::target(kTargetTimes);
        std::printf("  against the %d start: %.2fx (worst %.2fx); target <= %.0fx: %s\n",
                    kSmallProducts, times, worstTimes, timesTarget,
                    times <= timesTarget ? "met" : "MISSED");
        std::printf("  memory beyond it: %.2f KB per product; target <= %.0f KB: %s\n", perProduct,
                    kTargetKbPerProduct, perProduct <= kTargetKbPerProduct ? "met" : "MISSED");
    }
    if (products >= kMillion)
        std::printf("  a million products' start: %.0f ms; target <= %.0f ms: %s\n", mine.startMs,
                    benchbusy::target(kTargetMillionMs),
                    mine.startMs <= benchbusy::target(kTargetMillionMs) ? "met" : "MISSED");
    std::fflush(stdout);
}
// The baseline first: the big shop's figures are taken against it.
BENCHMARK(BM_StartToSaleScreen)
    ->Arg(kSmallProducts)
    ->Arg(kBigProducts)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// A search for the product read last, typed by hand as soon as the cards show: while the
// catalogue is still read, the screen asks the store, so the answer never waits for the whole
// catalogue (tens of seconds at a million products on a slow disk).
void BM_StartAndSearchTheLastProduct(benchmark::State &state)
{
    const int products = int(state.range(0));
    const Company *made = companyOrSkip(state, products);
    if (!made)
        return;
    const Company &shop = *made;
    const QString search = lastProductSearch(products);
    std::vector<double> found;
    std::vector<double> afterLastKey;
    double worstStall = 0;
    double worstStallCpu = 0;
    bool emptyShown = false;
    for (auto _ : state) {
        const Start start = startOnce(shop.root, search);
        if (!start.error.isEmpty()) {
            state.SkipWithError(start.error.toStdString().c_str());
            return;
        }
        state.SetIterationTime(start.foundMs / 1000);
        printStart(int(found.size()) + 1, start);
        found.push_back(start.foundMs);
        afterLastKey.push_back(start.afterLastKeyMs);
        worstStall = std::max(worstStall, start.stallMs);
        worstStallCpu = std::max(worstStallCpu, start.stallCpuMs);
        emptyShown = emptyShown || start.emptyShown;
    }
    const double worstAfter = *std::max_element(afterLastKey.begin(), afterLastKey.end());
    state.counters["products"] = products;
    state.counters["median_found_ms"] = median(found);
    state.counters["median_after_last_key_ms"] = median(afterLastKey);
    state.counters["worst_after_last_key_ms"] = worstAfter;
    state.counters["worst_stall_ms"] = worstStall;
    state.counters["worst_stall_cpu_ms"] = worstStallCpu;
    std::printf("%s, start at %d products and a search for the last one (\"%s\" typed by hand "
                "once the cards show): its card painted %.0f ms after launch (median), %.0f ms "
                "after the last key (worst %.0f); target: at once (<= %.0f ms): %s; \"nothing "
                "found\" shown meanwhile: %s\n",
                benchbusy::machine(), products, qPrintable(search), median(found),
                median(afterLastKey), worstAfter, benchbusy::target(kTargetAnswerMs),
                worstAfter <= benchbusy::target(kTargetAnswerMs) ? "met" : "MISSED",
                emptyShown ? "YES (wrong)" : "never");
    const double stallTarget = benchbusy::target(kTargetStallMs);
    std::printf("  longest stall from the cards until the whole catalogue and the answer: %.0f ms "
                "(%.0f ms of processor time); target <= %.0f ms: %s\n",
                worstStall, worstStallCpu, stallTarget,
                worstStall <= stallTarget ? "met" : "MISSED");
    std::fflush(stdout);
}
BENCHMARK(BM_StartAndSearchTheLastProduct)
    ->Arg(kSmallProducts)
    ->Arg(kBigProducts)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

// The child: the application as the host's entry builds it, driven as a cashier drives it.
// The processor time the calling thread has taken, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

int startAsAUser(int argc, char **argv, const QString &ready, const QString &search)
{
    QApplication application(argc, argv);
    // As the host's entry names it: the user's folders the program reads follow this name.
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    StartupOptions options;
    // Offline: nothing listens on the discard port, so every call to the vendor fails at once.
    options.arguments = {QStringLiteral("--api-base-url=http://127.0.0.1:9")};
    options.environment = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<QWidget> root(startApplication(options));
    if (!root)
        return 2;
    root->resize(1280, 800);
    root->show();

    // Each click once its widget is on screen, polled every millisecond: a zero timer would spin
    // the loop and take a core from the start it measures.
    enum class Step { screen, sheet, cards, whole, done } step = Step::screen;
    QPointer<PosScreen> screen;
    QTimer poll;
    // Ready once a card painted for the picked register: after the turn of the loop that paints
    // it, so the whole frame is on screen.
    bool cardSeen = false;
    // From the cards on, the longest time between two polls: the event loop's longest stall, and
    // the most processor time its thread took between two polls.
    QElapsedTimer sincePoll;
    double longestStallMs = 0;
    double cpuAtPoll = 0;
    // VELMORA_BENCH_LONG_TURN_MS: each turn at least that long is logged with its monotonic
    // times, to match it with a profile of the child.
    bool probed = false;
    const int askedTurn = qEnvironmentVariableIntValue("VELMORA_BENCH_LONG_TURN_MS", &probed);
    const double longTurnMs = probed && askedTurn > 0 ? askedTurn : 1e12;
    const auto monotonic = [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    const auto logStep = [&](const char *what) {
        if (probed)
            std::fprintf(stderr, "%s at %.6f\n", what, monotonic());
    };
    double longestCpuMs = 0;
    // The search typed by hand from the cards on, a key every 180 ms; found once the card of its
    // product is painted after the last key.
    QTimer typing;
    qsizetype typed = 0;
    QElapsedTimer sinceLastKey;
    QElapsedTimer sinceWhole;
    bool found = search.isEmpty();
    bool emptyShown = false;
    bool readyWritten = false;
    const auto write = [&ready](const QByteArray &line) {
        QFile file(ready);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(line);
    };
    const auto finish = [&] {
        step = Step::whole;
        QTimer::singleShot(0, [&] {
            write("ready\n");
            logStep("ready");
            readyWritten = true;
            if (!search.isEmpty())
                typing.start(180);
        });
        sincePoll.start();
        cpuAtPoll = threadCpuMs();
    };
    QObject::connect(&typing, &QTimer::timeout, [&] {
        if (!screen || typed >= search.size()) {
            typing.stop();
            return;
        }
        QTest::keyClicks(screen->searchField(), search.mid(typed, 1));
        logStep("key");
        if (++typed == search.size()) {
            typing.stop();
            sinceLastKey.start();
        }
    });
    const auto cardPainted = [&] {
        cardSeen = true;
        if (step == Step::cards && screen && !screen->isBlocked())
            finish();
    };
    const auto searchedCardPainted = [&](ProductCard *card) {
        if (found || !sinceLastKey.isValid() || !card->title().contains(search))
            return;
        found = true;
        logStep("found");
        write("found " + QByteArray::number(double(sinceLastKey.nsecsElapsed()) / 1e6, 'f', 1) +
              (emptyShown ? " 1\n" : " 0\n"));
    };
    struct CardPaints final : QObject
    {
        std::function<void()> painted;
        std::function<void(ProductCard *)> searched;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) {
                if (auto *card = qobject_cast<ProductCard *>(watched)) {
                    painted();
                    searched(card);
                }
            }
            return false;
        }
    } watcher;
    watcher.painted = cardPainted;
    watcher.searched = searchedCardPainted;
    application.installEventFilter(&watcher);
    // The probe's own clock of the turns, from the launch on.
    double probeAt = 0;
    double probeCpuAt = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (probed) {
            const double now = monotonic();
            const double cpu = threadCpuMs();
            if (probeAt > 0 && (now - probeAt) * 1e3 >= longTurnMs)
                std::fprintf(stderr,
                             "long turn: %.6f to %.6f, %.1f ms, %.1f ms of processor, step %d\n",
                             probeAt, now, (now - probeAt) * 1e3, cpu - probeCpuAt, int(step));
            probeAt = now;
            probeCpuAt = cpu;
        }
        switch (step) {
        case Step::screen:
            screen = root->findChild<PosScreen *>();
            // Clicked once laid out and on screen, as a user sees it: a click at a button not yet
            // given its size lands outside it and opens nothing.
            if (screen && screen->isVisible() && screen->branchRegisterButton() &&
                !screen->branchRegisterButton()->visibleRegion().isEmpty()) {
                if (!screen->isBlocked()) {
                    step = Step::cards;
                    if (cardSeen)
                        finish();
                    break;
                }
                QTest::mouseClick(screen->branchRegisterButton(), Qt::LeftButton);
                step = Step::sheet;
            }
            break;
        case Step::sheet:
            for (OpcionCaja *option : root->findChildren<OpcionCaja *>()) {
                if (!option->visibleRegion().isEmpty() && option->isOpen()) {
                    // Only the cards painted for the picked register count.
                    step = Step::cards;
                    QTest::mouseClick(option, Qt::LeftButton);
                    break;
                }
            }
            break;
        case Step::whole: {
            longestStallMs = std::max(longestStallMs, double(sincePoll.nsecsElapsed()) / 1e6);
            sincePoll.start();
            const double cpu = threadCpuMs();
            longestCpuMs = std::max(longestCpuMs, cpu - cpuAtPoll);
            cpuAtPoll = cpu;
            if (typed > 0 && screen && screen->productsEmptyState()->isVisible())
                emptyShown = true;
            const bool whole = readyWritten && screen && screen->showsWholeCatalogue();
            if (whole && !sinceWhole.isValid()) {
                sinceWhole.start();
                logStep("whole");
            }
            if (whole && found) {
                step = Step::done;
                poll.stop();
                write("whole " + QByteArray::number(longestStallMs, 'f', 1) + ' ' +
                      QByteArray::number(longestCpuMs, 'f', 1) + '\n');
            } else if (whole && sinceLastKey.isValid() && screen->searchFinished() &&
                       sinceWhole.elapsed() > 10000) {
                step = Step::done;
                poll.stop();
                write("not-found\nwhole 0 0\n");
            }
            break;
        }
        case Step::cards:
        case Step::done:
            break;
        }
    });
    poll.start(1);
    return application.exec();
}

int main(int argc, char **argv)
{
    if ((argc == 3 || argc == 4) && QByteArray(argv[1]) == "--start")
        return startAsAUser(argc, argv, QString::fromLocal8Bit(argv[2]),
                            argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString());
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchbusy::runQuietThenBusy();
    benchmark::Shutdown();
    benchFolder().remove();
    return 0;
}
