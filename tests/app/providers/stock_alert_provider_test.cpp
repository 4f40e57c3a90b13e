/*
 * Checks the stock alerts at two levels: the rules that turn one product and one day into alerts,
 * and the provider that keeps the alerts of a whole list together with the marks of those already
 * read. The rule tests pass the day themselves, while the provider works from the current day,
 * which some tests move through Clock. An alert's key ties it to its mark, so what goes into the
 * key decides when a read alert shows again. The marks are stored in the preferences, which is how
 * one provider hands them to the next.
 */
#include <ctime>
#include <limits>
#include <string_view>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/providers/stock_alert_provider.h"
#include "app/repositories/product_repository.h"
#include "catalog_test_helpers.h"
#include "platform/core/clock.h"
#include "tests/support/run_task.h"

using namespace Qt::StringLiterals;
using catalogtest::lot;
using catalogtest::product;

namespace {

const QDate kToday(2025, 6, 10);

// Local midnight, counted from kToday, so a lot dated inDays(n) has n days left when it is
// evaluated on kToday.
DateTime inDays(const int days)
{
    const QDate d = kToday.addDays(days);
    return DateTime::local(d.year(), d.month(), d.day());
}

// The 100 in stock keeps the level alerts quiet so that only the lots raise any; a test that wants
// lowStock as well replaces the balances.
Product lotTracked(const QString &uid, const QString &name, std::vector<ProductLot> lots)
{
    Product p = product(uid, name, {{u"alm"_s, 100}});
    p.trackLots = true;
    p.trackExpiry = true;
    p.lots = std::move(lots);
    return p;
}

// "type" or "type/days" for each alert, in order.
QStringList summary(const std::vector<StockAlertEvent> &events)
{
    QStringList out;
    for (const StockAlertEvent &e : events) {
        QString line = stockAlertTypeName(e.type);
        if (e.daysToExpiry)
            line += u'/' + QString::number(*e.daysToExpiry);
        out.append(line);
    }
    return out;
}

QStringList keys(const std::vector<StockAlertEvent> &events)
{
    QStringList out;
    for (const StockAlertEvent &e : events)
        out.append(e.key);
    return out;
}

class StockAlertTest : public catalogtest::CatalogFixture
{
protected:
    // The marks and the legacy thresholds are read when the provider is created, so a test must
    // set the preferences before calling this.
    std::unique_ptr<StockAlertProvider> make()
    {
        return std::make_unique<StockAlertProvider>(*preferences, *localStore);
    }
    // The "-" tells a key that is not stored from a stored empty list, which is what must remain
    // once the last mark is dropped.
    QStringList storedMarks() const
    {
        return preferences->getStringList(StockAlertProvider::kAckKey).value_or(QStringList{"-"});
    }
};

} // namespace

