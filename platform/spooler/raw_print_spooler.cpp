/*
 * Chooses the spooler the process prints through: an installed pointer, held in one atomic, wins
 * over the platform's own object.
 */
#include "platform/spooler/raw_print_spooler.h"

#include <atomic>
#include <memory>

#ifdef Q_OS_WIN
#include "platform/spooler/windows_spooler.h"
#else
#include "platform/spooler/cups_raw_printer.h"
#endif

namespace {

std::atomic<RawPrintSpooler *> g_installedSpooler{nullptr};

RawPrintSpooler &systemSpooler()
{
#ifdef Q_OS_WIN
    static WindowsSpooler spooler;
#else
    static CupsRawPrinter spooler;
#endif
    return spooler;
}

} // namespace

RawPrintSpooler &RawPrintSpooler::instance()
{
    // Loaded once, so the null test and the dereference use the same pointer.
    RawPrintSpooler *installed = g_installedSpooler.load();
    return installed ? *installed : systemSpooler();
}

void RawPrintSpooler::setInstance(RawPrintSpooler *spooler)
{
    g_installedSpooler.store(spooler);
}
