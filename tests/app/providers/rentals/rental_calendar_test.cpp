/*
 * Checks the month calendar's grid, its grouping of rentals by day and its paged loading, then the
 * strip of stages shown for one rental. The grid and the grouping are called as plain functions on
 * made-up data, while the loading runs through RentalApi and ApiService against a fake server that
 * answers by page number. Tests that depend on local time call calendarMexicoCity() first, since
 * their expected days, hours and UTC limits hold only in that zone.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "app/providers/rentals/rental_calendar_model.h"
#include "app/providers/rentals/rental_stages.h"
#include "app/services/api_exception.h"
#include "app/services/api_service.h"
#include "platform/core/clock.h"
#include "platform/preferences/preferences.h"
#include "app/services/rental_api.h"
#include "platform/secure_store/file_secure_store.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Sets the zone for the whole process, so it has to run before a test builds local dates; tzset()
// makes the C library take up the new TZ value. On the dates used here the zone is six hours
// behind UTC.
void calendarMexicoCity()
{
    qputenv("TZ", "America/Mexico_City");
    tzset();
}

Rental spanning(const QString &uid, const DateTime &inicio, const DateTime &fin)
{
    Rental r;
    r.uid = uid;
    r.inicio = inicio;
    r.fin = fin;
    return r;
}

} // namespace

// Cells count from 0 and weeks start on Monday, so the rows are the empty cells before day 1 plus
// the days, rounded up to whole weeks. June 2025 starts on a Sunday: 6 + 30 = 36 cells, which take
// 6 rows. February 2027 fills exactly 28 cells, so 4 rows do.
TEST(RentalCalendar, RowsAndCells)
{
    const struct
    {
        QDate mes;
        int filas;
        int firstCellWithDayOne;
    } cases[] = {
        {QDate(2025, 6, 1), 6, 6}, // Sunday, 30 days
        {QDate(2026, 3, 1), 6, 6}, // Sunday, 31 days
        {QDate(2027, 2, 1), 4, 0}, // Monday, 28 days
        {QDate(2025, 9, 1), 5, 0}, // Monday, 30 days
        {QDate(2024, 2, 1), 5, 3}, // Thursday, 29 days
    };
    for (const auto &c : cases) {
        EXPECT_EQ(rentalcalendar::filas(c.mes), c.filas) << c.mes.toString().toStdString();
        EXPECT_EQ(rentalcalendar::diaDeCelda(c.mes, c.firstCellWithDayOne), 1);
        if (c.firstCellWithDayOne > 0) {
            EXPECT_FALSE(rentalcalendar::diaDeCelda(c.mes, c.firstCellWithDayOne - 1));
        }
        // For June 2025 this is 6 + 30 - 1 = 35, the cell of day 30; the cell after it must be
        // empty.
        const int last = c.firstCellWithDayOne + c.mes.daysInMonth() - 1;
        EXPECT_EQ(rentalcalendar::diaDeCelda(c.mes, last), c.mes.daysInMonth());
        EXPECT_FALSE(rentalcalendar::diaDeCelda(c.mes, last + 1));
    }
    EXPECT_EQ(rentalcalendar::_primerDia(QDate(2025, 3, 30)), QDate(2025, 3, 1));
}

// A contract is on every day from its start's day to its end's day, in the month shown only.
TEST(RentalCalendar, DaySpans)
{
    calendarMexicoCity();
    // Its dates fall on days counted below, so if the flag were ignored the 30th would show 2
    // contracts and the 31st would show 3.
    Rental unreadable =
        spanning(u"x"_s, DateTime::local(2025, 3, 30), DateTime::local(2025, 3, 31));
    unreadable.fechasLegibles = false;
    const std::vector<Rental> rentas = {
        spanning(u"a"_s, DateTime::local(2025, 3, 30, 18), DateTime::local(2025, 4, 2, 10)),
        // 23:30 of the 31st in Mexico City is already April in UTC: the local day counts.
        spanning(u"b"_s, DateTime::utc(2025, 4, 1, 5, 30), DateTime::utc(2025, 4, 1, 6, 30)),
        unreadable,
    };
    const auto march = rentalcalendar::_porDia(rentas, QDate(2025, 3, 1));
    // Flattening the map to "day:count" texts lets one comparison cover which days have an entry,
    // their order and their counts. A day without contracts has no entry at all.
    QStringList days;
    for (const auto &[day, list] : march)
        days.append(day.toString(u"d"_s) + u':' + QString::number(list.size()));
    EXPECT_EQ(days, QStringList({u"30:1"_s, u"31:2"_s}));
    // Contract b ends at 06:30 UTC, which is 00:30 local on 1 April, so that half hour is enough
    // to put it on the 1st beside a.
    const auto april = rentalcalendar::_porDia(rentas, QDate(2025, 4, 1));
    days.clear();
    for (const auto &[day, list] : april)
        days.append(day.toString(u"d"_s) + u':' + QString::number(list.size()));
    EXPECT_EQ(days, QStringList({u"1:2"_s, u"2:1"_s}));
    // The lists hold positions in the vector that was passed in, not rentals: 0 is contract a.
    EXPECT_EQ(april.at(QDate(2025, 4, 2)), std::vector<int>({0}));
}

// A month is read page by page until the server's count, an empty page, a page that repeats
// the one before (a server that ignores the page number) or the page bound; cancelled
// contracts never reach the calendar.
TEST(RentalCalendar, LoadingAMonth)
{
    calendarMexicoCity();
    FakeVendorServer server;
    ASSERT_TRUE(server.listen());
    server.setAuthRequired(false);
    // Declared before the stores and the service, so it is destroyed after them and the directory
    // outlives the objects that were given paths in it.
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(u"p.json"_s));
    FileSecureStore secure(dir.filePath(u"s.json"_s));
    ApiService api(server.baseUrl(), secure, prefs);
    RentalApi rentals(api);

    // Builds page n with two contracts whose uids carry the page number, so different pages never
    // share a uid. With cancelled set, only the first of the two is cancelled.
    const auto page = [](const int n, const int count, const bool cancelled = false) {
        Json results = Json::array();
        for (int i = 0; i < 2; ++i)
            results.push_back({{"uid", (u"r-%1-%2"_s.arg(n).arg(i)).toStdString()},
                               {"estado", cancelled && i == 0 ? "cancelada" : "reservada"},
                               {"inicio", "2025-06-03T16:00:00Z"},
                               {"fin", "2025-06-04T16:00:00Z"}});
        return Json{{"count", count}, {"results", results}};
    };
    // With a count of 5, two pages bring 4 contracts, so a third is requested; its 2 make 6, and
    // without the cancelled one 5 remain. A repeated page costs one extra request and its
    // contracts are not added again, hence 2 and 2.
    const struct
    {
        const char *name;
        std::function<FakeResponse(int)> answer;
        int requests;
        size_t rentas;
    } cases[] = {
        {"up to the count", [&](int n) { return FakeResponse::json(200, page(n, 5, n == 2)); }, 3,
         5},
        {"until an empty page",
         [&](int n) {
             return n < 3 ? FakeResponse::json(200, page(n, 99))
                          : FakeResponse::json(200, {{"count", 99}, {"results", Json::array()}});
         },
         3, 4},
        {"a repeated page", [&](int) { return FakeResponse::json(200, page(1, 99)); }, 2, 2},
        {"the bound", [&](int n) { return FakeResponse::json(200, page(n, 100000)); },
         rentalcalendar::kMaxPaginas, 2 * rentalcalendar::kMaxPaginas},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the requests of earlier cases would still be counted, and first() would
        // return one of theirs.
        server.clearRequests();
        const auto answer = c.answer;
        server.route("GET", RentalApi::kPath, [answer](const FakeRequest &r) {
            return answer(r.queryValue(u"page"_s).toInt());
        });
        const std::vector<Rental> rentas =
            runTask(rentalcalendar::cargarMes(rentals, u"suc-1"_s, QDate(2025, 6, 1)));
        EXPECT_EQ(server.requests().size(), c.requests);
        EXPECT_EQ(rentas.size(), c.rentas);
        for (const Rental &r : rentas)
            EXPECT_NE(r.estado, RentalStatus::cancelada);
        const FakeRequest first = server.requests().first();
        // The limits are local midnights sent in UTC: the start of the month asked for and the
        // start of the next one, each 06:00 UTC.
        EXPECT_EQ(first.queryValue(u"desde"_s), u"2025-06-01T06:00:00.000Z"_s);
        EXPECT_EQ(first.queryValue(u"hasta"_s), u"2025-07-01T06:00:00.000Z"_s);
        EXPECT_EQ(first.queryValue(u"todos"_s), u"1"_s);
    }
    // A failed request must reach the caller as an exception, not as an empty month.
    server.route("GET", RentalApi::kPath, [](const FakeRequest &) {
        return FakeResponse::json(503, {{"detail", "Mantenimiento."}});
    });
    EXPECT_THROW(runTask(rentalcalendar::cargarMes(rentals, u"s"_s, QDate(2025, 6, 1))),
                 ApiException);
}

TEST(RentalStagesStrip, StagesByStatus)
{
    calendarMexicoCity();
    // Writes each stage as "number title [hint]" followed by its flags, so a single list
    // comparison checks order, texts and state together.
    const auto strip = [](const Rental &r) {
        QStringList out;
        for (const RentalStage &s : rentalStages(r))
            out.append(u"%1 %2 [%3]%4%5%6"_s.arg(s.numero)
                           .arg(s.titulo, s.pista)
                           .arg(s.hecha ? u" hecha"_s : QString(),
                                s.actual ? u" actual"_s : QString(),
                                s.error ? u" error"_s : QString()));
        return out;
    };
    Rental r;
    r.inicio = DateTime::local(2025, 6, 10, 17);
    r.fin = DateTime::local(2025, 6, 11, 12);
    EXPECT_EQ(strip(r), QStringList({u"1 Reservada [Sale 10 jun 2025, 17:00] hecha"_s,
                                     u"2 Entregada [Por entregar] actual"_s,
                                     u"3 Devuelta [Regresa 11 jun 2025, 12:00]"_s}));
    // A deposit adds the fourth stage, which was absent above while none was set. It stays without
    // flags until the return is done.
    r.deposito = 500;
    r.estado = RentalStatus::entregada;
    r.entregadaEn = DateTime::local(2025, 6, 10, 17, 5);
    r.atrasada = true;
    EXPECT_EQ(strip(r), QStringList({u"1 Reservada [Sale 10 jun 2025, 17:00] hecha"_s,
                                     u"2 Entregada [10 jun 2025, 17:05] hecha"_s,
                                     u"3 Devuelta [Atrasada] actual error"_s,
                                     u"4 Depósito devuelto [$500.00]"_s}));
    r.diasRetraso = 2;
    EXPECT_EQ(strip(r)[2], u"3 Devuelta [Atrasada · 2 d] actual error"_s);
    // Overdue only counts while delivered.
    r.estado = RentalStatus::devuelta;
    r.devueltaEn = DateTime::local(2025, 6, 13, 9);
    EXPECT_EQ(strip(r), QStringList({u"1 Reservada [Sale 10 jun 2025, 17:00] hecha"_s,
                                     u"2 Entregada [10 jun 2025, 17:05] hecha"_s,
                                     u"3 Devuelta [13 jun 2025, 09:00] hecha"_s,
                                     u"4 Depósito devuelto [$500.00] actual"_s}));
    // Returning the deposit closes the last open stage, so every stage is done and none is
    // current.
    r.depositoDevueltoEn = DateTime::local(2025, 6, 13, 9, 30);
    for (const RentalStage &s : rentalStages(r))
        EXPECT_TRUE(s.hecha && !s.actual) << s.numero;
}
