#pragma once

#include <optional>

#include <QString>

// The two printers a device keeps apart: the receipt ("ticket") printer and the label printer.
enum class PrinterProfile { ticket, label };

enum class PrinterConnectionType { bluetooth, network, windows };

// "PrinterProfile.ticket", "PrinterConnectionType.network".
QString textForm(PrinterProfile profile);
QString textForm(PrinterConnectionType type);
// The stored name: "bluetooth", "network", "windows".
QString storedName(PrinterConnectionType type);

// One saved printer connection, as read back from the preferences.
struct PrinterConnectionInfo
{
    PrinterConnectionType type = PrinterConnectionType::network;
    std::optional<QString> name{};    // Windows queue or Bluetooth device name
    std::optional<QString> address{}; // Bluetooth address
    std::optional<QString> host{};    // network printer
    std::optional<int> port{};        // network printer

    bool operator==(const PrinterConnectionInfo &) const = default;
};

// A Bluetooth printer as its plug-in describes one; discovery never produces any.
struct BluetoothDevice
{
    QString name;
    QString address;

    bool operator==(const BluetoothDevice &) const = default;
};

// The preference keys of one profile; the label profile's carry "label_" in front.
struct PrinterKeys
{
    QString connectionType;
    QString name;
    QString address;
    QString host;
    QString port;

    static PrinterKeys of(PrinterProfile profile);
};
