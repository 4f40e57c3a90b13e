/*
 * Keeps a saved printer connection per profile in the preferences and carries finished bytes to
 * it. Connecting proves the target first, by a TCP probe or a look in the queue list, and only
 * then writes the keys. Sending reads them back through getSavedConnection, once isConnected has
 * answered true, and _send picks the spooler or a RawTcpJob by the stored type. An exception
 * raised while checking or printing ends as a log line and the answer false. The only state held
 * here is the pair of time-outs, guarded by a mutex.
 */
#include "app/services/printing/printer_service.h"

#include <exception>
#include <mutex>
#include <utility>

#include <QCoroFuture>
#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

#include "app/services/printing/raw_tcp_job.h"
#include "platform/preferences/preferences.h"
#include "platform/spooler/raw_print_spooler.h"

namespace {

// Held just long enough to copy the struct in or out, never across a co_await.
std::mutex g_printerTimeoutsMutex;
PrinterService::Timeouts g_printerTimeouts;

void logPrinterError(const QString &what, const QString &error)
{
    qDebug().noquote() << QStringLiteral("[PrinterService] ") + what + error;
}

// Rethrows the exception in flight to get at its text, so it may be called only from within a
// catch block: with no exception active, the bare throw ends the program.
QString printerErrorText()
{
    try {
        throw;
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("error desconocido");
    }
}

} // namespace

// Hands out a copy, so a job that has read its limits keeps them even if setTimeouts runs while it
// waits.
PrinterService::Timeouts PrinterService::timeouts()
{
    const std::lock_guard lock(g_printerTimeoutsMutex);
    return g_printerTimeouts;
}

void PrinterService::setTimeouts(const Timeouts timeouts)
{
    const std::lock_guard lock(g_printerTimeoutsMutex);
    g_printerTimeouts = timeouts;
}

// Compares with storedName, which also writes the key, so reading and saving stay in step. The
// match is exact; missing, empty or unknown text gives no type. A type left out of this list could
// be saved but would not be read back.
std::optional<PrinterConnectionType> PrinterService::_parseType(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    for (const PrinterConnectionType type :
         {PrinterConnectionType::bluetooth, PrinterConnectionType::network,
          PrinterConnectionType::windows}) {
        if (storedName(type) == *text)
            return type;
    }
    return std::nullopt;
}

// The stored type decides which other keys are read, so values left over from another kind of
// connection are ignored. If the one value that kind cannot work without is missing or empty, the
// answer is the same as for no saved printer.
std::optional<PrinterConnectionInfo>
PrinterService::getSavedConnection(const Preferences &preferences, const PrinterProfile profile)
{
    const PrinterKeys keys = PrinterKeys::of(profile);
    const std::optional<PrinterConnectionType> type =
        _parseType(preferences.getString(keys.connectionType));
    if (!type)
        return std::nullopt;
    PrinterConnectionInfo info;
    info.type = *type;
    switch (*type) {
    case PrinterConnectionType::windows: {
        const std::optional<QString> name = preferences.getString(keys.name);
        if (!name || name->isEmpty())
            return std::nullopt;
        info.name = name;
        return info;
    }
    case PrinterConnectionType::network: {
        const std::optional<QString> host = preferences.getString(keys.host);
        if (!host || host->isEmpty())
            return std::nullopt;
        info.host = host;
        // A missing port reads as 9100. A stored one is taken as it stands; RawTcpJob::start
        // refuses it outside 1 to 65535.
        info.port = static_cast<int>(preferences.getInt(keys.port).value_or(kDefaultPort));
        return info;
    }
    case PrinterConnectionType::bluetooth: {
        const std::optional<QString> address = preferences.getString(keys.address);
        if (!address || address->isEmpty())
            return std::nullopt;
        info.address = address;
        // Only the address is required here; the name may stay unset.
        info.name = preferences.getString(keys.name);
        return info;
    }
    }
    return std::nullopt;
}

// The texts come by value because the coroutine may still be suspended after the caller's own are
// gone; the preferences are a reference and must outlive the task. A port of 0 or below becomes
// 9100, while 70000 passes this point and fails in the probe, so nothing is saved.
QCoro::Task<bool> PrinterService::connectNetwork(Preferences &preferences, QString host,
                                                 std::optional<QString> displayName, int port,
                                                 PrinterProfile profile)
{
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty())
        co_return false;
    if (port <= 0)
        port = kDefaultPort;
    // Named tasks and arguments: no temporaries inside a co_await expression.
    QCoro::Task<bool> probe = _canReachNetworkPrinter(trimmed, port);
    const bool reached = co_await probe;
    if (!reached)
        co_return false;
    // Reached only after a successful probe, so a failed attempt leaves the earlier saved printer
    // in place.
    _saveNetworkConfig(preferences, trimmed, displayName, port, profile);
    co_return true;
}