TEST(StockAlertRules, ThresholdsAndExpiryBands)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char *name;
        double stock;
        double low;
        std::optional<double> min, reorder, max;
        QStringList expected;
    };
    // The low threshold and the reorder point count when the stock equals them, the minimum and
    // the maximum only when it passes them: 3 against a minimum of 3 is quiet, 2.99 is not. The
    // order of the alerts is fixed, as a stock of 2 with low 5, minimum 3, reorder 4 and maximum 1
    // shows by raising all four. Comparisons with NaN are false, so such a threshold raises
    // nothing.
    const Case levels[] = {
        {"low equal", 5, 5, {}, {}, {}, {"lowStock"}},
        {"low above", 5.01, 5, {}, {}, {}, {}},
        {"zero and negative", -2, 0, {}, {}, {}, {"lowStock"}},
        {"min equal", 3, 1, 3, {}, {}, {}},
        {"min below", 2.99, 1, 3, {}, {}, {"belowMin"}},
        {"reorder equal", 3, 1, {}, 3, {}, {"reorderPoint"}},
        {"max equal", 10, 1, {}, {}, 10, {}},
        {"max above", 10.5, 1, {}, {}, 10, {"aboveMax"}},
        {"three at once", 2, 5, 3, 4, 1, {"lowStock", "belowMin", "reorderPoint", "aboveMax"}},
        {"not a number", 2, nan, nan, nan, nan, {}},
    };
    for (const Case &c : levels) {
        Product p = product(u"p"_s, u"P"_s, {{u"a"_s, c.stock}});
        p.lowStockThreshold = c.low;
        p.detail.edit().minStock = c.min;
        p.detail.edit().reorderPoint = c.reorder;
        p.detail.edit().maxStock = c.max;
        EXPECT_EQ(summary(StockAlertProvider::alertsFor(p, kToday)), c.expected) << c.name;
    }
    // A service has no stock to run low, whatever its balance reads.
    Product service = product(u"s"_s, u"Cargo de renta"_s, {{u"a"_s, -4}});
    service.kind.edit().productType = u"servicio"_s;
    EXPECT_TRUE(StockAlertProvider::alertsFor(service, kToday).empty());

    // Lots: the band by whole days from today; quantity 0, no date or no expiry tracking raise
    // nothing.
    struct LotCase
    {
        int days;
        const char *expected;
    };
    // The upper edges 7, 15 and 30 belong to their band, and day 0 is still in the 7-day band, not
    // expired. Beyond 30 days there is no alert, hence the empty text, but there is no such limit
    // on the past: -400 is still reported.
    const LotCase bands[] = {
        {-400, "expired/-400"},  {-1, "expired/-1"},      {0, "expiry7Days/0"},
        {7, "expiry7Days/7"},    {8, "expiry15Days/8"},   {15, "expiry15Days/15"},
        {16, "expiry30Days/16"}, {30, "expiry30Days/30"}, {31, ""}};
    for (const LotCase &c : bands) {
        const Product p = lotTracked(u"p"_s, u"P"_s, {lot(u"alm"_s, u"L1"_s, 4, inDays(c.days))});
        const QString got = summary(StockAlertProvider::alertsFor(p, kToday)).join(u',');
        EXPECT_EQ(got, QString::fromLatin1(c.expected)) << c.days;
    }
    Product quiet =
        lotTracked(u"p"_s, u"P"_s,
                   {lot(u"alm"_s, u"A"_s, 0, inDays(1)), lot(u"alm"_s, u"B"_s, -3, inDays(1)),
                    lot(u"alm"_s, u"C"_s, 5, std::nullopt)});
    EXPECT_TRUE(StockAlertProvider::alertsFor(quiet, kToday).empty());
    Product noExpiry = lotTracked(u"p"_s, u"P"_s, {lot(u"alm"_s, u"A"_s, 5, inDays(1))});
    noExpiry.trackExpiry = false;
    EXPECT_TRUE(StockAlertProvider::alertsFor(noExpiry, kToday).empty());
}

TEST(StockAlertRules, KeysAndLotLabels)
{
    // Lot codes are trimmed and upper-cased for the key, so " l-7 " and "L-7" get the same label
    // and only their dates tell them apart; blank and missing codes both become LEGACY. The time
    // of day is dropped, so 15:30 on 20 June is keyed at midnight and lies 10 days from kToday.
    // Two alerts can share one key, as the two LEGACY lots do.
    Product p =
        lotTracked(u"p1"_s, u"Leche"_s,
                   {lot(u"alm"_s, u" l-7 "_s, 2, DateTime::local(2025, 6, 20, 15, 30)),
                    lot(u"alm"_s, u"L-7"_s, 1, inDays(20)), lot(u"alm"_s, u"  "_s, 3, inDays(-2)),
                    lot(u"alm"_s, std::nullopt, 3, inDays(-2))});
    // Six units against a threshold of six are just enough for lowStock, which is listed before
    // the lots.
    p.stockBalances = {{u"alm"_s, 6}};
    p.lowStockThreshold = 6;
    const auto events = StockAlertProvider::alertsFor(p, kToday);
    EXPECT_EQ(keys(events),
              (QStringList{"p1:lowStock", "p1:L-7:2025-06-20T00:00:00.000:expiry15Days",
                           "p1:L-7:2025-06-30T00:00:00.000:expiry30Days",
                           "p1:LEGACY:2025-06-08T00:00:00.000:expired",
                           "p1:LEGACY:2025-06-08T00:00:00.000:expired"}));
    // A level alert reports the product's stock, a lot alert the lot's own quantity: 6 here, 2 for
    // the first lot.
    EXPECT_EQ(events[0].quantity, 6);
    EXPECT_FALSE(events[0].lotCode);
    EXPECT_EQ(events[1].lotCode, u"L-7"_s);
    EXPECT_EQ(events[1].quantity, 2);
    EXPECT_EQ(events[1].daysToExpiry, 10);
}

