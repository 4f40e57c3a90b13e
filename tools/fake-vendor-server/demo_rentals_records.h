#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QString>

#include "platform/core/json.h"

class FakeVendorServer;
struct FakeResponse;

// What the demo server's rentals routes share: readings of the stored JSON, the contract as
// answered with its amounts, the rentable articles and what other contracts hold of them.
namespace demorentals {

// Readings of stored values: a text ("" when absent or null), a number from a number or its
// text, money and quantities as the server writes them, ISO-8601 times.
QString drText(const Json &object, const char *key);
std::optional<double> drNumberOf(const Json &value);
double drNumber(const Json &object, const char *key);
std::string drMoney(double value);
std::string drQuantity(double value);
std::string drIso(const QDateTime &value);
QDateTime drTime(const Json &object, const char *key);
// A refusal with its "detail".
FakeResponse drRefuse(int status, const QString &detail);

// The charged days (at least 1), a line's amount, whether the contract still holds its
// articles, and whether it is late at `now`.
qint64 drDias(const Json &contract);
double drImporte(const Json &line, qint64 dias);
bool drActive(const Json &contract);
bool drLate(const Json &contract, const QDateTime &now);
// The days a delivered contract is late at `now`, a started day counting whole; 0 on time.
qint64 drLateDays(const Json &contract, const QDateTime &now);

// The contract as the server answers it: its stored fields with the amounts and the lateness
// worked out now; what the server keeps for itself stays out.
Json drAnswer(const Json &record);

// The stored contract (null when none), and storing one with its update time.
const Json *drContract(FakeVendorServer &server, const QString &uid);
void drStore(FakeVendorServer &server, Json contract);

// The branch's warehouse, a product's stock in it, its default presentation, and whether it is
// rented out.
QString drWarehouseOf(FakeVendorServer &server, const QString &branchUid);
double drStockOf(const Json &product, const QString &warehouse);
Json drDefaultPresentation(const Json &product);
bool drRentable(const Json &product);

// The rentable product a presentation belongs to; null when it is none.
const Json *drRentableOf(FakeVendorServer &server, const QString &presentationUid,
                         const QString &productUid);

// Units of each presentation that other contracts of the branch hold over [from, to): booked
// ones over their dates, delivered ones until they come back.
std::map<QString, double> drOccupied(FakeVendorServer &server, const QString &branchUid,
                                     const QDateTime &from, const QDateTime &to,
                                     const QString &excluir);

// A rentable article of a branch: its product, the presentation it is rented as, the units.
struct DrRentable
{
    Json product;
    Json presentation;
    double existencia = 0;
};

// By name.
std::vector<DrRentable> drRentables(FakeVendorServer &server, const QString &branchUid);

} // namespace demorentals
