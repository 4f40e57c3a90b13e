#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QString>

#include "platform/core/json.h"

class FakeVendorServer;
struct FakeRequest;

// The report summary of the demo server, worked out on each request from what the company's
// record store holds: sales pushed by the devices or seeded, returns, cash turns, customers,
// products, purchases and rentals. Each period comes with its previous one for the changes.
// The months of sales before the demo's own history live in "reportes_historial", which only
// the reports read, so devices do not pull them and their folios stay the shop's own; they end
// the day the shop's own sales begin.
namespace DemoReports {

inline const QString kSummaryPath = QStringLiteral("/api/reportes/resumen/");
inline const QString kFirstStepsPath = QStringLiteral("/api/reportes/primeros-pasos/");
inline const QString kHistory = QStringLiteral("reportes_historial");

// The company's users by id with their full names, its administrator first: the staff of the
// reports are named by them.
using Users = std::vector<std::pair<QString, QString>>;
using UsersOf = std::function<Users(const FakeRequest &)>;

// The two routes; with `seed`, a few months of past sales for a new demo shop. `users` names the
// staff of the company a request asks for.
void install(FakeVendorServer &server, bool seed, UsersOf users = {});

// The summary of `periodo` ("hoy", "semana", "mes", "anio", "historico") at `now` (local).
Json summary(const FakeVendorServer &server, const QString &periodo, const QDateTime &now,
             Users users = {});

// Sales of the demo shop over the `days` days before `until` (local) and that day up to it.
void seedPastSales(FakeVendorServer &server, const QDateTime &until, int days);

} // namespace DemoReports
