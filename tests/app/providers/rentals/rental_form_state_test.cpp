/*
 * Checks the rules and the state behind the rental contract form. The rule tests call the
 * rentalform functions directly: number reading, field checks, searches and stock left. The state
 * tests load a RentalFormState with nueva() or aplicar(), change it as a user would through
 * escribir(), the date and line methods or the wizard steps, and then read the figures, the flags
 * or the body from cuerpo(). The fixture fixes the zone and the clock for them, and the small
 * builders supply contracts whose totals are easy to work out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <ctime>

#include <QRegularExpression>
#include <QSignalSpy>

#include "app/providers/rentals/rental_form_rules.h"
#include "app/providers/rentals/rental_form_state.h"
#include "platform/core/clock.h"

using namespace Qt::StringLiterals;
using Campo = RentalFormState::Campo;

namespace {

class RentalFormStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("TZ", "America/Mexico_City");
        tzset();
        setNow(DateTime::local(2025, 6, 10, 12, 0));
    }
    // The replaced clock is global, so it has to be put back or later tests in the same process
    // would still see the fixed time.
    void TearDown() override { Clock::setForTesting(nullptr); }
    // Freezes the clock at the given moment. The lambda captures the number by value, so it stays
    // valid after the argument is gone.
    static void setNow(const DateTime &now)
    {
        const qint64 micros = now.microsecondsSinceEpoch();
        Clock::setForTesting([micros] { return micros; });
    }
};

// Builds an article line whose product and presentation uids follow the same pattern as item(), so
// a line and an availability item made from the same text refer to the same presentation.
RentalLine articulo(const QString &uid, const QString &presentacion, const double cantidad,
                    const double precio, const bool cobrado = false)
{
    RentalLine line;
    line.uid = uid;
    line.tipo = u"articulo"_s;
    line.productoUid = u"p-"_s + presentacion;
    line.presentacionUid = presentacion;
    line.nombre = u"Silla "_s + presentacion;
    line.cantidad = cantidad;
    line.precioUnitario = precio;
    line.cobrado = cobrado;
    return line;
}

// Builds a line without product or presentation. Its type can be changed to "deposito", which is
// how contrato() gets its deposit line.
RentalLine cargo(const QString &uid, const double monto, const QString &tipo = u"cargo"_s,
                 const bool cobrado = false)
{
    RentalLine line;
    line.uid = uid;
    line.tipo = tipo;
    line.nombre = u"Flete"_s;
    line.cantidad = 1;
    line.precioUnitario = monto;
    line.cobrado = cobrado;
    return line;
}

// The sample most state tests start from: 2 chairs at 15 for 2 days are 60, the charge adds 200
// and the deposit 500, which makes 760. With 100 paid, 660 is left. The deposit line is the only
// charged one, and the 2 days agree with the dates.
Rental contrato(const RentalStatus estado = RentalStatus::reservada)
{
    Rental r;
    r.uid = u"r-1"_s;
    r.folio = u"REN-250610-AB2C"_s;
    r.estado = estado;
    r.inicio = DateTime::local(2025, 6, 10, 10);
    r.fin = DateTime::local(2025, 6, 12, 10);
    r.dias = 2;
    r.deposito = 500;
    r.clienteNombre = u"Eva"_s;
    r.cobrado = 100;
    r.detalles = {articulo(u"l1"_s, u"a"_s, 2, 15), cargo(u"dep"_s, 500, u"deposito"_s, true),
                  cargo(u"l2"_s, 200)};
    return r;
}

AvailabilityItem item(const QString &presentacion, const double precio)
{
    AvailabilityItem out;
    out.productUid = u"p-"_s + presentacion;
    out.presentationUid = presentacion;
    out.name = u"Silla "_s + presentacion;
    out.price = precio;
    return out;
}

} // namespace

TEST(RentalFormRules, NumberReadingsAndTexts)
{
    // A comma counts as the decimal mark, so "1.234,5" ends up with two marks and cannot be read.
    // Text that is no finite number gives 0 and not an error, while a minus sign and an exponent
    // are accepted.
    const struct
    {
        QString text;
        double value;
    } readings[] = {
        {u"1,5"_s, 1.5}, {u" 12.50 "_s, 12.5}, {u"1.234,5"_s, 0}, {u""_s, 0},       {u"abc"_s, 0},
        {u"-5"_s, -5},   {u"Infinity"_s, 0},   {u"NaN"_s, 0},     {u"1e3"_s, 1000}, {u",5"_s, 0.5},
    };
    for (const auto &c : readings)
        EXPECT_EQ(rentalform::_parse(c.text), c.value) << c.text.toStdString();

    // Whole numbers are written without decimals and others with three, rounded: 0.0005 becomes
    // 0.001.
    EXPECT_EQ(rentalform::_numero(2), u"2"_s);
    EXPECT_EQ(rentalform::_numero(1.5), u"1.500"_s);
    EXPECT_EQ(rentalform::_numero(0.0005), u"0.001"_s);
    EXPECT_EQ(rentalform::_diasTexto(1), u"1 día"_s);
    EXPECT_EQ(rentalform::_diasTexto(3), u"3 días"_s);
    EXPECT_EQ(rentalform::_diasTexto(0), u"0 días"_s);

    // The fixed 4 and the [89ab] group are the version and variant marks of a random UUID, so a
    // different kind of identifier would fail here.
    static const QRegularExpression uuid(
        u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);
    const QString first = rentalform::_nuevoUid();
    EXPECT_TRUE(uuid.match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(first, rentalform::_nuevoUid());
}

// The checks return a message when they refuse and nothing when they accept, hence the negations
// in the loop. "abc" reads as 0, as in the readings above: enough for an amount, but not for a
// number that has to be greater than zero. Blank text is refused by both.
TEST(RentalFormRules, LineEditorChecks)
{
    const struct
    {
        QString text;
        bool monto;
        bool positivo;
    } cases[] = {
        {u"0"_s, true, false},   {u"0.00"_s, true, false}, {u"12,5"_s, true, true},
        {u""_s, false, false},   {u"  "_s, false, false},  {u"-1"_s, false, false},
        {u"abc"_s, true, false}, {u"3"_s, true, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(!rentalform::_validarMonto(c.text), c.monto) << c.text.toStdString();
        EXPECT_EQ(!rentalform::_validarPositivo(c.text), c.positivo) << c.text.toStdString();
    }
    EXPECT_EQ(rentalform::_validarMonto(u""_s), u"Ingresa un monto válido."_s);
    EXPECT_EQ(rentalform::_validarPositivo(u"0"_s), u"Ingresa un número mayor a cero."_s);
    EXPECT_EQ(rentalform::_validarConcepto(u" "_s), u"Escribe el concepto."_s);
    EXPECT_FALSE(rentalform::_validarConcepto(u"Flete"_s));
}

// The customer list is cut at 50 and keeps the order given, so the last of the 60 to appear is uid
// 49. Searches look at names and phones and ignore case and accents: "nunez" finds "Núñez".
TEST(RentalFormRules, PickersLimitsAndMatching)
{
    std::vector<Customer> clientes;
    for (int i = 0; i < 60; ++i) {
        Customer c;
        c.uid = QString::number(i);
        c.name = u"Cliente %1"_s.arg(i);
        c.phone = u"55 1000 %1"_s.arg(i, 4, 10, QLatin1Char('0'));
        clientes.push_back(c);
    }
    clientes[7].name = u"Eva Núñez"_s;
    clientes[7].phone = u"33 9876 5432"_s;
    EXPECT_EQ(rentalform::clientesQueCoinciden(clientes, QString()).size(), 50u);
    EXPECT_EQ(rentalform::clientesQueCoinciden(clientes, QString()).back().uid, u"49"_s);
    const auto byPhone = rentalform::clientesQueCoinciden(clientes, u" 9876 "_s);
    ASSERT_EQ(byPhone.size(), 1u);
    EXPECT_EQ(byPhone[0].uid, u"7"_s);
    EXPECT_EQ(rentalform::clientesQueCoinciden(clientes, u"EVA"_s).size(), 1u);
    EXPECT_EQ(rentalform::clientesQueCoinciden(clientes, u"nunez"_s).size(), 1u);
    EXPECT_TRUE(rentalform::clientesQueCoinciden(clientes, u"zz"_s).empty());

    std::vector<AvailabilityItem> items = {item(u"a"_s, 15), item(u"b"_s, 90), item(u"c"_s, 35)};
    items[0].category = u"Mobiliario"_s;
    items[1].category = u"Carpas"_s;
    items[1].name = u"Carpa grande"_s;
    // The categories come out sorted, not in item order, and item c, which has none, adds no empty
    // entry.
    EXPECT_EQ(rentalform::categoriasDe(items), QStringList({u"Carpas"_s, u"Mobiliario"_s}));
    // The results are positions in items, so they are valid only for the list that was passed in.
    EXPECT_EQ(rentalform::articulosVisibles(items, QString(), std::nullopt),
              std::vector<int>({0, 1, 2}));
    EXPECT_EQ(rentalform::articulosVisibles(items, u"  CARPA "_s, std::nullopt),
              std::vector<int>({1}));
    EXPECT_EQ(rentalform::articulosVisibles(items, u"cárpa"_s, std::nullopt),
              std::vector<int>({1}));
    EXPECT_EQ(rentalform::articulosVisibles(items, QString(), u"Mobiliario"_s),
              std::vector<int>({0}));
    EXPECT_TRUE(rentalform::categoriasDe({item(u"x"_s, 1)}).isEmpty());

    // A charged line of the same presentation is not in the rental any more.
    const std::vector<RentalLine> lineas = {articulo(u"1"_s, u"a"_s, 2, 15),
                                            articulo(u"2"_s, u"a"_s, 5, 15, true),
                                            articulo(u"3"_s, u"b"_s, 1, 90)};
    EXPECT_EQ(rentalform::enRenta(items[0], lineas), 2);
    AvailabilityItem three = items[0];
    three.available = 3;
    // What is left is the stock less what the contract already holds, cut to whole units and never
    // below 0: 3 less 4 gives 0, and 2.5 less 0 gives 2.
    EXPECT_EQ(rentalform::libres(three, 0), 3);
    EXPECT_EQ(rentalform::libres(three, 3), 0);
    EXPECT_EQ(rentalform::libres(three, 4), 0);
    three.available = 2.5;
    EXPECT_EQ(rentalform::libres(three, 0), 2);
}

// A new contract starts at the next whole hour for one day, one day charged, no deposit.
TEST_F(RentalFormStateTest, ANewContract)
{
    // At 12:00 sharp the start is still 13:00, because the hour already begun is never used. The
    // other cases carry the next hour over midnight and over the end of the year.
    const struct
    {
        DateTime now;
        DateTime inicio;
    } cases[] = {
        {DateTime::local(2025, 6, 10, 12, 0), DateTime::local(2025, 6, 10, 13)},
        {DateTime::local(2025, 6, 10, 23, 40), DateTime::local(2025, 6, 11, 0)},
        {DateTime::local(2025, 12, 31, 23, 5), DateTime::local(2026, 1, 1, 0)},
    };
    for (const auto &c : cases) {
        setNow(c.now);
        RentalFormState form;
        form.nueva(c.now);
        EXPECT_EQ(form.inicio(), c.inicio);
        // 86,400,000,000 microseconds are 24 hours.
        EXPECT_EQ(form.fin(), c.inicio.addMicroseconds(86'400'000'000));
        EXPECT_EQ(form.texto(Campo::dias), u"1"_s);
        EXPECT_EQ(form.texto(Campo::deposito), u"0"_s);
        EXPECT_FALSE(form.cargando());
        EXPECT_TRUE(form.esNueva());
        EXPECT_FALSE(form.sucio());
        EXPECT_TRUE(form.folio().startsWith(u"REN-"_s + c.now.toQDateTime().toString(u"yyMMdd"_s)));
        EXPECT_EQ(form.uid().size(), 36);
    }
}

// The body of a save: its keys in order, the texts trimmed, the dates in UTC with milliseconds,
// the deposit floored at 0, and no deposit line.
TEST_F(RentalFormStateTest, TheSaveBodyByteForByte)
{
    RentalFormState form;
    form.aplicar(contrato());
    form.escribir(Campo::nombre, u"  Eva López "_s);
    form.escribir(Campo::telefono, u" 55 1234 "_s);
    form.escribir(Campo::deposito, u"12,5"_s);
    form.escribir(Campo::direccion, u" Calle 5 "_s);
    form.escribir(Campo::notas, u"\tMantel azul\n"_s);
    const auto body = form.cuerpo(u"suc-1"_s);
    // cuerpo() returns either the JSON or a refusal. The assertion keeps a refusal from turning
    // into an exception in std::get below.
    ASSERT_TRUE(std::holds_alternative<Json>(body));
    // Comparing the dumped text also pins the form of the values: amounts are strings with two
    // decimals, quantities strings with three, and the days a plain number. 10:00 in Mexico City
    // is sent as 16:00 UTC, and a missing customer or product is sent as null.
    EXPECT_EQ(std::get<Json>(body).dump(),
              uR"({"folio":"REN-250610-AB2C","sucursal_uid":"suc-1","cliente_uid":null,)"
              uR"("cliente_nombre":"Eva López","cliente_telefono":"55 1234",)"
              uR"("inicio":"2025-06-10T16:00:00.000Z","fin":"2025-06-12T16:00:00.000Z",)"
              uR"("dias":2,"deposito":"12.50","direccion_entrega":"Calle 5",)"
              uR"("notas":"Mantel azul","detalles":[{"uid":"l1","tipo":"articulo",)"
              uR"("producto_uid":"p-a","presentacion_uid":"a","nombre":"Silla a",)"
              uR"("cantidad":"2.000","precio_unitario":"15.00"},{"uid":"l2","tipo":"cargo",)"
              uR"("producto_uid":null,"presentacion_uid":null,"nombre":"Flete",)"
              uR"("cantidad":"1.000","precio_unitario":"200.00"}]})"_s.toStdString());

    form.escribir(Campo::deposito, u"-5"_s);
    EXPECT_EQ(std::get<Json>(form.cuerpo(u"suc-1"_s))["deposito"], "0.00");
    EXPECT_EQ(form.depositoValor(), 0);
}

TEST_F(RentalFormStateTest, RefusedSaves)
{
    RentalFormState form;
    form.aplicar(contrato());
    // Turns the result into one text: empty when the body was accepted, otherwise the message,
    // with a suffix when the refusal is flagged as an error. A comparison with the bare message
    // therefore also checks that the flag is off.
    const auto refusal = [&form](const QString &branch) {
        const auto body = form.cuerpo(branch);
        const auto *r = std::get_if<RentalFormState::Rechazo>(&body);
        return r ? r->mensaje + (r->error ? u" (error)"_s : QString()) : QString();
    };
    EXPECT_EQ(refusal(QString()), u"No hay una sucursal activa. (error)"_s);
    for (const QString &days : {QString(), u"0"_s, u"dos"_s, u"1.5"_s}) {
        form.escribir(Campo::dias, days);
        EXPECT_EQ(refusal(u"s"_s), RentalFormState::kDiasMinimos) << days.toStdString();
        // The amounts count one day when the text is no whole number.
        EXPECT_EQ(form.diasCobrados(), days == u"0"_s ? 0 : 1);
    }
    form.escribir(Campo::dias, u" 3 "_s);
    EXPECT_EQ(refusal(u"s"_s), QString());
    // A return equal to the departure is turned down and the dates stay as they were, so the form
    // can still be saved.
    EXPECT_FALSE(form.cambiarFin(form.inicio()));
    EXPECT_EQ(refusal(u"s"_s), QString());

    // Dates that could not be read are never saved back.
    Rental unreadable = contrato();
    unreadable.fechasLegibles = false;
    form.aplicar(unreadable);
    EXPECT_FALSE(form.editable());
    EXPECT_EQ(refusal(u"s"_s), RentalFormState::kFechasIlegibles);

    // Nor amounts: a deposit of "1,500.00" read as 0 must not become "0.00" on the server.
    unreadable = contrato();
    unreadable.importesLegibles = false;
    form.aplicar(unreadable);
    EXPECT_FALSE(form.editable());
    EXPECT_EQ(refusal(u"s"_s), RentalFormState::kImportesIlegibles);
}

// A quantity typed as 1e308 is finite, its amount over the days is not: no figure shows an
// infinity, and the contract is neither sent nor taken past the articles' step.
TEST_F(RentalFormStateTest, AmountsThatOverflowAreRefused)
{
    RentalFormState form;
    form.aplicar(contrato());
    form.escribir(Campo::dias, u"2"_s);
    // 1e308 times 15 is already beyond what a double can hold. The figures read below must still
    // be finite, and cifrasFinitas() is what tells that an amount was lost.
    form.guardarLinea(form.lineas()[0], u"Silla"_s, 1e308, 15);
    for (const double figure :
         {form.importe(form.lineas()[0]), form.subtotal(), form.total(), form.pendiente()})
        EXPECT_TRUE(std::isfinite(figure));
    EXPECT_FALSE(form.cifrasFinitas());
    const auto body = form.cuerpo(u"s"_s);
    const auto *refusal = std::get_if<RentalFormState::Rechazo>(&body);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->mensaje, RentalFormState::kImporteDemasiadoGrande);
    EXPECT_TRUE(refusal->error);
    EXPECT_EQ(form.pasoValido(1), RentalFormState::kImporteDemasiadoGrande);

    // A normal quantity clears the state without reloading the form: 3 × 15 × 2 days = 90.
    form.guardarLinea(form.lineas()[0], u"Silla"_s, 3, 15);
    EXPECT_TRUE(form.cifrasFinitas());
    EXPECT_EQ(form.importe(form.lineas()[0]), 90);
    EXPECT_TRUE(std::holds_alternative<Json>(form.cuerpo(u"s"_s)));
}

// Amounts come from what is typed: articles by the charged days, charges as they are, the
// deposit line never.
TEST_F(RentalFormStateTest, AmountsAndFlags)
{
    RentalFormState form;
    form.aplicar(contrato());
    // The sample has three lines, but the deposit one is left out, so l2 moves to position 1. That
    // the deposit was charged is still reported by depositoCobrado().
    ASSERT_EQ(form.lineas().size(), 2u);
    EXPECT_EQ(form.lineas()[1].uid, u"l2"_s);
    EXPECT_EQ(form.importe(form.lineas()[0]), 60);
    EXPECT_EQ(form.subtotal(), 260);
    EXPECT_EQ(form.texto(Campo::deposito), u"500.00"_s);
    EXPECT_EQ(form.total(), 760);
    EXPECT_EQ(form.pendiente(), 660);
    EXPECT_TRUE(form.depositoCobrado());
    // The charged deposit does not count as a charged article, which would otherwise stop the days
    // from following the dates.
    EXPECT_FALSE(form.hayArticuloCobrado());
    EXPECT_FALSE(form.diasManuales());
    EXPECT_FALSE(form.sucio());
    form.escribir(Campo::dias, u"4"_s);
    EXPECT_TRUE(form.diasManuales());
    EXPECT_TRUE(form.sucio());
    // Only the article grows with the days: 2 × 15 × 4 = 120, plus the flat charge of 200.
    EXPECT_EQ(form.subtotal(), 320);

    const struct
    {
        RentalStatus estado;
        bool editable;
    } states[] = {{RentalStatus::reservada, true},
                  {RentalStatus::entregada, true},
                  {RentalStatus::devuelta, false},
                  {RentalStatus::cancelada, false}};
    for (const auto &c : states) {
        form.aplicar(contrato(c.estado));
        EXPECT_EQ(form.editable(), c.editable) << int(c.estado);
    }
    // Days that differ from the dates' count were typed by hand.
    Rental typed = contrato();
    typed.dias = 5;
    form.aplicar(typed);
    EXPECT_TRUE(form.diasManuales());
    // More is paid than the contract costs: 2 × 15 × 5 + 200 + 500 = 850 against 10,000. The
    // balance stops at 0 and does not go negative.
    typed.cobrado = 10'000;
    form.aplicar(typed);
    EXPECT_EQ(form.pendiente(), 0);
    // Nothing is owed on a cancelled contract, even one cancelled before it was paid.
    form.aplicar(contrato(RentalStatus::cancelada));
    EXPECT_EQ(form.pendiente(), 0);
}

// siguiente() and confirmar() have three outcomes: no value when the step is passed, a text to
// show, or an empty text when the form marks the problem itself through sinArticulos(). Tests for
// an empty text and for no value must not be mixed up.
TEST_F(RentalFormStateTest, WizardSteps)
{
    RentalFormState form;
    form.nueva(DateTime::now());
    EXPECT_EQ(form.siguiente(), std::nullopt);
    EXPECT_EQ(form.paso(), 1);
    // The articles step without an article: no message, the flag instead.
    form.guardarLinea(std::nullopt, u"Flete"_s, 3, 200);
    EXPECT_EQ(form.siguiente(), std::optional<QString>(QString()));
    EXPECT_EQ(form.paso(), 1);
    EXPECT_TRUE(form.sinArticulos());
    form.sumarArticulo(item(u"a"_s, 15));
    EXPECT_FALSE(form.sinArticulos());
    EXPECT_EQ(form.siguiente(), std::nullopt);
    EXPECT_EQ(form.siguiente(), std::nullopt);
    EXPECT_EQ(form.paso(), 3);
    // Step 3 is the last one, so going on from it succeeds but stays there.
    EXPECT_EQ(form.siguiente(), std::nullopt);
    EXPECT_EQ(form.paso(), 3);

    // Confirming checks steps 0 to 2 and stops at the first that fails.
    form.escribir(Campo::dias, u"0"_s);
    EXPECT_EQ(form.confirmar(), RentalFormState::kDiasMinimos);
    EXPECT_EQ(form.paso(), 0);
    form.escribir(Campo::dias, u"1"_s);
    form.irAPaso(3);
    // The charge was added first, so position 1 is the article; without it confirming falls back
    // to step 1.
    form.quitarLinea(form.lineas()[1].uid);
    EXPECT_EQ(form.confirmar(), std::optional<QString>(QString()));
    EXPECT_EQ(form.paso(), 1);
    form.sumarArticulo(item(u"a"_s, 15));
    form.irAPaso(3);
    EXPECT_EQ(form.confirmar(), std::nullopt);
    EXPECT_EQ(form.paso(), 3);
}

// Moving the dates recomputes the days unless they were typed or an article was charged.
TEST_F(RentalFormStateTest, DateMoves)
{
    const DateTime at10 = DateTime::local(2025, 6, 10, 10);
    RentalFormState form;
    form.nueva(DateTime::now());
    form.cambiarInicio(at10);
    // The days are the started 24-hour periods, counted in whole minutes. Exactly 48 hours give 2,
    // one minute more gives 3, and 59 seconds more still give 2.
    ASSERT_TRUE(form.cambiarFin(DateTime::local(2025, 6, 12, 10)));
    EXPECT_EQ(form.texto(Campo::dias), u"2"_s);
    ASSERT_TRUE(form.cambiarFin(DateTime::local(2025, 6, 12, 10, 1)));
    EXPECT_EQ(form.texto(Campo::dias), u"3"_s);
    ASSERT_TRUE(form.cambiarFin(DateTime::local(2025, 6, 12, 10, 0, 59)));
    EXPECT_EQ(form.texto(Campo::dias), u"2"_s);

    // Past the return: the return moves to 24 h after the departure.
    form.cambiarInicio(DateTime::local(2025, 6, 20, 9, 30));
    EXPECT_EQ(form.fin(), DateTime::local(2025, 6, 21, 9, 30));
    EXPECT_EQ(form.texto(Campo::dias), u"1"_s);
    // The return must be later than the departure, so an equal time is refused and the former
    // return is kept.
    EXPECT_FALSE(form.cambiarFin(DateTime::local(2025, 6, 20, 9, 30)));
    EXPECT_EQ(form.fin(), DateTime::local(2025, 6, 21, 9, 30));

    // Typed days stay until they are tied to the dates again.
    form.mostrarEditorDias();
    EXPECT_TRUE(form.editandoDias());
    form.escribir(Campo::dias, u"5"_s);
    form.cambiarFin(DateTime::local(2025, 6, 23, 9, 30));
    EXPECT_EQ(form.texto(Campo::dias), u"5"_s);
    // Tying the days to the dates recounts them at once: from the 20th to the 23rd at 9:30 is 3.
    // It also clears the manual mark and closes the editor.
    form.diasPorFechas();
    EXPECT_FALSE(form.diasManuales());
    EXPECT_FALSE(form.editandoDias());
    EXPECT_EQ(form.texto(Campo::dias), u"3"_s);

    // With an article charged the days no longer follow the dates.
    Rental charged = contrato();
    charged.detalles[0].cobrado = true;
    form.aplicar(charged);
    EXPECT_TRUE(form.hayArticuloCobrado());
    // The dates now span 5 days, but the days stay at the contract's 2.
    form.cambiarFin(DateTime::local(2025, 6, 15, 10));
    EXPECT_EQ(form.texto(Campo::dias), u"2"_s);
}

TEST_F(RentalFormStateTest, AddingArticlesAndEditingLines)
{
    RentalFormState form;
    form.nueva(DateTime::now());
    const AvailabilityItem silla = item(u"a"_s, 15);
    // Picking the same presentation again raises the quantity of its open line, so three picks
    // leave one line of 3.
    for (int i = 0; i < 3; ++i)
        form.sumarArticulo(silla);
    ASSERT_EQ(form.lineas().size(), 1u);
    const RentalLine first = form.lineas()[0];
    EXPECT_EQ(first.cantidad, 3);
    EXPECT_EQ(first.tipo, u"articulo"_s);
    EXPECT_EQ(first.productoUid, u"p-a"_s);
    EXPECT_EQ(first.precioUnitario, 15);
    // The line's own amount is not filled in by the form; form.importe(line) works it out from the
    // quantity, the price and the charged days.
    EXPECT_EQ(first.importe, 0);
    EXPECT_FALSE(first.cantidadDevuelta);

    // A charged line is never increased: the next pick starts a new line.
    Rental charged = contrato();
    charged.detalles = {articulo(u"c1"_s, u"a"_s, 3, 15, true)};
    form.aplicar(charged);
    form.sumarArticulo(silla);
    ASSERT_EQ(form.lineas().size(), 2u);
    EXPECT_EQ(form.lineas()[1].cantidad, 1);
    EXPECT_NE(form.lineas()[1].uid, u"c1"_s);

    // An edited article keeps everything but its quantity and price.
    RentalLine withSale = form.lineas()[0];
    withSale.ventaUid = u"v-1"_s;
    form.guardarLinea(withSale, withSale.nombre, 7, 18);
    EXPECT_EQ(form.lineas()[0].cantidad, 7);
    EXPECT_EQ(form.lineas()[0].precioUnitario, 18);
    EXPECT_EQ(form.lineas()[0].uid, u"c1"_s);
    EXPECT_EQ(form.lineas()[0].presentacionUid, u"a"_s);
    EXPECT_TRUE(form.lineas()[0].cobrado);
    EXPECT_EQ(form.lineas()[0].ventaUid, u"v-1"_s);

    // A charge has quantity 1, also when another is handed over.
    form.guardarLinea(std::nullopt, u"Montaje"_s, 4, 150);
    const RentalLine montaje = form.lineas().back();
    EXPECT_EQ(montaje.tipo, u"cargo"_s);
    EXPECT_EQ(montaje.cantidad, 1);
    EXPECT_EQ(montaje.precioUnitario, 150);
    EXPECT_TRUE(montaje.productoUid.isEmpty());

    // A line that is no longer there is not brought back.
    RentalLine gone = montaje;
    gone.uid = u"otro"_s;
    const size_t before = form.lineas().size();
    form.guardarLinea(gone, u"X"_s, 1, 1);
    EXPECT_EQ(form.lineas().size(), before);
    form.quitarLinea(montaje.uid);
    EXPECT_EQ(form.lineas().size(), before - 1);
    EXPECT_TRUE(form.sucio());
}

TEST_F(RentalFormStateTest, TheCustomer)
{
    RentalFormState form;
    form.nueva(DateTime::now());
    Customer eva;
    eva.uid = u"c-1"_s;
    eva.name = u"Eva"_s;
    eva.phone = u"55 1"_s;
    QSignalSpy changed(&form, &RentalFormState::changed);
    // Uid, name and phone are set together with a single signal, so listeners never see a
    // half-filled customer.
    form.elegirCliente(eva);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(form.clienteUid(), u"c-1"_s);
    EXPECT_EQ(form.texto(Campo::telefono), u"55 1"_s);
    // The form has no lines here and the body is still built: the need for an article is checked
    // by the wizard steps, not by cuerpo().
    EXPECT_EQ(std::get<Json>(form.cuerpo(u"s"_s))["cliente_uid"], "c-1");
    // Removing the customer clears the uid and also the typed name, and the next body sends null
    // for the uid.
    form.quitarCliente();
    EXPECT_FALSE(form.clienteUid());
    EXPECT_TRUE(form.texto(Campo::nombre).isEmpty());
    EXPECT_EQ(std::get<Json>(form.cuerpo(u"s"_s))["cliente_uid"], nullptr);
}
