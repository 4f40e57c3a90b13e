#pragma once

#include <chrono>

#include <QDateTime>
#include <QString>

#include "platform/core/json.h"

struct DemoCompany;
class FakeSyncStore;
class FakeVendorServer;

// The parking endpoints of the demo server, for every company it serves. Tickets live in the
// company's record store ("estacionamiento_tickets"). A tariff is a catalogue product whose uid
// starts with "estacionamiento-" and which carries an "estacionamiento" object: "hora" tariffs
// charge each started hour, "fijo" ones their price once. Preparing an exit works out the lines
// and total from the time inside; a sale that names the ticket pays it; only a paid exit is
// completed, and only an unpaid one reopened (the car back inside).
class DemoParking final
{
public:
    static inline const QString kPath = QStringLiteral("/api/estacionamiento/tickets/");
    static inline const QString kCollection = QStringLiteral("estacionamiento_tickets");

    // The car park the demo program serves beside the corner shop, same user and password.
    static inline const QString kLotName = QStringLiteral("Estacionamiento Demo");
    static inline const QString kLotSchema = QStringLiteral("estacionamiento-demo");
    static inline const QString kLotBranch = QStringLiteral("suc-plaza");
    static inline const QString kLotRegister = QStringLiteral("caja-caseta");

    DemoParking() = delete;

    static void install(FakeVendorServer &server);
    // Registers the car park (its login, settings, branch, register, tariffs, a few tickets and
    // the staff of its time clock) unless the server already has it.
    static void addParkingLot(FakeVendorServer &server, DemoCompany &demo);
    // The tariff products ("estacionamiento-001" to "-004").
    static void seedTariffs(FakeSyncStore &store);
    static void seedSampleTickets(FakeSyncStore &store, const QString &branchUid);

    // Whether a pushed sale pays a prepared exit ("estacionamiento_uid"), and marking it paid;
    // the sale cancelled before the car left leaves the exit unpaid again.
    static bool isParkingSale(const Json &sale);
    static void applySale(FakeVendorServer &server, const Json &sale, bool created);

    // The server's clock; tests move it forward to make a stay longer.
    static QDateTime now();
    static void setClockOffset(std::chrono::seconds offset);
};
