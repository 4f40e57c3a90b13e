#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>

#include "app/models/rental.h"

class RentalApi;

// The rentals screen's month calendar: days are local dates, weeks start on Monday.
namespace rentalcalendar {

// A month never needs this many pages; a server that keeps answering pages stops here.
inline constexpr int kMaxPaginas = 50;

// The first day of the date's month.
QDate _primerDia(const QDate &date);
// The local day of a date-time.
QDate _soloFecha(const DateTime &value);

// For every day of the month `mes` (its first day), the rentals (by index) that span it, from
// the day of their start to the day of their end, both included. Rentals whose dates could not
// be read are on no day.
std::map<QDate, std::vector<int>> _porDia(const std::vector<Rental> &rentas, const QDate &mes);

// Rows of the month's grid: ceil((w + n - 1) / 7), w the weekday of its first day (Monday 1)
// and n its days.
int filas(const QDate &mes);
// The day shown in cell k (from 0), or none for an empty cell.
std::optional<int> diaDeCelda(const QDate &mes, int celda);

// Every page of the branch's contracts in the month, cancelled ones left out. Stops at a page
// with no results, once the rentals collected reach the server's count, when a page repeats
// the first contract of the page before it, or after kMaxPaginas pages; also, with what it has,
// as soon as `wanted` answers false between pages (its reader went away or moved on). Fails with
// the request's ApiException. The client is taken by value: it outlives the reader's own.
QCoro::Task<std::vector<Rental>> cargarMes(RentalApi api, QString sucursalUid, QDate mes,
                                           std::function<bool()> wanted = {});

} // namespace rentalcalendar