// Days are calendar days: a daylight-saving change between the two midnights (23 or 25 hours)
// still counts as one day.
TEST(StockAlertRules, DaysAcrossADaylightSavingChange)
{
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    // TZ holds for the whole process, and tzset() makes the C library take up the new value;
    // without it conversions could go on in the earlier zone.
    tzset();
    EXPECT_EQ(StockAlertProvider::daysToExpiry(DateTime::local(2025, 3, 9), QDate(2025, 3, 8)), 1);
    EXPECT_EQ(StockAlertProvider::daysToExpiry(DateTime::local(2025, 3, 8), QDate(2025, 3, 9)), -1);
    EXPECT_EQ(StockAlertProvider::daysToExpiry(DateTime::local(2025, 11, 1), QDate(2025, 11, 2)),
              -1);
    qputenv("TZ", previous);
    tzset();
}

TEST_F(StockAlertTest, EvaluationSortsByNameAndKeepsInactiveProducts)
{
    // With no balances, zeta and Zanahoria count as out of stock and are low, while Arroz with 50
    // raises nothing.
    Product zeta = product(u"z"_s, u"zeta"_s);
    Product upper = product(u"u"_s, u"Zanahoria"_s);
    upper.isActive = false;
    Product full = product(u"f"_s, u"Arroz"_s, {{u"a"_s, 50}});
    const auto alerts = make();
    runTask(alerts->evaluateProducts(std::vector<Product>{zeta, upper, full}));
    QStringList names;
    for (const StockAlertEvent &e : alerts->alerts())
        names.append(e.productName);
    EXPECT_EQ(names, (QStringList{"Zanahoria", "zeta"}));
}