void PrinterService::_saveNetworkConfig(Preferences &preferences, const QString &host,
                                        const std::optional<QString> &displayName, const int port,
                                        const PrinterProfile profile)
{
    const PrinterKeys keys = PrinterKeys::of(profile);
    preferences.setString(keys.connectionType, storedName(PrinterConnectionType::network));
    preferences.setString(keys.host, host);
    preferences.setInt(keys.port, port);
    // The default stands in for an absent name only; a name given as empty text is stored empty.
    preferences.setString(keys.name, displayName.value_or(kDefaultNetworkName));
    preferences.remove(keys.address);
}

// The queue must be in the system's list with the same upper and lower case. Otherwise the answer
// is false and the preferences stay untouched.
QCoro::Task<bool> PrinterService::connectWindows(Preferences &preferences, QString queueName,
                                                 PrinterProfile profile)
{
    QCoro::Task<QStringList> listing = getWindowsPrintersInBackground();
    const QStringList queues = co_await listing;
    if (!queues.contains(queueName, Qt::CaseSensitive))
        co_return false;
    const PrinterKeys keys = PrinterKeys::of(profile);
    preferences.setString(keys.connectionType, storedName(PrinterConnectionType::windows));
    preferences.setString(keys.name, queueName);
    // The values of the other kinds go, so that the profile describes one printer only.
    preferences.remove(keys.address);
    preferences.remove(keys.host);
    preferences.remove(keys.port);
    co_return true;
}

// Asks on the calling thread, which waits for as long as the spooler takes.
QStringList PrinterService::getWindowsPrinters()
{
    return RawPrintSpooler::instance().printers();
}

QCoro::Task<QStringList> PrinterService::getWindowsPrintersInBackground()
{
    // The worker gets a plain pointer to the shared spooler, which must therefore outlive the
    // running call.
    RawPrintSpooler *spooler = &RawPrintSpooler::instance();
    QFuture<QStringList> listing = QtConcurrent::run([spooler] { return spooler->printers(); });
    const QStringList queues = co_await listing;
    co_return queues;
}

// Finishes at once with an empty list; no search takes place.
QCoro::Task<std::vector<BluetoothDevice>> PrinterService::getDevices()
{
    co_return std::vector<BluetoothDevice>{};
}

// There is no open link to close, as each network job opens and ends its own connection.
// Forgetting the saved keys is all it takes.
QCoro::Task<void> PrinterService::disconnect(Preferences &preferences, PrinterProfile profile)
{
    _clearSavedConfig(preferences, profile);
    co_return;
}

// Removes the keys of every kind, not just the current one. With the type gone, getSavedConnection
// finds nothing for this profile.
void PrinterService::_clearSavedConfig(Preferences &preferences, const PrinterProfile profile)
{
    const PrinterKeys keys = PrinterKeys::of(profile);
    for (const QString &key : {keys.connectionType, keys.name, keys.address, keys.host, keys.port})
        preferences.remove(key);
}

// For a system queue, connected means that the queue is still listed, not that the device is
// switched on. For a network printer a real connection is opened and closed. Bluetooth, or nothing
// saved, answers false.
QCoro::Task<bool> PrinterService::isConnected(const Preferences &preferences,
                                              PrinterProfile profile)
{
    bool connected = false;
    try {
        const std::optional<PrinterConnectionInfo> saved = getSavedConnection(preferences, profile);
        if (saved && saved->type == PrinterConnectionType::windows) {
            QCoro::Task<QStringList> listing = getWindowsPrintersInBackground();
            const QStringList queues = co_await listing;
            connected = queues.contains(saved->name.value_or(QString()), Qt::CaseSensitive);
        } else if (saved && saved->type == PrinterConnectionType::network) {
            const QString host = saved->host.value_or(QString());
            const int port = saved->port.value_or(kDefaultPort);
            QCoro::Task<bool> probe = _canReachNetworkPrinter(host, port);
            const bool reached = co_await probe;
            connected = reached;
        }
    } catch (...) {
        logPrinterError(QStringLiteral("Error checking the printer: "), printerErrorText());
        connected = false;
    }
    co_return connected;
}

