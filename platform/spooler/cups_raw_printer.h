#pragma once

#include "platform/spooler/raw_print_spooler.h"

// The print queues of a CUPS server, fed raw data ("application/vnd.cups-raw", no filter):
// the way a shop on Linux picks a local receipt or label printer. Every call opens its own
// connection, so the server setting never depends on the calling thread.
class CupsRawPrinter final : public RawPrintSpooler
{
public:
    // `server`: "host:port" or the path of a local socket; empty uses the system's CUPS server
    // (client.conf, the default socket).
    explicit CupsRawPrinter(QString server = {});

    QStringList printers() override;
    bool write(const QString &queue, const QByteArray &bytes) override;

private:
    QString m_server;
};
