/*
 * Checks the two JSON forms of a quote, its status and expiry, and the mark it carries when a text
 * was cut. toMap and fromMap handle the local form with English keys, while toApiMap and
 * fromApiMap handle the server form with Spanish ones. The local reader refuses amounts of the
 * wrong type, where the server reader falls back to 0. The fixture freezes the clock because a
 * missing date is read as the current moment.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/models/quote.h"
#include "operation_records_helpers.h"
#include "platform/core/clock.h"
#include "platform/core/shown_text.h"
#include "model_test_helpers.h"

using namespace Qt::StringLiterals;
using opstest::parse;

namespace {

constexpr qint64 kNowMicros = 1714579200123456;  // 2024-05-01T16:00:00.123456Z

class QuoteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        opstest::useMexicoCityTime();
        Clock::setForTesting([] { return kNowMicros; });
    }
    // gtest calls this after a failed test too. StatusCopyAndExpiry depends on it, since it ends
    // with its own later clock still set.
    void TearDown() override { Clock::setForTesting(nullptr); }

    // The same microsecond that the frozen clock reports, so dates filled in by a reader can be
    // compared exactly.
    static DateTime now() { return DateTime::fromMicrosecondsSinceEpoch(kNowMicros, false); }
};

// Gives a value to each key of both forms, so one that is lost on the way breaks the round trip.
// The figures agree: 2 × 150.5 + 0.5 × 300 = 451, tax is 2 × 24.08 = 48.16, and 451 - 10 + 48.16 =
// 489.16. The status is not the default one, so falling back to pending would also show.
Quote sampleQuote()
{
    Quote quote;
    quote.id = u"cot_1714579200123456"_s;
    quote.folio = u"COT-0001"_s;
    quote.createdAt = DateTime::local(2024, 5, 1, 10, 0, 0, 123, 456);
    quote.validUntil = DateTime::local(2024, 5, 16, 23, 59);
    quote.status = QuoteStatus::accepted;
    quote.customerId = u"C1"_s;
    quote.customerName = u"Ana Pérez"_s;
    quote.customerPhone = u"5551234"_s;
    quote.customerEmail = u"ana@example.mx"_s;
    quote.notes = u"Entrega el lunes"_s;
    quote.lines = {{u"Cemento"_s, 2, u"saco"_s, 150.5, 24.08}, {u"Arena"_s, 0.5, u""_s, 300, 0}};
    quote.subtotal = 451;
    quote.discount = 10;
    quote.tax = 48.16;
    quote.total = 489.16;
    quote.cartSnapshot = parse(R"({"items":[{"id":"P1","quantity":2.0}],"discount":10})");
    quote.origin = u"movil"_s;
    quote.branchId = u"S1"_s;
    return quote;
}

} // namespace

TEST_F(QuoteTest, LocalMapRoundTrip)
{
    const Quote quote = sampleQuote();
    const Json map = quote.toMap();
    // The exact list also shows that a quote with no cut text writes no textsCut key.
    EXPECT_EQ(keysOf(map),
              (QStringList{u"id"_s, u"folio"_s, u"createdAt"_s, u"validUntil"_s, u"status"_s,
                           u"customerId"_s, u"customerName"_s, u"customerPhone"_s,
                           u"customerEmail"_s, u"notes"_s, u"lines"_s, u"subtotal"_s,
                           u"discount"_s, u"tax"_s, u"total"_s, u"cartSnapshot"_s, u"origin"_s,
                           u"branchId"_s}));
    EXPECT_EQ(keysOf(map["lines"][0]), (QStringList{u"name"_s, u"quantity"_s, u"unitSymbol"_s,
                                                    u"unitPrice"_s, u"unitTax"_s}));
    // Local time is written without a zone and with all six decimals; stopping at milliseconds
    // would make the quote read back differ from the original.
    EXPECT_EQ(map["createdAt"], "2024-05-01T10:00:00.123456");
    EXPECT_EQ(map["status"], "accepted");
    EXPECT_EQ(Quote::fromMap(map), quote);

    // Unset optional values are written as null with their key kept, and empty lines and an empty
    // cart must also come back unchanged.
    Quote bare = quote;
    bare.customerId = std::nullopt;
    bare.branchId = std::nullopt;
    bare.lines.clear();
    bare.cartSnapshot = Json::object();
    EXPECT_TRUE(bare.toMap()["customerId"].is_null());
    EXPECT_EQ(Quote::fromMap(bare.toMap()), bare);
}

TEST_F(QuoteTest, LocalMapReaderDefaultsAndFailures)
{
    // No key is required in the local form. Both dates become the frozen present, the status is
    // pending and the origin is "movil".
    const Quote empty = Quote::fromMap(Json::object());
    EXPECT_EQ(empty.id, QString());
    EXPECT_EQ(empty.status, QuoteStatus::pending);
    EXPECT_EQ(empty.createdAt, now());
    EXPECT_EQ(empty.validUntil, now());
    EXPECT_EQ(empty.origin, u"movil"_s);
    EXPECT_EQ(empty.customerId, std::nullopt);
    EXPECT_EQ(empty.cartSnapshot, Json::object());
    EXPECT_TRUE(empty.lines.empty());

    // The local form knows the English status names, not the server's words. A value it does not
    // know gives pending, even one that is not text.
    for (const char *status : {R"({"status":"expired"})", R"({"status":"pendiente"})",
                               R"({"status":null})", R"({"status":3})"})
        EXPECT_EQ(Quote::fromMap(parse(status)).status, QuoteStatus::pending) << status;
    EXPECT_EQ(Quote::fromMap(parse(R"({"status":"converted"})")).status, QuoteStatus::converted);

    // Some oddities are accepted: a numeric id becomes text, a line that is not an object is
    // dropped, a cart that is a list becomes an empty object, and an unreadable date becomes the
    // present.
    const Quote mixed = Quote::fromMap(parse(
        R"({"id":12,"subtotal":10,"lines":[{"name":"A","quantity":2},"texto"],
            "cartSnapshot":[1,2],"validUntil":"mañana"})"));
    EXPECT_EQ(mixed.id, u"12"_s);
    EXPECT_EQ(mixed.subtotal, 10.0);
    ASSERT_EQ(mixed.lines.size(), 1u);
    EXPECT_EQ(mixed.lines[0], (QuoteLine{u"A"_s, 2, u""_s, 0, 0}));
    EXPECT_EQ(mixed.cartSnapshot, Json::object());
    EXPECT_EQ(mixed.validUntil, now());

    // These are refused instead of replaced by a default. An amount given as text fails here even
    // if it reads as a number, and a numeric customerId fails although a numeric id does not.
    for (const char *bad : {R"({"subtotal":"10.5"})", R"({"customerId":5})",
                            R"({"branchId":true})", R"({"lines":"x"})",
                            R"({"lines":[{"quantity":"2"}]})"})
        EXPECT_THROW(Quote::fromMap(parse(bad)), JsonTypeError) << bad;
}

TEST_F(QuoteTest, ServerMapRoundTrip)
{
    const Quote quote = sampleQuote();
    const Json api = quote.toApiMap();
    EXPECT_EQ(keysOf(api),
              (QStringList{u"uid"_s, u"folio"_s, u"fecha"_s, u"vigencia"_s, u"estado"_s,
                           u"cliente_uid"_s, u"cliente_nombre"_s, u"cliente_telefono"_s,
                           u"cliente_email"_s, u"notas"_s, u"lineas"_s, u"subtotal"_s,
                           u"descuento"_s, u"impuesto"_s, u"total"_s, u"carrito"_s, u"origen"_s,
                           u"sucursal_uid"_s}));
    EXPECT_EQ(keysOf(api["lineas"][0]), (QStringList{u"nombre"_s, u"cantidad"_s, u"unidad"_s,
                                                     u"precio_unitario"_s,
                                                     u"impuesto_unitario"_s}));
    // The server form uses its own status words, and validity goes out as local time without a
    // zone, so it must be read back in the same zone to be the same moment.
    EXPECT_EQ(api["estado"], "aceptada");
    EXPECT_EQ(api["vigencia"], "2024-05-16T23:59:00.000");
    EXPECT_TRUE(api["total"].is_number());
    EXPECT_EQ(Quote::fromApiMap(api), quote);
}

TEST_F(QuoteTest, ServerMapReaderIsTolerant)
{
    // Just the exact server word counts: a capital letter or the English name falls back to
    // pending.
    const struct
    {
        const char *json;
        QuoteStatus status;
    } statuses[] = {
        {R"({"estado":"aceptada"})", QuoteStatus::accepted},
        {R"({"estado":"convertida"})", QuoteStatus::converted},
        {R"({"estado":"Aceptada"})", QuoteStatus::pending},
        {R"({"estado":"accepted"})", QuoteStatus::pending},
        {R"({})", QuoteStatus::pending},
    };
    for (const auto &c : statuses)
        EXPECT_EQ(Quote::fromApiMap(parse(c.json)).status, c.status) << c.json;

    // The server may send amounts as text, so "150.5" is read; unreadable text, null and NaN give
    // 0. The entry 7 in the lines is dropped, the customer number becomes text, and a date without
    // a zone is taken as local time.
    const Quote read = Quote::fromApiMap(parse(
        R"({"total":"150.5","subtotal":"mucho","impuesto":null,"descuento":"NaN",
            "lineas":[{"nombre":"A","cantidad":"3","precio_unitario":"x"},7],
            "carrito":[1],"cliente_uid":42,"fecha":"2024-01-02T03:04:05"})"));
    EXPECT_EQ(read.total, 150.5);
    EXPECT_EQ(read.subtotal, 0);
    EXPECT_EQ(read.tax, 0);
    EXPECT_EQ(read.discount, 0);
    ASSERT_EQ(read.lines.size(), 1u);
    EXPECT_EQ(read.lines[0], (QuoteLine{u"A"_s, 3, u""_s, 0, 0}));
    EXPECT_EQ(read.cartSnapshot, Json::object());
    EXPECT_EQ(read.customerId, u"42"_s);
    EXPECT_EQ(read.createdAt, DateTime::local(2024, 1, 2, 3, 4, 5));
    EXPECT_EQ(read.validUntil, now()) << "absent dates are the moment of reading";
    EXPECT_EQ(read.origin, u"movil"_s);

    // The tolerance ends at the shape of the lines: an object where a list belongs fails the read,
    // while null counts as no lines and a numeric date does not fail.
    EXPECT_THROW(Quote::fromApiMap(parse(R"({"lineas":{"nombre":"A"}})")), JsonTypeError);
    EXPECT_NO_THROW(Quote::fromApiMap(parse(R"({"lineas":null,"fecha":17})")));
}

TEST_F(QuoteTest, StatusCopyAndExpiry)
{
    const Quote quote = sampleQuote();
    const Quote rejected = quote.copyWith({.status = QuoteStatus::rejected});
    EXPECT_EQ(rejected.status, QuoteStatus::rejected);
    // Setting the status back gives a quote equal to the original, which proves that copyWith
    // touched nothing else.
    EXPECT_EQ(rejected.copyWith({.status = QuoteStatus::accepted}), quote);
    EXPECT_EQ(label(QuoteStatus::converted), u"Convertida en venta"_s);
    EXPECT_EQ(serverWord(QuoteStatus::rejected), u"rechazada"_s);

    // Expiry applies to a pending quote once its validity lies strictly before the present; at the
    // same microsecond it is still valid. An accepted quote does not expire even 30 days late (one
    // day is 86400000000 microseconds), nor does a converted one.
    const struct
    {
        QuoteStatus status;
        qint64 validOffsetMicros;
        bool expired;
    } cases[] = {
        {QuoteStatus::pending, -1, true},
        {QuoteStatus::pending, 0, false},
        {QuoteStatus::pending, 1, false},
        {QuoteStatus::accepted, -86400000000LL * 30, false},
        {QuoteStatus::converted, -1, false},
    };
    for (const auto &c : cases) {
        Quote q = quote.copyWith({.status = c.status});
        q.validUntil = now().addMicroseconds(c.validOffsetMicros);
        EXPECT_EQ(q.isExpired(), c.expired) << name(c.status).toStdString() << c.validOffsetMicros;
    }
    // A quote read without a validity expires as soon as the clock moves on.
    const Quote undated = Quote::fromMap(parse(R"({"validUntil":null})"));
    EXPECT_FALSE(undated.isExpired());
    // One microsecond is enough, because the validity was set to the moment of reading.
    Clock::setForTesting([] { return kNowMicros + 1; });
    EXPECT_TRUE(undated.isExpired());
}

// A text too long to show whole, read from the server or from the store, or a figure given as a
// text too long to read: the quote is marked, the mark is kept in the store and read back, and
// a quote with no such thing keeps its store form as before.
TEST_F(QuoteTest, AQuoteWithACutTextIsMarkedAndTheMarkIsKept)
{
    // One character over the limit is the shortest text that counts as too long; the check near
    // the end with exactly the limit covers the other side.
    const std::string huge(kShownTextLimit + 1, 'x');
    // This is 1 followed by 100 zeros, a value that a double could hold. What makes it unreadable
    // is the length of its text.
    const std::string hugeNumber = "1" + std::string(100, '0');
    // Each case holds a function, not a finished quote, so that the read happens inside the loop.
    // The lambdas refer to the local strings above, which outlive the array.
    struct Case
    {
        const char *where;
        std::function<Quote()> read;
    };
    // Starts from a full sample and replaces one value, at the top level or in the first line, so
    // that value alone can cause the mark. Both branches of the conditional refer into map, so the
    // assignment changes map itself and not a copy.
    const auto api = [](const char *key, const Json &value, const bool inLine = false) {
        Json map = sampleQuote().toApiMap();
        (inLine ? map["lineas"][0] : map)[key] = value;
        return Quote::fromApiMap(map);
    };
    const auto local = [](const char *key, const Json &value, const bool inLine = false) {
        Json map = sampleQuote().toMap();
        (inLine ? map["lines"][0] : map)[key] = value;
        return Quote::fromMap(map);
    };
    const Case cut[] = {
        {"server notes", [&] { return api("notas", huge); }},
        {"server customer", [&] { return api("cliente_nombre", huge); }},
        {"server origin", [&] { return api("origen", huge); }},
        {"server line name", [&] { return api("nombre", huge, true); }},
        {"server line unit", [&] { return api("unidad", huge, true); }},
        {"server line price", [&] { return api("precio_unitario", hugeNumber, true); }},
        {"server total", [&] { return api("total", hugeNumber); }},
        {"stored notes", [&] { return local("notes", huge); }},
        {"stored folio", [&] { return local("folio", huge); }},
        {"stored line name", [&] { return local("name", huge, true); }},
        {"stored mark", [&] { return local("textsCut", true); }},
    };
    for (const Case &c : cut) {
        const Quote read = c.read();
        EXPECT_FALSE(read.textsWhole) << c.where;
        const Json stored = read.toMap();
        // The default of false stands for a missing key, so a mark that was not written fails the
        // check.
        EXPECT_EQ(stored.value("textsCut", false), true) << c.where;
        // Reading the stored form again must give the same quote, with the mark still set and the
        // text not altered a second time.
        EXPECT_EQ(Quote::fromMap(stored), read) << c.where;
    }

    const Quote whole = Quote::fromApiMap(sampleQuote().toApiMap());
    EXPECT_TRUE(whole.textsWhole);
    EXPECT_FALSE(whole.toMap().contains("textsCut"));
    EXPECT_TRUE(api("notas", std::string(kShownTextLimit, 'x')).textsWhole);
    // A stored mark of false means the same as no mark at all.
    EXPECT_TRUE(local("textsCut", false).textsWhole);
    EXPECT_TRUE(api("total", "mucho").textsWhole); // unreadable but short: the usual 0
}