// Sends no bytes, so success means that the connection opened and closed again. Both limits count:
// with the defaults, a host that accepts late and then never completes the close can hold the
// answer for nearly 5 + 30 = 35 seconds before it is false.
QCoro::Task<bool> PrinterService::_canReachNetworkPrinter(QString host, int port)
{
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty())
        co_return false;
    const Timeouts limits = timeouts();
    QCoro::Task<QString> job =
        RawTcpJob::run(trimmed, port, QByteArray(), limits.connect, limits.stalledWrite);
    const QString error = co_await job;
    co_return error.isEmpty();
}

// Failure has two forms, and callers must handle both: false for no connection, Bluetooth or a
// spooler write that reports false, and a PrinterError carrying the job's text for a network
// failure.
QCoro::Task<bool> PrinterService::_send(std::optional<PrinterConnectionInfo> connection,
                                        QByteArray bytes)
{
    if (!connection || connection->type == PrinterConnectionType::bluetooth)
        co_return false;
    if (connection->type == PrinterConnectionType::windows) {
        RawPrintSpooler *spooler = &RawPrintSpooler::instance();
        const QString queue = connection->name.value_or(QString());
        // The lambda owns its copies of the queue name and bytes, so the worker does not depend on
        // this coroutine's variables. Implicit sharing keeps the byte copy cheap.
        QFuture<bool> job =
            QtConcurrent::run([spooler, queue, bytes] { return spooler->write(queue, bytes); });
        const bool written = co_await job;
        co_return written;
    }
    const Timeouts limits = timeouts();
    const QString host = connection->host.value_or(QString());
    const int port = connection->port.value_or(kDefaultPort);
    QCoro::Task<QString> job =
        RawTcpJob::run(host, port, std::move(bytes), limits.connect, limits.stalledWrite);
    const QString error = co_await job;
    if (!error.isEmpty())
        throw PrinterError(error.toStdString());
    co_return true;
}

// Prints to the label profile. A network printer sees two connections, the check's and then the
// one with the data. If it drops out in between, _send throws and the answer is still false.
QCoro::Task<bool> PrinterService::sendRaw(const Preferences &preferences, QByteArray bytes)
{
    bool sent = false;
    try {
        QCoro::Task<bool> check = isConnected(preferences, PrinterProfile::label);
        const bool connected = co_await check;
        if (connected) {
            QCoro::Task<bool> send =
                _send(getSavedConnection(preferences, PrinterProfile::label), std::move(bytes));
            const bool delivered = co_await send;
            sent = delivered;
        }
    } catch (...) {
        logPrinterError(QStringLiteral("Error sending raw bytes: "), printerErrorText());
        sent = false;
    }
    co_return sent;
}

QByteArray PrinterService::testTicketBytes()
{
    QByteArray bytes;
    // ESC @, the Latin-1 character table (ESC t 16) as on every receipt, then centred.
    bytes += QByteArray("\x1b\x40\x1b\x74\x10\x1b\x61\x01", 8);
    bytes += "Velmora\n";
    bytes += "Prueba de Impresion\n\n";
    // Back to left alignment. The length is given because the sequence ends in a zero byte, at
    // which a plain literal would stop, leaving the command without its argument.
    bytes += QByteArray("\x1b\x61\x00", 3);
    bytes += "La impresora funciona correctamente\n\n\n";
    // Feeds the paper and cuts it; here too the last byte is zero and needs the explicit length.
    bytes += QByteArray("\x1d\x56\x42\x00", 4);
    return bytes;
}

// Works on the ticket profile, where sendRaw uses the label one. A printer that is not connected
// is raised as an error and caught below, so that the reason reaches the log; sendRaw answers
// false for it without a line.
QCoro::Task<bool> PrinterService::testPrint(const Preferences &preferences)
{
    bool printed = false;
    try {
        QCoro::Task<bool> check = isConnected(preferences, PrinterProfile::ticket);
        const bool connected = co_await check;
        if (!connected)
            throw PrinterError(kNotConnected.toStdString());
        QCoro::Task<bool> send =
            _send(getSavedConnection(preferences, PrinterProfile::ticket), testTicketBytes());
        const bool delivered = co_await send;
        printed = delivered;
    } catch (...) {
        logPrinterError(QStringLiteral("Error in test print: "), printerErrorText());
        printed = false;
    }
    co_return printed;
}
