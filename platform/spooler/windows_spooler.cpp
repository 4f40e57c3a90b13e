/*
 * Converts between Qt's types and the standard ones WindowsRawPrinter takes, and leaves the
 * spooler work to it.
 */
#include "platform/spooler/windows_spooler.h"

#include <string>

#include "platform/spooler/win32/windows_raw_printer.h"

QStringList WindowsSpooler::printers()
{
    QStringList names;
    for (const std::wstring &name : WindowsRawPrinter::printers())
        names.append(QString::fromStdWString(name));
    return names;
}

bool WindowsSpooler::write(const QString &queue, const QByteArray &bytes)
{
    // The length travels with the pointer, so zero bytes inside a job are kept.
    return WindowsRawPrinter::write(queue.toStdWString(),
                                    reinterpret_cast<const unsigned char *>(bytes.constData()),
                                    static_cast<std::size_t>(bytes.size()));
}
