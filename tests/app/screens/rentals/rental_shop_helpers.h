#pragma once

#include <QString>

class FakeVendorServer;
class ShellFixture;

// The rental shop the rental screens' tests and pictures run on: "suc-centro" with its
// warehouse "alm-bodega" and "Caja 1", the demo server's rental articles, on the server and on
// a device.
namespace rentalshop {

inline const QString kBranch = QStringLiteral("suc-centro");
inline const QString kWarehouse = QStringLiteral("alm-bodega");
inline const QString kRegister = QStringLiteral("caja-1");
inline const QString kCut = QStringLiteral("corte-1");

// The server's rentals (the demo's routes) with the shop's branch, register and articles.
void seedServer(FakeVendorServer &server);
// The same shop on the device, the branch selected, and a customer.
void seedDevice(ShellFixture &fixture, const FakeVendorServer &server);
// The user's turn open on "Caja 1", on the device and on the server.
void openTurn(ShellFixture &fixture, FakeVendorServer &server, const QString &userUid);

} // namespace rentalshop
