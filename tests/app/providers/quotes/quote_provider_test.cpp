/*
 * Drives QuoteProvider through creating, changing, copying, removing and synchronising quotes
 * against a fake server. Each test builds one or more devices that share that server but keep
 * their own preferences, session and switchable network. Effects are then read in the provider's
 * lists, the stored JSON, the requests the server received and the log. Local changes are queued
 * in the preferences, and load() carries them to the server, so tests await it before looking at
 * the other side. The clock override, the id state and the log are shared by the whole process,
 * which is why the fixture resets the first two and tests compare log counts before and after.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QCoro/QCoroFuture>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QDir>
#include <QTemporaryDir>

#include "app/models/product.h"
#include "app/models/product_presentation.h"
#include "app/providers/cart_provider.h"
#include "app/providers/quote_provider.h"
#include "app/services/api_service.h"
#include "app/services/app_log.h"
#include "app/services/connectivity_service.h"
#include "app/services/connectivity_source.h"
#include "platform/core/clock.h"
#include "platform/core/shown_text.h"
#include "platform/preferences/preferences.h"
#include "platform/secure_store/file_secure_store.h"
#include "tests/support/fake_vendor_server.h"
#include "tests/support/run_task.h"
#include "tools/fake-vendor-server/demo_quotes_layaways.h"

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Answers from a flag instead of the real network. checkConnectivity() gives the flag when asked,
// while set() also announces the change by signal, so a test can take a device on or off line in
// the middle of a run.
class SwitchableSource final : public ConnectivitySource
{
public:
    explicit SwitchableSource(const bool isOnline) : online(isOnline) {}
    QCoro::Task<QList<ConnectionKind>> checkConnectivity() override
    {
        // Lets Device see that the connectivity service has asked at least once.
        ++checks;
        co_return QList<ConnectionKind>{online ? ConnectionKind::wifi : ConnectionKind::none};
    }
    void set(const bool value)
    {
        // Changed before the signal goes out, so a listener that answers it with a new check
        // already gets the new state.
        online = value;
        emit connectivityChanged({value ? ConnectionKind::wifi : ConnectionKind::none});
    }
    bool online;
    int checks = 0;
};

// Turns a future into the task that runTask() needs. The future is a parameter of the lambda, not
// a capture, because parameters are kept in the coroutine's own frame and do not depend on the
// lambda's lifetime.
void await(QFuture<void> future)
{
    runTask([](QFuture<void> f) -> QCoro::Task<void> { co_await f; }(std::move(future)), 30s);
}

Customer ana()
{
    Customer c;
    c.uid = u"c-1"_s;
    c.name = u"Ana López"_s;
    c.phone = u"55 1234 5678"_s;
    c.email = u"ana@correo.mx"_s;
    return c;
}

// A ticket of one line of two coffees, a 10 % discount and, with a customer, a loyalty reward.
void fillTicket(CartProvider &cart, const bool withCustomer)
{
    Product product;
    product.uid = u"p-1"_s;
    product.name = u"Café"_s;
    ProductPresentation presentation;
    presentation.uid = u"pr-1"_s;
    presentation.productUid = product.uid;
    presentation.unitSymbol = u"pz"_s;
    // Two pieces at 50 give the subtotal of 100 the tests expect, and the 8 reaches the quote as
    // the tax of its line.
    cart.addItem(product, presentation, 50, {.quantityToAdd = 2, .taxAmount = 8});
    if (withCustomer) {
        cart.setCustomer(ana());
        cart.applyLoyaltyReward(u"Descuento por puntos"_s, 100, 5);
    }
    cart.setDiscount(CartDiscountType::percent, 10);
}

// A quote as another device or an earlier start would have left it. Everything dated follows from
// the day: day 2 gives folio COT-250102-AAAA, created on 2 January at 9:00 and valid until 9
// January at 23:59. Keep the day at 24 or below, so that day + 7 is still a date in January.
Quote storedQuote(const QString &id, const int day = 1)
{
    Quote q;
    q.id = id;
    q.folio = u"COT-2501%1-AAAA"_s.arg(day, 2, 10, QLatin1Char('0'));
    q.createdAt = DateTime::local(2025, 1, day, 9);
    q.validUntil = DateTime::local(2025, 1, day + 7, 23, 59);
    // The totals below are written by hand, not calculated: 2 at 30 without tax make 60. Change
    // them together with the line.
    q.lines = {QuoteLine{u"Arroz"_s, 2, u"pz"_s, 30, 0}};
    q.subtotal = 60;
    q.total = 60;
    return q;
}

// One device: its own preferences and session, talking to the shared server.
struct Device
{
    Device(const QString &folder, const QString &baseUrl, const bool online)
        : prefs(folder + u"/prefs.json"_s), secure(folder + u"/secure.json"_s),
          source(new SwitchableSource(online))
    {
        // Written before the API service exists, so the session is in place from its first
        // request.
        runTask(secure.write(ApiService::kAccessTokenKey, u"token"_s));
        api = std::make_unique<ApiService>(baseUrl, secure, prefs);
        connectivity = std::make_unique<ConnectivityService>(prefs, source);
        // The check runs asynchronously; waiting here means it has at least begun before a
        // provider is built on the service. EXPECT is used because ASSERT returns from the
        // function and cannot stand in a constructor.
        EXPECT_TRUE(waitUntil([this] { return source->checks >= 1; }, 30s));
    }
    // Creates a provider over the same preferences, so a second call acts as a restart of the app
    // and what was known must come back from the store. It also destroys the previous provider,
    // which leaves references from earlier calls dangling.
    QuoteProvider &start()
    {
        quotes = std::make_unique<QuoteProvider>(prefs, *api, *connectivity);
        await(quotes->load()); // the run started at creation
        return *quotes;
    }
    // Keeps the provider's own order, since tests compare the order as well as the content. Needs
    // start() first, as there is no provider before it.
    QStringList folios() const
    {
        QStringList out;
        for (const Quote &q : quotes->quotes())
            out << q.folio;
        return out;
    }
    Json stored() const
    {
        // With nothing stored yet, the text "null" parses to a JSON null instead of failing.
        return json::parse(prefs.getString(QuoteProvider::kPrefKey).value_or(u"null"_s));
    }

    // The order of these members matters. They are destroyed from last to first, so the provider
    // goes before the services it was given, and those before the preferences and the secure
    // store.
    Preferences prefs;
    FileSecureStore secure;
    std::unique_ptr<ApiService> api;
    // Points to the object also handed to the connectivity service, kept so that a test can switch
    // the network later.
    SwitchableSource *source;
    std::unique_ptr<ConnectivityService> connectivity;
    std::unique_ptr<QuoteProvider> quotes;
};

class QuoteProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppLog::init();
        // Has to succeed before a device is made, because the device takes the server's address. A
        // failure here skips the test body.
        ASSERT_TRUE(server.listen());
        server.setAuthRequired(false);
        DemoQuotesLayaways::install(server);
        // Quote ids are taken from the clock, and one test expects an id to equal the pinned
        // microsecond exactly, so no id state may carry over from a test before it.
        UniqueClockIds::resetForTesting();
    }
    // Runs even when an ASSERT ends a test early, so a pinned time does not reach the next test.
    void TearDown() override { Clock::setForTesting(nullptr); }

    // Names the folder after the number of devices so far, "0" and then "1", which keeps their
    // stores apart. The returned reference stays valid when more devices are added, because the
    // vector holds pointers and only those move.
    Device &device(const bool online = true)
    {
        const QString folder = dir.filePath(QString::number(devices.size()));
        QDir().mkpath(folder);
        devices.push_back(std::make_unique<Device>(folder, server.baseUrl(), online));
        return *devices.back();
    }
    QList<QByteArray> calls() const
    {
        QList<QByteArray> out;
        // Keeps just the quote requests and cuts the common prefix, which is 25 characters long: a
        // GET of /api/ventas/cotizaciones/pull/ becomes "GET pull/".
        for (const FakeRequest &r : server.requests()) {
            if (r.path.startsWith(u"/api/ventas/cotizaciones/"_s))
                out << r.method + ' ' + r.path.mid(25).toUtf8();
        }
        return out;
    }
    // Counts lines, not occurrences. Earlier tests may have logged the same text, so callers take
    // the count before and after and use the difference.
    static int logged(const QString &text)
    {
        int count = 0;
        for (const QString &line : AppLog::lineas())
            count += line.contains(text) ? 1 : 0;
        return count;
    }

    // Declared before the server and the devices and so destroyed after them: the folder is still
    // there while the devices shut down.
    QTemporaryDir dir;
    FakeVendorServer server;
    std::vector<std::unique_ptr<Device>> devices;
};

TEST_F(QuoteProviderTest, AQuoteFromTheTicketIsStoredPendingWithItsValidityAndTotals)
{
    // 31 January at 10:00 local, 15 days: valid until 15 February at 23:59.
    Clock::setForTesting([] { return DateTime::local(2025, 1, 31, 10).microsecondsSinceEpoch(); });
    Device &offline = device(false);
    QuoteProvider &provider = offline.start();
    EXPECT_FALSE(provider.loading()); // the first run ended without a request
    CartProvider cart;
    fillTicket(cart, true);

    const Quote quote =
        runTask(provider.createFromCart(cart, u"suc-1"_s, u"  entrega mañana \n"_s, 15));
    EXPECT_EQ(quote.id, u"cot_"_s + QString::number(
                                        DateTime::local(2025, 1, 31, 10).microsecondsSinceEpoch()));
    EXPECT_TRUE(QRegularExpression(u"^COT-250131-[0-9A-Z]{4}$"_s).match(quote.folio).hasMatch())
        << qPrintable(quote.folio);
    EXPECT_EQ(quote.validUntil, DateTime::local(2025, 2, 15, 23, 59));
    EXPECT_EQ(quote.status, QuoteStatus::pending);
    EXPECT_EQ(quote.customerId, u"c-1"_s);
    EXPECT_EQ(quote.customerName, u"Ana López"_s);
    // The blanks and the line break around the note are trimmed.
    EXPECT_EQ(quote.notes, u"entrega mañana"_s);
    ASSERT_EQ(quote.lines.size(), 1u);
    EXPECT_EQ(quote.lines[0], (QuoteLine{u"Café"_s, 2, u"pz"_s, 50, 8}));
    EXPECT_EQ(quote.subtotal, 100);
    EXPECT_EQ(quote.discount, 15); // 10 % of 100, plus the 5 of the reward
    // Compared with the cart instead of a figure, so the quote has to agree with the ticket
    // however tax and discounts are combined there.
    EXPECT_EQ(quote.total, cart.total());
    EXPECT_EQ(quote.cartSnapshot, cart.toSnapshot());
    EXPECT_EQ(quote.origin, u"movil"_s);
    EXPECT_EQ(quote.branchId, u"suc-1"_s);
    EXPECT_EQ(cart.items().size(), 1u); // the ticket itself stays
    EXPECT_TRUE(server.requests().isEmpty());

    // Without a customer: no id and empty contact texts.
    CartProvider anonymous;
    fillTicket(anonymous, false);
    const Quote plain = runTask(provider.createFromCart(anonymous, std::nullopt, QString(), 7));
    EXPECT_FALSE(plain.customerId);
    EXPECT_TRUE(plain.customerName.isEmpty() && plain.customerPhone.isEmpty() &&
                plain.customerEmail.isEmpty());
    EXPECT_FALSE(plain.branchId);
    // The newest quote comes first.
    EXPECT_EQ(offline.folios(), (QStringList{plain.folio, quote.folio}));

    // Stored at once: the next epoch reads both back, still pending.
    QuoteProvider again(offline.prefs, *offline.api, *offline.connectivity);
    // Checked without awaiting load(): the constructor itself has to fill the list from the store,
    // before its first run gets anywhere.
    ASSERT_EQ(again.quotes().size(), 2u);
    EXPECT_EQ(again.quotes()[1], quote);
    EXPECT_EQ(again.pendingIds(), (QStringList{plain.id, quote.id})); // in the list's order
}

TEST_F(QuoteProviderTest, ValidityRollsOverMonthsAndYearsAndFoliosFollowTheLocalDate)
{
    struct Case
    {
        DateTime from;
        int days;
        DateTime until;
        QString folioDate;
    };
    // Days are counted on the calendar and the time becomes 23:59 whatever it was. From 31
    // January, 15 days lead to day 46, which is 15 February; from 20 December to day 35, which is
    // 4 January. The leap year 2024 has a 29 February, while in 2025 30 days from the 28th end on
    // 30 March.
    const Case cases[] = {
        {DateTime::local(2025, 1, 31, 10), 15, DateTime::local(2025, 2, 15, 23, 59), u"250131"_s},
        {DateTime::local(2025, 3, 5, 23, 58), 7, DateTime::local(2025, 3, 12, 23, 59), u"250305"_s},
        {DateTime::local(2024, 12, 20, 0, 1), 15, DateTime::local(2025, 1, 4, 23, 59), u"241220"_s},
        {DateTime::local(2024, 2, 28, 12), 1, DateTime::local(2024, 2, 29, 23, 59), u"240228"_s},
        {DateTime::local(2025, 2, 28, 12), 30, DateTime::local(2025, 3, 30, 23, 59), u"250228"_s},
    };
    QSet<QString> suffixes;
    for (const Case &c : cases) {
        EXPECT_EQ(QuoteProvider::validUntil(c.from, c.days), c.until) << c.days;
        for (int i = 0; i < 20; ++i) {
            const QString folio = QuoteProvider::newFolio(c.from);
            EXPECT_TRUE(QRegularExpression(u"^COT-"_s + c.folioDate + u"-[0-9A-Z]{4}$"_s)
                            .match(folio)
                            .hasMatch())
                << qPrintable(folio);
            suffixes.insert(folio.right(4));
        }
    }
    // Drawn at random, not one fixed code.
    EXPECT_GT(suffixes.size(), 50);
}

TEST_F(QuoteProviderTest, TheStoreIsReadInEachOfItsFormsAndNothingUnreadableIsLost)
{
    const Quote a = storedQuote(u"cot_1"_s, 1);
    const Quote b = storedQuote(u"cot_2"_s, 2);
    // Starts as a copy of a readable quote and gets its own id, so that its absence from the list
    // and from the pending ids can be told apart from the fate of the first quote.
    Json bad = a.toMap();
    bad["subtotal"] = "cien"; // a number of another kind: this entry cannot be read
    bad["id"] = "cot_bad";
    struct Case
    {
        const char *name;
        Json stored;
        QStringList ids;
        QStringList pending;
        QStringList deleted;
        int setAside; // texts kept under "quotes_v1_ilegible"
    };
    // In the second case "cot_9" has no quote and is dropped from pending, while "cot_7" stays
    // among the deletions, since a deletion outlives its quote; the number 8 is read as the text
    // "8". In the third, the bad quote and the bare text make the 2 entries set aside, and
    // "cot_bad" leaves pending with its quote. In the last, the whole value counts as one entry.
    const Case cases[] = {
        {"the older bare list: all pending",
         Json::array({a.toMap(), b.toMap()}),
         {u"cot_1"_s, u"cot_2"_s},
         {u"cot_1"_s, u"cot_2"_s},
         {},
         0},
        {"a pending id without its quote is dropped",
         Json{{"quotes", Json::array({a.toMap()})},
              {"pending", Json::array({"cot_9", "cot_1"})},
              {"deleted", Json::array({"cot_7", 8})}},
         {u"cot_1"_s},
         {u"cot_1"_s},
         {u"cot_7"_s, u"8"_s},
         0},
        {"one unreadable entry among readable ones",
         Json{{"quotes", Json::array({a.toMap(), bad, "texto", b.toMap()})},
              {"pending", Json::array({"cot_2", "cot_bad"})},
              {"deleted", Json::array({"cot_7"})}},
         {u"cot_1"_s, u"cot_2"_s},
         {u"cot_2"_s},
         {u"cot_7"_s},
         2},
        {"pending that is not a list: everything goes up again",
         Json{{"quotes", Json::array({a.toMap(), b.toMap()})}, {"pending", "cot_1"}},
         {u"cot_1"_s, u"cot_2"_s},
         {u"cot_1"_s, u"cot_2"_s},
         {},
         0},
        {"neither a map nor a list", Json("cotizaciones"), {}, {}, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Device &offline = device(false);
        // Written before start(), because the provider reads its store when it is created.
        offline.prefs.setString(QuoteProvider::kPrefKey, json::dump(c.stored));
        const int before = logged(u"se guardaron aparte"_s);
        QuoteProvider &provider = offline.start();
        QStringList ids;
        for (const Quote &q : provider.quotes())
            ids << q.id;
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(provider.pendingIds(), c.pending);
        EXPECT_EQ(provider.deletedIds(), c.deleted);
        const std::optional<QString> aside = offline.prefs.getString(QuoteProvider::kUnreadableKey);
        // The key holds a JSON list, so its size is the number of entries set aside; a missing key
        // counts as none.
        EXPECT_EQ(aside ? int(json::parse(*aside).size()) : 0, c.setAside);
        // One log line for each start that sets something aside, however many entries there were:
        // the third case has two and still logs once.
        EXPECT_EQ(logged(u"se guardaron aparte"_s) - before, c.setAside > 0 ? 1 : 0);
        // Stored in the current form.
        EXPECT_TRUE(offline.stored().is_object());
        // A second start finds nothing more to set aside and says nothing.
        offline.start();
        EXPECT_EQ(logged(u"se guardaron aparte"_s) - before, c.setAside > 0 ? 1 : 0);
    }

    // Text that is not JSON is set aside whole before anything overwrites it.
    Device &offline = device(false);
    offline.prefs.setString(QuoteProvider::kPrefKey, u"{roto"_s);
    QuoteProvider &provider = offline.start();
    EXPECT_TRUE(provider.quotes().empty());
    CartProvider cart;
    fillTicket(cart, false);
    // Creating a quote rewrites the store, so the check that follows shows that the broken text
    // outlived the overwrite.
    runTask(provider.createFromCart(cart, std::nullopt, QString(), 7));
    EXPECT_EQ(json::parse(*offline.prefs.getString(QuoteProvider::kUnreadableKey)),
              Json::array({"{roto"}));
}

TEST_F(QuoteProviderTest, StatusChangesDuplicatesAndRemovalsAreQueuedForTheServer)
{
    Clock::setForTesting([] { return DateTime::local(2025, 1, 31, 10).microsecondsSinceEpoch(); });
    Device &offline = device(false);
    QuoteProvider &provider = offline.start();
    CartProvider cart;
    fillTicket(cart, true);
    const Quote quote = runTask(provider.createFromCart(cart, u"suc-1"_s, u"nota"_s, 7));
    // Attached after the creation, so it counts only the notifications of the changes below.
    QSignalSpy notified(&provider, &QuoteProvider::changed);

    runTask(provider.setStatus(quote.id, QuoteStatus::accepted));
    EXPECT_EQ(provider.quotes().front().status, QuoteStatus::accepted);
    runTask(provider.setStatus(u"cot_nadie"_s, QuoteStatus::rejected)); // nothing happens
    // The quote was pending since its creation; the status change does not enter it a second time,
    // and the unknown id adds nothing.
    EXPECT_EQ(provider.pendingIds(), QStringList{quote.id});

    // Moves the time on, so that the dates of the copy can be told from those of the original.
    Clock::setForTesting([] { return DateTime::local(2025, 2, 10, 18).microsecondsSinceEpoch(); });
    const Quote copy = runTask(provider.duplicate(provider.quotes().front()));
    EXPECT_NE(copy.id, quote.id);
    EXPECT_TRUE(copy.folio.startsWith(u"COT-250210-"_s));
    EXPECT_EQ(copy.createdAt, DateTime::local(2025, 2, 10, 18));
    EXPECT_EQ(copy.validUntil, DateTime::local(2025, 2, 25, 23, 59)); // always 15 days
    EXPECT_EQ(copy.status, QuoteStatus::pending);
    EXPECT_EQ(copy.lines, quote.lines);
    EXPECT_EQ(copy.cartSnapshot, quote.cartSnapshot);
    EXPECT_EQ(copy.customerName, quote.customerName);
    EXPECT_EQ(copy.notes, quote.notes);
    EXPECT_EQ(offline.folios().front(), copy.folio);

    // Removed although it never went up: its id waits for the server all the same.
    runTask(provider.remove(quote.id));
    // Removing takes the id out of pending and puts it among the deletions, so a quote is not
    // pushed and deleted in the same run.
    EXPECT_EQ(provider.pendingIds(), QStringList{copy.id});
    EXPECT_EQ(provider.deletedIds(), QStringList{quote.id});
    EXPECT_EQ(offline.stored()["deleted"], Json::array({json::fromQString(quote.id)}));
    // At least one for the status, the copy and the removal; more are allowed.
    EXPECT_GE(notified.count(), 3);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(QuoteProviderTest, ARunDeletesThenPushesThenPullsAndEachStepStopsTheRunOnFailure)
{
    Device &phone = device(false);
    QuoteProvider &provider = phone.start();
    CartProvider cart;
    fillTicket(cart, false);
    // Both are made offline, and the second is removed before the server ever heard of it, so the
    // run below has one deletion and one push to do.
    const Quote kept = runTask(provider.createFromCart(cart, std::nullopt, QString(), 7));
    const Quote gone = runTask(provider.createFromCart(cart, std::nullopt, QString(), 7));
    runTask(provider.remove(gone.id));
    // Made on the web, and deleted there later: not pending here, so it goes.
    server.seedRecord(DemoQuotesLayaways::kQuotes, storedQuote(u"web-1"_s).toApiMap());

    phone.source->set(true);
    // Joins the run that the reconnection may already have started; the calls below show a single
    // one.
    await(provider.load());
    EXPECT_EQ(calls(), (QList<QByteArray>{"DELETE delete/" + gone.id.toUtf8() + '/', "POST push/",
                                          "GET pull/"}));
    EXPECT_TRUE(provider.pendingIds().isEmpty());
    EXPECT_TRUE(provider.deletedIds().isEmpty()); // the server's 404: never uploaded
    EXPECT_EQ(phone.folios(), (QStringList{kept.folio, storedQuote(u"web-1"_s).folio}));
    server.removeRecord(DemoQuotesLayaways::kQuotes, u"web-1"_s);
    // The web quote is missing from this pull and not pending here, so it is dropped. The other
    // one was pushed by the run before and therefore comes back in the list.
    await(provider.load());
    EXPECT_EQ(phone.folios(), QStringList{kept.folio});

    // A deletion that fails other than with 404 keeps it and the ones after it queued, and the
    // run ends there: no push, no pull.
    runTask(provider.remove(kept.id));
    const Quote third = runTask(provider.createFromCart(cart, std::nullopt, QString(), 7));
    // Removing and creating have only queued their work, even online. Clearing the requests leaves
    // those of the next run to be compared.
    server.clearRequests();
    // Stands in for one answer only; the run after this one reaches the ordinary route again and
    // its deletion goes through.
    server.enqueue("DELETE", QuoteProvider::kDeletePath + kept.id + u'/',
                   FakeResponse::json(500, {{"detail", "falla"}}));
    const int failures = logged(QuoteProvider::kRetryPrefix);
    await(provider.load());
    EXPECT_EQ(calls(), QList<QByteArray>{"DELETE delete/" + kept.id.toUtf8() + '/'});
    EXPECT_EQ(provider.deletedIds(), QStringList{kept.id});
    EXPECT_EQ(provider.pendingIds(), QStringList{third.id});
    EXPECT_EQ(logged(QuoteProvider::kRetryPrefix), failures + 1);

    // A push with refusals clears nothing and skips the pull.
    server.clearRequests();
    // The refused uid is not the pending quote's. A refusal still keeps the whole queue, because
    // pending ids are cleared only after a push without errors.
    server.enqueue("POST", QuoteProvider::kPushPath,
                   FakeResponse::json(200, {{"errores", Json::array({{{"uid", "x"}}})}}));
    const int refusals = logged(u"Cotizaciones pendientes: "_s);
    await(provider.load());
    EXPECT_EQ(calls(),
              (QList<QByteArray>{"DELETE delete/" + kept.id.toUtf8() + '/', "POST push/"}));
    EXPECT_EQ(provider.pendingIds(), QStringList{third.id});
    EXPECT_EQ(logged(u"Cotizaciones pendientes: "_s), refusals + 1);

    // A pull without its list changes nothing here.
    server.enqueue("GET", QuoteProvider::kPullPath, FakeResponse::json(200, {{"otra", 1}}));
    const int invalid = logged(u"Respuesta de cotizaciones inválida."_s);
    await(provider.load());
    // An answer without its list must not be read as an empty list: this quote is no longer
    // pending, so it would be taken for one deleted on the server.
    EXPECT_EQ(phone.folios(), QStringList{third.folio});
    EXPECT_EQ(logged(u"Respuesta de cotizaciones inválida."_s), invalid + 1);
    // The push went through that time: an answer without "errores" counts as accepted.
    server.enqueue("POST", QuoteProvider::kPushPath, FakeResponse::json(200, Json::object()));
    // Makes the quote pending again, so that the next run has something to push and the queued
    // answer is used.
    runTask(provider.setStatus(third.id, QuoteStatus::accepted));
    await(provider.load());
    EXPECT_TRUE(provider.pendingIds().isEmpty());
    EXPECT_EQ(phone.folios(), QStringList{third.folio});
}

// A pulled quote whose texts are 200,000 characters long, its line's quantity and tax given as
// such texts (no price, the line twice): stored with its texts cut and those figures refused as
// numbers, never parsed at length; the stored form reads back the same.
TEST_F(QuoteProviderTest, APulledQuoteWithHugeTextsIsStoredCutAndItsHugeFiguresRefused)
{
    const std::string huge(200000, 'x');
    // Exactly 200,000 characters that would be worth 2 if parsed, so the zeros expected below mean
    // the text was refused for its length, not for its content.
    const std::string hugeTwo = "2." + std::string(199998, '0');
    Json remote = storedQuote(u"web-1"_s).toApiMap();
    remote["folio"] = huge;
    remote["notas"] = huge;
    Json line = {{"nombre", huge},
                 {"cantidad", hugeTwo},
                 {"unidad", "pz"},
                 {"precio_unitario", nullptr},
                 {"impuesto_unitario", hugeTwo}};
    remote["lineas"] = Json::array({line, line});
    server.seedRecord(DemoQuotesLayaways::kQuotes, remote);

    Device &phone = device();
    QuoteProvider &provider = phone.start();
    ASSERT_EQ(provider.quotes().size(), 1u);
    const Quote &pulled = provider.quotes().front();
    EXPECT_EQ(pulled.folio.size(), kShownTextLimit);
    EXPECT_EQ(pulled.notes.size(), kShownTextLimit);
    ASSERT_EQ(pulled.lines.size(), 2u);
    for (const QuoteLine &l : pulled.lines) {
        EXPECT_EQ(l.name.size(), kShownTextLimit);
        EXPECT_EQ(l.quantity, 0);
        EXPECT_EQ(l.unitPrice, 0);
        EXPECT_EQ(l.unitTax, 0);
    }
    const Json stored = phone.stored();
    ASSERT_TRUE(stored.contains("quotes"));
    // The store must hold the quote as it is after cutting, or a restart would show something
    // other than what was pulled.
    EXPECT_EQ(Quote::fromMap(stored["quotes"][0]), pulled);
}

// A pulled quote whose note had to be cut is only shown: neither a status nor a copy goes up,
// so the server keeps the whole note, also after the device starts again from its store.
TEST_F(QuoteProviderTest, AQuoteWithACutNoteIsNeverSentBackOverTheWholeOne)
{
    const std::string note(200000, 'n');
    Json remote = storedQuote(u"web-1"_s).toApiMap();
    remote["notas"] = note;
    server.seedRecord(DemoQuotesLayaways::kQuotes, remote);

    Device &phone = device();
    // Gives the message of the exception a task ends with, or an empty text if it ends normally,
    // so an accepted change fails the comparison.
    const auto refused = [](QCoro::Task<void> task) {
        try {
            runTask(std::move(task));
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    // The first round sees the quote as pulled; the second starts offline and sees it as read from
    // the store.
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "from the store" : "pulled");
        QuoteProvider &provider = phone.start();
        ASSERT_EQ(provider.quotes().size(), 1u);
        // A copy, because the load() below may replace the list it comes from.
        const Quote shown = provider.quotes().front();
        // The mark has to be stored with the quote: once cut, the text itself no longer tells that
        // something is missing.
        EXPECT_FALSE(shown.textsWhole);
        EXPECT_EQ(shown.notes.size(), kShownTextLimit);

        EXPECT_EQ(refused(provider.setStatus(shown.id, QuoteStatus::accepted)),
                  QuoteProvider::kTextosRecortados);
        // Wraps duplicate() into a task without a result, the kind that refused() takes. Provider
        // and quote are passed as parameters so that they are held by the coroutine.
        EXPECT_EQ(refused([](QuoteProvider &p, Quote q) -> QCoro::Task<void> {
                      co_await p.duplicate(std::move(q));
                  }(provider, shown)),
                  QuoteProvider::kTextosRecortados);
        EXPECT_EQ(provider.quotes(), std::vector<Quote>{shown});
        EXPECT_TRUE(provider.pendingIds().isEmpty());
        // Gives a change that was queued by mistake the chance to go up before the requests and
        // the server's record are checked.
        await(provider.load());
        EXPECT_FALSE(calls().contains("POST push/"));
        const Json *held = server.record(DemoQuotesLayaways::kQuotes, u"web-1"_s);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->at("notas"), note);
        EXPECT_EQ(held->at("estado"), "pendiente");
        // The device starts again offline: the quote comes from its store, still marked.
        phone.quotes.reset();
        phone.source->set(false);
    }
}

TEST_F(QuoteProviderTest, AChangeMadeWhileThePushIsInFlightStaysPendingAndWaitsForTheNextRun)
{
    Device &phone = device(true);
    QuoteProvider &provider = phone.start();
    CartProvider cart;
    fillTicket(cart, false);
    const Quote quote = runTask(provider.createFromCart(cart, std::nullopt, QString(), 7));
    await(provider.load());
    const Quote onServer = runTask(provider.createFromCart(cart, std::nullopt, QString(), 7));
    // It had already gone up in the run before; setting the status queues it again, so the push
    // below carries two quotes.
    runTask(provider.setStatus(quote.id, QuoteStatus::pending)); // the same version again
    ASSERT_EQ(provider.pendingIds().size(), 2);

    // While the server takes the push, the quote is accepted here and the other one removed.
    bool changed = false;
    server.route("POST", QuoteProvider::kPushPath, [&](const FakeRequest &r) {
        const Json body = r.json();
        // Stores the quotes as they were sent, before the provider is changed, so the server ends
        // up with the older version.
        for (const Json &q : body["cotizaciones"])
            server.seedRecord(DemoQuotesLayaways::kQuotes, q);
        // The same route also serves the next run, which must go through without further changes.
        if (!changed) {
            changed = true;
            // Neither task is awaited. QCoro tasks start when they are called, so both changes are
            // under way before this answer is returned.
            provider.setStatus(quote.id, QuoteStatus::accepted);
            provider.remove(onServer.id);
        }
        return FakeResponse::json(200, {{"errores", Json::array()}});
    });
    // Two callers during a run share it.
    const int pulls = server.count("GET", QuoteProvider::kPullPath);
    QFuture<void> first = provider.load();
    QFuture<void> second = provider.load();
    await(first);
    await(second);
    // Makes sure the handler ran, since without it the checks below would say nothing about a
    // change during the push.
    EXPECT_TRUE(changed);
    // Two calls to load() but one more pull: the second call joined the run of the first.
    EXPECT_EQ(server.count("GET", QuoteProvider::kPullPath), pulls + 1);
    // A successful push clears a quote only if it is still the version that was sent. This one was
    // accepted meanwhile, so it waits for the next run.
    EXPECT_EQ(provider.pendingIds(), QStringList{quote.id});
    EXPECT_EQ(provider.quoteById(quote.id)->status, QuoteStatus::accepted);
    // Still on the server, but its deletion is queued: it does not come back.
    ASSERT_NE(server.record(DemoQuotesLayaways::kQuotes, onServer.id), nullptr);
    EXPECT_EQ(provider.quoteById(onServer.id), nullptr);
    EXPECT_EQ(provider.deletedIds(), QStringList{onServer.id});
    EXPECT_EQ(json::toQString((*server.record(DemoQuotesLayaways::kQuotes, quote.id))["estado"]),
              u"pendiente"_s);

    // The next run sends what changed.
    await(provider.load());
    EXPECT_TRUE(provider.pendingIds().isEmpty());
    EXPECT_TRUE(provider.deletedIds().isEmpty());
    EXPECT_EQ(server.record(DemoQuotesLayaways::kQuotes, onServer.id), nullptr);
    EXPECT_EQ(json::toQString((*server.record(DemoQuotesLayaways::kQuotes, quote.id))["estado"]),
              u"aceptada"_s);
}

TEST_F(QuoteProviderTest, IdsFromTheServerGoIntoDeletionsAsOneEncodedSegment)
{
    Device &phone = device(true);
    for (const QString &id : {u"a/b?c#d é"_s, u"../x"_s, u"."_s})
        server.seedRecord(DemoQuotesLayaways::kQuotes, storedQuote(id).toApiMap());
    // The first run pulls the three seeded quotes, so the ids removed below come from the server
    // and not from this device.
    QuoteProvider &provider = phone.start();
    ASSERT_EQ(provider.quotes().size(), 3u);
    for (const QString &id : {u"a/b?c#d é"_s, u"../x"_s, u"."_s})
        runTask(provider.remove(id));
    await(provider.load());
    // Each reached its own record and no other address; "." cannot be sent and is dropped.
    EXPECT_EQ(server.records(DemoQuotesLayaways::kQuotes).size(), 1u);
    // The record is still there because its deletion was not sent.
    EXPECT_NE(server.record(DemoQuotesLayaways::kQuotes, u"."_s), nullptr);
    // Uses the path as it was sent, before decoding. The slash becomes %2F, the question mark %3F,
    // the hash %23, the blank %20 and the accented letter its two UTF-8 bytes, so the id stays a
    // single segment.
    QStringList deletes;
    for (const FakeRequest &r : server.requests()) {
        if (r.method == "DELETE")
            deletes << r.rawPath;
    }
    EXPECT_EQ(deletes, (QStringList{u"/api/ventas/cotizaciones/delete/a%2Fb%3Fc%23d%20%C3%A9/"_s,
                                    u"/api/ventas/cotizaciones/delete/..%2Fx/"_s}));
    // An id that cannot be sent has to leave the queue too, since it would otherwise wait there
    // for good.
    EXPECT_TRUE(provider.deletedIds().isEmpty());
}

TEST_F(QuoteProviderTest, OfflineTheFirstRunSendsNothingAndReconnectingSynchronises)
{
    Device &phone = device(false);
    // Built directly instead of through start(), which would return only after the first run and
    // hide the loading state.
    QuoteProvider provider(phone.prefs, *phone.api, *phone.connectivity);
    EXPECT_TRUE(provider.loading());
    QSignalSpy notified(&provider, &QuoteProvider::changed);
    await(provider.load());
    EXPECT_FALSE(provider.loading());
    // The spy was attached after construction and still sees the end of the run, so that run
    // finishes later, not inside the constructor.
    EXPECT_EQ(notified.count(), 1);
    EXPECT_TRUE(server.requests().isEmpty());

    CartProvider cart;
    fillTicket(cart, false);
    runTask(provider.createFromCart(cart, std::nullopt, QString(), 7));
    phone.source->set(true);
    // No call to load() here: the reconnection alone has to start the run that empties the queue.
    EXPECT_TRUE(waitUntil([&] { return provider.pendingIds().isEmpty(); }, 30s));
    await(provider.load()); // that run has ended
    EXPECT_EQ(server.records(DemoQuotesLayaways::kQuotes).size(), 1u);

    // Disposed: no further request, write or notification.
    server.clearRequests();
    provider.dispose();
    // Cleared after dispose(), so only what happens from here on is counted.
    notified.clear();
    runTask(provider.createFromCart(cart, std::nullopt, QString(), 7));
    // Has to finish even on a disposed provider; a future left open would keep this wait from
    // ending.
    await(provider.load());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(notified.count(), 0);
    // The quote created after dispose() was not written, so the store still holds just the first.
    EXPECT_EQ(phone.stored()["quotes"].size(), 1u);
}

TEST_F(QuoteProviderTest, TwoDevicesShareQuotesThroughTheServer)
{
    Device &counter = device(true);
    Device &office = device(true);
    QuoteProvider &a = counter.start();
    QuoteProvider &b = office.start();
    CartProvider cart;
    fillTicket(cart, true);

    const Quote made = runTask(a.createFromCart(cart, u"suc-matriz"_s, u"Entrega el lunes"_s, 15));
    await(a.load());
    // The order matters: the counter has to push before the office pulls.
    await(b.load());
    ASSERT_NE(b.quoteById(made.id), nullptr);
    // Copied, because later runs of the office may replace the list the pointer leads into.
    const Quote seen = *b.quoteById(made.id);
    EXPECT_EQ(seen.folio, made.folio);
    EXPECT_EQ(seen.customerName, u"Ana López"_s);
    EXPECT_EQ(seen.lines, made.lines);
    EXPECT_EQ(seen.total, made.total);
    EXPECT_EQ(seen.cartSnapshot, made.cartSnapshot);
    EXPECT_EQ(seen.validUntil, made.validUntil);
    EXPECT_EQ(seen.origin, u"movil"_s);

    // Accepted at the office, seen at the counter; a duplicate made there comes back too.
    runTask(b.setStatus(made.id, QuoteStatus::accepted));
    const Quote copy = runTask(b.duplicate(seen));
    // The office goes first again, so its accepted status and its copy are on the server when the
    // counter pulls.
    await(b.load());
    await(a.load());
    EXPECT_EQ(a.quoteById(made.id)->status, QuoteStatus::accepted);
    EXPECT_EQ(counter.folios(), (QStringList{copy.folio, made.folio}));

    // Removed at the counter: gone from the server and, after its next run, from the office.
    runTask(a.remove(made.id));
    // The removed quote had been pushed by both devices; the deletion from one is enough, and the
    // office drops it because it is no longer pending there.
    await(a.load());
    await(b.load());
    EXPECT_EQ(office.folios(), QStringList{copy.folio});
    EXPECT_EQ(server.records(DemoQuotesLayaways::kQuotes).size(), 1u);
}

} // namespace
