/*
 * Checks how SuspendedSalesProvider keeps held tickets across restarts and reconciles them with a
 * server. A fake server and a hand-driven connectivity source let a test choose when a run
 * happens, what is answered and when the answer arrives. A run sends pending work first and pulls
 * the server's list afterwards, merging it into entries(). The fixture freezes the clock, because
 * ids, dates and list order derive from it. A test must call make() before using the provider, and
 * calling it again over the same preferences plays an app restart.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include "app/models/customer.h"
#include "app/providers/cart_provider.h"
#include "app/providers/suspended_sales_provider.h"
#include "app/services/api_service.h"
#include "app/services/app_log.h"
#include "app/services/connectivity_service.h"
#include "app/services/connectivity_source.h"
#include "platform/core/clock.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Connectivity that changes when a test says so: a check reports the current value of online, and
// set() announces a new one.
class HeldConnectivity final : public ConnectivitySource
{
public:
    explicit HeldConnectivity(const bool isOnline) : online(isOnline) {}

    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override
    {
        // Lets make() wait until the new ConnectivityService has asked. A fresh object starts at
        // 0, which is why make() waits for exactly 1.
        ++checks;
        co_return QList<ConnectionKind>{online ? ConnectionKind::wifi : ConnectionKind::none};
    }
    void set(const bool value)
    {
        // Stored before the signal goes out, so a slot that checks again during the emit gets the
        // value being announced.
        online = value;
        emit connectivityChanged({value ? ConnectionKind::wifi : ConnectionKind::none});
    }

    bool online;
    int checks = 0;
};

// A device with a stored access token, and a server that keeps held tickets by uid.
class HeldSalesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppLog::init(); // debug lines reach the in-memory log
        ASSERT_TRUE(server.listen());
        server.setAuthRequired(false);
        prefs = std::make_unique<Preferences>(dir.filePath(u"prefs.json"_s));
        secure = std::make_unique<FileSecureStore>(dir.filePath(u"secure.json"_s));
        // Has to be in the store before make(), because creating the provider starts a run and a
        // run without a token sends nothing.
        runTask(secure->write(ApiService::kAccessTokenKey, u"token"_s));
        api = std::make_unique<ApiService>(server.baseUrl(), *secure, *prefs);
        // Tests expect an id to be exactly the frozen microseconds, and several hold a ticket at
        // this same moment, so id state from an earlier test must not carry over.
        UniqueClockIds::resetForTesting();
        at(DateTime::local(2024, 5, 1, 10, 0));

        server.route("POST", SuspendedSalesProvider::kPushPath, [this](const FakeRequest &r) {
            const Json body = r.json();
            for (const Json &payload : body["ventas_suspendidas"])
                keep(payload);
            // The empty "errores" list is what marks a push as complete. A 200 without that list
            // leaves the uploads pending.
            return FakeResponse::json(200, Json{{"errores", Json::array()}});
        });
        server.route("GET", SuspendedSalesProvider::kPullPath, [this](const FakeRequest &) {
            Json list = Json::array();
            // The map hands tickets out sorted by uid, not by date, so the newest-first order the
            // tests expect is the provider's own work.
            for (const auto &[uid, entry] : held)
                list.push_back(entry);
            // The body is filled from held before the gate is attached, so a ticket kept or erased
            // while the answer waits does not change what that pull brings.
            FakeResponse answer = FakeResponse::json(200, Json{{"ventas_suspendidas", list}});
            if (pullGate)
                answer.heldUntil(pullGate);
            return answer;
        });
        server.setFallback([this](const FakeRequest &r) {
            const QString prefix = SuspendedSalesProvider::kDeletePath;
            if (r.method != "DELETE" || !r.path.startsWith(prefix))
                return FakeResponse::json(404, Json::object());
            // Answers before the erase below, so a refused deletion leaves the ticket on the
            // server.
            if (deleteStatus != 200)
                return FakeResponse::json(deleteStatus, Json{{"detail", "fallo"}});
            // Takes the id from between the prefix and the closing slash, then decodes it: a path
            // of the prefix followed by "r2/" gives "r2".
            const QString id =
                QUrl::fromPercentEncoding(r.path.mid(prefix.size()).chopped(1).toUtf8());
            // erase() returns how many tickets it removed, so 1 becomes a 200 and 0, an id the
            // server does not hold, a 404.
            return FakeResponse::json(held.erase(id) ? 200 : 404, Json::object());
        });
    }
    void TearDown() override
    {
        // The provider goes while the frozen clock is still in place. The override is static and
        // would otherwise last beyond this test.
        provider.reset();
        Clock::setForTesting(nullptr);
    }

    void at(const DateTime moment)
    {
        // Time stands still until the next at(). Tests that need a definite order between two
        // tickets must move it themselves.
        Clock::setForTesting([moment] { return moment.microsecondsSinceEpoch(); });
    }
    // A payload with a known uid replaces the earlier one, so pushing the same ticket twice does
    // not duplicate it.
    void keep(const Json &payload) { held[json::toQString(payload["uid"])] = payload; }

    // Starts the provider over the preferences, API and server already in place, so what an
    // earlier provider saved is read back. References returned by an earlier call are invalid
    // afterwards, because the old provider is destroyed.
    SuspendedSalesProvider &make(const bool online)
    {
        // The old provider refers to the connectivity service replaced below, so it must be gone
        // first.
        provider.reset();
        source = new HeldConnectivity(online);
        connectivity = std::make_unique<ConnectivityService>(*prefs, source);
        EXPECT_TRUE(waitUntil([this] { return source->checks == 1; }));
        provider = std::make_unique<SuspendedSalesProvider>(*prefs, *api, *connectivity);
        // The first run, started at creation, has ended.
        runTask(provider->load());
        return *provider;
    }
    // Reads the current provider, whichever make() call created it, in the order entries() gives.
    QStringList labels() const
    {
        QStringList out;
        for (const SuspendedSaleEntry &entry : provider->entries())
            out << entry.label;
        return out;
    }
    Json stored() const
    {
        // A missing preference parses as JSON null, so is_object() on the result also tells
        // whether a list was written.
        return json::parse(prefs->getString(SuspendedSalesProvider::kPrefKey).value_or(u"null"_s));
    }
    // Counts run from the start of the test across make() calls, and include requests answered by
    // enqueue().
    int pushes() const { return server.count("POST", SuspendedSalesProvider::kPushPath); }
    int pulls() const { return server.count("GET", SuspendedSalesProvider::kPullPath); }
    QList<FakeRequest> deletes() const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : server.requests()) {
            if (r.method == "DELETE")
                out << r;
        }
        return out;
    }
    // One line of 10 times 2, so 20 before the fixed discount. With a discount of 5 the ticket is
    // worth 15.
    static CartSnapshot snapshot(const QString &customerId, const double discount = 0)
    {
        return Json{{"items", Json::array({Json{{"id", "p"}, {"price", 10}, {"quantity", 2}}})},
                    {"selectedCustomerId", json::fromQString(customerId)},
                    {"discountType", "fixed"},
                    {"discountValue", discount}};
    }

    // Members are destroyed in reverse order, so the provider goes before the connectivity, API
    // and preferences it refers to. Keep that order when adding members.
    QTemporaryDir dir;
    FakeVendorServer server;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<FileSecureStore> secure;
    std::unique_ptr<ApiService> api;
    // Points to the source handed to the current service. The fixture does not delete it, and
    // make() overwrites the pointer.
    HeldConnectivity *source = nullptr;
    std::unique_ptr<ConnectivityService> connectivity;
    std::unique_ptr<SuspendedSalesProvider> provider;
    // The server's tickets. Tests also edit this map directly to play another device holding or
    // taking one.
    std::map<QString, Json> held;
    // While set and closed, the pulls' answers wait for the test to open it.
    std::shared_ptr<FakeGate> pullGate;
    int deleteStatus = 200;
};

TEST_F(HeldSalesTest, OfflineHoldsSurviveARestartAndGoUpInOnePush)
{
    SuspendedSalesProvider &offline = make(false);
    QSignalSpy spy(&offline, &SuspendedSalesProvider::changed);
    // A label of blanks becomes "Venta suspendida", and the one with outer spaces below is trimmed
    // to "Mesa 2".
    runTask(offline.suspendSale(u"suc"_s, 2, u"   "_s, u"caja1"_s, snapshot(u"c1"_s, 5), 15));
    at(DateTime::local(2024, 5, 1, 10, 5));
    runTask(offline.suspendSale(std::nullopt, 1, u" Mesa 2 "_s, std::nullopt, snapshot({}), 20));
    EXPECT_EQ(labels(), QStringList({u"Mesa 2"_s, u"Venta suspendida"_s}));
    EXPECT_TRUE(server.requests().isEmpty()); // offline: nothing sent, yet each run notified
    // Two holds with two notices each: one for the new ticket and one for the run that follows it.
    EXPECT_EQ(spy.count(), 4);
    // A copy, because make(true) below destroys the provider that owns the entries.
    const SuspendedSaleEntry first = offline.entries()[1];
    EXPECT_EQ(first.id,
              u"suspend-"_s +
                  QString::number(DateTime::local(2024, 5, 1, 10).microsecondsSinceEpoch()));

    // Restart online: both tickets are read back and pushed in one request.
    SuspendedSalesProvider &online = make(true);
    EXPECT_EQ(pushes(), 1);
    const Json sent = server.requestsTo("POST", SuspendedSalesProvider::kPushPath)[0].json();
    ASSERT_EQ(sent["ventas_suspendidas"].size(), 2u);
    // The older ticket comes first in the push, although entries() lists the newest first.
    const Json &payload = sent["ventas_suspendidas"][0];
    // The whole snapshot travels as an object under "items", with its discount repeated beside it.
    // Other tickets in these tests carry a plain array of lines there, and the provider reads
    // both.
    EXPECT_EQ(payload, (Json{{"uid", json::fromQString(first.id)},
                             {"label", "Venta suspendida"},
                             {"fecha", "2024-05-01T10:00:00.000"},
                             {"sucursal_uid", "suc"},
                             {"caja_uid", "caja1"},
                             {"items", snapshot(u"c1"_s, 5)},
                             {"discount_type", "fixed"},
                             {"discount_value", 5.0}}));
    EXPECT_TRUE(online.pendingUploadIds().isEmpty());
    EXPECT_EQ(labels(), QStringList({u"Mesa 2"_s, u"Venta suspendida"_s}));
    // The pulled ticket carries no total: 10 times 2 less 5 gives 15.
    EXPECT_EQ(online.entries()[1].total, 15); // worked out again from the server's lines
    EXPECT_EQ(online.entries()[1].itemCount, 2);

    // Callers that arrive while a run is going share it.
    QCoro::Task<void> a = online.load();
    QCoro::Task<void> b = online.load();
    QCoro::Task<void> c = online.load();
    runTask(std::move(a));
    runTask(std::move(b));
    runTask(std::move(c));
    // One pull from make() and one shared by the three loads; separate runs would make it 4.
    // Nothing was pending, so there is no second push.
    EXPECT_EQ(pulls(), 2);
    EXPECT_EQ(pushes(), 1);
}

// A push counts as a whole: unless the reply is a success with an empty "errores" list, its
// tickets stay pending and go up again together.
TEST_F(HeldSalesTest, RefusedOrPartialPushesKeepEveryUploadPending)
{
    SuspendedSalesProvider &p = make(true);
    const int pullsBefore = pulls();
    // An enqueued answer takes the place of the route for one request, so keep() does not run and
    // the server does not hold the ticket.
    server.enqueue("POST", SuspendedSalesProvider::kPushPath,
                   FakeResponse::json(200, Json{{"guardadas", 1}}));
    runTask(p.suspendSale(std::nullopt, 1, u"A"_s, std::nullopt, snapshot({}), 20));
    EXPECT_EQ(p.pendingUploadIds().size(), 1);
    EXPECT_EQ(pulls(), pullsBefore); // the run ended at the push
    EXPECT_TRUE(AppLog::lineas().last().endsWith(
        u"Ventas suspendidas conservadas para reintentar: Ventas suspendidas pendientes: null"_s));

    // The error names only A, yet B stays pending as well.
    server.enqueue("POST", SuspendedSalesProvider::kPushPath,
                   FakeResponse::json(200, Json{{"errores", Json::array({"A: sin caja"})}}));
    // Gives B a later date than A, which puts it first in the list at the end.
    at(DateTime::local(2024, 5, 1, 11, 0));
    runTask(p.suspendSale(std::nullopt, 1, u"B"_s, std::nullopt, snapshot({}), 20));
    EXPECT_EQ(p.pendingUploadIds().size(), 2);
    server.enqueue("POST", SuspendedSalesProvider::kPushPath,
                   FakeResponse::json(500, Json{{"detail", "caído"}}));
    runTask(p.load());
    EXPECT_EQ(p.pendingUploadIds().size(), 2);
    // The saved list has both uploads too, so a restart after the refusals would still send them.
    EXPECT_EQ(stored()["pending"].size(), 2u);

    runTask(p.load());
    // Three pushes with enqueued answers, then the one that reaches the route.
    EXPECT_EQ(pushes(), 4);
    EXPECT_EQ(server.requestsTo("POST", SuspendedSalesProvider::kPushPath)[3]
                  .json()["ventas_suspendidas"]
                  .size(),
              2u);
    EXPECT_TRUE(p.pendingUploadIds().isEmpty());
    EXPECT_EQ(labels(), QStringList({u"B"_s, u"A"_s}));
}

// A removed ticket leaves the list at once, while its id stays in pendingDeletions() until the
// server has dealt with it.
TEST_F(HeldSalesTest, DeletionsAreRetriedAndServerIdsAreEncoded)
{
    // A ticket held on another device, under an id with characters of its own.
    const QString odd = u"mesa 1/b?c#d"_s;
    keep(Json{{"uid", json::fromQString(odd)},
              {"label", "Otra caja"},
              {"fecha", "2024-05-01T08:00:00"},
              {"items", Json::array()}});
    SuspendedSalesProvider &p = make(true);
    ASSERT_EQ(labels(), QStringList({u"Otra caja"_s}));

    deleteStatus = 500;
    runTask(p.removeSale(odd));
    EXPECT_TRUE(p.entries().empty());
    EXPECT_EQ(p.pendingDeletions(), QStringList({odd}));
    const int pullsAfterFailure = pulls();
    ASSERT_EQ(deletes().size(), 1);
    // "?" and "#" went percent-encoded: the whole id reached the path, nothing became a query
    // or a fragment.
    const FakeRequest &request = deletes()[0];
    EXPECT_TRUE(request.query.isEmpty());
    EXPECT_EQ(QUrl::fromPercentEncoding(request.path.toUtf8()),
              SuspendedSalesProvider::kDeletePath + odd + u'/');

    deleteStatus = 200;
    runTask(p.load());
    EXPECT_TRUE(p.pendingDeletions().isEmpty());
    EXPECT_TRUE(held.empty());
    // Once the deletion has gone through, the run carries on to a pull.
    EXPECT_GT(pulls(), pullsAfterFailure);

    // A ticket never uploaded: its DELETE answers 404, which counts as done.
    source->set(false);
    // The service learns of the change through the signal, so the test waits for it before relying
    // on being offline.
    ASSERT_TRUE(waitUntil([this] { return !connectivity->isOnline(); }));
    runTask(p.suspendSale(std::nullopt, 1, u"Local"_s, std::nullopt, snapshot({}), 20));
    runTask(p.removeSale(p.entries()[0].id));
    EXPECT_EQ(p.pendingDeletions().size(), 1);
    // Removing a ticket that was not sent yet withdraws its upload, but still queues a deletion.
    EXPECT_TRUE(p.pendingUploadIds().isEmpty());
    source->set(true); // back online: a run starts by itself
    ASSERT_TRUE(waitUntil([&] { return p.pendingDeletions().isEmpty(); }));
    // The refused deletion of the odd id, its retry, and the one for "Local" that got a 404.
    EXPECT_EQ(deletes().size(), 3);
    EXPECT_EQ(pushes(), 0);

    // A dot segment would name another address: that id is dropped without a request.
    keep(Json{{"uid", ".."},
              {"label", "Punto"},
              {"fecha", "2024-05-01T09:00:00"},
              {"items", Json::array()}});
    // The run started by going online may still be under way, its pull made before this ticket
    // was kept: a load joins it, the next one runs again and brings the ticket.
    runTask(p.load());
    runTask(p.load());
    ASSERT_EQ(labels(), QStringList({u"Punto"_s}));
    runTask(p.removeSale(u".."_s));
    ASSERT_TRUE(waitUntil([&] { return p.pendingDeletions().isEmpty(); }));
    EXPECT_EQ(deletes().size(), 3);
}

// Changes made while a pull is under way win over its answer. A ticket with no pending upload
// disappears once the server stops listing it.
TEST_F(HeldSalesTest, MergeKeepsPendingWorkAndDropsWhatTheServerNoLongerHas)
{
    keep(Json{{"uid", "r1"},
              {"label", "R1"},
              {"fecha", "2024-05-01T09:00:00"},
              {"items", Json::array()}});
    keep(Json{{"uid", "r2"},
              {"label", "R2"},
              {"fecha", "2024-05-01T11:00:00"},
              {"items", Json::array()}});
    SuspendedSalesProvider &p = make(false);
    runTask(p.suspendSale(std::nullopt, 1, u"L1"_s, std::nullopt, snapshot({}), 20));

    // Online: while the pull is on its way, a ticket is held and one is deleted.
    pullGate = std::make_shared<FakeGate>();
    // The gate has to be in place before this, because going online starts the run whose pull must
    // wait.
    source->set(true);
    // make(false) sent nothing, so the first GET belongs to this run, and L1 has already been
    // pushed by then.
    ASSERT_TRUE(
        waitUntil([this] { return server.count("GET", SuspendedSalesProvider::kPullPath) == 1; }));
    at(DateTime::local(2024, 5, 1, 12, 0));
    // Both tasks start at once and change the local state, then wait for the run in progress.
    QCoro::Task<void> holding =
        p.suspendSale(std::nullopt, 1, u"L2"_s, std::nullopt, snapshot({}), 20);
    // "r2" is not in entries() yet, since only the waiting answer brings it. The deletion is
    // recorded all the same and keeps it out of the merge.
    QCoro::Task<void> removing = p.removeSale(u"r2"_s);
    pullGate->open();
    runTask(std::move(holding));
    runTask(std::move(removing));
    // Only L1 went up. L2 was held after the push of this run, so its upload waits for the next
    // one.
    EXPECT_EQ(pushes(), 1);
    // Dates of 12:00, 10:00 and 09:00. R2, dated 11:00, would have stood second.
    EXPECT_EQ(labels(), QStringList({u"L2"_s, u"L1"_s, u"R1"_s}));

    // L1 is taken on another device; the next run sends what was pending and drops L1.
    pullGate.reset();
    // Index 1 is L1 in the order checked above.
    held.erase(p.entries()[1].id);
    runTask(p.load());
    EXPECT_EQ(labels(), QStringList({u"L2"_s, u"R1"_s}));
    EXPECT_TRUE(p.pendingDeletions().isEmpty());
    EXPECT_TRUE(p.pendingUploadIds().isEmpty());
    EXPECT_EQ(held.count(u"r2"_s), 0u);
}

TEST_F(HeldSalesTest, StoredValuesOfTheEarlierFormOrUnreadable)
{
    // The earlier form is a bare array of entries, with no record of pending work. An element that
    // is not an object is skipped.
    const Json bare = Json::array({Json{{"id", "suspend-1"},
                                        {"label", "Vieja"},
                                        {"createdAt", "2024-04-01T09:00:00.000"},
                                        {"itemCount", 2},
                                        {"total", 30.5},
                                        {"snapshot", snapshot({}, 2)}},
                                   "no es un mapa"});
    prefs->setString(SuspendedSalesProvider::kPrefKey, json::dump(bare));
    SuspendedSalesProvider &p = make(false);
    EXPECT_EQ(labels(), QStringList({u"Vieja"_s}));
    // Nothing tells whether an entry of the earlier form was uploaded, so it is queued for upload.
    EXPECT_EQ(p.pendingUploadIds(), QStringList({u"suspend-1"_s}));
    const Json rewritten = stored();
    EXPECT_EQ(rewritten["entries"].size(), 1u);
    EXPECT_EQ(rewritten["pending"]["suspend-1"]["sucursal_uid"], nullptr);
    // Taken from the discount inside the stored snapshot.
    EXPECT_EQ(rewritten["pending"]["suspend-1"]["discount_value"], 2.0);
    EXPECT_EQ(rewritten["deleted"], Json::array());

    // Text that is not JSON, "entries" as a map where a list belongs, "pending" as a list where a
    // map by id belongs, and a bare number.
    const QString unreadable[] = {u"{roto"_s, u"{\"entries\": {}}"_s, u"{\"pending\": []}"_s,
                                  u"42"_s};
    for (const QString &text : unreadable) {
        prefs->setString(SuspendedSalesProvider::kPrefKey, text);
        const auto logged = [] {
            return AppLog::lineas().filter(u"No se pudo leer la lista guardada"_s).size();
        };
        // Log lines pile up over the loop, so each round compares with its own starting count.
        const qsizetype before = logged();
        SuspendedSalesProvider &fresh = make(false);
        EXPECT_TRUE(fresh.entries().empty()) << qPrintable(text);
        // The text is set aside unchanged under another key and the normal key is removed, so the
        // next save does not destroy it.
        EXPECT_EQ(prefs->getString(SuspendedSalesProvider::kUnreadableKey), text);
        EXPECT_FALSE(prefs->getString(SuspendedSalesProvider::kPrefKey));
        EXPECT_EQ(logged(), before + 1);
        // Holding works, and the next start reads it without complaint.
        runTask(fresh.suspendSale(std::nullopt, 1, u"Nueva"_s, std::nullopt, snapshot({}), 1));
        make(false);
        EXPECT_EQ(labels(), QStringList({u"Nueva"_s}));
        EXPECT_EQ(logged(), before + 1);
    }
}

TEST_F(HeldSalesTest, RecoveringPutsTheTicketBackOnceAndOnlyWhileItIsHeld)
{
    SuspendedSalesProvider &p = make(false);
    // The customer id has spaces around it and must still match "c1" below.
    runTask(p.suspendSale(std::nullopt, 2, u"Juan"_s, std::nullopt, snapshot(u" c1 "_s, 3), 17));
    const QString id = p.entries()[0].id;
    Customer ana;
    ana.uid = u"c1"_s;
    // The empty customer in front shows that the match goes by uid and does not settle for the
    // first one.
    const std::vector<Customer> customers = {Customer{}, ana};

    CartProvider cart;
    EXPECT_FALSE(SuspendedSalesProvider::restoreReplacesTicket(cart));
    CartItem other;
    other.productId = u"x"_s;
    cart.replacePromoGifts({}); // nothing
    // Puts a foreign line in the cart, so the recovery below has something to replace.
    cart.cargarPedidoEnLinea(QString(), std::nullopt, 0, {other}, QString());
    EXPECT_TRUE(SuspendedSalesProvider::restoreReplacesTicket(cart));

    // Stands in for the tax lookup. The snapshot line carries no tax, so 1.6 can only come from
    // here.
    const auto tax = [](const CartItem &) -> std::optional<double> { return 1.6; };
    EXPECT_EQ(runTask(p.recoverSale(id, cart, customers, tax)), u"Juan"_s);
    // Just the ticket's line remains; "x" is gone.
    ASSERT_EQ(cart.items().size(), 1u);
    EXPECT_EQ(cart.items()[0].productId, u"p"_s);
    EXPECT_EQ(cart.items()[0].taxAmount, 1.6);
    EXPECT_EQ(cart.selectedCustomer()->uid, u"c1"_s);
    EXPECT_EQ(cart.discountValue(), 3);
    EXPECT_TRUE(p.entries().empty());
    // Recovering takes the ticket off the list and queues its deletion, so that other devices lose
    // it as well.
    EXPECT_EQ(p.pendingDeletions(), QStringList({id}));

    // Taken meanwhile (on this sheet or another device): nothing happens.
    cart.clear();
    EXPECT_EQ(runTask(p.recoverSale(id, cart, customers)), std::nullopt);
    EXPECT_TRUE(cart.items().empty());
}

TEST_F(HeldSalesTest, ADisposedProviderWritesAndTellsNothing)
{
    SuspendedSalesProvider &p = make(true);
    runTask(p.suspendSale(std::nullopt, 1, u"A"_s, std::nullopt, snapshot({}), 1));
    pullGate = std::make_shared<FakeGate>();
    QSignalSpy spy(&p, &SuspendedSalesProvider::changed);
    // The task clears the list and notifies before its first wait, then goes on to the deletion
    // and the pull.
    QCoro::Task<void> loading = p.clearAll();
    // Held on another device meanwhile: the pull on its way brings it.
    keep(Json{{"uid", "otro"}, {"label", "Otro"}, {"items", Json::array()}});
    // The third pull: one from make(), one from holding A and one from this clearing.
    ASSERT_TRUE(
        waitUntil([this] { return server.count("GET", SuspendedSalesProvider::kPullPath) == 3; }));
    // Read after the clearing was saved and while the answer waits, so a later write by the run
    // would show as a difference.
    const QString before = prefs->getString(SuspendedSalesProvider::kPrefKey).value_or(QString());
    p.dispose();
    pullGate->open();
    // The run still finishes after dispose(), so a caller waiting on it is not left hanging.
    runTask(std::move(loading));
    EXPECT_EQ(spy.count(), 1); // the clearing itself, nothing after
    EXPECT_EQ(prefs->getString(SuspendedSalesProvider::kPrefKey), before);
    // The answer did bring "Otro", so an empty list shows that it was discarded.
    EXPECT_TRUE(p.entries().empty());
}

// One held ticket of the server whose amounts overflow (a price of 1e308 on two units) is left
// out on its own, said once; the others stay, and the list can still be written and held to.
TEST_F(HeldSalesTest, AnEntryWithAmountsThatAreNotFiniteIsLeftOutAlone)
{
    keep(Json{{"uid", "bueno"},
              {"label", "Bueno"},
              {"fecha", "2024-05-01T09:00:00"},
              {"items", Json::array({Json{{"id", "p"}, {"price", 10}, {"quantity", 1}}})}});
    // 1e308 times 2 exceeds the largest double and becomes infinity.
    keep(Json{{"uid", "roto"},
              {"label", "Roto"},
              {"fecha", "2024-05-01T10:00:00"},
              {"items", Json::array({Json{{"id", "p"}, {"price", 1e308}, {"quantity", 2}}})}});
    AppLog::init();
    SuspendedSalesProvider &p = make(true);
    EXPECT_EQ(labels(), QStringList{u"Bueno"_s});
    // Brings the same entry a second time, to show that the notice is not repeated.
    runTask(p.load());
    int said = 0;
    // Matches the uid "roto". The comparison is case-sensitive, so the label "Roto" alone would
    // not count.
    for (const QString &line : AppLog::lineas())
        said += line.contains(u"roto"_s) ? 1 : 0;
    EXPECT_EQ(said, 1) << "said once, not at every pull";

    runTask(p.suspendSale(std::nullopt, 1, u"Nuevo"_s, std::nullopt, snapshot({}), 20));
    EXPECT_EQ(labels(), QStringList({u"Nuevo"_s, u"Bueno"_s}));
    EXPECT_TRUE(stored().is_object()) << "the list is written";
    EXPECT_TRUE(p.pendingUploadIds().isEmpty()) << "and its upload went through";
}

TEST_F(HeldSalesTest, WithoutATokenNothingIsSent)
{
    // Removed before make(), whose first run would otherwise find it. The API object was built
    // while the token existed, so the token has to be looked up at the time of the run.
    runTask(secure->remove(ApiService::kAccessTokenKey));
    SuspendedSalesProvider &p = make(true);
    runTask(p.suspendSale(std::nullopt, 1, u"A"_s, std::nullopt, snapshot({}), 1));
    EXPECT_TRUE(server.requests().isEmpty());
    // The ticket is not lost: it stays queued for a run that finds a token.
    EXPECT_EQ(p.pendingUploadIds().size(), 1);
}

} // namespace
