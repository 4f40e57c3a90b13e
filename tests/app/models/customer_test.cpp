/*
 * Checks Customer against the JSON it exchanges with the server, its copyWith, and its stored
 * form. sampleCustomer supplies a record with non-default values, which the writing, copying and
 * store tests reuse so that a lost field shows up. The reading tests cover aliases, defaults and
 * input that must throw, including the last purchase date that falls back to the current clock.
 * The store tests end with the two sync directions: selecting what to push and merging a pulled
 * customer into its local row.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/models/customer_schema.h"
#include "operation_records_helpers.h"
#include "platform/core/clock.h"
#include "model_test_helpers.h"

using namespace Qt::StringLiterals;
using opstest::parse;

namespace {

// The last purchase has milliseconds and microseconds so that lost precision is noticed, and
// isActive is false because true is the default.
Customer sampleCustomer()
{
    Customer c;
    c.uid = u"1714579200000"_s;
    c.name = u"Ana Pérez"_s;
    c.email = u"ana@example.mx"_s;
    c.phone = u"5551234"_s;
    c.totalPurchases = 1520.75;
    c.lastPurchase = DateTime::local(2024, 4, 30, 18, 5, 1, 2, 3);
    c.loyaltyPoints = 120;
    c.totalPointsEarned = 300;
    c.totalPointsRedeemed = 180;
    c.creditBalance = 250.5;
    c.creditLimit = 1000;
    c.saldoMonedero = 42;
    c.isActive = false;
    c.syncStatus = u"pendiente"_s;
    c.lastSyncError = u"x"_s;
    return c;
}

} // namespace

TEST(CustomerJson, ReadsTheServerForm)
{
    // Points are cut toward zero, not rounded: 12.9 becomes 12 and the text "-3.5" becomes -3,
    // where rounding down would give -4.
    const Customer c = Customer::fromJson(parse(
        R"({"uid":"C1","nombre":"Ana","email":"a@b.mx","telefono":"555","total_compras":"99.5",
            "ultima_compra":"2024-04-30T12:00:00Z","puntos_lealtad":12.9,"puntos_ganados":"-3.5",
            "puntos_canjeados":4,"saldo_credito":10,"limite_credito":500,"saldo_monedero":150,
            "es_activo":false})"));
    EXPECT_EQ(c.id, store::kAutoIncrement);
    EXPECT_EQ(c.uid, u"C1"_s);
    EXPECT_EQ(c.name, u"Ana"_s);
    EXPECT_EQ(c.phone, u"555"_s);
    EXPECT_EQ(c.totalPurchases, 99.5);
    EXPECT_TRUE(c.lastPurchase.isAtSameMomentAs(DateTime::utc(2024, 4, 30, 12)));
    EXPECT_EQ(c.loyaltyPoints, 12);
    EXPECT_EQ(c.totalPointsEarned, -3);
    EXPECT_EQ(c.totalPointsRedeemed, 4);
    EXPECT_EQ(c.creditBalance, 10);
    EXPECT_EQ(c.creditLimit, 500);
    EXPECT_EQ(c.saldoMonedero, 150);
    EXPECT_FALSE(c.isActive);
    EXPECT_EQ(c.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(c.lastSyncError, std::nullopt);
}

TEST(CustomerJson, AliasesAndDefaults)
{
    // Without a purchase date the reader uses the current time, so the clock is frozen for this
    // one read and released straight after it.
    Clock::setForTesting([] { return qint64(1714579200000000); });
    // A null name counts as missing and gets the placeholder "Sin nombre", whereas email and phone
    // default to empty strings.
    const Customer c = Customer::fromJson(parse(R"({"id":"C2","name":null})"));
    Clock::setForTesting(nullptr);
    EXPECT_EQ(c.uid, u"C2"_s);
    EXPECT_EQ(c.name, u"Sin nombre"_s);
    EXPECT_EQ(c.email, QString());
    EXPECT_EQ(c.phone, QString());
    EXPECT_EQ(c.totalPurchases, 0);
    EXPECT_EQ(c.lastPurchase.microsecondsSinceEpoch(), 1714579200000000) << "time of reading";
    EXPECT_FALSE(c.lastPurchase.isUtc());
    EXPECT_EQ(c.loyaltyPoints, 0);
    EXPECT_TRUE(c.isActive);

    // A null ultima_compra doesn't trigger the clock fallback while lastPurchase has a value, so
    // this read needs no frozen clock.
    const Customer english = Customer::fromJson(parse(
        R"({"uid":"C3","ultima_compra":null,"lastPurchase":"2024-01-01T00:00:00Z",
            "creditLimit":"20","loyaltyPoints":5})"));
    EXPECT_TRUE(english.lastPurchase.isAtSameMomentAs(DateTime::utc(2024, 1, 1)));
    EXPECT_EQ(english.creditLimit, 20);
    EXPECT_EQ(english.loyaltyPoints, 5);
}

TEST(CustomerJson, MalformedCustomersFailToRead)
{
    // uid must be present and be text. A name of the wrong type throws, although a null one gets
    // the placeholder. Amounts are strict here: "mucho" is refused, and so is the text "Infinity".
    const char *cases[] = {
        R"({"nombre":"Ana"})",
        R"({"uid":7})",
        R"({"uid":"C","nombre":5})",
        R"({"uid":"C","es_activo":"si"})",
        R"({"uid":"C","ultima_compra":"ayer"})",
        R"({"uid":"C","total_compras":"mucho"})",
        R"({"uid":"C","saldo_credito":"Infinity"})",
    };
    for (const char *json : cases)
        EXPECT_ANY_THROW(Customer::fromJson(parse(json))) << json;
}

TEST(CustomerJson, WritesTwelveKeysWithoutTheWallet)
{
    // The zone is set before the sample's local date is built. 18:05 on 30 April lies six hours
    // behind UTC and is written as 00:05 on 1 May, with all six fractional digits because the
    // microseconds are not zero.
    opstest::useMexicoCityTime();
    const Json form = sampleCustomer().toJson();
    EXPECT_EQ(keysOf(form),
              (QStringList{u"uid"_s, u"nombre"_s, u"email"_s, u"telefono"_s, u"total_compras"_s,
                           u"ultima_compra"_s, u"puntos_lealtad"_s, u"puntos_ganados"_s,
                           u"puntos_canjeados"_s, u"limite_credito"_s, u"saldo_credito"_s,
                           u"es_activo"_s}));
    EXPECT_EQ(form["ultima_compra"], "2024-05-01T00:05:01.002003Z");
    EXPECT_EQ(form["puntos_lealtad"], 120);
    // JSON numbers compare equal across integer and floating types, so 120.0 would pass the line
    // above; the type needs its own check.
    EXPECT_TRUE(form["puntos_lealtad"].is_number_integer());
    EXPECT_EQ(form["limite_credito"], 1000.0);
    EXPECT_EQ(form["es_activo"], false);
    EXPECT_EQ(json::dump(form), json::dump(sampleCustomer().toJson()));

    // fromJson accepts saldo_monedero but toJson leaves it out, so the sample's 42 comes back as
    // 0. The status changes on reading too, which is why the forms are compared and not the
    // objects.
    const Customer read = Customer::fromJson(form);
    EXPECT_EQ(read.toJson(), form);
    EXPECT_EQ(read.saldoMonedero, 0) << "the wallet never travels back";
}

TEST(CustomerCopy, ChangesOnlyTheGivenFields)
{
    const Customer c = sampleCustomer();
    EXPECT_EQ(c.copyWith({}), c);
    // As with Category, nullopt means "keep", so a status can't be cleared through copyWith.
    EXPECT_EQ(c.copyWith({.syncStatus = std::nullopt}).syncStatus, u"pendiente"_s);

    // Designated initializers must follow the declaration order of the argument struct, so new
    // arguments belong at their declared place. Only uid and lastSyncError are not passed, and the
    // checks below expect both to be carried over from c.
    const Customer edited = c.copyWith({.id = 5,
                                        .name = u"Ana P."_s,
                                        .email = u"otra@b.mx"_s,
                                        .phone = u"1"_s,
                                        .totalPurchases = 1,
                                        .lastPurchase = DateTime::local(2024, 6, 1),
                                        .loyaltyPoints = 2,
                                        .totalPointsEarned = 3,
                                        .totalPointsRedeemed = 4,
                                        .creditBalance = 5,
                                        .creditLimit = 6,
                                        .saldoMonedero = 7,
                                        .isActive = true,
                                        .syncStatus = u"sincronizado"_s});
    EXPECT_EQ(edited.id, 5);
    EXPECT_EQ(edited.uid, c.uid);
    EXPECT_EQ(edited.name, u"Ana P."_s);
    EXPECT_EQ(edited.lastPurchase, DateTime::local(2024, 6, 1));
    EXPECT_EQ(edited.totalPointsRedeemed, 4);
    EXPECT_EQ(edited.saldoMonedero, 7);
    EXPECT_TRUE(edited.isActive);
    EXPECT_EQ(edited.syncStatus, u"sincronizado"_s);
    EXPECT_EQ(edited.lastSyncError, c.lastSyncError);
}

class CustomerStore : public opstest::StoreTest<Customer>
{
};

TEST_F(CustomerStore, SchemaIds)
{
    const store::CollectionSchema &schema = store::StoreAdapter<Customer>::schema();
    EXPECT_EQ(schema.name, u"Customer"_s);
    EXPECT_EQ(schema.id, -7623823084711604343);
    // Alphabetical order again decides the ids, running from creditBalance at 0 to uid at 14.
    const QStringList names{u"creditBalance"_s, u"creditLimit"_s, u"email"_s, u"isActive"_s,
                            u"lastPurchase"_s, u"lastSyncError"_s, u"loyaltyPoints"_s,
                            u"name"_s, u"phone"_s, u"saldoMonedero"_s, u"syncStatus"_s,
                            u"totalPointsEarned"_s, u"totalPointsRedeemed"_s,
                            u"totalPurchases"_s, u"uid"_s};
    ASSERT_EQ(schema.properties.size(), size_t(names.size()));
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(schema.propertyId(names[i]), i) << names[i].toStdString();
    // The order of the indexes matters to the checks below: uid first, then syncStatus. Many
    // customers share a status, so that index can't be unique, and being case-sensitive it tells
    // "pendiente" from "Pendiente".
    ASSERT_EQ(schema.indexes.size(), 2u);
    EXPECT_EQ(schema.indexes[0].id, 8193695471701937315);
    EXPECT_EQ(schema.indexes[1].name, u"syncStatus"_s);
    EXPECT_FALSE(schema.indexes[1].unique);
    EXPECT_TRUE(schema.indexes[1].caseSensitive);
}

TEST_F(CustomerStore, RoundTripAndReadDefaults)
{
    Customer c = sampleCustomer();
    EXPECT_EQ(roundTrip(c), c);

    // Nothing at all is set in this row, so each value read comes from the adapter's defaults.
    // Balances and points give 0, but totalPurchases gives NaN, so code that sums stored purchases
    // has to allow for it.
    const qint64 id = putRaw([](store::Row &) {});
    const Customer empty = collection().get(id).value();
    EXPECT_TRUE(empty.isActive);
    EXPECT_EQ(empty.lastPurchase, DateTime::fromMicrosecondsSinceEpoch(0, false));
    EXPECT_TRUE(std::isnan(empty.totalPurchases)) << "no read default for totalPurchases";
    EXPECT_EQ(empty.creditBalance, 0);
    EXPECT_EQ(empty.saldoMonedero, 0);
    EXPECT_EQ(empty.loyaltyPoints, 0);
    EXPECT_EQ(empty.name, QString());
    EXPECT_EQ(empty.syncStatus, std::nullopt);
}

TEST_F(CustomerStore, PushAndPullQueries)
{
    const auto make = [](const char *uid, std::optional<QString> sync) {
        Customer c = sampleCustomer();
        c.uid = QString::fromUtf8(uid);
        c.syncStatus = std::move(sync);
        return c;
    };
    // One customer for each kind of status: pending, null, synchronised and empty. D's empty text
    // is a value and not a null, so the push selection must leave it out and return only A and B.
    std::vector<Customer> all{make("A", u"pendiente"_s), make("B", std::nullopt),
                              make("C", u"sincronizado"_s), make("D", u""_s)};
    collection().putAll(all);

    auto push = collection().query();
    CustomerQueryFilter::syncStatusEqualTo(push).or_();
    CustomerQueryFilter::syncStatusIsNull(push);
    QStringList uids;
    for (const Customer &c : push.findAll())
        uids << c.uid;
    EXPECT_EQ(uids, (QStringList{u"A"_s, u"B"_s}));

    // A pull finds the local record by uid, gives the incoming one that record's store id, and
    // puts it. The put then updates the existing row, so the count stays at 4 and the old id still
    // leads to the customer, now named "N".
    auto pull = collection().query();
    const auto local = CustomerQueryFilter::uidEqualTo(pull, u"C"_s).findFirst();
    // Stops the test if the lookup found nothing, since local is dereferenced right below.
    ASSERT_TRUE(local);
    Customer pulled = make("C", u"sincronizado"_s).copyWith({.id = local->id, .name = u"N"_s});
    collection().put(pulled);
    EXPECT_EQ(collection().count(), 4);
    EXPECT_EQ(collection().get(local->id)->name, u"N"_s);
}
