/*
 * Checks how CustomerPayment is read from server JSON, written back, copied, stored and queried.
 * Two builders feed the tests: serverPayment gives the smallest readable JSON plus chosen extras,
 * and samplePayment gives a filled object with a local date and a pending status. The JSON tests
 * separate tolerated input, such as an odd amount or method, from input that must throw. The store
 * tests then look at defaults for missing columns and at the newest-first lists by customer and by
 * sale.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/models/customer_payment.h"
#include "operation_records_helpers.h"
#include "model_test_helpers.h"

using namespace Qt::StringLiterals;
using opstest::parse;

namespace {

// The base holds just the three required keys: uid, customer and date. Entries in extra are
// assigned by key, so they can add a field or replace one of those three.
Json serverPayment(const Json &extra = Json::object())
{
    Json payment = parse(R"({"uid":"AB1","cliente_uid":"C1","fecha":"2024-05-01T10:00:00Z"})");
    for (const auto &item : extra.items())
        payment[item.key()] = item.value();
    return payment;
}

// The date is in local time, so a test that checks the written UTC text must set the time zone
// before calling this. saleUid is left unset, which lets the writer test expect a null venta_uid.
CustomerPayment samplePayment()
{
    CustomerPayment p;
    p.uid = u"1714579200000"_s;
    p.customerId = u"C1"_s;
    p.branchId = u"S1"_s;
    p.registerId = u"R1"_s;
    p.date = DateTime::local(2024, 5, 1, 9, 15);
    p.amount = 150;
    p.paymentMethod = PaymentMethod::transfer;
    p.paymentLabel = u"SPEI"_s;
    p.reference = u"V-77"_s;
    p.notes = u"Abono desde historial de ventas"_s;
    p.syncStatus = u"pendiente"_s;
    return p;
}

} // namespace

TEST(CustomerPaymentJson, ReadsTheServerForm)
{
    const CustomerPayment p = CustomerPayment::fromJson(serverPayment(
        {{"sucursal_uid", "S1"}, {"caja_uid", "R1"}, {"monto", "99.90"}, {"metodo_pago", "card"},
         {"etiqueta_pago", "Visa"}, {"referencia", "V1"}, {"notes", "n"}, {"venta_uid", "V1"}}));
    EXPECT_EQ(p.id, store::kAutoIncrement);
    EXPECT_EQ(p.uid, u"AB1"_s);
    EXPECT_EQ(p.customerId, u"C1"_s);
    EXPECT_EQ(p.branchId, u"S1"_s);
    EXPECT_EQ(p.registerId, u"R1"_s);
    // This compares the instant only, so it holds whether the date was kept as UTC or as local
    // time.
    EXPECT_TRUE(p.date.isAtSameMomentAs(DateTime::utc(2024, 5, 1, 10)));
    EXPECT_EQ(p.amount, 99.9);
    EXPECT_EQ(p.paymentMethod, PaymentMethod::card);
    EXPECT_EQ(p.paymentLabel, u"Visa"_s);
    EXPECT_EQ(p.reference, u"V1"_s);
    EXPECT_EQ(p.saleUid, u"V1"_s);
    EXPECT_EQ(p.syncStatus, u"sincronizado"_s);

    // With only the required keys, the branch falls back to an empty string and the amount to 0,
    // while reference, notes and saleUid stay nullopt. Those three are then written as explicit
    // nulls, not left out.
    const CustomerPayment bare = CustomerPayment::fromJson(serverPayment());
    EXPECT_EQ(bare.branchId, QString());
    EXPECT_EQ(bare.amount, 0);
    EXPECT_EQ(bare.reference, std::nullopt);
    EXPECT_EQ(bare.notes, std::nullopt);
    EXPECT_EQ(bare.saleUid, std::nullopt);
    const Json form = bare.toJson();
    EXPECT_TRUE(form["referencia"].is_null() && form["notes"].is_null() &&
                form["venta_uid"].is_null());
}

TEST(CustomerPaymentJson, AmountsAndMethods)
{
    // Amounts may be numbers or numeric text, under "monto" or "amount". Text that doesn't parse,
    // like "abc", gives 0 instead of an error, unlike a customer's total_compras, where such text
    // throws.
    const struct
    {
        Json fields;
        double amount;
    } amounts[] = {
        {{{"monto", "99.90"}}, 99.9},
        {{{"monto", 150}}, 150},
        {{{"amount", "150.00"}}, 150},
        {{{"monto", "abc"}}, 0},
        {Json::object(), 0},
    };
    for (const auto &c : amounts)
        EXPECT_EQ(CustomerPayment::fromJson(serverPayment(c.fields)).amount, c.amount)
            << c.fields.dump();

    // Methods are matched by their English names, so "tarjeta" is not taken as card but falls back
    // to cash, and "efectivo" gives cash as well. When both keys are present paymentMethod wins:
    // "card" with "cash" gives cash. This is the reverse of CashRegister, where the Spanish key
    // comes first.
    const struct
    {
        Json fields;
        PaymentMethod method;
    } methods[] = {
        {{{"metodo_pago", "card"}}, PaymentMethod::card},
        {{{"metodo_pago", "efectivo"}}, PaymentMethod::cash},
        {{{"metodo_pago", "tarjeta"}}, PaymentMethod::cash},
        {{{"metodo_pago", "card"}, {"paymentMethod", "cash"}}, PaymentMethod::cash},
        {{{"metodo_pago", "otro"}, {"paymentMethod", "transfer"}}, PaymentMethod::transfer},
        {Json::object(), PaymentMethod::cash},
    };
    for (const auto &c : methods)
        EXPECT_EQ(CustomerPayment::fromJson(serverPayment(c.fields)).paymentMethod, c.method)
            << c.fields.dump();
}

TEST(CustomerPaymentJson, MalformedPaymentsFailToRead)
{
    // The first three cases each lack one required key, the fourth has a date that can't be
    // parsed, and the last has notes of the wrong type. Any exception type is accepted here.
    const char *cases[] = {
        R"({"cliente_uid":"C","fecha":"2024-05-01T10:00:00Z"})",
        R"({"uid":"A","fecha":"2024-05-01T10:00:00Z"})",
        R"({"uid":"A","cliente_uid":"C"})",
        R"({"uid":"A","cliente_uid":"C","fecha":"hoy"})",
        R"({"uid":"A","cliente_uid":"C","fecha":"2024-05-01T10:00:00Z","notes":5})",
    };
    for (const char *json : cases)
        EXPECT_ANY_THROW(CustomerPayment::fromJson(parse(json))) << json;
}

TEST(CustomerPaymentJson, WritesElevenKeys)
{
    // The zone must be set before the sample is built. The sample's 09:15 local time is six hours
    // behind UTC, so it is written as 15:15.
    opstest::useMexicoCityTime();
    const Json form = samplePayment().toJson();
    EXPECT_EQ(keysOf(form), (QStringList{u"uid"_s, u"cliente_uid"_s, u"sucursal_uid"_s,
                                         u"caja_uid"_s, u"fecha"_s, u"monto"_s, u"metodo_pago"_s,
                                         u"etiqueta_pago"_s, u"referencia"_s, u"notes"_s,
                                         u"venta_uid"_s}));
    EXPECT_EQ(form["fecha"], "2024-05-01T15:15:00.000Z");
    EXPECT_EQ(form["monto"], 150.0);
    EXPECT_EQ(form["metodo_pago"], "transfer");
    EXPECT_TRUE(form["venta_uid"].is_null());
    // The JSON forms are compared, not the objects, because reading sets the status to
    // "sincronizado" while the sample is "pendiente".
    EXPECT_EQ(CustomerPayment::fromJson(form).toJson(), form);

    const CustomerPayment p = samplePayment();
    EXPECT_EQ(p.copyWith({}), p);
    // The store id has no key in the JSON, so changing it must leave the written form as it was.
    const CustomerPayment moved = p.copyWith({.id = 12});
    EXPECT_EQ(moved.id, 12);
    EXPECT_EQ(moved.toJson(), p.toJson());
}

class CustomerPaymentStore : public opstest::StoreTest<CustomerPayment>
{
};

TEST_F(CustomerPaymentStore, SchemaRoundTripAndDefaults)
{
    const store::CollectionSchema &schema = store::StoreAdapter<CustomerPayment>::schema();
    EXPECT_EQ(schema.name, u"CustomerPayment"_s);
    EXPECT_EQ(schema.id, -2781672449820924563);
    // Listed alphabetically, since a property's id is its position in that order: amount is 0 and
    // uid is 12.
    const QStringList names{u"amount"_s, u"branchId"_s, u"customerId"_s, u"date"_s,
                            u"lastSyncError"_s, u"notes"_s, u"paymentLabel"_s,
                            u"paymentMethod"_s, u"reference"_s, u"registerId"_s, u"saleUid"_s,
                            u"syncStatus"_s, u"uid"_s};
    ASSERT_EQ(schema.properties.size(), size_t(names.size()));
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(schema.propertyId(names[i]), i) << names[i].toStdString();
    EXPECT_EQ(schema.index(u"uid")->id, 8193695471701937315);

    CustomerPayment p = samplePayment();
    // p can't be const: storing it fills in its id, which is why both sides of the comparison
    // carry the same one.
    EXPECT_EQ(roundTrip(p), p);

    // The row gets nothing but a payment method of 7, which must read back as cash, the same
    // fallback an unknown method name gets in JSON.
    const qint64 id = putRaw([](store::Row &row) {
        row.setAt(row.schema().propertyId(u"paymentMethod"), qint64(7));
    });
    const CustomerPayment empty = collection().get(id).value();
    EXPECT_EQ(empty.paymentMethod, PaymentMethod::cash);
    // A missing stored amount reads as NaN, while a missing JSON amount reads as 0. NaN is not
    // equal even to itself, so isnan is needed.
    EXPECT_TRUE(std::isnan(empty.amount));
    EXPECT_EQ(empty.date, DateTime::fromMicrosecondsSinceEpoch(0, false));
    EXPECT_EQ(empty.branchId, QString());
    EXPECT_EQ(empty.uid, QString());
    EXPECT_EQ(empty.reference, std::nullopt);
    EXPECT_EQ(empty.syncStatus, std::nullopt);
}

TEST_F(CustomerPaymentStore, ListsNewestFirstAndPushSelection)
{
    // Varies only what the queries below look at; everything else comes from the sample.
    const auto make = [](const char *uid, const char *customer, const char *sale, int day,
                         std::optional<QString> sync) {
        CustomerPayment p = samplePayment();
        p.uid = QString::fromUtf8(uid);
        p.customerId = QString::fromUtf8(customer);
        p.saleUid = QString::fromUtf8(sale);
        p.date = DateTime::local(2024, 5, day);
        p.syncStatus = std::move(sync);
        return p;
    };
    // The days run 1, 3, 2, 5, so neither insertion order nor its reverse can pass for a correct
    // date sort.
    std::vector<CustomerPayment> all{make("A", "C1", "V1", 1, u"sincronizado"_s),
                                     make("B", "C1", "V2", 3, u"pendiente"_s),
                                     make("C", "C2", "V1", 2, std::nullopt),
                                     make("D", "C1", "V1", 5, u"sincronizado"_s)};
    collection().putAll(all);
    const auto uidsOf = [](const std::vector<CustomerPayment> &list) {
        QStringList uids;
        for (const CustomerPayment &p : list)
            uids << p.uid;
        return uids;
    };

    // Customer C1 owns A, B and D on days 1, 3 and 5, so newest first gives D, B, A.
    auto byCustomer = collection().query();
    CustomerPaymentQueryFilter::customerIdEqualTo(byCustomer, u"C1"_s);
    EXPECT_EQ(uidsOf(CustomerPaymentQuerySortBy::sortByDateDesc(byCustomer).findAll()),
              (QStringList{u"D"_s, u"B"_s, u"A"_s}));
    auto bySale = collection().query();
    // Filtering by sale takes no account of the customer: C belongs to C2 but shares sale V1, and
    // its day 2 places it between D and A.
    CustomerPaymentQueryFilter::saleUidEqualTo(bySale, u"V1"_s);
    EXPECT_EQ(uidsOf(CustomerPaymentQuerySortBy::sortByDateDesc(bySale).findAll()),
              (QStringList{u"D"_s, u"C"_s, u"A"_s}));
    // B is pending and C has no status, so both await sending; A and D are already synchronised.
    auto push = collection().query();
    CustomerPaymentQueryFilter::syncStatusEqualTo(push).or_();
    CustomerPaymentQueryFilter::syncStatusIsNull(push);
    EXPECT_EQ(uidsOf(push.findAll()), (QStringList{u"B"_s, u"C"_s}));
    auto byUid = collection().query();
    EXPECT_EQ(CustomerPaymentQueryFilter::uidEqualTo(byUid, u"C"_s).count(), 1);
}
