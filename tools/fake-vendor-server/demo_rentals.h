#pragma once

#include <chrono>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "platform/core/json.h"

struct DemoCompany;
class FakeSyncStore;
class FakeVendorServer;

// The rentals endpoints of the demo server, for every company it serves. Contracts live in the
// company's record store ("rentas"); an article can be rented when its product carries a
// "renta" object (price per day, replacement cost), and the units a branch owns are the
// product's stock in the branch's warehouse. The server works out availability per date range
// (409 "sin_disponibilidad" with the short lines), the states, what is charged (a sale that
// names the contract marks its lines), late days, and writes the contract PDF itself.
class DemoRentals final
{
public:
    static inline const QString kPath = QStringLiteral("/api/rentas/");
    static inline const QString kCollection = QStringLiteral("rentas");
    // The catalogue products the charge lines of extra charges and deposits are sold as.
    static inline const QString kCargoProduct = QStringLiteral("renta-cargo");
    static inline const QString kDepositoProduct = QStringLiteral("renta-deposito");
    static constexpr int kPageSize = 10;

    // The rental shop the demo program serves beside the corner shop, same user and password.
    static inline const QString kShopName = QStringLiteral("Alquiladora Demo");
    static inline const QString kShopSchema = QStringLiteral("alquiladora-demo");

    DemoRentals() = delete;

    static void install(FakeVendorServer &server);
    // Registers the rental shop (its login, settings, branch, register, rental articles,
    // customers and a few contracts in every state) unless the server already has it.
    static void addRentalShop(FakeVendorServer &server, DemoCompany &demo);
    // Seeds the rental articles, the charge products and sample contracts of a branch into
    // `store` (tests build their own shop with it).
    static void seedRentalCatalogue(FakeSyncStore &store, const QString &warehouseUid);
    static void seedSampleContracts(FakeSyncStore &store, const QString &branchUid);
    // The product a charge line of extra charges (kCargoProduct) or deposits sells as.
    static Json chargeProduct(const QString &uid);

    // Whether a pushed sale charges a contract, and what it does to it: a new sale marks its
    // lines as charged up to the sale's total; a cancelled one leaves what it charged owed again.
    static bool isRentalSale(const Json &sale);
    static void applySale(FakeVendorServer &server, const Json &sale, bool created);

    // The server's clock; tests move it forward to make a contract late.
    static QDateTime now();
    static void setClockOffset(std::chrono::seconds offset);

    // The contract as a small PDF of its own making (text only, standard fonts).
    static QByteArray contractPdf(const Json &contract, const QString &business);
};
