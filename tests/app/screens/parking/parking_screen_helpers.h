#pragma once

#include <QString>

#include "tests/app/screens/inventory/catalog_screen_helpers.h"
#include "tests/support/fake_vendor_server.h"

class ParkingScreen;
class ParkingStatsScreen;

// The parking screens on the shell's state tree against the demo server's parking routes: the
// clock fixed at 2025-06-10 12:00 in Mexico City on both sides, a car park ("suc-plaza" with
// "Caja caseta" and the demo's tariffs) on the server and on the device.
namespace parkingscreens {

inline const QString kBranch = QStringLiteral("suc-plaza");
inline const QString kRegister = QStringLiteral("caja-caseta");

class ParkingScreenTest : public catalogscreens::CatalogScreenTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the root with an administrator, the car park on the device and, when `turno`, a
    // turn open on "Caja caseta".
    void startLot(bool turno = true);
    // A register of the branch on the device, with an open turn when `abierta`.
    void putRegister(const QString &uid, const QString &name, bool activa, bool abierta);
    // A ticket on the server, entered `minutes` ago; answers its uid.
    QString putTicket(const QString &placa, const QString &estado, int minutes,
                      const QString &notas = {}, const QString &uid = {});
    ParkingScreen *openParking();
    ParkingStatsScreen *openStats();

    FakeVendorServer server;
};

} // namespace parkingscreens
