/*
 * Runs the sync service end to end and checks its rules around the steps: when the server cursor
 * moves, how overlapping calls share a run, what stops a run early, which texts it leaves and what
 * starts one unasked. Many tests swap the service's steps for small ones that pull, fail or call a
 * function, then run and read the message, the preferences and the recorded requests. Others keep
 * the real steps and count sales pushes. Connectivity changes reach the service through the event
 * loop, so a test waits for them before it goes on.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QRegularExpression>

#include "app/models/sale_schema.h"
#include "app/services/api_exception.h"
#include "app/services/app_log.h"
#include "app/services/sync/ventas_por_subir.h"
#include "app/utils/app_format.h"
#include "sync_test_helpers.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Paso = SyncServiceProbe::Paso;

// The ending is the company that login() stores, since the cursor is kept per company. With
// another company name the tests would look under the wrong key.
const QString kCursorKey = u"ultima_sincronizacion_v2_mi_tienda"_s;

class SyncEngine : public synctest::SyncTest
{
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        login();
        // Asking for sync() here creates the service before the test body starts, so it already
        // follows connectivity changes. The counter lets tests tell a run that was never started
        // from one that ended quietly.
        QObject::connect(&sync(), &SyncService::changed, &sync(), [this] { ++notifications; });
    }

    // A pull step over the fake server: GET `path` with the run's cursor, record its answer.
    Paso pull(const QString &path)
    {
        ApiService *client = api.get();
        return {path, true, [client, path](SyncService &s) { return pullFrom(*client, s, path); }};
    }

    // A static coroutine with its own copy of the path: the copy lives in the coroutine frame
    // across the wait, so it does not depend on the closure that started it.
    static QCoro::Task<void> pullFrom(ApiService &client, SyncService &s, QString path)
    {
        ApiService::QueryParams query;
        // "desde" is left out, not sent blank, while no cursor exists; desdeSent relies on that
        // difference.
        if (const auto desde = SyncServiceProbe::cursorTexto(s))
            query.append({u"desde"_s, *desde});
        try {
            QCoro::Task<Json> request = client.get(path, query);
            const Json answer = co_await request;
            // Inside the try, so that an ApiException raised while reading the cursor is recorded
            // as a failure of this pull too.
            SyncServiceProbe::registrarCursor(s, answer);
        } catch (const ApiException &e) {
            // The failure is recorded and not thrown on, which lets the remaining steps run. A
            // step that throws ends the run instead.
            SyncServiceProbe::agregarError(s, u"pull "_s + path + u": "_s + e.toString());
        }
    }

    void answerPull(const QString &path, const Json &body, const int status = 200)
    {
        server.enqueue("GET", path, FakeResponse::json(status, body));
    }
    // Gives one entry per request, with a placeholder where no cursor was sent, so the position in
    // the list matches the number of the run.
    QStringList desdeSent(const QString &path) const
    {
        QStringList sent;
        for (const FakeRequest &request : server.requestsTo("GET", path))
            sent.append(request.query.hasQueryItem(u"desde"_s) ? request.queryValue(u"desde"_s)
                                                               : u"<none>"_s);
        return sent;
    }

    // A step that only adds `text` to the run's errors.
    static Paso failing(const QString &text, const bool esPull = false)
    {
        // The captured text belongs to the closure, not to the coroutine frame. The service's step
        // list must therefore keep the closure until the task has finished. The same holds for
        // doing().
        return {text, esPull, [text](SyncService &s) -> QCoro::Task<void> {
                    SyncServiceProbe::agregarError(s, text);
                    co_return;
                }};
    }

    static Paso doing(const std::function<void(SyncService &)> &what)
    {
        return {u"paso"_s, false, [what](SyncService &s) -> QCoro::Task<void> {
                    what(s);
                    co_return;
                }};
    }

    int notifications = 0;
};

// Four runs over the same two pulls. The cursor must not pass data that some pull has yet to
// deliver, so the earliest of the answers is taken, and one failed pull keeps the old value.
TEST_F(SyncEngine, CursorIsTheEarliestAnswerSavedOnlyWhenNoPullFailed)
{
    const QString a = u"/api/a/sync/pull/"_s;
    const QString b = u"/api/b/sync/pull/"_s;
    SyncServiceProbe::reemplazarPasos(sync(),
                                      {failing(u"push clientes: caído"_s), pull(a), pull(b)});

    // First run: no cursor sent; a failed push step does not hold the cursor back.
    answerPull(a, {{"sync_timestamp", "2025-06-10T10:00:00Z"}});
    // The earlier of 10:00:00 and 09:30:00.250 is saved, although it arrives second.
    answerPull(b, {{"sync_timestamp", "2025-06-10T09:30:00.250Z"}});
    runSync();
    EXPECT_EQ(prefs->getString(kCursorKey), u"2025-06-10T09:30:00.250Z"_s);
    ASSERT_TRUE(sync().ultimaSync());
    EXPECT_EQ(sync().ultimaSync()->toIso8601String(), u"2025-06-10T09:30:00.250Z"_s);
    EXPECT_EQ(sync().mensaje(), u"Sincronización incompleta (1 error(es)): push clientes: caído"_s);

    // A pull fails: the others still run, the old cursor stays.
    answerPull(a, {{"detail", "Mantenimiento"}}, 503);
    answerPull(b, {{"sync_timestamp", "2025-06-11T08:00:00Z"}});
    runSync();
    EXPECT_EQ(prefs->getString(kCursorKey), u"2025-06-10T09:30:00.250Z"_s);
    // Both runs so far reached b, so the 503 from a did not end the second run.
    EXPECT_EQ(server.count("GET", b), 2);

    // An answer without a readable cursor counts as a failed pull.
    answerPull(a, {{"sync_timestamp", "2025-06-11T08:00:00Z"}});
    answerPull(b, {{"sync_timestamp", "ayer"}});
    runSync();
    EXPECT_EQ(prefs->getString(kCursorKey), u"2025-06-10T09:30:00.250Z"_s);
    EXPECT_TRUE(sync().mensaje()->endsWith(SyncService::kSinCursor));

    // All pulls answer: the earliest moves the cursor, even backwards.
    answerPull(a, {{"sync_timestamp", "2025-06-09T23:00:00Z"}});
    answerPull(b, {{"sync_timestamp", "2025-06-12T08:00:00Z"}});
    runSync();
    // The value is saved in normalised form: 23:00:00Z comes back with its milliseconds as
    // 23:00:00.000Z.
    EXPECT_EQ(prefs->getString(kCursorKey), u"2025-06-09T23:00:00.000Z"_s);

    const QString first = u"<none>"_s;
    const QString saved = u"2025-06-10T09:30:00.250Z"_s;
    // The fourth run still sends the 09:30 cursor, because a new one is saved only after the pulls
    // of that run have answered.
    EXPECT_EQ(desdeSent(a), (QStringList{first, saved, saved, saved}));
    EXPECT_EQ(desdeSent(b), (QStringList{first, saved, saved, saved}));
}

TEST_F(SyncEngine, CallersDuringARunWaitForOneMoreRunThatCarriesWhatTheyWrote)
{
    server.serveSalesPush();
    putSale(u"v1"_s, 10);
    // The tasks are created inside the request handler but awaited in the test body, so they need
    // a place that outlives the handler.
    std::optional<QCoro::Task<void>> second;
    std::optional<QCoro::Task<ResultadoSync>> third;
    // While the first run's push is on its way, a sale is written and two callers ask for a run.
    QObject::connect(&server, &FakeVendorServer::requestReceived, &server,
                     [this, &second, &third](const FakeRequest &request) {
                         // Limited to the first push; otherwise the follow-up run would store v2
                         // and ask for runs again.
                         if (request.path != FakeVendorServer::kSalesPushPath || pushCount() != 1)
                             return;
                         // The body of the first push is already on the wire, so v2 can only
                         // travel in a later run. That is why joining the current run would not be
                         // enough for these callers.
                         putSale(u"v2"_s, 10);
                         second.emplace(sync().sincronizarTodo());
                         third.emplace(sync().subirVenta(sale(u"v2"_s)));
                     });

    QCoro::Task<void> first = sync().sincronizarTodo();
    EXPECT_TRUE(sync().sincronizando());
    EXPECT_EQ(notifications, 0) << "the run begins from the event loop";
    runTask(std::move(first));
    ASSERT_TRUE(second && third);
    EXPECT_EQ(sale(u"v1"_s).syncStatus, u"sincronizado"_s);
    // The first caller is released at the end of its own run and does not wait for the one queued
    // behind it.
    EXPECT_TRUE(sync().sincronizando()) << "the run they asked for follows";

    runTask(std::move(*second));
    runTask(std::move(*third));
    EXPECT_FALSE(sync().sincronizando());
    ASSERT_EQ(pushCount(), 2) << "one more run for both callers, not one each";
    const Json sent = server.requestsTo("POST", FakeVendorServer::kSalesPushPath)[1].json();
    ASSERT_EQ(sent["ventas"].size(), 1u);
    EXPECT_EQ(sent["ventas"][0]["uid"], "v2");
    EXPECT_EQ(sale(u"v2"_s).syncStatus, u"sincronizado"_s);

    // Once ended, the next call is a new run, and only one.
    putSale(u"v3"_s, 10);
    // A run that failed to clear its state would make this call wait or start a second run, and
    // the count would not be 3.
    runSync();
    EXPECT_EQ(pushCount(), 3);
    EXPECT_FALSE(sync().sincronizando());
}

TEST_F(SyncEngine, ARunAskedForWhileOfflineOrDisposedIsNotQueued)
{
    server.serveSalesPush();
    putSale(u"v1"_s, 10);
    QCoro::Task<void> first = sync().sincronizarTodo();
    QCoro::Task<void> queued = sync().sincronizarTodo();
    // Both calls are pending when the connection drops. The wait below turns the event loop, so
    // the first run may or may not get its push out, hence the "at most 1" further down.
    source->set(false);
    ASSERT_TRUE(waitUntil([this] { return !connectivity->isOnline(); }));
    runTask(std::move(first));
    runTask(std::move(queued)); // released without a run: offline
    EXPECT_FALSE(sync().sincronizando());
    EXPECT_LE(pushCount(), 1);

    source->set(true);
    // Reconnecting starts a run by itself. If v1 was uploaded before the drop, that run has
    // nothing to send; if not, it sends v1 now. The total is 1 either way.
    ASSERT_TRUE(waitUntil([this] { return !sync().sincronizando() && pushCount() == 1; }));
    QCoro::Task<void> during = sync().sincronizarTodo();
    QCoro::Task<void> afterDisposal = sync().sincronizarTodo();
    // Disposal has to release both the running caller and the queued one, or the two awaits below
    // would not return.
    sync().dispose();
    runTask(std::move(during));
    runTask(std::move(afterDisposal));
    EXPECT_FALSE(sync().sincronizando());
}

TEST_F(SyncEngine, OfflineDoesNothingAndNoTokenAsksForAnOnlineLogin)
{
    putSale(u"v1"_s, 10);
    // A step that fails leaves a message behind, which makes it visible if an offline call wipes
    // or replaces it.
    SyncServiceProbe::reemplazarPasos(sync(), {failing(u"x"_s)});
    runSync();
    ASSERT_TRUE(sync().mensaje());

    source->set(false);
    ASSERT_TRUE(waitUntil([this] { return !connectivity->isOnline(); }));
    const std::optional<QString> before = sync().mensaje();
    notifications = 0;
    runSync();
    runTask(sync().subirVenta(sale(u"v1"_s)));
    EXPECT_FALSE(sync().sincronizando());
    EXPECT_EQ(sync().mensaje(), before);
    EXPECT_EQ(notifications, 0);

    source->set(true);
    // The reconnection starts its own run, which notifies at its start and its end. Waiting for
    // both keeps it from overlapping the logout that follows.
    ASSERT_TRUE(waitUntil([this] { return !sync().sincronizando() && notifications >= 2; }));
    runTask(api->limpiarSesion());
    runSync();
    EXPECT_TRUE(sync().sinSesionEnLinea());
    EXPECT_EQ(sync().mensaje(), SyncService::kSinSesion);
    EXPECT_EQ(pushCount(), 0);
}

// The conditions for going on are checked between steps, so the step in progress completes and the
// counter in the last step shows whether the run went past it.
TEST_F(SyncEngine, StopsBetweenStepsWhenOfflineDisposedOrAnotherCompany)
{
    const QString a = u"/api/a/sync/pull/"_s;
    int laterSteps = 0;
    const auto later = doing([&laterSteps](SyncService &) { ++laterSteps; });

    // Another company logged in while the run was under way.
    answerPull(a, {{"sync_timestamp", "2025-06-10T10:00:00Z"}});
    SyncServiceProbe::reemplazarPasos(
        sync(), {pull(a), doing([this](SyncService &) {
                     // Writes the company name as a new login would. The next check finds it
                     // different from the one the run began with.
                     runTask(secure->write(ApiService::kCompanyNameKey, u"otra_tienda"_s));
                 }),
                 later});
    runSync();
    EXPECT_EQ(sync().mensaje(), SyncService::kInterrumpida);
    EXPECT_EQ(laterSteps, 0);
    // The pull itself succeeded with a valid timestamp, so only the interruption can explain the
    // missing cursor.
    EXPECT_FALSE(prefs->containsKey(kCursorKey)) << "an interrupted run keeps the old cursor";
    // Restores the company of login(), which the remaining cases take for granted.
    runTask(secure->write(ApiService::kCompanyNameKey, u"mi_tienda"_s));

    // The device went offline.
    SyncServiceProbe::reemplazarPasos(
        sync(), {doing([this](SyncService &) { source->set(false); }), later});
    runSync();
    EXPECT_EQ(sync().mensaje(), SyncService::kInterrumpida);
    EXPECT_EQ(laterSteps, 0);
    // Emptied before going online, because the reconnection run would otherwise execute the steps
    // above and go offline again.
    SyncServiceProbe::reemplazarPasos(sync(), {});
    source->set(true); // the reconnection runs (no steps)
    ASSERT_TRUE(waitUntil([this] { return !sync().sincronizando(); }));

    // A step that raises (the branch push) stops the run with its message.
    SyncServiceProbe::reemplazarPasos(sync(), {{u"push sucursales"_s, false,
                                                [](SyncService &) -> QCoro::Task<void> {
                                                    throw ApiException(u"Sucursal inválida"_s,
                                                                       TipoError::solicitud, 400);
                                                    // Never reached, but it makes the lambda a
                                                    // coroutine. The exception is then stored in the
                                                    // task and raised where the service awaits it, not
                                                    // at the call.
                                                    co_return;
                                                }},
                                               later});
    runSync();
    EXPECT_EQ(sync().mensaje(), u"Sucursal inválida"_s);
    EXPECT_EQ(laterSteps, 0);

    // Disposed during a step: that step completes, nothing after it runs, no one is told.
    SyncServiceProbe::reemplazarPasos(sync(), {doing([](SyncService &s) { s.dispose(); }), later});
    notifications = 0;
    QCoro::Task<void> run = sync().sincronizarTodo();
    runTask(std::move(run));
    EXPECT_EQ(laterSteps, 0);
    EXPECT_EQ(notifications, 1) << "only the start of the run";
    EXPECT_FALSE(sync().sincronizando());
    runSync();
    EXPECT_EQ(notifications, 1) << "a disposed service starts nothing";
}

TEST_F(SyncEngine, MessageListsErrorsThenConflictedSales)
{
    putSale(u"v1"_s, 10, u"conflicto"_s);
    SyncServiceProbe::reemplazarPasos(sync(), {failing(u"push a: x"_s), failing(u"push b: y"_s)});
    runSync();
    // The number counts the step errors only; the conflicted sale is appended without being
    // counted. As it has no stored text, a default sentence with its uid is used.
    EXPECT_EQ(sync().mensaje(), u"Sincronización incompleta (2 error(es)): push a: x | push b: y | "
                                u"La venta v1 requiere revisión."_s);

    SyncServiceProbe::reemplazarPasos(sync(), {});
    runSync();
    EXPECT_EQ(sync().mensaje(), u"La venta v1 requiere revisión."_s);

    sales(db()).clear();
    runSync();
    EXPECT_EQ(sync().mensaje(), std::nullopt);

    db().writeTxn([&] {
        for (int i = 0; i < 25; ++i) {
            // putSale stores the sale and returns it with its id, so the second put updates that
            // sale with its error text and does not add another.
            Sale venta = putSale(u"c%1"_s.arg(i, 2, 10, QLatin1Char('0')), 10, u"conflicto"_s);
            venta.lastSyncError = u"E%1"_s.arg(i);
            sales(db()).put(venta);
        }
    });
    runSync();
    QStringList expected;
    // Only the first 20 of the 25 conflicts are listed, E0 to E19. With no step errors there is no
    // "Sincronización incompleta" in front.
    for (int i = 0; i < 20; ++i)
        expected.append(u"E%1"_s.arg(i));
    EXPECT_EQ(sync().mensaje(), expected.join(u" | "_s));
}

// What a run writes (its log lines and its message) never shows "null": a complete run before
// any cursor, one after a cursor was saved, failures that carry no HTTP status.
TEST_F(SyncEngine, RunTextsNeverSayNull)
{
    AppLog::init();
    // The log may already hold lines from earlier tests in the same process; everything before
    // this marker is cut off below.
    const QString marker = u"--- run texts ---"_s;
    AppLog::agregar(marker);
    QStringList messages;

    SyncServiceProbe::reemplazarPasos(sync(), {});
    runSync();

    const QString a = u"/api/a/sync/pull/"_s;
    answerPull(a, {{"sync_timestamp", "2025-06-10T10:00:00Z"}});
    SyncServiceProbe::reemplazarPasos(sync(), {pull(a)});
    runSync();
    // Must stop the test on failure, as the value is dereferenced when the expected log line is
    // built.
    ASSERT_TRUE(sync().ultimaSync());

    // No answer from the server: an ApiException without a status ends the run.
    SyncServiceProbe::reemplazarPasos(
        sync(), {{u"push sucursales"_s, false, [](SyncService &) -> QCoro::Task<void> {
                      throw ApiException(u"Sin conexión con el servidor"_s, TipoError::sinConexion);
                      co_return;
                  }}});
    runSync();
    messages << sync().mensaje().value_or(QString());
    // The second step does nothing, but it leaves something to run after the connection is lost,
    // so the run counts as interrupted.
    SyncServiceProbe::reemplazarPasos(sync(), {doing([this](SyncService &) { source->set(false); }),
                                               doing([](SyncService &) {})});
    runSync();
    messages << sync().mensaje().value_or(QString());
    source->set(true);
    EXPECT_EQ(SyncService::textoDeFallo(ApiException(u"Caído"_s, TipoError::red)),
              u"ApiException: Caído"_s);
    EXPECT_EQ(SyncService::textoDeFallo(ApiException(u"Caído"_s, TipoError::servidor, 502)),
              u"ApiException: Caído (statusCode: 502)"_s);

    const QStringList lines = AppLog::lineas();
    // lastIndexOf needs the pattern to match the whole line, so the leading ".*" takes up whatever
    // the log puts before the marker.
    const QStringList run = lines.mid(lines.lastIndexOf(QRegularExpression(u".*"_s + marker)));
    const QStringList complete = run.filter(u"[SyncService] Sincronización completa"_s);
    // The two complete runs are the one without steps, which has no server date yet, and the one
    // with the pull, which shows its saved cursor in local time.
    ASSERT_EQ(complete.size(), 2) << run.join(u'\n').toStdString();
    EXPECT_TRUE(
        complete[0].endsWith(u"Sincronización completa (todavía sin fecha del servidor)"_s));
    EXPECT_TRUE(complete[1].endsWith(u"Sincronización completa a las "_s +
                                     AppFormat::dateTime(sync().ultimaSync()->toLocal())))
        << complete[1].toStdString();
    EXPECT_EQ(run.filter(u"[SyncService] Error API: "_s).size(), 2);
    for (const QString &text : run + messages)
        EXPECT_FALSE(text.contains(u"null"_s)) << text.toStdString();
}

// Nobody calls sincronizarTodo here: the first push must come from the reconnection and the second
// from the app returning to the foreground.
TEST_F(SyncEngine, TriggersStartARunReconnectionAndResume)
{
    server.serveSalesPush();
    putSale(u"v1"_s, 10);
    sync();
    source->set(false);
    ASSERT_TRUE(waitUntil([this] { return !connectivity->isOnline(); }));
    EXPECT_EQ(pushCount(), 0);
    source->set(true);
    ASSERT_TRUE(waitUntil([this] { return pushCount() == 1 && !sync().sincronizando(); }));

    putSale(u"v2"_s, 10);
    sync().alCambiarEstadoApp(Qt::ApplicationActive);
    // Gives a run that should not have started time to show up as a push.
    runEventLoopFor(50ms);
    EXPECT_EQ(pushCount(), 1) << "already active: no resume";
    sync().alCambiarEstadoApp(Qt::ApplicationInactive);
    sync().alCambiarEstadoApp(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([this] { return pushCount() == 2 && !sync().sincronizando(); }));
    EXPECT_EQ(sale(u"v2"_s).syncStatus, u"sincronizado"_s);
}

TEST_F(SyncEngine, SalesToUploadCountPendingAndUnmarkedOnly)
{
    putSale(u"a"_s, 1);
    putSale(u"b"_s, 1, std::nullopt);
    putSale(u"c"_s, 1, u""_s);
    putSale(u"d"_s, 1, u"conflicto"_s);
    putSale(u"e"_s, 1, u"sincronizado"_s);

    VentasPorSubir *counter = sync().ventasPorSubir(&sync());
    QList<int> seen;
    QObject::connect(counter, &VentasPorSubir::conteo, counter, [&seen](int n) { seen.append(n); });
    // The first count arrives through the event loop and not during the call. It covers a, b and
    // c, which gives 3.
    ASSERT_TRUE(waitUntil([&seen] { return seen.size() == 1; }));
    EXPECT_EQ(seen, QList<int>{3});

    putSale(u"f"_s, 1);
    // No waiting here: the new count has to be delivered within the write itself.
    EXPECT_EQ(seen, (QList<int>{3, 4}));
    EXPECT_EQ(counter->valor(), 4);
}

} // namespace
