/*
 * Gives printer profiles and connection types their fixed texts and picks the preference keys of a
 * profile. The text form of a type is built on storedName, so changing a stored name changes both.
 */
#include "app/services/printing/printer_connection.h"

QString textForm(const PrinterProfile profile)
{
    return profile == PrinterProfile::ticket ? QStringLiteral("PrinterProfile.ticket")
                                             : QStringLiteral("PrinterProfile.label");
}

QString storedName(const PrinterConnectionType type)
{
    switch (type) {
    case PrinterConnectionType::bluetooth:
        return QStringLiteral("bluetooth");
    case PrinterConnectionType::network:
        return QStringLiteral("network");
    // Leaves the switch for the return at the end, so the function returns a name on every path.
    case PrinterConnectionType::windows:
        break;
    }
    return QStringLiteral("windows");
}

QString textForm(const PrinterConnectionType type)
{
    return QStringLiteral("PrinterConnectionType.") + storedName(type);
}

PrinterKeys PrinterKeys::of(const PrinterProfile profile)
{
    const QString prefix = profile == PrinterProfile::label ? QStringLiteral("label_") : QString();
    // Filled by position, so the order must match the fields of PrinterKeys. For the label profile
    // the second key is "label_printer_bt_name"; for the ticket profile it has no prefix.
    return {prefix + QStringLiteral("printer_connection_type"),
            prefix + QStringLiteral("printer_bt_name"),
            prefix + QStringLiteral("printer_bt_address"),
            prefix + QStringLiteral("printer_network_host"),
            prefix + QStringLiteral("printer_network_port")};
}
