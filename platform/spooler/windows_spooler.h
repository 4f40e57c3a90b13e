#pragma once

#include "platform/spooler/raw_print_spooler.h"

// The Windows print spooler behind the platform interface (Windows builds only).
class WindowsSpooler final : public RawPrintSpooler
{
public:
    QStringList printers() override;
    bool write(const QString &queue, const QByteArray &bytes) override;
};
