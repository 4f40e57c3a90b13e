#pragma once

#include <QString>

class FakeSyncStore;
class FakeVendorServer;

// The time clock's endpoints of the demo server, for every company it serves. The staff live
// in "checador_empleados" (name, position, a PIN, a 12-digit credential code); every record
// goes to "checadas" with its time and whether a photo came with it. What an employee may
// record follows from their last record of the day: in, out, start and end of a break.
class DemoAttendance final
{
public:
    static inline const QString kIdentificarPath = QStringLiteral("/api/checadas/identificar/");
    static inline const QString kChecarPath = QStringLiteral("/api/checadas/checar/");
    static inline const QString kStaff = QStringLiteral("checador_empleados");
    static inline const QString kLog = QStringLiteral("checadas");
    // The largest photo the server takes, decoded.
    static constexpr qsizetype kFotoMax = 204'800;

    DemoAttendance() = delete;

    static void install(FakeVendorServer &server);
    // Three employees: PINs "1234", "2580" and "9090", credentials "100000000017",
    // "100000000024" and "100000000031".
    static void seedStaff(FakeSyncStore &store);
};