// Marked alerts stay hidden while their condition holds and show again after it cleared and
// returned: with every product evaluated each time, on this thread or on the worker, and with
// only the changed ones told.
TEST_F(StockAlertTest, AcknowledgeCycle)
{
    for (const char *mode : {"complete", "on the worker", "incremental"}) {
        SCOPED_TRACE(mode);
        // Each mode starts without marks; those that markAllAsRead() stored in the mode before
        // would otherwise hide the first alerts.
        preferences->remove(StockAlertProvider::kAckKey);
        std::vector<Product> list = {product(u"a"_s, u"Atún"_s, {{u"x"_s, 2}}),
                                     product(u"b"_s, u"Bolillo"_s, {{u"x"_s, 1}})};
        const auto alerts = make();
        // Hands over a copy of the list as it stands, so later edits reach the provider only
        // through the next call. Only the incremental mode uses changed. Its first call names no
        // changes and both alerts must still appear, because there is no earlier evaluation to
        // build on.
        const auto evaluate = [&](const std::vector<Product> &changed) {
            auto shared = std::make_shared<const std::vector<Product>>(list);
            if (mode == std::string_view("incremental"))
                runTask(alerts->evaluateProducts(shared, changed));
            else if (mode == std::string_view("on the worker"))
                runTask(alerts->evaluateProductsElsewhere(shared));
            else
                runTask(alerts->evaluateProducts(shared));
        };
        evaluate({});
        ASSERT_EQ(keys(alerts->alerts()), (QStringList{"a:lowStock", "b:lowStock"}));

        QSignalSpy spy(alerts.get(), &StockAlertProvider::changed);
        // Marking the same key twice or an empty key changes nothing, so the signal goes out once
        // for the three calls.
        alerts->markAlertAsRead(u"a:lowStock"_s);
        alerts->markAlertAsRead(u"a:lowStock"_s);
        alerts->markAlertAsRead(QString());
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(keys(alerts->alerts()), QStringList{"b:lowStock"});
        EXPECT_EQ(storedMarks(), QStringList{"a:lowStock"});

        // The key holds no quantity, so going from 2 to 3 keeps "a:lowStock" and with it the mark.
        list[0].stockBalances[0].quantity = 3; // still low
        evaluate({list[0]});
        EXPECT_EQ(keys(alerts->alerts()), QStringList{"b:lowStock"});

        list[0].stockBalances[0].quantity = 40; // cleared: the mark goes
        evaluate({list[0]});
        EXPECT_EQ(keys(alerts->alerts()), QStringList{"b:lowStock"});
        EXPECT_EQ(storedMarks(), QStringList{});

        list[0].stockBalances[0].quantity = 1; // back again: shown
        evaluate({list[0]});
        EXPECT_EQ(keys(alerts->alerts()), (QStringList{"a:lowStock", "b:lowStock"}));

        alerts->markAllAsRead();
        EXPECT_TRUE(alerts->alerts().empty());
        EXPECT_EQ(storedMarks(), (QStringList{"a:lowStock", "b:lowStock"}));
        spy.clear();
        alerts->markAllAsRead();
        EXPECT_EQ(spy.count(), 0);

        // A new provider reads the marks back.
        const auto again = make();
        runTask(again->evaluateProducts(list));
        EXPECT_TRUE(again->alerts().empty());
        EXPECT_EQ(again->acknowledgedKeys(), (QStringList{"a:lowStock", "b:lowStock"}));
    }
}

// The worker counts the unread alerts under the marks as they were when it began: a mark given
// meanwhile is not lost from the count.
TEST_F(StockAlertTest, AMarkGivenWhileTheWorkerEvaluatesCounts)
{
    const auto list = std::make_shared<const std::vector<Product>>(std::vector<Product>{
        product(u"a"_s, u"Atún"_s, {{u"x"_s, 2}}), product(u"b"_s, u"Bolillo"_s, {{u"x"_s, 1}})});
    const auto alerts = make();
    runTask(alerts->evaluateProductsElsewhere(list));
    ASSERT_EQ(alerts->alertCount(), 2);
    // QCoro tasks start when called, so this evaluation is under way before the mark is given, and
    // its result is taken in when runTask() waits for it. Using the worker's count as it came
    // would leave 2 instead of 1.
    QCoro::Task<void> evaluating = alerts->evaluateProductsElsewhere(list);
    alerts->markAlertAsRead(u"a:lowStock"_s);
    runTask(std::move(evaluating));
    EXPECT_EQ(alerts->alertCount(), 1);
    EXPECT_EQ(keys(alerts->alerts()), QStringList{"b:lowStock"});
    EXPECT_EQ(alerts->acknowledgedKeys(), QStringList{"a:lowStock"});
}

