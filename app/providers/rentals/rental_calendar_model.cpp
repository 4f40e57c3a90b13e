/*
 * Fetches a month's rentals and works out where they go on the calendar grid. cargarMes() gathers
 * the pages, _porDia() lists the rentals of each day, and filas() and diaDeCelda() turn the month
 * into rows and cells. `mes` must be the first day of its month throughout, and the indexes from
 * _porDia() are valid only for the vector it was given.
 */
#include "app/providers/rentals/rental_calendar_model.h"

#include <algorithm>
#include <set>

#include "app/services/rental_api.h"

namespace rentalcalendar {

QDate _primerDia(const QDate &date)
{
    return QDate(date.year(), date.month(), 1);
}

QDate _soloFecha(const DateTime &value)
{
    const DateTime local = value.toLocal();
    return QDate(local.year(), local.month(), local.day());
}

std::map<QDate, std::vector<int>> _porDia(const std::vector<Rental> &rentas, const QDate &mes)
{
    std::map<QDate, std::vector<int>> out;
    for (size_t i = 0; i < rentas.size(); ++i) {
        const Rental &renta = rentas[i];
        if (!renta.fechasLegibles)
            continue;
        const QDate last = _soloFecha(renta.fin);
        // Only the days of the shown month matter: start the walk there at the earliest.
        QDate day = std::max(_soloFecha(renta.inicio), mes);
        for (; day <= last; day = day.addDays(1)) {
            if (day.year() != mes.year() || day.month() != mes.month())
                break;
            out[day].push_back(static_cast<int>(i));
        }
    }
    return out;
}

int filas(const QDate &mes)
{
    const int w = mes.dayOfWeek();
    const int n = mes.daysInMonth();
    // Adding 6 rounds up: 31 days from a Saturday give (6 + 31 - 1 + 6) / 7 = 6 rows.
    return (w + n - 1 + 6) / 7;
}

std::optional<int> diaDeCelda(const QDate &mes, const int celda)
{
    // With the 1st on a Wednesday (3), cells 0 and 1 give -1 and 0, so they are empty, and cell 2
    // gives 1.
    const int day = celda - mes.dayOfWeek() + 2;
    if (day < 1 || day > mes.daysInMonth())
        return std::nullopt;
    return day;
}

QCoro::Task<std::vector<Rental>> cargarMes(RentalApi api, QString sucursalUid, QDate mes,
                                           std::function<bool()> wanted)
{
    const QDate next = mes.addMonths(1);
    RentalApi::ListOptions options;
    options.desde = DateTime::local(mes.year(), mes.month(), mes.day());
    options.hasta = DateTime::local(next.year(), next.month(), next.day());
    options.todos = true;

    std::vector<Rental> collected;
    std::set<QString> firstUids;
    for (int page = 1; page <= kMaxPaginas; ++page) {
        options.page = page;
        QCoro::Task<RentalListPage> request = api.list(sucursalUid, options);
        RentalListPage answer = co_await request;
        if (answer.results.empty())
            break;
        // A server that ignores the page number answers the same page again.
        if (!firstUids.insert(answer.results.front().uid).second)
            break;
        for (Rental &renta : answer.results)
            collected.push_back(std::move(renta));
        if (static_cast<qint64>(collected.size()) >= answer.count)
            break;
        if (wanted && !wanted())
            break;
    }
    // Filtered only after paging, because the count check above compares everything received,
    // cancelled rentals included.
    std::vector<Rental> out;
    for (Rental &renta : collected) {
        if (renta.estado != RentalStatus::cancelada)
            out.push_back(std::move(renta));
    }
    co_return out;
}

} // namespace rentalcalendar
