#pragma once

// Every benchmark runs twice: first as the machine is ("quiet"), then beside a busy machine, as
// a shop's computer is while a backup or an antivirus scan runs beside the program ("busy"). Each
// run is headed by what it was taken beside and the load average. Header only: each benchmark is
// one file.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QThread>

namespace benchbusy {

// The machine's load average over the last minute, five and fifteen, as the system reports it.
inline std::string loadAverage()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    if (!load.open(QIODevice::ReadOnly))
        return "?";
    const QList<QByteArray> fields = load.readAll().split(' ');
    if (fields.size() < 3)
        return "?";
    return (fields[0] + ' ' + fields[1] + ' ' + fields[2]).toStdString();
}

// As many processes as the machine has cores, each spinning on a core at normal priority, from
// the constructor until the destructor stops them. They die with the benchmark too when it is
// killed. Each runs in a session of its own, as a backup or a virus scan beside the shop's
// program does: in the program's session the kernel's per-session grouping would share the
// program's own slice among them.
class BusyMachine final
{
public:
    explicit BusyMachine(const int processes = QThread::idealThreadCount())
    {
        for (int i = 0; i < processes; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                ::setsid();
                volatile unsigned long long spins = 0;
                for (;;)
                    spins = spins + 1;
            }
            if (child > 0)
                m_children.push_back(child);
        }
    }
    ~BusyMachine()
    {
        for (const pid_t child : m_children)
            ::kill(child, SIGKILL);
        for (const pid_t child : m_children)
            ::waitpid(child, nullptr, 0);
    }
    BusyMachine(const BusyMachine &) = delete;
    BusyMachine &operator=(const BusyMachine &) = delete;

    int processes() const { return int(m_children.size()); }

private:
    std::vector<pid_t> m_children;
};

// Whether the figures are being taken beside a busy machine.
inline bool &busyNow()
{
    static bool busy = false;
    return busy;
}

// "quiet" or "busy": what a figure printed now was taken beside.
inline const char *machine()
{
    return busyNow() ? "busy" : "quiet";
}

// A target met on a quiet machine is met within twice it beside a busy one.
inline double target(const double quiet)
{
    return busyNow() ? 2 * quiet : quiet;
}

// Every benchmark asked for on the command line, reported on the console. A reporter of its own
// each time: the library's default one does not survive a second run in the same process.
inline void runAsked()
{
    benchmark::ConsoleReporter console;
    benchmark::RunSpecifiedBenchmarks(&console);
}

// Runs the benchmarks asked for (`run`, by default every one asked for on the command line) as
// the machine is, then again beside a busy machine. VELMORA_BENCH_BUSY=0 runs the first only,
// =only the second only.
inline void runQuietThenBusy(const std::function<void()> &run = runAsked)
{
    const QByteArray asked = qgetenv("VELMORA_BENCH_BUSY");
    if (asked != "only") {
        busyNow() = false;
        std::printf("=== quiet (as the machine is): load %s\n", loadAverage().c_str());
        std::fflush(stdout);
        run();
        std::printf("=== quiet run ended: load %s\n", loadAverage().c_str());
    }
    if (asked == "0")
        return;
    BusyMachine busy;
    busyNow() = true;
    std::printf("=== busy (beside %d spinning processes): load %s\n", busy.processes(),
                loadAverage().c_str());
    std::fflush(stdout);
    run();
    std::printf("=== busy run ended: load %s\n", loadAverage().c_str());
    std::fflush(stdout);
    busyNow() = false;
}

// The end of a bench's main, after its own set-up: reads the command line, then runs quiet and
// busy.
inline int runMain(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    runQuietThenBusy();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchbusy
