/*
 * Drives the rentals screen against a local HTTP server whose store the tests fill with contracts,
 * then reads back what its tabs, lists, calendar and tiles show. A test first puts its contracts
 * in the store, then starts the session and opens the screen, so the first load already finds
 * them. From there it switches tabs or clicks and waits for the answer, because loading is
 * asynchronous. Queued, delayed or held answers fix the order in which replies arrive where that
 * order is what is tested. Expected values take 10 June 2025 as today.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/providers/app_state.h"
#include "app/providers/branch_provider.h"
#include "app/routes/app_nav.h"
#include "app/routes/my_app.h"
#include "app/services/api_service.h"
#include "app/screens/rentals/rental_calendar.h"
#include "app/screens/rentals/rental_feed.h"
#include "app/screens/rentals/rental_form_screen.h"
#include "app/screens/rentals/rental_tile.h"
#include "app/screens/rentals/rentals_screen.h"
#include "app/widgets/navigation/page_stack.h"
#include "app/widgets/ui/app_scaffold.h"
#include "app/widgets/ui/scroll_hide_fab.h"
#include "app/widgets/ui/search_field.h"
#include "tests/app/screens/rentals/rental_screen_helpers.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_rentals.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace rentalscreens;
using catalogscreens::SnackLog;

namespace {

// Tab positions, passed as plain integers to setTab(), feed(), pill() and tabRect(), so their
// order has to follow the order of the screen's tabs.
enum { hoy, enCurso, atrasadas, reservadas, calendario, historial };

class RentalsScreenTest : public RentalScreenTest
{
protected:
    // A contract of the branch from `inicio` to `fin` (local, 2025).
    QString contract(const QString &estado, const QDateTime &inicio, const QDateTime &fin,
                     const QString &cliente = u"Eva Ruiz"_s, double piezas = 4,
                     const QString &folio = {})
    {
        // Never reset, so uids stay unique across the tests of one process. A test that needs a
        // uid keeps the returned one instead of assuming a number.
        static int serial = 0;
        const QString uid = u"c-%1"_s.arg(++serial, 3, 10, QLatin1Char('0'));
        // Started days count whole, with a minimum of one. From the 10th at 19:00 to the 12th at
        // 12:00 is 2460 minutes, and (2460 + 1439) / 1440 gives 2; equal start and end would give
        // 0, which the max raises to 1.
        const qint64 dias = std::max<qint64>(1, (inicio.secsTo(fin) / 60 + 1439) / 1440);
        // The local times are written as UTC, so the screen has to convert them back to show the
        // hours a test passed in. An empty client name also empties the phone, which makes the
        // contract one for the general public.
        Json record = {{"uid", uid.toStdString()},
                       {"folio", (folio.isEmpty() ? u"REN-2506-"_s + uid : folio).toStdString()},
                       {"sucursal_uid", kBranch.toStdString()},
                       {"cliente_uid", nullptr},
                       {"cliente_nombre", cliente.toStdString()},
                       {"cliente_telefono", cliente.isEmpty() ? "" : "55 1111 2222"},
                       {"estado", estado.toStdString()},
                       {"inicio", inicio.toUTC().toString(Qt::ISODateWithMs).toStdString()},
                       {"fin", fin.toUTC().toString(Qt::ISODateWithMs).toStdString()},
                       {"dias", dias},
                       {"deposito", "0.00"},
                       {"detalles",
                        {{{"uid", (uid + u"-1"_s).toStdString()},
                          {"tipo", "articulo"},
                          {"producto_uid", "renta-silla-plegable"},
                          {"presentacion_uid", "renta-silla-plegable-base"},
                          {"nombre", "Silla plegable blanca"},
                          {"cantidad", QString::number(piezas, 'f', 3).toStdString()},
                          {"precio_unitario", "15.00"},
                          {"cobrado", false}}}}};
        server.store().put(DemoRentals::kCollection, uid, std::move(record));
        return uid;
    }
    // Local time on the hour. The month comes last so that June dates need just a day and an hour.
    static QDateTime at(const int day, const int hour, const int month = 6)
    {
        return QDateTime(QDate(2025, month, day), QTime(hour, 0));
    }
    // Shows the tab and waits for its list to finish loading. The wait's result is not asserted,
    // so on a timeout the caller's own expectations fail; a tab that has no feed gives null.
    RentalFeed *feedOf(RentalsScreen *screen, const int tab)
    {
        screen->setTab(tab);
        RentalFeed *feed = screen->feed(tab);
        if (feed)
            waitUntil([feed] { return !feed->cargando(); });
        settleEvents();
        return feed;
    }
};

} // namespace

// The tabs carry the server's counters; an alert tab's pill is destructive.
TEST_F(RentalsScreenTest, TabCounters)
{
    // Seen from 10 June: two contracts go out today, one comes back today, two delivered ones
    // ended on the 8th and 9th, one is reserved for later, and the returned one should enter no
    // counter.
    contract(u"reservada"_s, at(10, 17), at(11, 12));
    contract(u"reservada"_s, at(10, 19), at(12, 12));
    contract(u"entregada"_s, at(9, 10), at(10, 18));
    contract(u"entregada"_s, at(5, 10), at(8, 10));
    contract(u"entregada"_s, at(6, 10), at(9, 10));
    contract(u"reservada"_s, at(20, 10), at(21, 10));
    contract(u"devuelta"_s, at(1, 10), at(2, 10));
    startShop();
    RentalsScreen *screen = openRentals();
    ASSERT_NE(screen, nullptr);
    // The counters are 0 until the first answer arrives, so a non-zero value shows that the answer
    // is in.
    ASSERT_TRUE(waitUntil([screen] { return screen->conteos().reservadas > 0; }));
    // In order: to hand over today 2, to receive today 1, delivered 3, overdue 2, reserved 3. The
    // overdue contracts are also among the delivered, and today's reservations among the reserved,
    // so the figures overlap.
    EXPECT_EQ(screen->conteos(), (RentalCounts{2, 1, 3, 2, 3}));
    RentalsTabBar *tabs = screen->tabBar();
    settleEvents();
    // Today's pill adds both directions: 2 going out plus 1 coming back.
    EXPECT_EQ(tabs->pill(hoy), u"3"_s);
    EXPECT_EQ(tabs->pill(enCurso), u"3"_s);
    EXPECT_EQ(tabs->pill(atrasadas), u"2"_s);
    EXPECT_TRUE(tabs->tabs()[atrasadas].alerta);
    EXPECT_EQ(tabs->pill(reservadas), u"3"_s);
    EXPECT_EQ(tabs->pill(calendario), QString());
    EXPECT_EQ(tabs->pill(historial), QString());

    // "Hoy" lists what goes out and what comes back, each under its heading.
    RentalFeed *today = feedOf(screen, hoy);
    ASSERT_NE(today, nullptr);
    const QList<RentalFeed::Vista> vistas = today->vistas();
    ASSERT_EQ(vistas.size(), 2);
    EXPECT_EQ(vistas[0].heading, u"Por entregar hoy (2)"_s);
    EXPECT_EQ(vistas[0].tiles.size(), 2);
    EXPECT_EQ(vistas[1].heading, u"Por recibir hoy (1)"_s);
    // An overdue delivered contract says so; a reserved one never does.
    RentalFeed *late = feedOf(screen, atrasadas);
    ASSERT_EQ(late->vistas()[0].tiles.size(), 2);
    // Entry 1 of a tile's texts is its state; the stored state is still "entregada", so "Atrasada"
    // is worked out from the end date.
    EXPECT_EQ(late->vistas()[0].tiles[0]->texts()[1], u"Atrasada"_s);
}

TEST_F(RentalsScreenTest, TheTiles)
{
    // An empty client must read as the general public. One piece at 15.00 for one day, with
    // nothing charged, leaves the whole $15.00 pending.
    contract(u"reservada"_s, at(20, 10), at(21, 10), QString(), 1, u"REN-A"_s);
    // The spaces around the name must be trimmed, and the quantity, stored as "12.500", must lose
    // its trailing zeros.
    contract(u"reservada"_s, at(22, 10), at(25, 10), u"  Ana "_s, 12.5, u"REN-B"_s);
    startShop();
    RentalsScreen *screen = openRentals();
    RentalFeed *feed = feedOf(screen, reservadas);
    ASSERT_EQ(feed->vistas()[0].tiles.size(), 2);
    EXPECT_EQ(feed->vistas()[0].tiles[0]->texts(),
              QStringList({u"REN-A"_s, u"Reservada"_s, u"Público en general"_s,
                           u"20 jun 2025, 10:00 → 21 jun 2025, 10:00"_s, u"1 piezas · 1 día"_s,
                           u"$15.00"_s, u"Pendiente $15.00"_s}));
    // Takes entries 2 to 4, which are client, dates and pieces with days; folio, state and amounts
    // are left out.
    EXPECT_EQ(feed->vistas()[0].tiles[1]->texts().mid(2, 3),
              QStringList({u"Ana · 55 1111 2222"_s, u"22 jun 2025, 10:00 → 25 jun 2025, 10:00"_s,
                           u"12.5 piezas · 3 días"_s}));
}

// A section with more contracts than loaded offers "Cargar más" until it has them all; a
// search that finds nothing says so.
TEST_F(RentalsScreenTest, PagesAndSearch)
{
    // Starts fall between 14 and 23 June, all after today, so the 14 contracts are all reserved.
    // With pages of 10, the second page brings the last 4.
    for (int i = 1; i <= 14; ++i)
        contract(u"reservada"_s, at(14 + i % 10, 10), at(15 + i % 10, 10));
    startShop();
    RentalsScreen *screen = openRentals();
    RentalFeed *feed = feedOf(screen, reservadas);
    ASSERT_EQ(feed->vistas().size(), 1);
    EXPECT_EQ(feed->vistas()[0].tiles.size(), 10);
    QPushButton *more = feed->vistas()[0].cargarMas;
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->isEnabled());
    // While one section loads more, no other may.
    server.enqueue("GET", DemoRentals::kPath,
                   FakeResponse::json(503, {{"detail", "Espera."}}).after(200ms));
    // The 503 queued above is held for 200 ms, which leaves time to observe the loading state.
    // cargandoMas() gives the index of the section that is loading, here 0, and -1 when none is.
    QTest::mouseClick(more, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([feed] { return feed->cargandoMas() == 0; }));
    settleEvents();
    EXPECT_FALSE(feed->vistas()[0].cargarMas->isEnabled());
    ASSERT_TRUE(waitUntil([feed] { return feed->cargandoMas() == -1; }));
    settleEvents();
    // A failed page keeps the tiles already shown and leaves the button usable for another try.
    // The button is read again from vistas() instead of through `more`, so the test doesn't depend
    // on the widget surviving the load.
    EXPECT_EQ(feed->vistas()[0].tiles.size(), 10);
    ASSERT_TRUE(feed->vistas()[0].cargarMas && feed->vistas()[0].cargarMas->isEnabled());
    // Nothing is queued this time, so the store answers and the remaining 4 contracts arrive.
    QTest::mouseClick(feed->vistas()[0].cargarMas, Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [feed] { return feed->cargandoMas() == -1 && feed->vistas()[0].tiles.size() == 14; }));
    EXPECT_EQ(feed->vistas()[0].cargarMas, nullptr);

    QTest::keyClicks(screen->searchField()->edit(), u"zzz"_s);
    // Both conditions are needed: the list may be empty while a load is still running, and idle
    // before the typed search has started one.
    ASSERT_TRUE(waitUntil([feed] { return !feed->vistas()[0].tiles.size() && !feed->cargando(); }));
    ASSERT_NE(feed->vistas()[0].vacio, nullptr);
    EXPECT_EQ(feed->vistas()[0].vacio->texto(), u"No se encontraron rentas con ese criterio."_s);
    screen->searchField()->edit()->clear();
    // Lets the emptied search take effect before the tab changes. A filter still in force would
    // make the history show the "no match" sentence instead of the plain empty one.
    runEventLoopFor(400ms);
    RentalFeed *history = feedOf(screen, historial);
    ASSERT_TRUE(waitUntil([history] { return history->vistas().size() == 1; }));
    EXPECT_EQ(history->vistas()[0].vacio->texto(), u"Sin rentas en esta vista."_s);
}

// An answer that arrives after a newer load's never replaces what that load showed.
TEST_F(RentalsScreenTest, AStaleAnswerIsDropped)
{
    contract(u"reservada"_s, at(20, 10), at(21, 10), u"Nuevo"_s);
    startShop();
    RentalsScreen *screen = openRentals();
    RentalFeed *feed = feedOf(screen, reservadas);
    ASSERT_EQ(feed->vistas()[0].tiles.size(), 1);
    Json old = {
        {"count", 2},
        {"conteos", Json::object()},
        {"results",
         {{{"uid", "viejo-1"}, {"folio", "VIEJO"}}, {{"uid", "viejo-2"}, {"folio", "VIEJO"}}}}};
    server.enqueue("GET", DemoRentals::kPath, FakeResponse::json(200, old).after(300ms));
    // Taken before the slow load starts, so that its request can be recognised by the count going
    // up by one.
    const int before = server.count("GET", DemoRentals::kPath);
    // A QCoro task starts running when it is called, so the request goes out now; the task is kept
    // in order to be awaited later.
    QCoro::Task<void> slow = feed->_cargar();
    // The slow request must have reached the server before the second load starts, or the second
    // could take the queued answer and the two would swap roles.
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", DemoRentals::kPath) == before + 1; }));
    runTask(feed->_cargar());
    // Awaited after the newer load, so the old answer has certainly come in by the time the tiles
    // are checked. Had it been used, there would be two tiles from "VIEJO".
    runTask(std::move(slow));
    settleEvents();
    ASSERT_EQ(feed->vistas()[0].tiles.size(), 1);
    EXPECT_EQ(feed->vistas()[0].tiles[0]->renta().clienteNombre, u"Nuevo"_s);
}

// Contracts sit on every day they span in the month shown; cancelled ones never do.
TEST_F(RentalsScreenTest, TheCalendar)
{
    // Begins in May and ends on 2 June, so in June it covers just days 1 and 2.
    contract(u"reservada"_s, at(30, 10, 5), at(2, 12), u"Mayo"_s);
    contract(u"entregada"_s, at(9, 10), at(11, 10), u"Junio"_s);
    contract(u"cancelada"_s, at(9, 10), at(11, 10), u"Cancelado"_s);
    contract(u"reservada"_s, at(2, 10, 7), at(3, 10, 7), u"Julio"_s);
    startShop();
    RentalsScreen *screen = openRentals();
    screen->setTab(calendario);
    RentalCalendario *calendar = screen->calendario();
    ASSERT_NE(calendar, nullptr);
    // Two of the four remain for June: the July contract lies outside the month and the cancelled
    // one is left out.
    ASSERT_TRUE(waitUntil([calendar] { return calendar->rentas().size() == 2; }));
    settleEvents();
    EXPECT_EQ(calendar->mesTexto(), u"junio 2025"_s);
    // 1 June 2025 is a Sunday. With weeks that begin on Monday, 6 blanks plus 30 days make 36
    // cells, which need 6 rows.
    EXPECT_EQ(calendar->filas(), 6);
    QMap<int, int> counts;
    // Cells can be null, hence the check. Days without contracts are skipped, so the comparison
    // below also proves that no other day carries a count.
    for (const RentalDayCell *cell : calendar->cells()) {
        if (cell && cell->count() > 0)
            counts[cell->day()] = cell->count();
    }
    EXPECT_EQ(counts, (QMap<int, int>{{1, 1}, {2, 1}, {9, 1}, {10, 1}, {11, 1}}));
    // Today is selected at start.
    EXPECT_EQ(calendar->diaTitulo(), u"Contratos del 10 jun 2025"_s);
    ASSERT_EQ(calendar->tiles().size(), 1);
    EXPECT_EQ(calendar->tiles()[0]->renta().clienteNombre, u"Junio"_s);
    calendar->elegirDia(20);
    settleEvents();
    ASSERT_NE(calendar->vacio(), nullptr);
    EXPECT_EQ(calendar->vacio()->texto(), u"Sin contratos este día."_s);

    // Two month changes in a row: only the last month shows.
    QTest::mouseClick(calendar->prevButton(), Qt::LeftButton);
    QTest::mouseClick(calendar->nextButton(), Qt::LeftButton);
    QTest::mouseClick(calendar->nextButton(), Qt::LeftButton);
    // The three clicks pass through May and June to July without waiting, so answers for the
    // earlier months may still be on their way. Month and contracts are both checked, because the
    // month can change before its contracts arrive.
    ASSERT_TRUE(waitUntil([calendar] {
        return calendar->mes() == QDate(2025, 7, 1) && calendar->rentas().size() == 1;
    }));
    settleEvents();
    EXPECT_EQ(calendar->rentas()[0].clienteNombre, u"Julio"_s);
    EXPECT_EQ(calendar->mesTexto(), u"julio 2025"_s);
    // 1 July 2025 is a Tuesday: 1 blank plus 31 days make 32 cells, so 5 rows.
    EXPECT_EQ(calendar->filas(), 5);
    QTest::mouseClick(calendar->hoyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([calendar] { return calendar->mes() == QDate(2025, 6, 1); }));
    EXPECT_EQ(calendar->dia(), QDate(2025, 6, 10));
}

// The calendar left for another module while the first page of its month is on its way: the
// month's reading ends there, asking for no further page and touching nothing of the calendar.
TEST_F(RentalsScreenTest, TheCalendarLeftWhileItsMonthIsReadAsksNoMorePages)
{
    startShop();
    RentalsScreen *screen = openRentals();
    // Lets today's list finish loading from the store before the route below takes over its path.
    ASSERT_NE(feedOf(screen, hoy), nullptr);
    // A month of 60 contracts, one per page.
    auto gate = std::make_shared<FakeGate>();
    QList<int> pages;
    server.route("GET", DemoRentals::kPath, [&pages, gate](const FakeRequest &r) {
        if (r.queryValue(u"todos"_s) != u"1"_s)
            return FakeResponse::json(200, {{"count", 0}, {"results", Json::array()}});
        const int page = r.queryValue(u"page"_s).toInt();
        pages.append(page);
        Json one = {{"uid", "mes-" + std::to_string(page)},
                    {"estado", "reservada"},
                    {"inicio", "2025-06-03T16:00:00Z"},
                    {"fin", "2025-06-04T16:00:00Z"}};
        // A count of 60 with a single result tells the reader that more pages follow, so a reading
        // that went on would ask for page 2.
        FakeResponse answer =
            FakeResponse::json(200, {{"count", 60}, {"results", Json::array({one})}});
        // Page 1 alone is held. A request for page 2 would be answered at once and show up in
        // `pages`.
        return page == 1 ? answer.heldUntil(gate) : answer;
    });
    int answered = 0;
    // The calendar will be gone when the answer comes and can't report it, so the end of its
    // request is observed on the network manager instead.
    QObject::connect(fixture.api->networkAccessManager(), &QNetworkAccessManager::finished,
                     fixture.api.get(), [&answered](QNetworkReply *reply) {
                         if (reply->url().query().contains(u"todos=1"_s))
                             ++answered;
                     });
    screen->setTab(calendario);
    // Turns null when the calendar is destroyed, which is how the test knows that it is really
    // gone.
    const QPointer<RentalCalendario> calendar = screen->calendario();
    ASSERT_TRUE(waitUntil([&] { return pages.size() == 1; }));

    AppNav::go(screen, u"/sales"_s);
    // The gate opens after the calendar's destruction, so the reading resumes with no calendar
    // left to write to.
    ASSERT_TRUE(waitUntil([&] { return calendar.isNull(); }));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return answered > 0; }));
    // Gives the resumed reading a chance to send another request before the pages are compared.
    settleEvents();
    EXPECT_EQ(pages, QList<int>{1});
}

// On a phone-sized window every tab reads whole (the tabs go on to a second row) and the day's
// last contract, scrolled to, ends above the round "Nueva renta" button.
TEST_F(RentalsScreenTest, APhoneSizedWindowCutsNothing)
{
    // Both contracts span 10 June, the day selected at start, so the calendar lists two tiles.
    contract(u"entregada"_s, at(9, 10), at(11, 10), u"Junio"_s);
    contract(u"reservada"_s, at(10, 12), at(12, 10), u"Mariana"_s, 214);
    startShop();
    root->resize(420, 760);
    RentalsScreen *screen = openRentals();
    ASSERT_NE(screen, nullptr);
    RentalsTabBar *tabs = screen->tabBar();
    // Waits for the layout to give the tab bar its narrow width; the rows and rectangles below
    // depend on it.
    ASSERT_TRUE(waitUntil([&] { return tabs->isVisible() && tabs->width() < 420; }));
    runEventLoopFor(20ms);
    EXPECT_EQ(tabs->rows(), 2);
    for (int i = 0; i < tabs->tabs().size(); ++i) {
        EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i))) << i;
        // With two rows, a tab takes exactly half of the bar's height.
        EXPECT_EQ(tabs->tabRect(i).height(), tabs->height() / 2) << i;
    }
    EXPECT_EQ(tabs->height(), tabs->heightForWidth(tabs->width()));
    // The second row's tab is tapped where it is drawn.
    const QRect second = tabs->tabRect(reservadas);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, second.center());
    EXPECT_EQ(tabs->current(), reservadas);

    screen->setTab(calendario);
    RentalCalendario *calendar = screen->calendario();
    ASSERT_TRUE(waitUntil([calendar] { return calendar->tiles().size() == 2; }));
    QWidget *fab = screen->scaffold()->fab();
    ASSERT_TRUE(fab && fab->isVisible());
    auto *area = calendar->findChild<QScrollArea *>();
    ASSERT_TRUE(area);
    runEventLoopFor(20ms);
    // If the content fitted without scrolling, the overlap check below would prove nothing.
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    // Scrolled a touch back up, the button shows again.
    screen->scaffold()->fabController()->setValue(true);
    runEventLoopFor(20ms);
    // Both rectangles are mapped to the root window, since tile and button have different parents
    // and their own coordinates can't be compared.
    RentalTile *last = calendar->tiles().last();
    const QRect tile(last->mapTo(root.get(), QPoint(0, 0)), last->size());
    const QRect button(fab->mapTo(root.get(), QPoint(0, 0)), fab->size());
    EXPECT_FALSE(tile.intersects(button))
        << "tile " << tile.y() << "-" << tile.bottom() << ", button " << button.y();
}

// Opening a contract pushes its screen; when it closes, counters, lists and calendar load again.
TEST_F(RentalsScreenTest, OpeningAContractReloadsOnReturn)
{
    const QString uid = contract(u"reservada"_s, at(20, 10), at(21, 10));
    startShop();
    RentalsScreen *screen = openRentals();
    RentalFeed *feed = feedOf(screen, reservadas);
    ASSERT_EQ(feed->vistas()[0].tiles.size(), 1);
    // Counts are noted before opening, as the screen has already loaded; what matters is one more
    // load after the return.
    const int conteos = screen->conteoLoads();
    const int loads = feed->loads();
    const int depth = root->pageStack()->depth();
    feed->vistas()[0].tiles[0]->tap();
    ASSERT_TRUE(waitUntil([&] { return root->pageStack()->depth() == depth + 1; }));
    // Waits until the form has loaded its contract, so that the screen is closed from a settled
    // state.
    ASSERT_TRUE(waitUntil([&] {
        auto *form = root->findChild<RentalFormScreen *>();
        return form && form->form().uid() == uid && form->contract();
    }));
    // Opening alone must not trigger the reload; the version rises when the pushed screen closes.
    EXPECT_EQ(screen->version(), 0);
    root->pageStack()->pop();
    ASSERT_TRUE(waitUntil([&] { return screen->version() == 1; }));
    EXPECT_EQ(screen->conteoLoads(), conteos + 1);
    EXPECT_TRUE(waitUntil([&] { return feed->loads() == loads + 1; }));
}

// Without a branch nothing is asked of the server: the counters stay 0, the lists keep their
// loader and the calendar stays empty.
TEST_F(RentalsScreenTest, NoBranchNoRequests)
{
    contract(u"reservada"_s, at(20, 10), at(21, 10));
    // Starts a session without a chosen branch. The contract stored above means that a request, if
    // one were made, would have something to show.
    start(UserRole::admin);
    RentalsScreen *screen = openRentals();
    ASSERT_NE(screen, nullptr);
    // Visits both the calendar and a list, since each loads on its own.
    screen->setTab(calendario);
    screen->setTab(hoy);
    // An absent request can't be waited for, so the loop runs long enough for one to reach the
    // server.
    runEventLoopFor(100ms);
    EXPECT_EQ(server.count("GET", DemoRentals::kPath), 0);
    EXPECT_EQ(screen->conteos(), RentalCounts{});
    EXPECT_TRUE(screen->feed(hoy)->loaderShown());
    EXPECT_TRUE(screen->calendario()->rentas().empty());
}
