/*
 * Checks how rental JSON from the server becomes rentals, lines, charges, counts and availability
 * items, and how a line is written back as input. Values go through lenient readers first: an
 * amount or date that cannot be read falls to a default and can clear a flag on the rental, while
 * a value of the wrong JSON kind throws. Tests that depend on the current moment use a fixture
 * that fixes the clock and the Mexico City time zone before the body runs; others that build local
 * dates set the zone themselves. Day counting and folio generation are checked at the same level.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "app/models/rental.h"
#include "app/models/server_only_json.h"
#include "operation_records_helpers.h"
#include "platform/core/clock.h"

using namespace Qt::StringLiterals;
using opstest::parse;

namespace {

// 2025-03-02T03:00:00Z: still the 1st of March in Mexico City.
constexpr qint64 kRentalNowMicros = 1740884400LL * 1000000;

// Freezes the clock at 21:00 on 1 March local time, six hours behind UTC, so a test can tell the
// local day from the UTC day and compare a defaulted date to the microsecond.
class RentalClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        opstest::useMexicoCityTime();
        Clock::setForTesting([] { return kRentalNowMicros; });
    }
    // The clock is shared by the whole process, so the fixed source must not outlast the test that
    // set it.
    void TearDown() override { Clock::setForTesting(nullptr); }
};

} // namespace

// On these inputs the readers answer with an empty text or no value instead of throwing, which
// leaves the choice of default to the caller.
TEST(ServerOnlyReaders, TextoDecimalFecha)
{
    opstest::useMexicoCityTime();
    using namespace serveronly;
    EXPECT_EQ(_texto(Json()), QString());
    EXPECT_EQ(_texto(Json("abc")), u"abc"_s);
    EXPECT_EQ(_texto(Json(12)), u"12"_s);
    EXPECT_EQ(_texto(Json(1.5)), u"1.5"_s);
    EXPECT_EQ(_texto(Json(true)), u"true"_s);

    // Text is trimmed before parsing, so " 3 " reads as 3. The words NaN and Infinity are refused
    // although a floating-point parser may take them, and false is not turned into 0.
    const struct
    {
        Json value;
        std::optional<double> number;
    } decimals[] = {
        {Json(), std::nullopt},
        {Json("12.5"), 12.5},
        {Json(" 3 "), 3.0},
        {Json("doce"), std::nullopt},
        {Json(7), 7.0},
        {Json(false), std::nullopt},
        {Json("NaN"), std::nullopt},
        {Json("Infinity"), std::nullopt},
    };
    for (const auto &c : decimals)
        EXPECT_EQ(_decimal(c.value), c.number) << c.value.dump();

    EXPECT_EQ(_fecha(Json()), std::nullopt);
    EXPECT_EQ(_fecha(Json("mañana")), std::nullopt);
    EXPECT_EQ(_fecha(Json(true)), std::nullopt);
    // A UTC text comes back as local time: 18:00Z is 12:00 in Mexico City. A bare date means local
    // midnight; taken as UTC midnight it would fall on the previous local day.
    const std::optional<DateTime> utc = _fecha(Json("2025-03-01T18:00:00Z"));
    ASSERT_TRUE(utc);
    EXPECT_FALSE(utc->isUtc());
    EXPECT_EQ(utc->hour(), 12);
    EXPECT_EQ(_fecha(Json("2025-03-01")), DateTime::local(2025, 3, 1));
}

TEST(RentalStatusValues, ApiAndLabels)
{
    EXPECT_EQ(api(RentalStatus::entregada), u"entregada"_s);
    EXPECT_EQ(label(RentalStatus::cancelada), u"Cancelada"_s);
    // Matching is exact and case-sensitive. A capitalised word or an empty text falls to
    // reservada, so an unknown status does not stop the contract from being read.
    const struct
    {
        QString text;
        RentalStatus status;
    } cases[] = {
        {u"entregada"_s, RentalStatus::entregada}, {u"devuelta"_s, RentalStatus::devuelta},
        {u"cancelada"_s, RentalStatus::cancelada}, {u"Entregada"_s, RentalStatus::reservada},
        {QString(), RentalStatus::reservada},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rentalStatusFromApi(c.text), c.status) << c.text.toStdString();
}

TEST_F(RentalClockTest, ReadsAFullRental)
{
    // One contract mixes numbers, numeric text, nulls and unreadable values so that each field
    // shows its own rule: the phone arrives as a number and is kept as text, 2.9 days is cut to 2,
    // and the unreadable pending amount becomes 0.
    const Rental r = Rental::fromJson(parse(R"({
        "uid":"R1","folio":"REN-250301-AB2C","cliente_uid":"C1","cliente_nombre":"Eva",
        "cliente_telefono":5551234,"estado":"entregada","inicio":"2025-03-01",
        "fin":"2025-03-03T18:00:00Z","dias":2.9,"deposito":"500","direccion_entrega":null,
        "notas":"frágil","entregada_en":"2025-03-01T10:00:00","devuelta_en":"nunca",
        "detalles":[{"uid":"L1","tipo":"articulo","producto_uid":"P1","nombre":"Silla",
                     "cantidad":"10","precio_unitario":15.5,"importe":"310","cantidad_devuelta":0,
                     "cobrado":true,"venta_uid":"V1","costo_reposicion":"350.00"}],
        "total":"810","cobrado":310,"pendiente":"quinientos","atrasada":true,"dias_retraso":1,
        "sucursal_uid":"B1","subtotal":1,"creado_en":"x"})"));
    EXPECT_EQ(r.uid, u"R1"_s);
    EXPECT_EQ(r.clienteUid, u"C1"_s);
    EXPECT_EQ(r.clienteTelefono, u"5551234"_s);
    EXPECT_EQ(r.estado, RentalStatus::entregada);
    EXPECT_EQ(r.inicio, DateTime::local(2025, 3, 1));
    // Compared as a moment because fin holds local time and the expected value is in UTC; the next
    // check confirms that the conversion took place.
    EXPECT_TRUE(r.fin.isAtSameMomentAs(DateTime::utc(2025, 3, 3, 18)));
    EXPECT_FALSE(r.fin.isUtc());
    EXPECT_EQ(r.dias, 2);
    EXPECT_EQ(r.deposito, 500);
    EXPECT_EQ(r.direccionEntrega, QString());
    EXPECT_EQ(r.entregadaEn, DateTime::local(2025, 3, 1, 10));
    // An optional date that cannot be read stays unset, unlike inicio and fin, which fall back to
    // the current time.
    EXPECT_EQ(r.devueltaEn, std::nullopt);
    EXPECT_EQ(r.depositoDevueltoEn, std::nullopt);
    EXPECT_EQ(r.total, 810);
    EXPECT_EQ(r.cobrado, 310);
    EXPECT_EQ(r.pendiente, 0);
    EXPECT_TRUE(r.atrasada);
    EXPECT_EQ(r.diasRetraso, 1);

    ASSERT_EQ(r.detalles.size(), 1u);
    const RentalLine &line = r.detalles[0];
    EXPECT_EQ(line.tipo, u"articulo"_s);
    EXPECT_EQ(line.presentacionUid, QString());
    EXPECT_EQ(line.cantidad, 10);
    EXPECT_EQ(line.precioUnitario, 15.5);
    EXPECT_EQ(line.importe, 310);
    EXPECT_EQ(line.cantidadDevuelta, 0.0);
    EXPECT_TRUE(line.cobrado);
    EXPECT_EQ(line.ventaUid, u"V1"_s);
    EXPECT_EQ(line.costoReposicion, 350);
}

TEST_F(RentalClockTest, DefaultsOfAnEmptyRental)
{
    // With no keys at all the required dates take the frozen time, in local form, and the length
    // is one day rather than zero.
    const Rental r = Rental::fromJson(parse("{}"));
    EXPECT_EQ(r.uid, QString());
    EXPECT_EQ(r.clienteUid, std::nullopt);
    EXPECT_EQ(r.estado, RentalStatus::reservada);
    EXPECT_EQ(r.inicio.microsecondsSinceEpoch(), kRentalNowMicros);
    EXPECT_FALSE(r.inicio.isUtc());
    EXPECT_EQ(r.fin.microsecondsSinceEpoch(), kRentalNowMicros);
    EXPECT_EQ(r.dias, 1);
    EXPECT_TRUE(r.detalles.empty());
    EXPECT_EQ(r.total, 0);
    EXPECT_FALSE(r.atrasada);
    EXPECT_EQ(r.diasRetraso, 0);

    EXPECT_EQ(Rental::fromJson(parse(R"({"inicio":"pronto"})")).inicio.microsecondsSinceEpoch(),
              kRentalNowMicros);
    // The text "true" is not a boolean, so the flag stays false and the line equals a default one.
    const RentalLine line = RentalLine::fromJson(parse(R"({"cobrado":"true"})"));
    EXPECT_EQ(line, RentalLine{});
}

// A contract whose dates cannot be read says so: its dates hold the time of reading only for
// display, and the screen must never save them back.
TEST_F(RentalClockTest, UnreadableDatesAreMarked)
{
    // One unreadable date is enough to clear the flag, and a null or a missing key counts the same
    // as bad text.
    const struct
    {
        const char *json;
        bool legibles;
    } cases[] = {
        {R"({"inicio":"2025-03-01T10:00:00Z","fin":"2025-03-02T10:00:00Z"})", true},
        {R"({"inicio":"pronto","fin":"2025-03-02T10:00:00Z"})", false},
        {R"({"inicio":"2025-03-01T10:00:00Z","fin":null})", false},
        {R"({"inicio":"2025-03-01T10:00:00Z"})", false},
        {"{}", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Rental::fromJson(parse(c.json)).fechasLegibles, c.legibles) << c.json;
}

// An amount the server sent in a form no reader takes reads 0 and marks the contract: that 0
// must never be saved over the server's value.
TEST(RentalJson, UnreadableAmountsAreMarked)
{
    // Null is an absent amount and leaves the flag set; text that is present but cannot be parsed
    // clears it, on the contract or on any one line. A thousands comma is enough: "1,500.00" is
    // not read as 1500.
    const struct
    {
        const char *json;
        bool legibles;
    } cases[] = {
        {R"({"deposito":"1500.00","detalles":[{"cantidad":"10","precio_unitario":15.5}]})", true},
        {R"({"deposito":null,"detalles":[{"cantidad":null,"cantidad_devuelta":null}]})", true},
        {R"({"deposito":"1,500.00"})", false},
        {R"({"detalles":[{"cantidad":"10 pzas"}]})", false},
        {R"({"detalles":[{"precio_unitario":"$15"}]})", false},
        {R"({"detalles":[{"cantidad_devuelta":"dos"}]})", false},
        {R"({"pendiente":"quinientos"})", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Rental::fromJson(parse(c.json)).importesLegibles, c.legibles) << c.json;
    EXPECT_EQ(Rental::fromJson(parse(R"({"deposito":"1,500.00"})")).deposito, 0);
}

// Every amount is finite, yet what the screens make of them (an article's amount over the days,
// the sums of units, amounts and replacement costs) may not be: such a contract is refused.
TEST(RentalJson, FiguresThatOverflowFailTheRead)
{
    // The largest double is about 1.8e308. In the second case quantity times price is 1e308, still
    // finite, and only the two days push it to 2e308; in the third, each quantity fits and their
    // sum does not.
    for (const char *json :
         {R"({"dias":2,"detalles":[{"cantidad":1e308,"precio_unitario":10}]})",
          R"({"dias":2,"detalles":[{"cantidad":1e200,"precio_unitario":1e108}]})",
          R"({"detalles":[{"cantidad":1e308},{"cantidad":"1e308"}]})",
          R"({"detalles":[{"cantidad":1e200,"costo_reposicion":1e200}]})",
          R"({"total":1e308,"pendiente":1e308})"})
        EXPECT_THROW(Rental::fromJson(parse(json)), NumberFormatError) << json;
    // Large figures alone are accepted: 1e100 times 1e100 over 3 days is 3e200, well within range.
    EXPECT_NO_THROW(Rental::fromJson(
        parse(R"({"dias":3,"detalles":[{"cantidad":1e100,"precio_unitario":1e100}]})")));
    EXPECT_THROW(RentalCharge::fromJson(parse(R"({"renta":{},"lineas":[{"cantidad":1e308,
                                                  "precio_unitario":2}]})")),
                 NumberFormatError);
}

TEST(RentalJson, Values)
{
    // Flags accept real booleans only, so "true" and 1 both read as false. Days are cut toward
    // zero, which makes -0.5 into 0, and a number beyond the integer range stops at its maximum
    // instead of overflowing in the conversion.
    const struct
    {
        const char *json;
        double total;
        bool atrasada;
        qint64 dias;
    } cases[] = {
        {R"({"total":"12.5"})", 12.5, false, 1},
        {R"({"total":"doce"})", 0, false, 1},
        {R"({"atrasada":"true"})", 0, false, 1},
        {R"({"atrasada":1})", 0, false, 1},
        {R"({"dias":2.9})", 0, false, 2},
        {R"({"dias":-0.5})", 0, false, 0},
        {R"({"dias":null})", 0, false, 1},
        {R"({"dias":1e300})", 0, false, std::numeric_limits<qint64>::max()},
    };
    for (const auto &c : cases) {
        const Rental r = Rental::fromJson(parse(c.json));
        EXPECT_EQ(r.total, c.total) << c.json;
        EXPECT_EQ(r.atrasada, c.atrasada) << c.json;
        EXPECT_EQ(r.dias, c.dias) << c.json;
    }
}

TEST(RentalJson, Failures)
{
    // A wrong JSON kind throws where unreadable text in an amount does not. Days given as the text
    // "3" fail here, although amounts accept numeric text.
    const char *cases[] = {
        R"({"cliente_uid":5})", R"({"dias":"3"})",        R"({"dias_retraso":true})",
        R"({"detalles":{}})",   R"({"detalles":["L1"]})",
    };
    for (const char *json : cases)
        EXPECT_THROW(Rental::fromJson(parse(json)), JsonTypeError) << json;
}

TEST(RentalCountsJson, MissingCountsAreZero)
{
    // A null document gives zero counts, and so does a null field; fractions are cut, 1.9 to 1. A
    // count sent as text still throws.
    EXPECT_EQ(RentalCounts::fromJson(Json()), RentalCounts{});
    const RentalCounts c = RentalCounts::fromJson(
        parse(R"({"hoy_salen":2,"hoy_regresan":1.9,"en_curso":null,"atrasadas":4})"));
    EXPECT_EQ(c, (RentalCounts{.hoySalen = 2, .hoyRegresan = 1, .atrasadas = 4}));
    EXPECT_THROW(RentalCounts::fromJson(parse(R"({"reservadas":"3"})")), JsonTypeError);
}

TEST(RentalRules, RentalDays)
{
    opstest::useMexicoCityTime();
    const DateTime ten = DateTime::local(2025, 3, 1, 10);
    // Started days are charged whole, with a minimum of one, after seconds are dropped. From 10:00
    // to 10:01 the next day is two days, but to 10:00:59 it is one; 47 h 59 min 59 s rounds up to
    // two.
    const struct
    {
        DateTime end;
        qint64 days;
    } cases[] = {
        {DateTime::local(2025, 3, 2, 10), 1},
        {DateTime::local(2025, 3, 2, 10, 1), 2},
        {DateTime::local(2025, 3, 2, 10, 0, 59), 1}, // seconds are dropped
        {DateTime::local(2025, 3, 1, 9), 1},
        {ten, 1},
        {ten.addMicroseconds((47LL * 3600 + 59 * 60 + 59) * 1000000), 2},
        {DateTime::local(2025, 3, 11, 10), 10},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rentalDays(ten, c.end), c.days) << c.end.toIso8601String().toStdString();
}

TEST_F(RentalClockTest, NewFolioUsesTheLocalDayAndTheAlphabet)
{
    // The date part must be the 1st, although the UTC date is already the 2nd. The last four
    // characters leave out I, O, 0 and 1.
    static const QRegularExpression format(u"^REN-250301-[A-HJ-NP-Z2-9]{4}$"_s);
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString folio = newRentalFolio();
        EXPECT_TRUE(format.match(folio).hasMatch()) << folio.toStdString();
        seen.insert(folio);
    }
    // The 32 characters allow 32^4 = 1,048,576 endings, so 200 draws should hardly repeat. The
    // loose bound tolerates a chance repeat yet fails for a generator that is stuck.
    EXPECT_GT(seen.size(), 150);
}

TEST(RentalLineJson, InputForm)
{
    const RentalLine item{.uid = u"L1"_s,
                          .tipo = u"articulo"_s,
                          .productoUid = u"P1"_s,
                          .nombre = u"Silla"_s,
                          .cantidad = 1.5,
                          .precioUnitario = 10,
                          .importe = 99,
                          .cobrado = true};
    // The amount and the charged flag are set on the line but left out of the input form.
    // Quantities carry three decimals and prices two, both as text.
    EXPECT_EQ(json::dump(item.toInputJson()),
              uR"({"uid":"L1","tipo":"articulo","producto_uid":"P1","presentacion_uid":null,)"
              uR"("nombre":"Silla","cantidad":"1.500","precio_unitario":"10.00"})"_s);
    const RentalLine charge{.uid = u"L2"_s,
                            .tipo = u"cargo"_s,
                            .nombre = u"Flete"_s,
                            .cantidad = 1,
                            .precioUnitario = 2.675};
    EXPECT_EQ(charge.toInputJson()["producto_uid"], nullptr);
    // The double nearest to 2.675 lies slightly below it, so two-decimal rounding gives 2.67 and
    // not 2.68.
    EXPECT_EQ(charge.toInputJson()["precio_unitario"], "2.67");
}

TEST(RentalChargeJson, LinesAndTheRentalCheck)
{
    // A total that cannot be read is left unset rather than 0, and an empty line object is kept as
    // a default line, so the line count still matches what was sent.
    const RentalCharge charge = RentalCharge::fromJson(parse(R"({"renta":{},"total":"x",
        "lineas":[{"presentacion_uid":"PR1","producto_uid":"P1","nombre":"Silla",
                   "cantidad":"2","precio_unitario":"15.5"},{}]})"));
    ASSERT_EQ(charge.lines.size(), 2u);
    EXPECT_EQ(charge.lines[0], (RentalChargeLine{u"PR1"_s, u"P1"_s, u"Silla"_s, 2, 15.5}));
    EXPECT_EQ(charge.lines[1], RentalChargeLine{});
    EXPECT_EQ(charge.total, std::nullopt);
    EXPECT_TRUE(RentalCharge::fromJson(parse(R"({"renta":{}})")).lines.empty());
    EXPECT_EQ(RentalCharge::fromJson(parse(R"({"renta":{},"total":"350.50"})")).total, 350.5);
    EXPECT_TRUE(charge.depositProducts.isEmpty());
    // The contract's deposit line names the product its charge line is sold as.
    const RentalCharge withDeposit = RentalCharge::fromJson(parse(R"({"renta":{"detalles":[
        {"tipo":"articulo","producto_uid":"silla"},
        {"tipo":"deposito","producto_uid":"renta-deposito"}]},"lineas":[]})"));
    EXPECT_EQ(withDeposit.depositProducts, QStringList{u"renta-deposito"_s});

    // The rental is required and is checked as strictly as one read on its own: days as text
    // inside it fail the whole charge. The list of lines may be missing but may not be of another
    // kind.
    const char *failures[] = {
        R"({"lineas":[]})",
        R"({"renta":[],"lineas":[]})",
        R"({"renta":{"dias":"2"},"lineas":[]})",
        R"({"renta":{},"lineas":{}})",
        R"({"renta":{},"lineas":[1]})",
    };
    for (const char *json : failures)
        EXPECT_THROW(RentalCharge::fromJson(parse(json)), JsonTypeError) << json;
}

TEST(AvailabilityItemJson, Values)
{
    // The unreadable "ocupado" value does not stop the read. An unreadable available count becomes
    // 0, so the item offers no units, while an image that is a number throws.
    const AvailabilityItem item = AvailabilityItem::fromJson(parse(R"({"producto_uid":"P1",
        "presentacion_uid":"PR1","nombre":"Silla","categoria":"Mobiliario","imagen":null,
        "precio":"15.5","existencia":40,"disponible":"3","ocupado":"x"})"));
    EXPECT_EQ(item,
              (AvailabilityItem{u"P1"_s, u"PR1"_s, u"Silla"_s, u"Mobiliario"_s, 15.5, 40, 3}));
    EXPECT_EQ(AvailabilityItem::fromJson(parse(R"({"disponible":"muchas"})")).available, 0);
    EXPECT_THROW(AvailabilityItem::fromJson(parse(R"({"imagen":5})")), JsonTypeError);
}