// An expiry alert moving to a nearer band has another key, so it shows again.
TEST_F(StockAlertTest, ABandChangeShowsTheAlertAgain)
{
    std::vector<Product> list = {
        lotTracked(u"m"_s, u"Miel"_s, {lot(u"alm"_s, u"L1"_s, 3, inDays(10))})};
    const auto alerts = make();
    runTask(alerts->evaluateProducts(list));
    alerts->markAllAsRead();
    // One hour into 14 June: the lot of 20 June has 6 days left, where it had 10 on kToday, and
    // moves from the 15-day band to the 7-day one. The mark for the old key is dropped because
    // that alert is no longer raised.
    const qint64 later = inDays(4).addMicroseconds(3600LL * 1000000).microsecondsSinceEpoch();
    Clock::setForTesting([later] { return later; });
    runTask(alerts->evaluateProducts(list));
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].type, StockAlertType::expiry7Days);
    EXPECT_EQ(alerts->alerts()[0].daysToExpiry, 6);
    EXPECT_TRUE(alerts->acknowledgedKeys().isEmpty());
}

// Recomputing only the changed products ends where a complete evaluation of the same list does;
// on another day the whole list is evaluated again.
TEST_F(StockAlertTest, ChangedProductsEndWhereACompleteEvaluationDoes)
{
    std::vector<Product> list;
    for (int i = 0; i < 30; ++i) {
        // Names repeat every 7 products, so the sort has ties to settle; stock runs from 0 to 8;
        // every fifth product has a lot expiring between 10 days before kToday and 15 days after
        // it.
        Product p =
            product(u"p%1"_s.arg(i), u"Producto %1"_s.arg(i % 7), {{u"a"_s, double(i % 9)}});
        p.detail.edit().minStock = (i % 4 == 0) ? std::optional<double>(3) : std::nullopt;
        if (i % 5 == 0) {
            p.trackLots = p.trackExpiry = true;
            p.lots = {lot(u"a"_s, u"L%1"_s.arg(i), 2, inDays(i - 10))};
        }
        list.push_back(p);
    }
    const auto incremental = make();
    runTask(incremental->evaluateProducts(list));
    incremental->markAlertAsRead(u"p2:lowStock"_s);
    // p4 holds 4 against a minimum of 3, so this mark comes before its alert. The drop to 1 below
    // raises belowMin already marked and the mark stays, while p2 goes up to 30 and loses its own.
    incremental->markAlertAsRead(u"p4:belowMin"_s);

    std::vector<Product> changed;
    for (int i : {2, 4, 5, 11, 20}) {
        Product &p = list[std::size_t(i)];
        p.stockBalances[0].quantity = i == 4 ? 1 : 30;
        // A new name moves the product to another place in the order, so its alerts must be placed
        // again and not just replaced where they were. p20 also loses its lot, so its expiry alert
        // has to go.
        p.name = u"Renombrado %1"_s.arg(i);
        if (i == 20)
            p.lots.clear();
        changed.push_back(p);
    }
    runTask(
        incremental->evaluateProducts(std::make_shared<const std::vector<Product>>(list), changed));

    // The incremental provider has already stored its own marks, without p2's. Both are put back
    // before make() so that the complete evaluation starts from the same ones.
    preferences->setStringList(StockAlertProvider::kAckKey, {"p2:lowStock", "p4:belowMin"});
    const auto complete = make();
    runTask(complete->evaluateProducts(list));
    EXPECT_EQ(incremental->alerts(), complete->alerts());
    EXPECT_EQ(incremental->acknowledgedKeys(), complete->acknowledgedKeys());
    EXPECT_EQ(incremental->acknowledgedKeys(), QStringList{"p4:belowMin"});

    // The next day the untouched products move bands too.
    const qint64 tomorrow = inDays(1).addMicroseconds(3600LL * 1000000).microsecondsSinceEpoch();
    Clock::setForTesting([tomorrow] { return tomorrow; });
    // No product is named as changed, so only the change of day can cause the whole list to be
    // evaluated here.
    runTask(incremental->evaluateProducts(std::make_shared<const std::vector<Product>>(list),
                                          std::vector<Product>{}));
    runTask(complete->evaluateProducts(list));
    EXPECT_EQ(incremental->alerts(), complete->alerts());
}

