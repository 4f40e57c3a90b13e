#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "app/services/printing/printer_connection.h"
#include "app/services/printing/receipt_values.h"

class Preferences;

// A transport failure; its text goes to the debug log only.
class PrinterError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The device's two saved printers and the transports that carry finished printer bytes: raw
// TCP (a connect time-out of 5 s; connect and send never block the interface), the system's
// print queues fed raw data (winspool on Windows, CUPS elsewhere, run on the background worker)
// and Bluetooth, which is a stored value only. Holds no state: the saved connections live in
// the preferences. Every operation that prints or tests answers false instead of throwing.
class PrinterService final
{
public:
    static constexpr int kDefaultPort = 9100;
    // The free-text print's width, whatever the paper.
    static constexpr int kFreeTextColumns = 42;
    static inline const QString kNotConnected = QStringLiteral("Impresora no conectada");
    static inline const QString kDefaultNetworkName = QStringLiteral("Impresora de red");

    struct Timeouts
    {
        std::chrono::milliseconds connect{5000};
        // The longest a send may go without the printer taking a byte.
        std::chrono::milliseconds stalledWrite{30000};
    };

    PrinterService() = delete;

    // Saved connections.
    static std::optional<PrinterConnectionInfo>
    getSavedConnection(const Preferences &preferences,
                       PrinterProfile profile = PrinterProfile::ticket);
    static QCoro::Task<bool> connectNetwork(Preferences &preferences, QString host,
                                            std::optional<QString> displayName, int port,
                                            PrinterProfile profile = PrinterProfile::ticket);
    static QCoro::Task<bool> connectWindows(Preferences &preferences, QString queueName,
                                            PrinterProfile profile = PrinterProfile::ticket);
    static QStringList getWindowsPrinters();
    // The same list asked on the background worker: a spooler that is slow to answer never
    // holds the interface.
    static QCoro::Task<QStringList> getWindowsPrintersInBackground();
    static QCoro::Task<std::vector<BluetoothDevice>> getDevices();
    static QCoro::Task<void> disconnect(Preferences &preferences,
                                        PrinterProfile profile = PrinterProfile::ticket);
    static QCoro::Task<bool> isConnected(const Preferences &preferences,
                                         PrinterProfile profile = PrinterProfile::ticket);

    // Printing.
    static QCoro::Task<bool> sendRaw(const Preferences &preferences, QByteArray bytes);
    static QCoro::Task<bool> testPrint(const Preferences &preferences);
    static QCoro::Task<bool> printReceipt(const Preferences &preferences, ReceiptValues values);
    static QCoro::Task<bool> printLines(const Preferences &preferences, QStringList lines);

    // Byte builders (pure).
    static QByteArray testTicketBytes();
    static QByteArray _buildEscPosReceiptBytes(const ReceiptValues &values,
                                               const QByteArray &logoRaster);
    static std::vector<TaxBreakdownEntry> _resolveTaxBreakdown(const std::vector<CartItem> &items);
    // The tax rows a receipt prints: the given breakdown, else the lines' own tax amounts by
    // rate, else one "IMPUESTO" row of the stored tax when it is above 0.
    static std::vector<TaxBreakdownEntry>
    receiptTaxRows(const std::vector<TaxBreakdownEntry> &given, const std::vector<CartItem> &items,
                   double tax);
    // What those rows add up to on paper: each amount rounded to the currency's decimals as it
    // is printed, then added.
    static double printedTax(const std::vector<TaxBreakdownEntry> &rows, int decimals);
    static QByteArray printLinesBytes(const QStringList &lines);
    // Free text made printable: Spanish accents and ñ lose their marks, every UTF-16 unit the
    // printer's character table (WPC1252) has no byte for becomes "?".
    static QString limpio(const QString &text);
    // A text broken at blanks into lines of at most `columns` characters, the first of
    // `firstColumns`; a word longer than a line goes on over the next. Nothing is dropped.
    static QStringList wrapColumns(const QString &text, int columns, int firstColumns);

    // Transports. `_send` throws PrinterError when the bytes could not be delivered.
    static QCoro::Task<bool> _send(std::optional<PrinterConnectionInfo> connection,
                                   QByteArray bytes);
    static QCoro::Task<bool> _canReachNetworkPrinter(QString host, int port);
    static std::optional<PrinterConnectionType> _parseType(const std::optional<QString> &text);

    static Timeouts timeouts();
    // Tests: shorter waits.
    static void setTimeouts(Timeouts timeouts);

private:
    static void _saveNetworkConfig(Preferences &preferences, const QString &host,
                                   const std::optional<QString> &displayName, int port,
                                   PrinterProfile profile);
    static void _clearSavedConfig(Preferences &preferences, PrinterProfile profile);
};
