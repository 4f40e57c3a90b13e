/*
 * Checks how parking tickets and checkouts are read from JSON. A ticket is read tolerantly: values
 * that cannot be used fall back to a default or to no value. A checkout is strict about its ticket
 * object, its list of lines and their quantities, and throws when these are missing or of the
 * wrong kind. The tests share no record, but time zone and clock belong to the whole process, so
 * tests that depend on them set them first.
 */
#include <gtest/gtest.h>

#include "app/models/parking.h"
#include "operation_records_helpers.h"
#include "platform/core/clock.h"
#include "platform/core/shown_text.h"

using namespace Qt::StringLiterals;
using opstest::parse;

TEST(ParkingTicketJson, Status)
{
    // Only the spelling with the underscore is known. The enum's own name "porCobrar", a null and
    // a number all read as activo without an error.
    const struct
    {
        const char *json;
        ParkingTicketStatus status;
    } cases[] = {
        {R"({"estado":"por_cobrar"})", ParkingTicketStatus::porCobrar},
        {R"({"estado":"completado"})", ParkingTicketStatus::completado},
        {R"({"estado":"porCobrar"})", ParkingTicketStatus::activo},
        {R"({"estado":null})", ParkingTicketStatus::activo},
        {R"({"estado":1})", ParkingTicketStatus::activo},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParkingTicket::fromJson(parse(c.json)).estado, c.status) << c.json;
    EXPECT_EQ(api(ParkingTicketStatus::porCobrar), u"por_cobrar"_s);
}

TEST(ParkingTicketJson, ReadsTolerantly)
{
    // The entry ends in Z and is converted, 16:00 to 10:00 local. The time without a zone is taken
    // as local and stays 12:30.
    opstest::useMexicoCityTime();
    const ParkingTicket t = ParkingTicket::fromJson(parse(R"({"uid":"T1","sucursal_uid":"B",
        "placa":"ABC-123","tarifa_uid":"F","tarifa_nombre":"Hora","tarifa_precio":"25",
        "notas":null,"estado":"por_cobrar","entrada_en":"2025-03-01T16:00:00Z",
        "cobro_preparado_en":"2025-03-01T12:30:00","salida_en":"x","total_estimado":"75.50",
        "venta_uid":"V"})"));
    EXPECT_EQ(t.uid, u"T1"_s);
    EXPECT_EQ(t.placa, u"ABC-123"_s);
    EXPECT_EQ(t.tarifaNombre, u"Hora"_s);
    EXPECT_EQ(t.tarifaPrecio, 25);
    EXPECT_EQ(t.notas, QString());
    EXPECT_EQ(t.entradaEn, DateTime::local(2025, 3, 1, 10));
    EXPECT_EQ(t.cobroPreparadoEn, DateTime::local(2025, 3, 1, 12, 30));
    EXPECT_EQ(t.salidaEn, std::nullopt);
    EXPECT_EQ(t.totalEstimado, 75.5);

    // An unreadable tariff becomes 0 but an unreadable estimate becomes no value, so an estimate
    // of 0 can still be told from a missing one.
    const struct
    {
        const char *json;
        double tarifa;
        std::optional<double> estimado;
    } numbers[] = {
        {"{}", 0, std::nullopt},
        {R"({"tarifa_precio":"veinte","total_estimado":"mucho"})", 0, std::nullopt},
        {R"({"tarifa_precio":12,"total_estimado":0})", 12, 0.0},
    };
    for (const auto &c : numbers) {
        const ParkingTicket n = ParkingTicket::fromJson(parse(c.json));
        EXPECT_EQ(n.tarifaPrecio, c.tarifa) << c.json;
        EXPECT_EQ(n.totalEstimado, c.estimado) << c.json;
    }
}

// A tariff name or note of 200,000 characters froze the ticket lists for seconds: the texts a
// ticket only shows are bounded when read.
TEST(ParkingTicketJson, ShownTextsAreBounded)
{
    const std::string huge(200000, 'x');
    const ParkingTicket t = ParkingTicket::fromJson(
        Json{{"uid", "T1"}, {"placa", huge}, {"tarifa_nombre", huge}, {"notas", huge}});
    for (const QString &text : {t.placa, t.tarifaNombre, t.notas})
        EXPECT_EQ(text.size(), kShownTextLimit);
    EXPECT_EQ(t.uid, u"T1"_s);
}

TEST(ParkingTicketJson, MissingEntryIsTheMomentOfReading)
{
    // Fixes the clock, in microseconds, because an unreadable entry takes the current time. It is
    // set back before the checks, so later tests do not read a frozen clock.
    Clock::setForTesting([] { return 1740844800LL * 1000000; });
    const ParkingTicket t = ParkingTicket::fromJson(parse(R"({"entrada_en":"luego"})"));
    Clock::setForTesting(nullptr);
    EXPECT_EQ(t.entradaEn.microsecondsSinceEpoch(), 1740844800LL * 1000000);
    EXPECT_FALSE(t.entradaEn.isUtc());
}

TEST(ParkingCheckoutJson, LinesAndFailures)
{
    // A quantity of 2.9 is cut to 2, not rounded to 3, and a line without a product gets an empty
    // uid. Neither the odd ticket status nor the unreadable total makes the checkout fail.
    const ParkingCheckout checkout = ParkingCheckout::fromJson(parse(R"({"ticket":{"estado":3},
        "lineas":[{"producto_uid":"P1","cantidad":2.9},{"cantidad":1}],"total":"x"})"));
    EXPECT_EQ(checkout.lines, (std::vector<ParkingLinea>{{u"P1"_s, 2}, {QString(), 1}}));
    EXPECT_TRUE(ParkingCheckout::fromJson(parse(R"({"ticket":{},"lineas":[]})")).lines.empty());

    // Ticket and lines must both be present and of the right kind. A line's quantity must be a
    // real number: "2" as text fails here, although a ticket's price may be text.
    const char *failures[] = {
        R"({"ticket":{}})",
        R"({"lineas":[]})",
        R"({"ticket":"T1","lineas":[]})",
        R"({"ticket":{},"lineas":null})",
        R"({"ticket":{},"lineas":[{"cantidad":"2"}]})",
        R"({"ticket":{},"lineas":[{"producto_uid":"P1"}]})",
        R"({"ticket":{},"lineas":[[]]})",
    };
    for (const char *json : failures)
        EXPECT_THROW(ParkingCheckout::fromJson(parse(json)), JsonTypeError) << json;
}