TEST_F(StockAlertTest, LegacyThresholdsMoveIntoTheProducts)
{
    Product a = product(u"a"_s, u"A"_s);
    a.lowStockThreshold = 12;
    a.detail.edit().minStock = 1;
    a.detail.edit().maxStock = 99;
    a.syncStatus = u"sincronizado"_s;
    Product b = product(u"b"_s, u"B"_s);
    put({a, b});
    // Covers the ways an entry can be incomplete. A missing lowStockThreshold becomes 5, while a
    // missing maxStock leaves the product's 99 alone; a null gives no maximum. A uid with no
    // product is skipped, even with a value that is not a number, and does not count as a failure.
    preferences->setString(StockAlertProvider::kLegacyConfigsKey,
                           uR"({"a": {"minStock": 2}, "nadie": {"minStock": "x"},
                                "b": {"lowStockThreshold": 8.5, "reorderPoint": 4,
                                      "maxStock": null}})"_s);
    const auto alerts = make();
    EXPECT_TRUE(alerts->settingsLoaded());
    LocalProductRepository repository(db());
    const Product storedA = *repository.getProductByUid(u"a"_s);
    EXPECT_EQ(storedA.lowStockThreshold, 5); // not the product's own 12
    EXPECT_EQ(storedA.detail->minStock, 2);
    EXPECT_EQ(storedA.detail->maxStock, 99);
    // Moving the thresholds must not touch the synchronisation state of a product.
    EXPECT_EQ(storedA.syncStatus, u"sincronizado"_s);
    const Product storedB = *repository.getProductByUid(u"b"_s);
    EXPECT_EQ(storedB.lowStockThreshold, 8.5);
    EXPECT_EQ(storedB.detail->reorderPoint, 4);
    EXPECT_FALSE(storedB.detail->maxStock);
    EXPECT_FALSE(preferences->containsKey(StockAlertProvider::kLegacyConfigsKey));

    // A failure keeps the key (and what was saved before it), so the next load tries again.
    for (const char *text : {R"({"a": {"minStock": 7}, "b": {"minStock": "tres"}})", R"({"a": 3})",
                             "[1, 2]", "no es json"}) {
        // The first text fails at b after a was saved; the others fail on an entry that is not an
        // object, a root that is not an object, and text that is not JSON. The settings count as
        // loaded all the same, so a bad value does not block the provider.
        preferences->setString(StockAlertProvider::kLegacyConfigsKey, QString::fromUtf8(text));
        const auto again = make();
        EXPECT_TRUE(again->settingsLoaded()) << text;
        EXPECT_TRUE(preferences->containsKey(StockAlertProvider::kLegacyConfigsKey)) << text;
    }
    // The 7 comes from the first text: the failures after it neither undo nor overwrite what was
    // saved.
    EXPECT_EQ(repository.getProductByUid(u"a"_s)->detail->minStock, 7);
}

TEST_F(StockAlertTest, RestartStartsOverWithTheMarksStoredNow)
{
    put({product(u"a"_s, u"A"_s)});
    const auto alerts = make();
    runTask(alerts->evaluateLatestProducts());
    ASSERT_EQ(alerts->alerts().size(), 1u);
    alerts->markAllAsRead();

    // Changes the stored marks without telling the provider, which still holds "a:lowStock" in
    // memory. After reiniciar() only the stored mark may remain, so the alert of product a shows
    // again at the next evaluation.
    preferences->setStringList(StockAlertProvider::kAckKey, {"otra:lowStock"});
    runTask(alerts->reiniciar());
    EXPECT_TRUE(alerts->alerts().empty());
    EXPECT_EQ(alerts->acknowledgedKeys(), QStringList{"otra:lowStock"});
    // The next evaluation is a complete one and drops the marks of alerts not raised.
    runTask(alerts->evaluateLatestProducts());
    EXPECT_EQ(keys(alerts->alerts()), QStringList{"a:lowStock"});
    EXPECT_TRUE(alerts->acknowledgedKeys().isEmpty());
}
