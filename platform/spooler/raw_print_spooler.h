#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The system's print queues, fed raw bytes that reach the printer unchanged: winspool on
// Windows, CUPS elsewhere. Both calls block until the spooler answers, so callers run them off
// the interface thread; an implementation may be used from any one thread at a time.
class RawPrintSpooler
{
public:
    virtual ~RawPrintSpooler() = default;

    // Names of the installed queues in the spooler's order; empty when it cannot be asked.
    virtual QStringList printers() = 0;
    // One job named "Ticket Velmora" of "RAW" data on `queue`; true when the spooler took every
    // byte.
    virtual bool write(const QString &queue, const QByteArray &bytes) = 0;

    // The spooler of this platform, made on first use; or the one installed by setInstance.
    static RawPrintSpooler &instance();
    // Tests: another spooler in place of the system's (not owned); null restores the system's.
    static void setInstance(RawPrintSpooler *spooler);
};
