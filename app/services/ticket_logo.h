#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

class Preferences;

// The company's ticket logo as a local file. The path is process-wide: it is restored when the
// branches load and read by whatever builds a receipt.
class TicketLogo final
{
public:
    static inline const QString kPathKey = QStringLiteral("ticket_logo_path");

    TicketLogo() = delete;

    // currentPath becomes the stored "ticket_logo_path" when that file exists, else none. The
    // key is left as it is, so a later download can restore the file.
    static QCoro::Task<void> load(const Preferences &preferences);
    // None until load() found the file.
    static const std::optional<QString> &currentPath();
};
